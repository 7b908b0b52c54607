// Tyre and sphere contact against one triangle. Arithmetic is in single
// precision (the contact passes run these tests millions of times a
// second); square roots go through double and back, and the edge quartic
// is expanded in double before it is stored as floats, since its terms
// cancel heavily when the edge runs near the centre circle.
#include "terrain/contact_geometry.h"

#include "core/number_order.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct v3 {
  float x, y, z;
};

inline v3 load(const float *p) { return {p[0], p[1], p[2]}; }
inline void store(float *o, v3 v) {
  o[0] = v.x;
  o[1] = v.y;
  o[2] = v.z;
}
inline v3 operator+(v3 a, v3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline v3 operator-(v3 a, v3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline v3 operator-(v3 a) { return {-a.x, -a.y, -a.z}; }
inline v3 operator*(v3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(v3 a, v3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline v3 cross(v3 a, v3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float root(float x) { return (float)std::sqrt((double)x); }
inline float length(v3 a) { return root(dot(a, a)); }
inline int finite3(v3 a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

const float tiny_depth = 1.0f / 1048576.0f;  // 2^-20

// Slack of the broad-phase bounds and of the search's edge cut below a
// floor: 1/64 ft, and more far from the origin, well above the rounding of
// the exact tests.
float bounds_margin(const float c[3]) {
  float far = std::max(std::fabs(c[0]), std::max(std::fabs(c[1]), std::fabs(c[2])));
  return 1.0f / 64.0f + far * (1.0f / 65536.0f);
}

// The part of v perpendicular to the axle (v itself for a zero axle).
inline v3 perpendicular(v3 v, v3 axle) {
  float aa = dot(axle, axle);
  if (!(aa > 0.0f))
    return v;
  return v - axle * (dot(v, axle) / aa);
}

v3 closest_on_circle(v3 centre, v3 axle, float radius, v3 point) {
  if (!(radius > 0.0f))
    return centre;
  const float limit = radius * 1e-6f;  // compared with a squared length, as the tables were tuned
  v3 v = perpendicular(point - centre, axle);
  float vv = dot(v, v);
  if (vv >= limit && vv > 0.0f)
    return centre + v * (radius / root(vv));
  for (int k = 1; k < 8; k++) {
    v3 t = {(k & 1) ? radius : 0.0f, (k & 2) ? radius : 0.0f, (k & 4) ? radius : 0.0f};
    t = perpendicular(t, axle);
    float tt = dot(t, t);
    if (tt >= limit)
      return centre + t * (radius / root(tt));
  }
  return centre;
}

// The triangle with its raw normal and outward edge normals.
struct triangle {
  v3 p[3];
  v3 n;      // raw normal, not unit
  float nn;  // |n|^2
  v3 e[3];   // edge k: (p[k+1] - p[k]) x n
};

void triangle_setup(triangle *t, const float *tri) {
  t->p[0] = load(tri);
  t->p[1] = load(tri + 3);
  t->p[2] = load(tri + 6);
  t->n = cross(t->p[1] - t->p[0], t->p[2] - t->p[0]);
  t->nn = dot(t->n, t->n);
  for (int k = 0; k < 3; k++)
    t->e[k] = cross(t->p[(k + 1) % 3] - t->p[k], t->n);
}

// Inside the prism the triangle sweeps along its normal.
inline int in_prism(const triangle &t, v3 x) {
  for (int k = 0; k < 3; k++)
    if (dot(t.e[k], x - t.p[k]) > 0.0f)
      return 0;
  return 1;
}

// Inside the triangle seen from above (x and z only).
inline int inside_from_above(const triangle &t, v3 x) {
  for (int k = 0; k < 3; k++) {
    v3 a = t.p[k], e = t.p[(k + 1) % 3] - a;
    if (e.x * (x.z - a.z) - (x.x - a.x) * e.z > 0.0f)
      return 0;
  }
  return 1;
}

// Normalised, or the triangle's unit normal when v has no length.
inline v3 unit_or_face(v3 v, const triangle &t) {
  float vv = dot(v, v);
  if (vv > 0.0f && std::isfinite(vv))
    return v * (1.0f / root(vv));
  return t.n * (1.0f / root(t.nn));
}

// p(s) and p'(s) of the edge quartic, evaluated in double.
inline double quartic(const float c[5], double s) {
  return (((c[4] * s + c[3]) * s + c[2]) * s + c[1]) * s + c[0];
}
inline double quartic_slope(const float c[5], double s) {
  return ((4.0 * c[4] * s + 3.0 * c[3]) * s + 2.0 * c[2]) * s + c[1];
}

// The axle's unit vector in double, as the edge quartic and the polish
// use it (the same for every edge of a search).
struct unit_axle {
  double x, y, z;
};
inline unit_axle unit_axle_of(v3 axle) {
  double len = std::sqrt((double)dot(axle, axle));
  return {axle.x / len, axle.y / len, axle.z / len};
}

// Coefficients of R^2 ((v.d) - (v.a)(d.a))^2 - rho^2 (v.d)^2 with
// v = w + s d, a the unit axle and rho^2 = |v|^2 - (v.a)^2.
void edge_quartic(v3 w, v3 d, unit_axle a, float R, float c[5]) {
  double ax = a.x, ay = a.y, az = a.z;
  double alpha = (double)w.x * d.x + (double)w.y * d.y + (double)w.z * d.z;  // w.d
  double beta = (double)d.x * d.x + (double)d.y * d.y + (double)d.z * d.z;   // d.d
  double gamma = w.x * ax + w.y * ay + w.z * az;                             // w.a
  double delta = d.x * ax + d.y * ay + d.z * az;                             // d.a
  double ww = (double)w.x * w.x + (double)w.y * w.y + (double)w.z * w.z;
  double m0 = alpha - gamma * delta, m1 = beta - delta * delta;
  double n0 = ww - gamma * gamma, n1 = 2.0 * m0, n2 = m1;
  double k0 = alpha * alpha, k1 = 2.0 * alpha * beta, k2 = beta * beta;
  double RR = (double)R * R;
  c[0] = (float)(RR * m0 * m0 - n0 * k0);
  c[1] = (float)(2.0 * RR * m0 * m1 - (n0 * k1 + n1 * k0));
  c[2] = (float)(RR * m1 * m1 - (n0 * k2 + n1 * k1 + n2 * k0));
  c[3] = (float)(-(n1 * k2 + n2 * k1));
  c[4] = (float)(-(n2 * k2));
}

// Squared distance from p + s d to the circle (centre H, unit axle a,
// radius R), less R^2: |v|^2 - 2 R rho, with its first two derivatives.
// da = d.a and dd = d.d do not change along the line.
struct edge_line {
  double p[3], d[3], a[3], H[3], R, da, dd;
};

void edge_line_setup(edge_line *e, v3 p, v3 d, v3 H, unit_axle a, float R) {
  const float *pp = &p.x, *dp = &d.x, *hp = &H.x;
  for (int k = 0; k < 3; k++) {
    e->p[k] = pp[k];
    e->d[k] = dp[k];
    e->H[k] = hp[k];
  }
  e->a[0] = a.x;
  e->a[1] = a.y;
  e->a[2] = a.z;
  e->R = R;
  e->da = 0;
  e->dd = 0;
  for (int k = 0; k < 3; k++) {
    e->da += e->d[k] * e->a[k];
    e->dd += e->d[k] * e->d[k];
  }
}

inline double line_gap(const edge_line &e, double s, double *g1, double *g2) {
  double v[3], va = 0, vd = 0, vv = 0, da = e.da, dd = e.dd;
  for (int k = 0; k < 3; k++) {
    v[k] = e.p[k] + e.d[k] * s - e.H[k];
    va += v[k] * e.a[k];
    vd += v[k] * e.d[k];
    vv += v[k] * v[k];
  }
  double rho = std::sqrt(std::max(0.0, vv - va * va));
  if (rho < 1e-9) {
    *g1 = 2.0 * vd;
    *g2 = 2.0 * dd;
    return vv;
  }
  double rp = (vd - va * da) / rho;
  *g1 = 2.0 * vd - 2.0 * e.R * rp;
  *g2 = 2.0 * dd - 2.0 * e.R * (dd - da * da - rp * rp) / rho;
  return vv - 2.0 * e.R * rho;
}

// Whether a and b round to the same float, bit for bit.
inline int same_float(double a, double b) {
  float fa = (float)a, fb = (float)b;
  return memcmp(&fa, &fb, sizeof fa) == 0;
}

// Polishes a root estimate of the edge quartic into the nearest minimum of
// the distance itself on [0, 1]. Four Newton steps on the quartic stall
// where two of its roots nearly meet (an edge grazing the circle), which
// left depths a few hundredths of a foot short; safeguarded Newton steps on
// the distance, each kept only when the distance shrinks, fix that.
float polish_edge_parameter(const edge_line &e, float s) {
  double x = s, g1, g2;
  double f = line_gap(e, x, &g1, &g2);
  for (int it = 0; it < 12; it++) {
    double step = g2 > 0.0 ? -g1 / g2 : (g1 > 0.0 ? -0.0625 : 0.0625);
    // A step under 1e-7 is the last one tried; when its farthest try
    // rounds to the same float as x, so does every shorter one between,
    // and the answer is x whether a try is kept or not.
    if (std::fabs(step) < 1e-7 && same_float(std::clamp(x + step, 0.0, 1.0), x))
      break;
    int moved = 0;
    for (int half = 0; half < 8 && !moved; half++, step *= 0.5) {
      double nx = std::clamp(x + step, 0.0, 1.0);
      if (nx == x)
        break;
      double n1, n2;
      double nf = line_gap(e, nx, &n1, &n2);
      if (nf < f) {
        x = nx;
        f = nf;
        g1 = n1;
        g2 = n2;
        moved = 1;
      }
    }
    if (!moved || std::fabs(step) < 1e-7)
      break;
  }
  return (float)x;
}

struct contact_out {
  v3 point, normal;
  float depth;
  int32_t which;
};

// The closest feature of the triangle's edges and vertices to the circle.
// An edge that cannot come within r - floor of it (less the margin) is not
// searched: it cannot be the answer when that is at least floor deep, and
// leaving it out only ever makes a shallower answer.
void search(const triangle &t, v3 H, v3 A, float R, float r, float floor, float margin, contact_out *out) {
  float best_edge = INFINITY;
  int edge = -1;
  v3 edge_point = {0, 0, 0}, edge_circle = {0, 0, 0};
  float alen = length(A);
  unit_axle au = unit_axle_of(A);
  for (int i = 0; i < 3; i++) {
    v3 p = t.p[i], d = t.p[(i + 1) % 3] - p;
    float dd = dot(d, d);
    if (!(dd > 0.0f))
      continue;
    // An edge whose every point lies at least r from the circle gives no
    // contact, and cannot beat a feature that does: no need to find its
    // closest point. Lower bounds of the distance: from the hub less R,
    // and the least offset along the axle.
    // (Inline tests in place of fmin and fmax, NaN answered alike: the
    // values are only compared, so the sign of a zero does not matter.)
    float q = dot(H - p, d) / dd;
    float foot = q > 0.0f ? (q < 1.0f ? q : 1.0f) : 0.0f;
    float bound = length(p + d * foot - H) - R;
    float a0 = dot(p - H, A) / alen, a1 = dot(p + d - H, A) / alen;
    if ((a0 > 0.0f) == (a1 > 0.0f))
      bound = larger_number(bound, smaller_number(std::fabs(a0), std::fabs(a1)));
    if (bound >= r || bound >= r - floor + margin)
      continue;
    float c[5];
    edge_quartic(p - H, d, au, R, c);
    float s0 = dot(H - p, d) / dd;
    v3 u2 = cross(cross(d, A), A);
    float uu = dot(u2, u2);
    float g = uu < R * 1e-6f ? 0.001f * R : std::fabs(dot(u2, d)) * R / (root(uu) * dd);
    float guesses[2] = {s0 - g, s0 + g};
    edge_line line;
    edge_line_setup(&line, p, d, H, au, R);
    float start[2];
    for (int n = 0; n < 2; n++) {
      float s = quartic_newton_refine(c, guesses[n]);
      s = s < 0.0f ? 0.0f : s > 1.0f ? 1.0f : s;
      if (!std::isfinite(s))
        s = 0.0f;
      // Both guesses refined to the same start polish to the same point,
      // which cannot beat itself.
      start[n] = s;
      if (n == 1 && memcmp(&s, &start[0], sizeof s) == 0)
        break;
      s = polish_edge_parameter(line, s);
      v3 x = p + d * s;
      v3 k = closest_on_circle(H, A, R, x);
      float dist = length(k - x);
      if (dist < best_edge) {
        best_edge = dist;
        edge = i;
        edge_point = x;
        edge_circle = k;
      }
    }
  }
  float best_vertex = INFINITY;
  int vertex = -1;
  for (int j = 0; j < 3; j++) {
    v3 w = perpendicular(t.p[j] - H, A);
    float ww = dot(w, w);
    if (ww > R * R)
      w = w * (R / root(ww));
    float dist = length(H + w - t.p[j]);
    if (dist < best_vertex) {
      best_vertex = dist;
      vertex = j;
    }
  }
  if (vertex >= 0 && (edge < 0 || best_vertex < best_edge)) {
    v3 v = t.p[vertex];
    out->point = v;
    out->normal = dot(v - H, A) > 0.0f ? -A : A;
    out->normal = unit_or_face(out->normal, t);
    out->depth = r - best_vertex;
    out->which = TORUS_VERTEX;
    return;
  }
  if (edge < 0) {
    out->depth = 0.0f;
    out->which = TORUS_NONE;
    return;
  }
  if (best_edge > tiny_depth) {
    out->point = edge_point;
    out->normal = unit_or_face(edge_circle - edge_point, t);
    out->depth = r - best_edge;
    out->which = TORUS_EDGE;
    return;
  }
  // The edge runs through the centre circle: push across the edge, in the
  // wheel's plane side that faces up out of the ground.
  v3 e = t.p[(edge + 1) % 3] - t.p[edge];
  v3 w = cross(edge_circle - H, A);
  if (dot(t.n, w) < 0.0f)
    w = -w;
  v3 n = cross(e, w);
  if (dot(n, n) < tiny_depth)
    n = t.n;
  n = unit_or_face(n, t);
  out->normal = n;
  out->point = closest_on_circle(H, A, R, edge_point) - n * r;
  out->depth = r - best_edge;
  out->which = TORUS_EDGE_THROUGH;
}

float torus_test(const float *centre, const float *axle, float R, float r, const float *tri, float *point_out,
                 float *normal_out, int32_t *case_out, int full, float floor = 0.0f) {
  triangle t;
  triangle_setup(&t, tri);
  v3 H = load(centre), A = load(axle);
  contact_out out = {{0, 0, 0}, {0, 0, 0}, 0.0f, TORUS_NONE};
  float aa = dot(A, A);
  int finish = 0;
  if (!(aa > 0.0f) || !(t.nn > 0.0f) || !std::isfinite(aa) || !std::isfinite(t.nn) || !finite3(H)) {
    // Zero axle, zero-area triangle or garbage: no contact.
  } else {
    v3 nxa = cross(t.n, A);
    double sin2 = (double)dot(nxa, nxa) / ((double)t.nn * aa);
    if (sin2 < 1e-8) {
      // Axle along the normal: the circle lies parallel to the plane and
      // has no deepest point; D would be 0/0. The ring touches all round,
      // so it is held at the hub's foot.
      float nlen = root(t.nn);
      float h = dot(t.n, H - t.p[0]) / nlen;
      if (in_prism(t, H)) {
        out.normal = t.n * (1.0f / nlen);
        out.point = H - out.normal * h;
        out.depth = r - h;
        out.which = TORUS_FLAT;
      }
    } else {
      v3 D = cross(nxa, A);
      if (dot(t.n, D) > 0.0f)
        D = -D;
      v3 Dh = D * (1.0f / length(D));
      v3 Q = H + Dh * R;
      v3 top = H - Dh * R;
      float nq = dot(t.n, Q - t.p[0]);
      int go_search = 0;
      if (nq > 0.0f) {
        if (in_prism(t, Q)) {
          v3 F = Q - t.n * (nq / t.nn);
          out.normal = t.n;
          out.point = F;
          out.depth = r - length(Q - F);
          out.which = TORUS_FACE;
          finish = 1;
        } else {
          go_search = 1;
        }
      } else if (dot(t.n, top - t.p[0]) <= 0.0f) {
        if (inside_from_above(t, H)) {
          out.point = Q;
          out.normal = {0.0f, 1.0f, 0.0f};
          out.depth = 2.0f * R;
          out.which = TORUS_SUNK;
        } else {
          go_search = 1;
        }
      } else {
        float nd = dot(t.n, D);
        v3 X = nd != 0.0f ? H + D * (dot(t.p[0] - H, t.n) / nd) : H;
        if (in_prism(t, X)) {
          out.normal = t.n;
          out.point = Q;
          out.depth = r - nq / root(t.nn);
          out.which = TORUS_CROSSING;
          finish = 1;
        } else {
          int side[3];
          for (int k = 0; k < 3; k++)
            side[k] = dot(A, t.p[k] - H) <= 0.0f;
          for (int k = 0; k < 3 && !finish; k++) {
            int k1 = (k + 1) % 3;
            if (!(dot(t.e[k], X - t.p[k]) > 0.0f && side[k] != side[k1]))
              continue;
            v3 ps = t.p[k], e = t.p[k1] - ps;
            float ea = dot(e, A);
            v3 Y = ea != 0.0f ? ps + e * (dot(H - ps, A) / ea) : ps;
            if (dot(Y - H, Y - H) < R * R) {
              v3 W = cross(Y - H, A);
              if (dot(t.n, W) < 0.0f)
                W = -W;
              out.normal = cross(e, W);
              out.point = Y;
              out.depth = r - tiny_depth;
              out.which = TORUS_EDGE_CUT;
              finish = 1;
            }
          }
          if (!finish)
            go_search = 1;
        }
      }
      if (go_search) {
        if (full)
          search(t, H, A, R, r, floor, floor > 0.0f ? bounds_margin(centre) : 0.0f, &out);
        else
          out.which = TORUS_SEARCH_SKIPPED;
      }
    }
  }
  if (finish) {
    out.normal = unit_or_face(out.normal, t);
    out.point = closest_on_circle(H, A, R, out.point) - out.normal * r;
  }
  if (!(out.depth > 0.0f) || !std::isfinite(out.depth) || !finite3(out.point) || !finite3(out.normal))
    out.depth = 0.0f;
  if (case_out)
    *case_out = out.which;
  if (out.depth > 0.0f) {
    store(point_out, out.point);
    store(normal_out, out.normal);
  }
  return out.depth;
}

}  // namespace

float quartic_newton_refine(const float c[5], float s) {
  float x = s;
  float px = (float)quartic(c, x);
  for (int step = 0; step < 4; step++) {
    float slope = (float)quartic_slope(c, x);
    if (std::fabs(slope) < 1.0f / 1073741824.0f)  // 2^-30
      return x;
    float next = x - px / slope;
    float pn = (float)quartic(c, next);
    if (std::fabs(pn) > std::fabs(px))
      return x;
    x = next;
    px = pn;
  }
  return x;
}

void circle_closest_point(const float centre[3], const float axle[3], float radius, const float point[3],
                          float out[3]) {
  store(out, closest_on_circle(load(centre), load(axle), radius, load(point)));
}

void torus_surface_point(float point[3], const float normal[3], const float centre[3], const float axle[3],
                         float R, float r) {
  v3 k = closest_on_circle(load(centre), load(axle), R, load(point));
  store(point, k - load(normal) * r);
}

float torus_triangle_contact(const float centre[3], const float axle[3], float R, float r, const float tri[9],
                             float point[3], float normal[3]) {
  return torus_test(centre, axle, R, r, tri, point, normal, nullptr, 1);
}

float torus_triangle_contact_case(const float centre[3], const float axle[3], float R, float r,
                                  const float tri[9], float point[3], float normal[3], int32_t *case_out) {
  return torus_test(centre, axle, R, r, tri, point, normal, case_out, 1);
}

float torus_triangle_contact_above(const float centre[3], const float axle[3], float R, float r,
                                   const float tri[9], float floor, float point[3], float normal[3]) {
  return torus_test(centre, axle, R, r, tri, point, normal, nullptr, 1, floor);
}

float torus_triangle_contact_simple(const float centre[3], const float axle[3], float R, float r,
                                    const float tri[9], float point[3], float normal[3]) {
  return torus_test(centre, axle, R, r, tri, point, normal, nullptr, 0);
}

float sphere_triangle_contact(const float centre[3], float radius, const float tri[9], float point[3],
                              float normal[3]) {
  triangle t;
  triangle_setup(&t, tri);
  v3 S = load(centre);
  if (!(t.nn > 0.0f) || !std::isfinite(t.nn) || !finite3(S))
    return 0.0f;
  v3 n;
  float depth;
  if (in_prism(t, S)) {
    n = t.n * (1.0f / root(t.nn));
    depth = radius - dot(n, S - t.p[0]);
    // Deeper than the sphere itself: only a sphere over this very triangle
    // is its business, or every neighbour of a steep slope would pull it.
    if (depth > 2.0f * radius && !inside_from_above(t, S))
      return 0.0f;
  } else {
    v3 X;
    int found = 0;
    for (int k = 0; k < 3 && !found; k++) {
      v3 a = t.p[k], e = t.p[(k + 1) % 3] - a;
      float J = dot(e, S - a) / dot(e, e);
      if (J >= 0.0f && J <= 1.0f) {
        X = a + e * J;
        found = 1;
      }
    }
    if (!found) {
      int best = 0;
      float bd = dot(S - t.p[0], S - t.p[0]);
      for (int k = 1; k < 3; k++) {
        float d = dot(S - t.p[k], S - t.p[k]);
        if (d < bd) {
          bd = d;
          best = k;
        }
      }
      X = t.p[best];
    }
    v3 diff = S - X;
    float l = length(diff);
    if (!(l > 0.0f))
      return 0.0f;  // centre on the boundary: no direction to push
    n = diff * (1.0f / l);
    depth = radius - l;
  }
  v3 p = S - n * radius;
  if (!(depth > 0.0f) || !std::isfinite(depth) || !finite3(p) || !finite3(n))
    return 0.0f;
  store(point, p);
  store(normal, n);
  return depth;
}

// ---------------------------------------------------------------- broad phase

// Every exact test that answers a contact while the centre lies above the
// triangle's plane has found a point of the triangle within the shape: on
// the tyre's disc or within r of its centre circle, within the radius of
// the sphere's centre, and its depth is r (the radius) less that point's
// distance from the circle (the centre), or r and more only for a point on
// the disc. Only the sunk tyre, the flat ring under the plane and the
// sphere deep under a slope answer for a centre below the plane, so those
// are never turned away.

void torus_bounds_setup(contact_bounds *b, const float centre[3], const float axle[3], float R, float r) {
  v3 H = load(centre), A = load(axle);
  float aa = dot(A, A);
  b->usable = finite3(H) && aa > 0.0f && std::isfinite(aa) && R >= 0.0f && r >= 0.0f && std::isfinite(R + r);
  if (!b->usable)
    return;
  float m = bounds_margin(centre);
  v3 a = A * (1.0f / root(aa));
  store(b->centre, H);
  store(b->axle, a);
  b->margin = m;
  b->tube = r;
  b->slab = r + m;
  b->major = R;
  b->reach = R + r + m;
  // Any direction off the axle, and the one across both.
  v3 u = std::fabs(a.x) < 0.6f ? v3{1.0f, 0.0f, 0.0f} : v3{0.0f, 1.0f, 0.0f};
  u = u - a * dot(u, a);
  u = u * (1.0f / length(u));
  store(b->plane_u, u);
  store(b->plane_v, cross(a, u));
  // The circle reaches R sqrt(1 - a_k^2) along axis k, the tube r more.
  const float *ak = &a.x;
  for (int k = 0; k < 3; k++)
    b->half[k] = R * root(std::fmax(0.0f, 1.0f - ak[k] * ak[k])) + r + m;
}

void sphere_bounds_setup(contact_bounds *b, const float centre[3], float radius) {
  v3 S = load(centre);
  b->usable = finite3(S) && radius >= 0.0f && std::isfinite(radius);
  if (!b->usable)
    return;
  float m = bounds_margin(centre);
  store(b->centre, S);
  store(b->axle, {0.0f, 0.0f, 0.0f});
  b->margin = m;
  b->tube = radius;
  b->slab = INFINITY;
  b->major = -1.0f;
  store(b->plane_u, {0.0f, 0.0f, 0.0f});
  store(b->plane_v, {0.0f, 0.0f, 0.0f});
  b->reach = radius + m;
  for (float &h : b->half)
    h = radius + m;
}

// Whether the triangle (relative to the hub, w its offsets along the
// axle) stays farther than limit from the tyre's filled disc: a point at
// rho from the axle line and w off the wheel's plane lies
// sqrt((rho - R)^2 + w^2) from the disc when rho > R, |w| from it inside.
// The least rho comes from the hub against the triangle's shadow along the
// axle on the wheel's plane, the least |w| from the corners' sides.
static int clear_of_disc(const contact_bounds *b, const v3 p[3], const float w[3], float limit) {
  float w_least = 0.0f;
  if ((w[0] > 0.0f && w[1] > 0.0f && w[2] > 0.0f) || (w[0] < 0.0f && w[1] < 0.0f && w[2] < 0.0f))
    w_least = std::min(std::fabs(w[0]), std::min(std::fabs(w[1]), std::fabs(w[2])));
  v3 u = load(b->plane_u), v = load(b->plane_v);
  float x[3], y[3];
  for (int k = 0; k < 3; k++) {
    x[k] = dot(u, p[k]);
    y[k] = dot(v, p[k]);
  }
  // The hub inside the shadow (or on its rim): rho 0.
  int below = 0, above = 0;
  for (int k = 0; k < 3; k++) {
    int k1 = (k + 1) % 3;
    float side = x[k] * y[k1] - y[k] * x[k1];  // the hub's side of edge k
    below |= side < 0.0f;
    above |= side > 0.0f;
  }
  float out = 0.0f;  // rho - R where positive
  if (below && above) {
    float least = INFINITY;
    for (int k = 0; k < 3; k++) {
      int k1 = (k + 1) % 3;
      float ex = x[k1] - x[k], ey = y[k1] - y[k], ee = ex * ex + ey * ey;
      float t = ee > 0.0f ? std::clamp(-(x[k] * ex + y[k] * ey) / ee, 0.0f, 1.0f) : 0.0f;
      float cx = x[k] + ex * t, cy = y[k] + ey * t;
      least = std::min(least, cx * cx + cy * cy);
    }
    if (least > b->major * b->major)
      out = root(least) - b->major;
  }
  return out * out + w_least * w_least > limit * limit;
}

int contact_bounds_may_touch(const contact_bounds *b, const float tri[9], float floor) {
  if (!b->usable)
    return 1;
  // For an answer at least floor deep a triangle point must come within
  // r - floor of the circle (the radius less floor of the centre), or onto
  // the disc, so the reach, slab and box shrink by floor, never by more
  // than r.
  float cut = std::clamp(floor, 0.0f, b->tube);
  v3 c = load(b->centre);
  v3 p[3] = {load(tri) - c, load(tri + 3) - c, load(tri + 6) - c};
  // The centre's height over the plane, times |n|.
  v3 n = cross(p[1] - p[0], p[2] - p[0]);
  float nn = dot(n, n), h = -dot(n, p[0]);
  if (!(h > 0.0f) || !(h * h > b->margin * b->margin * nn))
    return 1;
  float reach = b->reach - cut;
  if (reach < 0.0f || h * h > reach * reach * nn)
    return 0;
  v3 a = load(b->axle);
  float slab = b->slab - cut;
  float s0 = dot(a, p[0]), s1 = dot(a, p[1]), s2 = dot(a, p[2]);
  if ((s0 > slab && s1 > slab && s2 > slab) || (s0 < -slab && s1 < -slab && s2 < -slab))
    return 0;
  for (int k = 0; k < 3; k++) {
    float x0 = (&p[0].x)[k], x1 = (&p[1].x)[k], x2 = (&p[2].x)[k], w = b->half[k] - cut;
    if ((x0 > w && x1 > w && x2 > w) || (x0 < -w && x1 < -w && x2 < -w))
      return 0;
  }
  float w[3] = {s0, s1, s2};
  if (b->major >= 0.0f && clear_of_disc(b, p, w, b->tube - cut + b->margin))
    return 0;
  return 1;
}

int contact_bounds_above(const contact_bounds *b, float top) {
  // half[1] is the shape's reach below its centre plus the margin.
  return b->usable && top < b->centre[1] - b->half[1];
}
