// Wheel and sphere contacts with the height field.
#include "terrain/ground_contact.h"

#include "terrain/contact_geometry.h"
#include "terrain/contact_joint.h"
#include "terrain/sphere_set.h"
#include "terrain/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// Soft values of every sphere against the ground (the spheres' own values
// are for shape-against-shape contacts).
static const float ground_sphere_kp = 2500.0f, ground_sphere_kd = 250.0f;
// A shape this many cells wide is not a shape: its scan is refused rather
// than stalling the tic.
static const int max_cells_per_side = 256;

void contact_normal_cleanup(float n[3]) {
  if (!(n[1] < 0.0f)) {
    float l2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    if (l2 > 0.0f && std::isfinite(l2)) {
      float inv = (float)(1.0 / std::sqrt((double)l2));
      for (int k = 0; k < 3; k++)
        n[k] *= inv;
    } else {
      n[0] = n[2] = 0.0f;
      n[1] = 1.0f;
    }
    return;
  }
  float h2 = n[0] * n[0] + n[2] * n[2];
  if (h2 < 1.0f / 1024.0f) {
    n[0] = n[2] = 0.0f;
    n[1] = 1.0f;
    return;
  }
  float inv = (float)(1.0 / std::sqrt((double)h2));
  n[0] *= inv;
  n[1] = 0.0f;
  n[2] *= inv;
}

// ---------------------------------------------------------------- grid

static inline float grid_height(const terrain_record *t, int i, int j) {
  int n = t->side - 1;
  i = i < 0 ? 0 : i > n ? n : i;
  j = j < 0 ? 0 : j > n ? n : j;
  return t->heights[(size_t)j * (size_t)t->side + (size_t)i];
}

// The two triangles of cell (i, j), raw normals up; vertex positions use
// the unclamped indices, heights the clamped ones.
static void cell_triangles(const terrain_record *t, int i, int j, float first[9], float second[9]) {
  int p = (i ^ j) & 1;
  float s = t->spacing;
  auto put = [&](float *out, int a, int b) {
    out[0] = (float)a * s;
    out[1] = grid_height(t, a, b);
    out[2] = (float)b * s;
  };
  put(first, i, j);
  put(first + 3, i, j + 1);
  put(first + 6, i + 1, j + 1 - p);
  put(second, i + 1, j + 1);
  put(second + 3, i + 1, j);
  put(second + 6, i, j + p);
}

// Cells i0..i1-1, j0..j1-1 overlapping the square of half-width reach.
struct cell_range {
  int i0, i1, j0, j1;
};

static int cells_in_reach(const terrain_record *t, float x, float z, float reach, cell_range *r) {
  if (!t || !t->heights || t->side < 2 || !std::isfinite(x) || !std::isfinite(z) || !std::isfinite(reach))
    return 0;
  double inv = t->spacing_inv;
  double a = std::floor((x - reach) * inv), b = std::ceil((x + reach) * inv);
  double c = std::floor((z - reach) * inv), d = std::ceil((z + reach) * inv);
  // Far outside the grid the ground is still there (border heights), but
  // positions beyond what an int holds are garbage.
  if (!(b - a <= max_cells_per_side && d - c <= max_cells_per_side) || std::fabs(a) > 1e9 || std::fabs(c) > 1e9)
    return 0;
  r->i0 = (int)a;
  r->i1 = (int)b;
  r->j0 = (int)c;
  r->j1 = (int)d;
  return r->i1 > r->i0 && r->j1 > r->j0;
}

// The highest grid height at the corners of the range's cells.
static float range_top(const terrain_record *t, const cell_range &cr) {
  float top = -INFINITY;
  for (int j = cr.j0; j <= cr.j1; j++)
    for (int i = cr.i0; i <= cr.i1; i++)
      top = std::max(top, grid_height(t, i, j));
  return top;
}

// The wheel's hub and axle in the world.
static void wheel_pose(const bike_wheel_contact *w, float hub[3], float axle[3]) {
  const dReal *h = dBodyGetPosition(w->body);
  dVector3 tip;
  dBodyGetRelPointPos(w->body, w->axle[0], w->axle[1], w->axle[2], tip);
  for (int k = 0; k < 3; k++) {
    hub[k] = (float)h[k];
    axle[k] = (float)(tip[k] - h[k]);
  }
}

// The deepest touch of a triangle test over every cell of the range, rows
// (z) ascending, then columns, both triangles; an equal later depth does
// not replace an earlier one. Cleans up the normal. The test is given a
// floor: at or above it it must answer its exact depth, below it any
// smaller one. The cell (gi, gj), where the deepest touch is likely, is
// tested first, its triangle gk (0 or 1) before the other, which is held
// to gk's depth; every other triangle is held to the deepest touch known
// so far: the answer is still the first of the deepest, since a floor
// never rises above it and only depths below their floor change (the
// cell's shallower triangle, below the deeper one's depth, still loses to
// it in the scan, and the cell's deepest depth is the same).
template <class Test>
static int deepest_in_range(const terrain_record *terrain, const cell_range &cr, int gi, int gj, int gk,
                            float point[3], float normal[3], float *depth, Test test) {
  float best = 0.0f, t[2][9], p[3], n[3];
  float guess = 0.0f, guess_depth[2] = {0.0f, 0.0f}, guess_point[2][3], guess_normal[2][3];
  int guessed = gi >= cr.i0 && gi < cr.i1 && gj >= cr.j0 && gj < cr.j1;
  if (guessed) {
    cell_triangles(terrain, gi, gj, t[0], t[1]);
    int first = gk & 1, second = 1 - first;
    guess_depth[first] = test(t[first], 0.0f, guess_point[first], guess_normal[first]);
    guess_depth[second] = test(t[second], guess_depth[first], guess_point[second], guess_normal[second]);
    guess = std::max(std::max(guess, guess_depth[0]), guess_depth[1]);
  }
  for (int j = cr.j0; j < cr.j1; j++)
    for (int i = cr.i0; i < cr.i1; i++) {
      int at_guess = guessed && i == gi && j == gj;
      if (!at_guess)
        cell_triangles(terrain, i, j, t[0], t[1]);
      for (int k = 0; k < 2; k++) {
        float d = at_guess ? guess_depth[k] : test(t[k], std::max(best, guess), p, n);
        if (d > best) {
          best = d;
          memcpy(point, at_guess ? guess_point[k] : p, sizeof p);
          memcpy(normal, at_guess ? guess_normal[k] : n, sizeof n);
        }
      }
    }
  if (!(best > 0.0f))
    return 0;
  contact_normal_cleanup(normal);
  *depth = best;
  return 1;
}

// The grid cell holding (x, z) and which of its triangles (0: the first of
// cell_triangles) lies under the point; far off the grid a cell no range
// holds.
static void cell_of(const terrain_record *t, float x, float z, int *i, int *j, int *k) {
  double u = x * (double)t->spacing_inv, w = z * (double)t->spacing_inv;
  double a = std::floor(u), b = std::floor(w);
  *i = std::fabs(a) < 1e9 ? (int)a : INT32_MIN;
  *j = std::fabs(b) < 1e9 ? (int)b : INT32_MIN;
  // The first triangle holds corner (i, j + 1): above the diagonal from
  // (i, j) for an even cell, below the one from (i + 1, j) for an odd one.
  double fu = u - a, fw = w - b;
  *k = ((*i ^ *j) & 1) ? !(fu + fw <= 1.0) : !(fw >= fu);
}

// n-th offset of the centre-out order 0, +1, -1, +2, -2 ...
static inline int centre_out(int n) { return (n & 1) ? (n + 1) / 2 : -(n / 2); }

// The wheel's hub and axle in the world and the grid cells its tyre can
// reach; 0 without a body or when no cell is in reach.
static int wheel_cells(const terrain_record *terrain, const bike_wheel_contact *wheel, float H[3], float A[3],
                       cell_range *cr) {
  if (!wheel->body)
    return 0;
  wheel_pose(wheel, H, A);
  return cells_in_reach(terrain, H[0], H[2], wheel->major_radius + wheel->minor_radius, cr);
}

int wheel_terrain_probe(const terrain_record *terrain, const bike_wheel_contact *wheel, float point[3],
                        float normal[3], float *depth) {
  float H[3], A[3];
  float R = wheel->major_radius, r = wheel->minor_radius;
  cell_range cr;
  if (!wheel_cells(terrain, wheel, H, A, &cr))
    return 0;
  contact_bounds bounds;
  torus_bounds_setup(&bounds, H, A, R, r);
  if (contact_bounds_above(&bounds, range_top(terrain, cr)))
    return 0;
  int rows = cr.j1 - cr.j0, cols = cr.i1 - cr.i0;
  int mid_row = cr.j0 + (rows - 1) / 2, mid_col = cr.i0 + (cols - 1) / 2;
  float t1[9], t2[9], p[3], n[3];
  for (int a = 0; a < 2 * rows + 1; a++) {
    int j = mid_row + centre_out(a);
    if (j < cr.j0 || j >= cr.j1)
      continue;
    for (int b = 0; b < 2 * cols + 1; b++) {
      int i = mid_col + centre_out(b);
      if (i < cr.i0 || i >= cr.i1)
        continue;
      cell_triangles(terrain, i, j, t1, t2);
      float d = 0.0f;
      if (contact_bounds_may_touch(&bounds, t1, 0.0f))
        d = torus_triangle_contact_simple(H, A, R, r, t1, p, n);
      if (!(d > 0.0f) && contact_bounds_may_touch(&bounds, t2, 0.0f))
        d = torus_triangle_contact_simple(H, A, R, r, t2, p, n);
      if (d > 0.0f) {
        contact_normal_cleanup(n);
        memcpy(point, p, sizeof p);
        memcpy(normal, n, sizeof n);
        *depth = d;
        return 1;
      }
    }
  }
  return 0;
}

int wheel_terrain_deepest(const terrain_record *terrain, const bike_wheel_contact *wheel, float point[3],
                          float normal[3], float *depth) {
  float H[3], A[3];
  float R = wheel->major_radius, r = wheel->minor_radius;
  cell_range cr;
  if (!wheel_cells(terrain, wheel, H, A, &cr))
    return 0;
  contact_bounds bounds;
  torus_bounds_setup(&bounds, H, A, R, r);
  if (contact_bounds_above(&bounds, range_top(terrain, cr)))
    return 0;
  // The deepest touch is likely under the circle's lowest point.
  float low[3] = {H[0], H[1] - R, H[2]};
  if (bounds.usable) {
    const float *a = bounds.axle;
    float down[3] = {a[1] * a[0], a[1] * a[1] - 1.0f, a[1] * a[2]};  // -y less its part along the axle
    float l = std::sqrt(down[0] * down[0] + down[1] * down[1] + down[2] * down[2]);
    if (l > 1e-3f)
      for (int k = 0; k < 3; k++)
        low[k] = H[k] + R * down[k] / l;
  }
  int gi, gj, gk;
  cell_of(terrain, low[0], low[2], &gi, &gj, &gk);
  return deepest_in_range(terrain, cr, gi, gj, gk, point, normal, depth,
                          [&](const float *tri, float floor, float *p, float *n) {
                            return contact_bounds_may_touch(&bounds, tri, floor)
                                       ? torus_triangle_contact_above(H, A, R, r, tri, floor, p, n)
                                       : 0.0f;
                          });
}

// ---------------------------------------------------------------- tiles

// Which two points of a curve an argument falls between, and how far.
struct curve_pick {
  int k0, k1;
  float t;
};

static curve_pick curve_lookup(const float speed[8], float empty, float argument, int squared) {
  auto at = [&](int k) { return squared ? speed[k] * speed[k] : speed[k]; };
  if (speed[0] == empty || argument < at(0))
    return {0, 0, 0.0f};
  for (int k = 1; k < 8; k++) {
    if (speed[k] == empty)
      return {k - 1, k - 1, 0.0f};
    if (at(k) > argument) {
      float span = at(k) - at(k - 1);
      float t = span > 0.0f ? (argument - at(k - 1)) / span : 1.0f;
      t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
      return {k - 1, k, t};
    }
  }
  return {7, 7, 0.0f};
}

float tile_friction_value(const terrain_record *terrain, int tile, float argument) {
  const float *c = terrain->friction_coef[tile];
  int squared = terrain->slip_function[tile] != 1 && terrain->slip_function[tile] != 2;
  curve_pick pick = curve_lookup(terrain->friction_speed[tile], TILE_FRICTION_EMPTY, argument, squared);
  return c[pick.k0] + (c[pick.k1] - c[pick.k0]) * pick.t;
}

void tile_roll_resist_value(const terrain_record *terrain, int tile, float w, float *low, float *high) {
  const roll_resist_pair *r = terrain->roll_resist[tile];
  curve_pick pick = curve_lookup(terrain->roll_resist_speed[tile], 0.0f, w, 0);
  *low = r[pick.k0].roll_resist_low + (r[pick.k1].roll_resist_low - r[pick.k0].roll_resist_low) * pick.t;
  *high = r[pick.k0].roll_resist_high + (r[pick.k1].roll_resist_high - r[pick.k0].roll_resist_high) * pick.t;
}

void wheel_ground_velocity(dBodyID body, const float point[3], double out[3]) {
  const dReal *lin = dBodyGetLinearVel(body), *ang = dBodyGetAngularVel(body), *hub = dBodyGetPosition(body);
  dVector3 x;
  dBodyVectorToWorld(body, 1, 0, 0, x);
  double along = ang[0] * x[0] + ang[1] * x[1] + ang[2] * x[2];
  double w[3] = {ang[0] - along * x[0], ang[1] - along * x[1], ang[2] - along * x[2]};
  double rel[3] = {point[0] - hub[0], point[1] - hub[1], point[2] - hub[2]};
  out[0] = lin[0] + w[1] * rel[2] - w[2] * rel[1];
  out[1] = lin[1] + w[2] * rel[0] - w[0] * rel[2];
  out[2] = lin[2] + w[0] * rel[1] - w[1] * rel[0];
}

// The friction curve's argument for the tile's slip function.
static float slip_argument(const terrain_record *terrain, int tile, dBodyID body, const float point[3],
                           const float v[3]) {
  float speed2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  float speed = (float)std::sqrt((double)speed2);
  int fn = terrain->slip_function[tile];
  if (fn == 1)
    return speed;
  if (fn != 2)
    return speed2;
  if (speed < 0.0625f)
    return speed;
  double g[3];
  wheel_ground_velocity(body, point, g);
  float component = (float)((g[0] * v[0] + g[1] * v[1] + g[2] * v[2]) / speed);
  return component < -speed ? -speed : component > speed ? speed : component;
}

int wheel_terrain_contact(const terrain_record *terrain, bike_wheel_contact *wheel, float grip_scale) {
  float point[3], normal[3], depth;
  if (!wheel_terrain_deepest(terrain, wheel, point, normal, &depth)) {
    wheel->depth = 0.0f;
    return 0;
  }
  dBodyID body = wheel->body;
  dVector3 pv;
  dBodyGetPointVel(body, point[0], point[1], point[2], pv);
  float v[3] = {(float)pv[0], (float)pv[1], (float)pv[2]};
  memcpy(wheel->point, point, sizeof point);
  memcpy(wheel->point_velocity, v, sizeof v);
  memcpy(wheel->normal, normal, sizeof normal);
  wheel->depth = depth;

  int tile = terrain_tile_at(terrain, point[0], point[2]);
  float mu = tile_friction_value(terrain, tile, slip_argument(terrain, tile, body, point, v)) * grip_scale;

  // The tyre stiffens as it sinks: 1000 lbf/ft at the touch, 25000 fully
  // sunk (depth r), with cubic growth so small bumps stay soft.
  float q = depth / wheel->minor_radius;
  q = q < 1.0f ? q : 1.0f;
  float q3 = q * q * q;
  float kp = 24000.0f * q3 + 1000.0f, kd = 2300.0f * q3 + 200.0f;

  // First friction direction across the sliding; across the axle when the
  // wheel slides along the normal.
  float f[3] = {normal[1] * v[2] - normal[2] * v[1], normal[2] * v[0] - normal[0] * v[2],
                normal[0] * v[1] - normal[1] * v[0]};
  if (f[0] * f[0] + f[1] * f[1] + f[2] * f[2] < 1.0f / 1024.0f) {
    dVector3 a;
    dBodyVectorToWorld(body, wheel->axle[0], wheel->axle[1], wheel->axle[2], a);
    f[0] = normal[1] * (float)a[2] - normal[2] * (float)a[1];
    f[1] = normal[2] * (float)a[0] - normal[0] * (float)a[2];
    f[2] = normal[0] * (float)a[1] - normal[1] * (float)a[0];
  }
  float f2 = f[0] * f[0] + f[1] * f[1] + f[2] * f[2];
  contact_surface surface = {mu, kp, kd, nullptr, -1.0f};
  if (f2 > 0.0f) {
    float inv = (float)(1.0 / std::sqrt((double)f2));
    for (float &c : f)
      c *= inv;
    surface.fdir = f;
  }
  contact_joint_soft(body, 0, point, normal, depth, surface, &wheel->feedback);

  // Rolling resistance along the ground, full from 1 unit/s up and
  // shrinking with speed below it so a wheel at rest is not pushed.
  const dReal *u = dBodyGetLinearVel(body);
  double un = u[0] * normal[0] + u[1] * normal[1] + u[2] * normal[2];
  double t[3] = {u[0] - normal[0] * un, u[1] - normal[1] * un, u[2] - normal[2] * un};
  double w = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
  float low, high;
  tile_roll_resist_value(terrain, tile, (float)w, &low, &high);
  double c = low + q * (high - low);
  if (w > 1.0)
    for (double &x : t)
      x /= w;
  if (std::isfinite(c) && std::isfinite(w))
    dBodyAddForce(body, -c * t[0], -c * t[1], -c * t[2]);
  return 1;
}

// ---------------------------------------------------------------- spheres

int sphere_terrain_contact(const terrain_record *terrain, const float centre[3], float radius, float point[3],
                           float normal[3], float *depth) {
  cell_range cr;
  if (!cells_in_reach(terrain, centre[0], centre[2], radius, &cr))
    return 0;
  contact_bounds bounds;
  sphere_bounds_setup(&bounds, centre, radius);
  if (contact_bounds_above(&bounds, range_top(terrain, cr)))
    return 0;
  int gi, gj, gk;
  cell_of(terrain, centre[0], centre[2], &gi, &gj, &gk);
  return deepest_in_range(terrain, cr, gi, gj, gk, point, normal, depth,
                          [&](const float *tri, float floor, float *p, float *n) {
                            return contact_bounds_may_touch(&bounds, tri, floor)
                                       ? sphere_triangle_contact(centre, radius, tri, p, n)
                                       : 0.0f;
                          });
}

static int sphere_ground_joint(const terrain_record *terrain, const float centre[3], float radius,
                               contact_surface surface, const float *direction, dBodyID body) {
  float p[3], n[3], d;
  if (!sphere_terrain_contact(terrain, centre, radius, p, n, &d))
    return 0;
  if (!body)
    return 1;
  float f[3];
  if (direction) {
    f[0] = n[1] * direction[2] - n[2] * direction[1];
    f[1] = n[2] * direction[0] - n[0] * direction[2];
    f[2] = n[0] * direction[1] - n[1] * direction[0];
    float f2 = f[0] * f[0] + f[1] * f[1] + f[2] * f[2];
    if (f2 > 0.0f && std::isfinite(f2)) {
      float inv = (float)(1.0 / std::sqrt((double)f2));
      for (float &c : f)
        c *= inv;
      surface.fdir = f;
    }
  }
  contact_joint_soft(body, 0, p, n, d, surface, nullptr);
  return 1;
}

int sphere_terrain_joint(const terrain_record *terrain, const float centre[3], float radius, float friction,
                         dBodyID body) {
  contact_surface s = {friction, ground_sphere_kp, ground_sphere_kd, nullptr, -1.0f};
  return sphere_ground_joint(terrain, centre, radius, s, nullptr, body);
}

int sphere_terrain_joint_aniso(const terrain_record *terrain, const float centre[3], float radius, float friction,
                               float friction2, const float direction[3], dBodyID body) {
  contact_surface s = {friction, ground_sphere_kp, ground_sphere_kd, nullptr, friction2 < 0.0f ? 0.0f : friction2};
  return sphere_ground_joint(terrain, centre, radius, s, direction, body);
}

// 1 when every sphere of the set (within its bound of the position) lies
// so far above the highest ground corner under the bound that each
// sphere's own scan would stop at once; the slack covers the spheres'
// margins and the rounding of the rotated centres.
static int set_clear_above(const sphere_set *set, const float position[3], const terrain_record *terrain) {
  float bound = set->bound + 1.0f / 64.0f;
  cell_range cr;
  if (set->count == 0 || !std::isfinite(position[1]) || !cells_in_reach(terrain, position[0], position[2], bound, &cr))
    return 0;
  float far = std::fmax(std::fabs(position[0]), std::fmax(std::fabs(position[1]), std::fabs(position[2]))) + bound;
  float slack = 1.0f / 32.0f + far * (1.0f / 32768.0f);
  return range_top(terrain, cr) < position[1] - bound - slack;
}

int sphere_set_collide_terrain(sphere_set *set, dBodyID body, const float position[3], const float rotation[9],
                               const terrain_record *terrain) {
  sphere_set_transform(set, position, rotation);
  if (set_clear_above(set, position, terrain))
    return 0;
  int touched = 0;
  for (int32_t i = 0; i < set->count; i++) {
    const sphere_entry &s = set->spheres[i];
    touched |= sphere_terrain_joint(terrain, s.centre, s.radius, s.friction, body);
  }
  return touched;
}
