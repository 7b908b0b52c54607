// The grading vehicle.
#include "terrain/grader.h"

#include "core/mem.h"
#include "state/game_state.h"
#include "terrain/ground_contact.h"
#include "terrain/terrain.h"

#include <cmath>

// Builds a nine-body vehicle in the physics world and lets its blade rewrite terrain heights.
// grader_step makes the wheel contacts, places the blade as a segment ahead of the chassis and
// visits the grid points around it, cutting, filling or smoothing by mode; loose material is
// handed to grader_pile, which spreads it downhill. Height writes go through write_height, and the
// file-wide touched box gathers the points involved, emptied before the scan and marked dirty once
// after it. Blade slope and motor speeds are set separately, by grader_blade_update and
// grader_drive.
static const float wheel_x = 5.0f;
static const float chassis_mass = 7.8125f, wheel_mass = 1.25f, wheel_radius = 1.5f;
static const float motor_force = 10000.0f;
// A pile walk ends by itself (each step goes at least half a spacing down,
// or sheds half a spacing of material); this only bounds garbage heights.
static const int pile_steps_max = 1 << 20;

// Grid points written or walked over since the last marking, inclusive.
struct grid_box {
  int x0, z0, x1, z1;
  int used;
};
static grid_box touched;

static void touch(int x, int z) {
  if (!touched.used) {
    touched = {x, z, x, z, 1};
    return;
  }
  touched.x0 = x < touched.x0 ? x : touched.x0;
  touched.z0 = z < touched.z0 ? z : touched.z0;
  touched.x1 = x > touched.x1 ? x : touched.x1;
  touched.z1 = z > touched.z1 ? z : touched.z1;
}

// Indices past the border read the border height, so neighbour and smoothing reads may run off the
// grid.
static float height(const terrain_record *t, int x, int z) {
  int n = t->side - 1;
  x = x < 0 ? 0 : x > n ? n : x;
  z = z < 0 ? 0 : z > n ? n : z;
  return t->heights[(size_t)z * (size_t)t->side + (size_t)x];
}

static int inside(const terrain_record *t, int x, int z) { return x >= 0 && z >= 0 && x < t->side && z < t->side; }

// A height write by the deformation rules; nothing while heights are locked.
static void write_height(terrain_record *t, int x, int z, float h) {
  touch(x, z);
  if (!inside(t, x, z) || t->heights_locked || !std::isfinite(h))
    return;
  t->heights[(size_t)z * (size_t)t->side + (size_t)x] = h;
  t->dirty_flags = 7;
  // The bounds only widen here: cutting down the highest point leaves height_max where it was.
  if (h > t->height_max)
    t->height_max = h;
  if (h < t->height_min)
    t->height_min = h;
}

static void clear_tile(terrain_record *t, int x, int z) {
  if (!inside(t, x, z) || t->heights_locked || !t->tile_map)
    return;
  int cells = 1 << t->bits;
  // A tile covers two grid points per side, and the last grid line folds into the last tile: with
  // bits 3, point 16 gives 8 and is held at 7.
  int cx = x / 2, cz = z / 2;
  cx = cx > cells - 1 ? cells - 1 : cx;
  cz = cz > cells - 1 ? cells - 1 : cz;
  t->tile_map[cz * cells + cx] = 0;
}

// ---------------------------------------------------------------- bodies

static void place(grader *g) {
  dBodySetPosition(g->bodies[8], 0, 2, 0);
  for (int k = 0; k < 4; k++) {
    // z comes to -5, -1.67, 1.67 and 5 for the four wheel pairs.
    float z = ((float)k * 0.33333334f - 0.5f) * 10.0f;
    dBodySetPosition(g->bodies[2 * k], -wheel_x, 1, z);
    dBodySetPosition(g->bodies[2 * k + 1], wheel_x, 1, z);
  }
  dMatrix3 identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  for (dBodyID b : g->bodies) {
    dBodySetRotation(b, identity);
    dBodySetLinearVel(b, 0, 0, 0);
    dBodySetAngularVel(b, 0, 0, 0);
  }
}

static void set_motors(grader *g, float speed) {
  for (int i = 0; i < 8; i++) {
    // turn is read here, so a new value reaches the wheels at the next grader_drive.
    dJointSetHingeParam(g->joints[i], dParamVel, (i & 1) ? speed + g->turn : speed - g->turn);
    dJointSetHingeParam(g->joints[i], dParamFMax, motor_force);
  }
}

grader *grader_create() {
  if (!game_state.world)
    return nullptr;
  grader *g = (grader *)mem_calloc(1, sizeof(grader));
  if (!g)
    return nullptr;
  for (dBodyID &b : g->bodies)
    b = dBodyCreate(game_state.world);
  // The bodies must stand in place before the hinges are made, since each anchor is taken from its
  // wheel's position.
  place(g);
  dMass m;
  dMassSetBoxTotal(&m, chassis_mass, 10, 5, 10);
  dBodySetMass(g->bodies[8], &m);
  for (int i = 0; i < 8; i++) {
    dMassSetSphereTotal(&m, wheel_mass, wheel_radius);
    dBodySetMass(g->bodies[i], &m);
  }
  for (int i = 0; i < 8; i++) {
    g->joints[i] = dJointCreateHinge(game_state.world, 0);
    // Attached before the anchor and axis are set, because ODE stores those relative to the
    // bodies. Swapping the two bodies would reverse the motor's direction.
    dJointAttach(g->joints[i], g->bodies[8], g->bodies[i]);
    const dReal *p = dBodyGetPosition(g->bodies[i]);
    dJointSetHingeAnchor(g->joints[i], p[0], p[1], p[2]);
    dJointSetHingeAxis(g->joints[i], 1, 0, 0);
  }
  set_motors(g, 0.0f);
  return g;
}

void grader_reset(grader *g) {
  place(g);
  g->turn = 0.0f;
  g->blade = g->blade_target = 0.5f;
  g->blade_rate = 0.0f;
  g->mode = GRADER_CUT_AND_PILE;
}

void grader_destroy(grader *g) {
  if (!g)
    return;
  for (dJointID j : g->joints)
    dJointDestroy(j);
  for (dBodyID b : g->bodies)
    dBodyDestroy(b);
  mem_free(g);
}

void grader_move(grader *g, float dx, float dy, float dz) {
  for (dBodyID b : g->bodies) {
    const dReal *p = dBodyGetPosition(b);
    dBodySetPosition(b, p[0] + dx, p[1] + dy, p[2] + dz);
  }
}

void grader_set_turn(grader *g, float turn) { g->turn = turn; }
void grader_set_blade_target(grader *g, float target) { g->blade_target = target; }
void grader_set_blade_rate(grader *g, float rate) { g->blade_rate = rate; }
void grader_set_mode(grader *g, int32_t mode) { g->mode = mode; }
dBodyID grader_chassis_body(const grader *g) { return g->bodies[8]; }

void grader_drive(grader *g, float speed) { set_motors(g, speed); }

void grader_blade_update(grader *g) {
  const dReal *v = dBodyGetLinearVel(g->bodies[8]);
  float speed = (float)std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  float target = g->blade_target;
  // The step grows with chassis speed and has the target's sign: speed 64 and target 0.7 give f =
  // 0.5 * 0.1 = 0.05, and half of that, 0.025, is added.
  float f = speed / 128.0f * (0.14285715f * target);
  float b = g->blade + f / 2.0f;
  if ((target >= 0.0f && b > target) || (target < 0.0f && b < target))
    b = target;
  g->blade = b;
  if (g->blade_rate != 0.0f) {
    float r = g->blade_rate / 128.0f + b;
    g->blade = r < -1.0f ? -1.0f : r > 1.0f ? 1.0f : r;
  }
}

// ---------------------------------------------------------------- shaping

int grader_pile(terrain_record *t, int x, int z, float dx, float dz, float amount, int skip_first) {
  int steps = 0;
  float half = 0.5f * t->spacing;
  for (int first = 1; steps < pile_steps_max && std::isfinite(amount); first = 0) {
    steps++;
    touch(x, z);
    int xn = dx < 0.0f ? x - 1 : x + 1, zn = dz < 0.0f ? z - 1 : z + 1;
    float hx = height(t, xn, z), hz = height(t, x, zn);
    // Passing over the first point keeps the amount whole, so material just cut there is not put
    // straight back.
    if (!(first && skip_first)) {
      float here = height(t, x, z), h = here + amount, low = hx < hz ? hx : hz;
      if ((h - low) / t->spacing <= 0.5f) {
        write_height(t, x, z, h);
        break;
      }
      // Leaves what the slope allows but never digs. With spacing 1, here 2, low 1.8 and amount 1,
      // keep is 2.3 and 0.7 moves on; if here already stands higher than low + half, the whole
      // amount moves on.
      float keep = low + half > here ? low + half : here;
      amount = h - keep;
      write_height(t, x, z, keep);
    }
    // The walk follows the lower neighbour, and z on a tie. Material carried past the border is
    // written nowhere.
    if (hz > hx)
      x = xn;
    else
      z = zn;
  }
  return steps;
}

void grader_step(grader *g, terrain_record *t) {
  if (!t || !t->heights)
    return;
  for (int i = 0; i < 8; i++) {
    const dReal *p = dBodyGetPosition(g->bodies[i]);
    dVector3 x;
    // The local x axis stays on the axle however far the wheel has rolled, so the contact's
    // friction direction can be derived from it.
    dBodyVectorToWorld(g->bodies[i], -1, 0, 0, x);
    const float c[3] = {(float)p[0], (float)p[1], (float)p[2]}, a[3] = {(float)x[0], (float)x[1], (float)x[2]};
    sphere_terrain_joint_aniso(t, c, 1.0f, 1.0f, 0.25f, a, g->bodies[i]);
  }

  // The blade: a segment 12 units wide, 7 units ahead of the chassis point
  // (0, -2, 0) along the arm's slope.
  dVector3 fw, P;
  dBodyVectorToWorld(g->bodies[8], 0, 0, -1, fw);
  dBodyGetRelPointPos(g->bodies[8], 0, -2, 0, P);
  double fl = std::sqrt(fw[0] * fw[0] + fw[2] * fw[2]);
  if (!(fl > 0.0))
    return;  // chassis on its nose: no blade on the ground
  float fx = (float)(fw[0] / fl), fz = (float)(fw[2] / fl);
  float blade = g->blade;
  // Normalises the slope so the arm keeps its length: blade 0.75 gives gs 0.8, hence 5.6 units
  // ahead and 4.2 up.
  float gs = (float)(1.0 / std::sqrt(1.0 + (double)blade * blade));
  float xc = (float)P[0] + 7.0f * gs * fx, yc = (float)P[1] + 7.0f * gs * blade, zc = (float)P[2] + 7.0f * gs * fz;
  float ax = xc + 6.0f * gs * fz, az = zc - 6.0f * gs * fx;
  float bx = xc - 6.0f * gs * fz, bz = zc + 6.0f * gs * fx;
  float Dx = bx - ax, Dz = bz - az, DD = Dx * Dx + Dz * Dz;
  float t2 = t->tile_size, s = t->spacing;
  if (!(DD > 0.0f) || !std::isfinite(xc + yc + zc))
    return;
  int x0 = (int)std::floor((std::fmin(ax, bx) - t2) * t->spacing_inv);
  int x1 = (int)std::ceil((std::fmax(ax, bx) + t2) * t->spacing_inv);
  int z0 = (int)std::floor((std::fmin(az, bz) - t2) * t->spacing_inv);
  int z1 = (int)std::ceil((std::fmax(az, bz) + t2) * t->spacing_inv);
  touched.used = 0;
  int wrote = 0;
  for (int z = z0; z <= z1; z++)
    for (int x = x0; x <= x1; x++) {
      // Read at the visit, so it includes material piled here by points visited earlier in this
      // scan.
      float G = height(t, x, z);
      // The point's projection on the segment, held to its ends; (ox, oz) then leads from the grid
      // point to the nearest blade point.
      float u = std::fmin(std::fmax(((float)x * s - ax) * Dx + ((float)z * s - az) * Dz, 0.0f) / DD, 1.0f);
      float ox = ax + u * Dx - (float)x * s, oz = az + u * Dz - (float)z * s;
      float q = ox * ox + oz * oz;
      if (g->mode == GRADER_CUT_AND_PILE || g->mode == GRADER_CUT) {
        // The ground reaching into a cylinder of radius t2 whose axis lies
        // t2 above the blade's edge is cut down to it.
        float k = t2 * t2 - q;
        // The cylinder's underside lies at yc + t2 - sqrt(k), and c is how far the ground rises
        // above it. With t2 = 4 and q = 7, k is 9 and the underside is yc + 1, so ground at yc + 3
        // is cut by 2.
        float c = k > 0.0f ? (float)std::sqrt((double)k) - (yc + t2 - G) : 0.0f;
        if (c > 0.0f) {
          write_height(t, x, z, G - c);
          clear_tile(t, x, z);
          wrote = 1;
          // The cut height goes away from the blade; in GRADER_CUT it simply disappears.
          if (g->mode == GRADER_CUT_AND_PILE)
            grader_pile(t, x, z, -ox, -oz, c, 1);
        }
      } else if (g->mode == GRADER_FILL) {
        if (q <= 0.25f && yc - G >= 0.0f) {
          // Offers the height missing up to the blade, spilling towards it. The point itself may
          // end lower than the blade when its neighbours are too low to hold the slope.
          grader_pile(t, x, z, ox, oz, yc - G, 0);
          clear_tile(t, x, z);
          wrote = 1;
        }
      } else if (g->mode == GRADER_SMOOTH) {
        if (q <= 0.25f) {
          float sum = 0.0f;
          for (int j = -10; j <= 10; j++)
            for (int i = -10; i <= 10; i++)
              sum += height(t, x + i, z + j);
          // The factor is 1/441, the mean of 21 by 21 points. Points smoothed earlier in the scan
          // already count with their new heights.
          write_height(t, x, z, sum * 0.0022675737f);
          wrote = 1;
        }
      }
    }
  if (wrote) {
    // The blade's rectangle, and wherever the piles walked.
    touch(x0, z0);
    touch(x1, z1);
    terrain_mark_dirty(t, touched.x0, touched.z0, touched.x1, touched.z1);
    t->change_count++;
  }
}
