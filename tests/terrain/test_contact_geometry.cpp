// Tyre and sphere contact geometry against single triangles: analytic
// cases, and a brute-force cross-check of the geometric branches on random
// poses (depths against dense samplings of the tyre and of the triangle).
#include "terrain/contact_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

const float R = 0.833f, r = 0.333f;
const float tiny = 1.0f / 1048576.0f;

// A flat square-ish triangle at height y, raw normal up, covering
// x, z in [-L, L] x [-L, L] well around the origin.
struct tri9 {
  float v[9];
};
tri9 flat_triangle(float y, float L = 10.0f) {
  // (P1 - P0) x (P2 - P0) = (0, 2L.3L..) up: P0 far -x -z, P1 far +z, P2 far +x.
  return {{-L, y, -L, -L, y, 3 * L, 3 * L, y, -L}};
}

// ---------------------------------------------------------------- quartic

TEST(QuarticNewton, FlatSlopeAnswersTheEstimate) {
  const float constant[5] = {1, 0, 0, 0, 0};
  EXPECT_EQ(quartic_newton_refine(constant, 0.37f), 0.37f);
  // p(s) = s^2 at s = 0: slope 0 there.
  const float square[5] = {0, 0, 1, 0, 0};
  EXPECT_EQ(quartic_newton_refine(square, 0.0f), 0.0f);
}

TEST(QuarticNewton, ConvergesOnASimpleRoot) {
  const float c[5] = {-2, 0, 1, 0, 0};  // s^2 - 2
  EXPECT_NEAR(quartic_newton_refine(c, 1.5f), std::sqrt(2.0f), 1e-6);
  const float q[5] = {4, 0, -5, 0, 1};  // (s^2 - 1)(s^2 - 4): roots 1 and 2
  EXPECT_NEAR(quartic_newton_refine(q, 2.1f), 2.0f, 1e-5);
}

TEST(QuarticNewton, RejectsAStepThatGrowsTheResidual) {
  // s^3 - 2s + 2 from 0: Newton goes 0 -> 1 (|p| 2 -> 1), then would go
  // back to 0 (|p| 1 -> 2); that step is refused, so the answer is 1.
  const float c[5] = {2, -2, 0, 1, 0};
  EXPECT_EQ(quartic_newton_refine(c, 0.0f), 1.0f);
}

TEST(QuarticNewton, NeverEndsWithALargerResidual) {
  std::mt19937 rng(7);
  auto uni = [&](float a, float b) { return a + (b - a) * (float)(rng() / 4294967296.0); };
  for (int i = 0; i < 2000; i++) {
    float c[5];
    for (float &x : c)
      x = uni(-3, 3);
    float s = uni(-2, 2);
    float t = quartic_newton_refine(c, s);
    auto p = [&](double x) { return (((c[4] * x + c[3]) * x + c[2]) * x + c[1]) * x + c[0]; };
    EXPECT_LE(std::fabs((float)p(t)), std::fabs((float)p(s))) << i;
  }
}

// ---------------------------------------------------------------- circle

struct circle_case {
  const char *what;
  float centre[3], axle[3], radius, point[3];
  float expect[3];
};

const float s2 = 0.70710678f;
const circle_case circle_cases[] = {
    {"ordinary point", {0, 0, 0}, {0, 0, 1}, 2, {3, 4, 5}, {1.2f, 1.6f, 0}},
    {"axle of any length", {1, 1, 1}, {0, 0, 7}, 2, {4, 5, -3}, {2.2f, 2.6f, 1}},
    {"on the axle: x direction", {0, 0, 0}, {0, 1, 0}, 0.5f, {0, 3, 0}, {0.5f, 0, 0}},
    {"on the axle along x: y direction", {1, 2, 3}, {1, 0, 0}, 0.5f, {1, 2, 3}, {1, 2.5f, 3}},
    {"on a slanted axle: x with its axle part removed", {0, 0, 0}, {1, 1, 0}, 1, {0, 0, 0}, {s2, -s2, 0}},
};

TEST(CircleClosestPoint, Cases) {
  for (const circle_case &c : circle_cases) {
    float out[3];
    circle_closest_point(c.centre, c.axle, c.radius, c.point, out);
    for (int k = 0; k < 3; k++)
      EXPECT_NEAR(out[k], c.expect[k], 1e-5) << c.what << " component " << k;
  }
}

TEST(CircleClosestPoint, SurfacePointIsOneTubeRadiusOffTheCircle) {
  float point[3] = {0, -3, 0.2f}, normal[3] = {0, 1, 0}, centre[3] = {0, 0, 0}, axle[3] = {1, 0, 0};
  torus_surface_point(point, normal, centre, axle, R, r);
  // Nearest circle point straight below the hub, one r further down.
  EXPECT_NEAR(point[1], -R * 3 / std::sqrt(9.04f) - r, 1e-5);
  EXPECT_NEAR(point[2], R * 0.2f / std::sqrt(9.04f), 1e-5);
}

// ---------------------------------------------------------------- tyre table

struct tyre_case {
  const char *what;
  float hub[3], axle[3];
  tri9 tri;
  int32_t which;
  float depth;
  float normal[3];  // checked when the first value is not 9
  float point[3];   // checked when the first value is not 9
};

// An upright wheel (axle x) hovering 0.1 into a flat ground at 0: its
// lowest circle point is 0.1 below r above the ground.
std::vector<tyre_case> tyre_cases() {
  std::vector<tyre_case> cases;
  float h = R + r - 0.1f;
  cases.push_back({"hovering upright over the face", {0.5f, h, 0.3f}, {1, 0, 0}, flat_triangle(0), TORUS_FACE,
                   0.1f, {0, 1, 0}, {0.5f, h - R - r, 0.3f}});
  // Leaning wheel: the lowest circle point lies R sqrt(1 - ay^2) below the hub.
  float ax = 1 / std::sqrt(1.25f), ay = 0.5f / std::sqrt(1.25f);
  float drop = R * std::sqrt(1 - ay * ay);
  cases.push_back({"hovering leant over the face", {0.2f, drop + 0.2f, -0.4f}, {ax, ay, 0}, flat_triangle(0),
                   TORUS_FACE, r - 0.2f, {0, 1, 0}, {9, 0, 0}});
  // Slanted plane y = 0.5 x: sunk far under it, whatever the slope.
  tri9 slope = {{-10, -5, -10, -10, -5, 30, 30, 15, -10}};
  cases.push_back({"sunk under a slope", {0, -20, 0}, {1, 0, 0}, slope, TORUS_SUNK, 2 * R, {0, 1, 0}, {9, 0, 0}});
  // Hub 0.5 above the ground: the circle cuts the plane over the triangle.
  cases.push_back({"crossing the plane", {0, 0.5f, 0}, {1, 0, 0}, flat_triangle(0), TORUS_CROSSING,
                   r + R - 0.5f, {0, 1, 0}, {0, 0.5f - R - r, 0}});
  // Triangle beside the hub's foot: X = (0, 0, 0) lies outside it, but its
  // edge from (1, 0, 0.2) to (-1, 0, 0.2) cuts the wheel's disc.
  tri9 beside = {{-1, 0, 0.2f, 0, 0, 2, 1, 0, 0.2f}};
  cases.push_back({"edge cutting the disc", {0, 0.5f, 0}, {1, 0, 0}, beside, TORUS_EDGE_CUT, r - tiny,
                   {9, 0, 0}, {9, 0, 0}});
  // A flat tyre (axle along the normal) 0.2 above the ground.
  cases.push_back({"lying flat", {0.3f, 0.2f, 0.1f}, {0, 1, 0}, flat_triangle(0), TORUS_FLAT, r - 0.2f,
                   {0, 1, 0}, {0.3f, 0, 0.1f}});
  cases.push_back({"lying flat, axle down", {0.3f, 0.2f, 0.1f}, {0, -2, 0}, flat_triangle(0), TORUS_FLAT,
                   r - 0.2f, {0, 1, 0}, {0.3f, 0, 0.1f}});
  cases.push_back({"lying flat, axle a hair off", {0.3f, 0.2f, 0.1f}, {1e-6f, 1, 0}, flat_triangle(0), TORUS_FLAT,
                   r - 0.2f, {0, 1, 0}, {0.3f, 0, 0.1f}});
  cases.push_back({"zero axle", {0, 0.5f, 0}, {0, 0, 0}, flat_triangle(0), TORUS_NONE, 0, {9, 0, 0}, {9, 0, 0}});
  tri9 sliver = {{0, 0, 0, 1, 0, 0, 2, 0, 0}};
  cases.push_back({"zero-area triangle", {0, 0.5f, 0}, {1, 0, 0}, sliver, TORUS_NONE, 0, {9, 0, 0}, {9, 0, 0}});
  // Hub 1 unit off to the side of a small triangle's vertex (0, 0, 0) in
  // the wheel's plane, 0.3 above its level: the vertex lies under the tube.
  tri9 small = {{0, 0, 0, 0, 0, -1, -1, 0, 0}};
  float hz = std::sqrt((R + 0.1f) * (R + 0.1f) - 0.09f);
  cases.push_back({"tube over a vertex", {0, 0.3f, hz}, {1, 0, 0}, small, TORUS_EDGE, r - 0.1f, {9, 0, 0},
                   {0, 0, 0}});
  // A smaller triangle inside the wheel's hole, 0.05 to the -x side of
  // the wheel's plane: its vertex nearest the filled disc wins.
  tri9 inner = {{0, 0, 0, 0, 0, -0.2f, -0.2f, 0, 0}};
  cases.push_back({"vertex beside the filled disc", {0.05f, 0.3f, 0.1f}, {1, 0, 0}, inner, TORUS_VERTEX,
                   r - 0.05f, {1, 0, 0}, {0, 0, 0}});
  return cases;
}

TEST(TorusTriangle, AnalyticCases) {
  for (const tyre_case &c : tyre_cases()) {
    float point[3] = {9, 9, 9}, normal[3] = {9, 9, 9};
    int32_t which = -1;
    float depth = torus_triangle_contact_case(c.hub, c.axle, R, r, c.tri.v, point, normal, &which);
    EXPECT_EQ(which, c.which) << c.what;
    EXPECT_NEAR(depth, c.depth, 2e-5) << c.what;
    if (depth > 0) {
      for (int k = 0; k < 3; k++) {
        EXPECT_TRUE(std::isfinite(point[k]) && std::isfinite(normal[k])) << c.what;
        if (c.normal[0] != 9) {
          EXPECT_NEAR(normal[k], c.normal[k], 1e-4) << c.what << " normal " << k;
        }
        if (c.point[0] != 9) {
          EXPECT_NEAR(point[k], c.point[k], 1e-4) << c.what << " point " << k;
        }
      }
      EXPECT_NEAR(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2], 1.0f, 1e-5) << c.what;
    }
  }
}

TEST(TorusTriangle, SimpleTestAgreesUntilTheSearch) {
  for (const tyre_case &c : tyre_cases()) {
    float p1[3], n1[3], p2[3], n2[3];
    int32_t which;
    float full = torus_triangle_contact_case(c.hub, c.axle, R, r, c.tri.v, p1, n1, &which);
    float simple = torus_triangle_contact_simple(c.hub, c.axle, R, r, c.tri.v, p2, n2);
    if (which == TORUS_EDGE || which == TORUS_VERTEX || which == TORUS_EDGE_THROUGH) {
      EXPECT_GT(full, 0) << c.what;
      EXPECT_EQ(simple, 0) << c.what;  // a touch only at an edge or vertex
    } else {
      EXPECT_EQ(simple, full) << c.what;
      if (full > 0) {
        for (int k = 0; k < 3; k++)
          EXPECT_EQ(p1[k], p2[k]) << c.what;
      }
    }
  }
}

TEST(TorusTriangle, SunkDepthIgnoresTheSlope) {
  for (float slope : {0.0f, 0.3f, 1.0f, 3.0f}) {
    tri9 t = {{-10, -10 * slope, -10, -10, -10 * slope, 30, 30, 30 * slope, -10}};
    float hub[3] = {0.5f, -50, 0.5f}, axle[3] = {0.3f, 0.1f, 1}, p[3], n[3];
    int32_t which;
    EXPECT_EQ(torus_triangle_contact_case(hub, axle, R, r, t.v, p, n, &which), 2 * R) << slope;
    EXPECT_EQ(which, TORUS_SUNK);
    EXPECT_EQ(n[1], 1.0f);
  }
}

TEST(TorusTriangle, AFlatTyreNeverGivesNonFiniteOutput) {
  // Every axle within a few thousandths of the normal, hub above, on and
  // below the plane: whatever branch answers, the output is finite.
  std::mt19937 rng(11);
  auto uni = [&](float a, float b) { return a + (b - a) * (float)(rng() / 4294967296.0); };
  tri9 t = {{0, 0, 0, 0, 0.2f, 2, 2, 0.1f, 0}};
  for (int i = 0; i < 4000; i++) {
    float tilt = i < 1000 ? 0.0f : uni(-0.003f, 0.003f);
    float axle[3] = {-0.05f + tilt, 1, -0.1f + tilt * 0.5f};  // the raw normal is (-0.05, 1, -0.1) x 4
    float hub[3] = {uni(-1, 3), uni(-0.5f, 1.5f), uni(-1, 3)};
    float p[3], n[3];
    float d = torus_triangle_contact(hub, axle, R, r, t.v, p, n);
    ASSERT_TRUE(std::isfinite(d)) << i;
    if (d > 0) {
      for (int k = 0; k < 3; k++)
        ASSERT_TRUE(std::isfinite(p[k]) && std::isfinite(n[k])) << i;
    }
    d = torus_triangle_contact_simple(hub, axle, R, r, t.v, p, n);
    ASSERT_TRUE(std::isfinite(d)) << i;
  }
}

// ---------------------------------------------------------------- cross-check

struct pose {
  float hub[3], axle[3];
  tri9 tri;
};

double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Distance from x to the tyre's centre circle, in double.
double circle_distance(const pose &p, const double x[3]) {
  double a[3] = {p.axle[0], p.axle[1], p.axle[2]};
  double al = std::sqrt(dot3(a, a));
  double v[3] = {x[0] - p.hub[0], x[1] - p.hub[1], x[2] - p.hub[2]};
  double along = dot3(v, a) / al;
  double rho = std::sqrt(std::max(0.0, dot3(v, v) - along * along));
  return std::sqrt(along * along + (rho - R) * (rho - R));
}

// Least value of f over the triangle: a barycentric grid, then grids ever
// finer around the best few samples.
double triangle_min(const float *t, const std::function<double(const double *)> &f) {
  auto at = [&](double u, double v, double out[3]) {
    for (int k = 0; k < 3; k++)
      out[k] = t[k] + u * (t[3 + k] - t[k]) + v * (t[6 + k] - t[k]);
  };
  const int n = 64;
  struct sample {
    double d, u, v;
  };
  std::vector<sample> samples;
  for (int i = 0; i <= n; i++)
    for (int j = 0; i + j <= n; j++) {
      double x[3];
      at((double)i / n, (double)j / n, x);
      samples.push_back({f(x), (double)i / n, (double)j / n});
    }
  std::sort(samples.begin(), samples.end(), [](const sample &a, const sample &b) { return a.d < b.d; });
  double best = samples[0].d;
  for (size_t c = 0; c < samples.size() && c < 6; c++) {
    double u = samples[c].u, v = samples[c].v, step = 1.0 / n;
    for (int round = 0; round < 4; round++) {
      double bu = u, bv = v;
      for (int i = -8; i <= 8; i++)
        for (int j = -8; j <= 8; j++) {
          double uu = std::clamp(u + i * step / 8, 0.0, 1.0);
          double vv = std::clamp(v + j * step / 8, 0.0, 1.0 - uu);
          double x[3];
          at(uu, vv, x);
          double d = f(x);
          if (d < best) {
            best = d;
            bu = uu;
            bv = vv;
          }
        }
      u = bu;
      v = bv;
      step /= 8;
    }
  }
  return best;
}

// Least distance from the triangle to the tyre's centre circle.
double triangle_circle_distance(const pose &p) {
  return triangle_min(p.tri.v, [&](const double *x) { return circle_distance(p, x); });
}

// Deepest reach of the tyre's surface below the triangle's plane, over the
// triangle's prism: the surface sampled by angle round the circle and round
// the tube, then refined round the best sample.
double surface_depth_below(const pose &p) {
  const float *t = p.tri.v;
  double e1[3] = {t[3] - t[0], t[4] - t[1], t[5] - t[2]}, e2[3] = {t[6] - t[0], t[7] - t[1], t[8] - t[2]};
  double nrm[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  double nl = std::sqrt(dot3(nrm, nrm));
  for (double &c : nrm)
    c /= nl;
  double a[3] = {p.axle[0], p.axle[1], p.axle[2]};
  double al = std::sqrt(dot3(a, a));
  for (double &c : a)
    c /= al;
  // Two unit vectors spanning the wheel plane.
  double h[3] = {std::fabs(a[0]) < 0.9 ? 1.0 : 0.0, std::fabs(a[0]) < 0.9 ? 0.0 : 1.0, 0};
  double u[3] = {h[0] - a[0] * dot3(h, a), h[1] - a[1] * dot3(h, a), h[2] - a[2] * dot3(h, a)};
  double ul = std::sqrt(dot3(u, u));
  for (double &c : u)
    c /= ul;
  double w[3] = {a[1] * u[2] - a[2] * u[1], a[2] * u[0] - a[0] * u[2], a[0] * u[1] - a[1] * u[0]};
  auto in_prism = [&](const double x[3]) {
    for (int k = 0; k < 3; k++) {
      const float *pk = t + 3 * k, *pn = t + 3 * ((k + 1) % 3);
      double e[3] = {pn[0] - pk[0], pn[1] - pk[1], pn[2] - pk[2]};
      double o[3] = {e[1] * nrm[2] - e[2] * nrm[1], e[2] * nrm[0] - e[0] * nrm[2], e[0] * nrm[1] - e[1] * nrm[0]};
      double d[3] = {x[0] - pk[0], x[1] - pk[1], x[2] - pk[2]};
      if (dot3(o, d) > 0)
        return false;
    }
    return true;
  };
  auto depth_at = [&](double th, double ph) {
    double x[3];
    for (int k = 0; k < 3; k++) {
      double radial = std::cos(th) * u[k] + std::sin(th) * w[k];
      x[k] = p.hub[k] + R * radial + r * (std::cos(ph) * radial + std::sin(ph) * a[k]);
    }
    if (!in_prism(x))
      return -1e9;
    double d[3] = {x[0] - t[0], x[1] - t[1], x[2] - t[2]};
    return -dot3(d, nrm);
  };
  const int nt = 240, np = 120;
  double best = -1e9, bt = 0, bp = 0;
  for (int i = 0; i < nt; i++)
    for (int j = 0; j < np; j++) {
      double th = 2 * M_PI * i / nt, ph = 2 * M_PI * j / np;
      double d = depth_at(th, ph);
      if (d > best) {
        best = d;
        bt = th;
        bp = ph;
      }
    }
  double st = 2 * M_PI / nt, sp = 2 * M_PI / np;
  for (int round = 0; round < 4; round++) {
    double ct = bt, cp = bp;
    for (int i = -8; i <= 8; i++)
      for (int j = -8; j <= 8; j++) {
        double th = ct + i * st / 8, ph = cp + j * sp / 8;
        double d = depth_at(th, ph);
        if (d > best) {
          best = d;
          bt = th;
          bp = ph;
        }
      }
    st /= 8;
    sp /= 8;
  }
  return best;
}

// The whole centre circle lies under the triangle's plane: the search then
// answers for the sunk tyre by the closest edge, not by the surface.
bool circle_under_plane(const pose &p) {
  const float *t = p.tri.v;
  double e1[3] = {t[3] - t[0], t[4] - t[1], t[5] - t[2]}, e2[3] = {t[6] - t[0], t[7] - t[1], t[8] - t[2]};
  double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  double a[3] = {p.axle[0], p.axle[1], p.axle[2]};
  double nl = std::sqrt(dot3(n, n)), al = std::sqrt(dot3(a, a));
  double rel[3] = {p.hub[0] - t[0], p.hub[1] - t[1], p.hub[2] - t[2]};
  double height = dot3(rel, n) / nl, cosine = dot3(n, a) / (nl * al);
  return height + R * std::sqrt(std::max(0.0, 1 - cosine * cosine)) <= 0;
}

pose random_pose(std::mt19937 &rng) {
  auto uni = [&](float a, float b) { return a + (b - a) * (float)(rng() / 4294967296.0); };
  pose p;
  for (;;) {
    for (int k = 0; k < 3; k++) {
      p.tri.v[3 * k] = uni(-1.5f, 1.5f);
      p.tri.v[3 * k + 1] = uni(-0.4f, 0.4f);
      p.tri.v[3 * k + 2] = uni(-1.5f, 1.5f);
    }
    const float *t = p.tri.v;
    float e1[3] = {t[3] - t[0], t[4] - t[1], t[5] - t[2]}, e2[3] = {t[6] - t[0], t[7] - t[1], t[8] - t[2]};
    float ny = e1[2] * e2[0] - e1[0] * e2[2];
    if (std::fabs(ny) < 0.3f)
      continue;  // keep clear of slivers and walls
    if (ny < 0)
      for (int k = 0; k < 3; k++)
        std::swap(p.tri.v[3 + k], p.tri.v[6 + k]);
    break;
  }
  for (int k = 0; k < 3; k++)
    p.hub[k] = uni(-1.3f, 1.3f);
  p.hub[1] = uni(0.0f, 1.3f);
  // Half the wheels stand near upright (the common case in play), the rest
  // take any direction.
  int upright = rng() & 1;
  for (;;) {
    for (float &c : p.axle)
      c = uni(-1, 1);
    if (upright)
      p.axle[1] *= 0.3f;
    float l = p.axle[0] * p.axle[0] + p.axle[1] * p.axle[1] + p.axle[2] * p.axle[2];
    if (l > 0.05f && l <= 1)
      break;
  }
  return p;
}

TEST(TorusTriangle, BruteForceCrossCheckOnRandomPoses) {
  std::mt19937 rng(20261219);
  int face = 0, edge = 0, worst_face = -1, worst_edge = -1;
  double face_err = 0, edge_err = 0;
  for (int i = 0; i < 10000; i++) {
    pose p = random_pose(rng);
    float point[3], normal[3];
    int32_t which;
    float depth = torus_triangle_contact_case(p.hub, p.axle, R, r, p.tri.v, point, normal, &which);
    if (which == TORUS_FACE) {
      double expect = surface_depth_below(p);
      double err = std::fabs(std::max(0.0, expect) - std::max(0.0f, depth));
      face++;
      if (err > face_err) {
        face_err = err;
        worst_face = i;
      }
    } else if (which == TORUS_EDGE && depth > tiny && !circle_under_plane(p)) {
      double expect = r - triangle_circle_distance(p);
      double err = std::fabs(expect - depth);
      edge++;
      if (err > edge_err) {
        edge_err = err;
        worst_edge = i;
      }
    }
  }
  EXPECT_LT(face_err, 1e-3) << "pose " << worst_face;
  EXPECT_LT(edge_err, 1e-3) << "pose " << worst_edge;
  // The poses must exercise both branches well.
  EXPECT_GT(face, 400);
  EXPECT_GT(edge, 1000);
}

// ---------------------------------------------------------------- sphere

struct sphere_case {
  const char *what;
  float centre[3], radius;
  tri9 tri;
  float depth;
  float normal[3];  // checked when depth > 0
};

std::vector<sphere_case> sphere_cases() {
  std::vector<sphere_case> cases;
  cases.push_back({"over the face", {0.2f, 0.4f, 0.1f}, 0.5f, flat_triangle(0), 0.1f, {0, 1, 0}});
  cases.push_back({"clear of the face", {0.2f, 0.6f, 0.1f}, 0.5f, flat_triangle(0), 0, {0, 0, 0}});
  // The plane y = x, normal (-1, 1, 0)/sqrt 2; triangle (0,0,0) (0,0,1) (1,1,0).
  tri9 slant = {{0, 0, 0, 0, 0, 1, 1, 1, 0}};
  float c = 1.0f / 3, s = 0.70710678f;
  cases.push_back({"deep under a slope, over it from above",
                   {c + 3 * 0.1f * s, c - 3 * 0.1f * s, c}, 0.1f, slant, 0.4f, {-s, s, 0}});
  cases.push_back({"deep under a slope, beside it from above",
                   {c + 10 * 0.1f * s, c - 10 * 0.1f * s, c}, 0.1f, slant, 0, {0, 0, 0}});
  // Beside vertex (0, 0, 1) of the flat unit triangle, outside every edge's span.
  tri9 unit = {{0, 0, 0, 0, 0, 1, 1, 0, 0}};
  float d = std::sqrt(0.0016f + 0.0009f + 0.0025f);
  cases.push_back({"beside a vertex", {-0.04f, 0.03f, 1.05f}, 0.1f, unit, 0.1f - d,
                   {-0.04f / d, 0.03f / d, 0.05f / d}});
  // Beside edge 0 (x = 0) of the unit triangle.
  cases.push_back({"beside an edge", {-0.06f, 0.08f, 0.5f}, 0.2f, unit, 0.1f, {-0.6f, 0.8f, 0}});
  tri9 sliver = {{0, 0, 0, 1, 0, 0, 2, 0, 0}};
  cases.push_back({"zero-area triangle", {0.5f, 0.1f, 0}, 0.2f, sliver, 0, {0, 0, 0}});
  return cases;
}

TEST(SphereTriangle, Cases) {
  for (const sphere_case &c : sphere_cases()) {
    float p[3], n[3];
    float depth = sphere_triangle_contact(c.centre, c.radius, c.tri.v, p, n);
    EXPECT_NEAR(depth, c.depth, 2e-6) << c.what;
    if (c.depth > 0 && depth > 0) {
      for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(n[k], c.normal[k], 1e-5) << c.what;
        EXPECT_NEAR(p[k], c.centre[k] - c.radius * n[k], 1e-5) << c.what;
      }
    }
  }
}

TEST(SphereTriangle, MatchesTheLeastDistanceOverTheFace) {
  // Above the plane the sphere test's depth is the radius minus the least
  // distance from the centre to the triangle when the centre lies over the
  // face. Beside it the fixed edge order may take an edge other than the
  // nearest, so the depth is never more than that.
  std::mt19937 rng(5);
  auto uni = [&](float a, float b) { return a + (b - a) * (float)(rng() / 4294967296.0); };
  int over = 0, beside = 0;
  for (int i = 0; i < 3000; i++) {
    pose p = random_pose(rng);
    float centre[3] = {uni(-2, 2), uni(0.0f, 0.8f), uni(-2, 2)}, radius = 0.6f;
    const float *t = p.tri.v;
    double e1[3] = {t[3] - t[0], t[4] - t[1], t[5] - t[2]}, e2[3] = {t[6] - t[0], t[7] - t[1], t[8] - t[2]};
    double nrm[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    double rel[3] = {centre[0] - t[0], centre[1] - t[1], centre[2] - t[2]};
    if (dot3(nrm, rel) <= 0)
      continue;
    double least = std::sqrt(triangle_min(t, [&](const double *x) {
      double d2 = 0;
      for (int k = 0; k < 3; k++)
        d2 += (x[k] - centre[k]) * (x[k] - centre[k]);
      return d2;
    }));
    double expect = radius - least;
    // Over the face: the foot of the centre on the plane has barycentric
    // weights in [0, 1].
    double nn = dot3(nrm, nrm), k = dot3(nrm, rel) / nn;
    double foot[3] = {rel[0] - k * nrm[0], rel[1] - k * nrm[1], rel[2] - k * nrm[2]};
    double a11 = dot3(e1, e1), a12 = dot3(e1, e2), a22 = dot3(e2, e2);
    double b1 = dot3(foot, e1), b2 = dot3(foot, e2), det = a11 * a22 - a12 * a12;
    double u = (b1 * a22 - b2 * a12) / det, v = (b2 * a11 - b1 * a12) / det;
    float pt[3], nm[3];
    float depth = sphere_triangle_contact(centre, radius, t, pt, nm);
    if (u > 1e-4 && v > 1e-4 && u + v < 1 - 1e-4) {
      over++;
      EXPECT_NEAR(std::max(0.0f, depth), std::max(0.0, expect), 1e-4) << i;
    } else {
      beside++;
      EXPECT_LE(std::max(0.0f, depth), std::max(0.0, expect) + 1e-4) << i;
    }
    if (depth > 0) {
      EXPECT_GT(expect, 0) << i;
    }
  }
  EXPECT_GT(over, 100);
  EXPECT_GT(beside, 300);
}

// ---------------------------------------------------------------- broad phase

// The pose moved by (dx, dy, dz): far from the origin the bounds' margin
// must still cover the exact tests' rounding.
pose shifted(pose p, float dx, float dy, float dz) {
  float d[3] = {dx, dy, dz};
  for (int k = 0; k < 3; k++) {
    p.hub[k] += d[k];
    for (int v = 0; v < 3; v++)
      p.tri.v[3 * v + k] += d[k];
  }
  return p;
}

TEST(ContactBounds, NeverTurnsAwayATriangleThatReachesTheFloor) {
  std::mt19937 rng(77);
  const float floors[] = {0.0f, 0.05f, 0.2f, r, 0.6f, 2.0f};
  const float offsets[][3] = {{0, 0, 0}, {700.5f, 31.25f, 900.75f}, {1023, -40, 3}};
  int turned_away[2] = {0, 0}, clear_above[2] = {0, 0}, above_floor = 0;
  for (int i = 0; i < 20000; i++) {
    const float *o = offsets[i % 3];
    pose p = shifted(random_pose(rng), o[0], o[1], o[2]);
    float floor = floors[(i / 3) % 6];
    float pt[3], n[3];
    contact_bounds tyre, ball;
    torus_bounds_setup(&tyre, p.hub, p.axle, R, r);
    sphere_bounds_setup(&ball, p.hub, 0.6f);
    float full = torus_triangle_contact(p.hub, p.axle, R, r, p.tri.v, pt, n);
    float simple = torus_triangle_contact_simple(p.hub, p.axle, R, r, p.tri.v, pt, n);
    float sphere = sphere_triangle_contact(p.hub, 0.6f, p.tri.v, pt, n);
    if (!contact_bounds_may_touch(&tyre, p.tri.v, floor)) {
      turned_away[0]++;
      EXPECT_TRUE(floor > 0 ? full < floor : full == 0) << i << " floor " << floor << " depth " << full;
      if (floor == 0) {
        EXPECT_EQ(simple, 0.0f) << i;
      }
    }
    if (!contact_bounds_may_touch(&ball, p.tri.v, floor)) {
      turned_away[1]++;
      EXPECT_TRUE(floor > 0 ? sphere < floor : sphere == 0) << i << " floor " << floor << " depth " << sphere;
    }
    above_floor += full >= floor && full > 0;
    // Wholly above the triangle's highest corner (its normal is up).
    float top = std::max({p.tri.v[1], p.tri.v[4], p.tri.v[7]});
    if (contact_bounds_above(&tyre, top)) {
      clear_above[0]++;
      EXPECT_EQ(full, 0.0f) << i;
      EXPECT_EQ(simple, 0.0f) << i;
    }
    if (contact_bounds_above(&ball, top)) {
      clear_above[1]++;
      EXPECT_EQ(sphere, 0.0f) << i;
    }
  }
  EXPECT_GT(clear_above[0], 1000);
  EXPECT_GT(clear_above[1], 1000);
  // The bounds must turn many away, yet the poses must touch often.
  EXPECT_GT(turned_away[0], 4000);
  EXPECT_GT(turned_away[1], 4000);
  EXPECT_GT(above_floor, 2000);
}

// The tyre's bounds, or a sphere's of radius r about the hub.
contact_bounds case_bounds(const float hub[3], const float axle[3], int sphere) {
  contact_bounds b;
  if (sphere)
    sphere_bounds_setup(&b, hub, r);
  else
    torus_bounds_setup(&b, hub, axle, R, r);
  return b;
}

struct bounds_case {
  const char *what;
  float hub[3], axle[3];
  int sphere;  // the sphere of radius r about the hub instead of the tyre
  tri9 tri;
  float floor;
  int may_touch;
};

TEST(ContactBounds, Cases) {
  float h = R + r;
  tri9 slope = {{-10, -5, -10, -10, -5, 30, 30, 15, -10}};
  // A strip of ground 0.5 wide beside the wheel's plane (x = 0), from
  // x = 0.4 to 0.9.
  tri9 strip = {{0.4f, 0, -2, 0.4f, 0, 2, 0.9f, 0, 0}};
  tri9 near_strip = {{0.3f, 0, -2, 0.3f, 0, 2, 0.9f, 0, 0}};
  tri9 ahead = {{-1, 0, 0.9f, -1, 0, 2, 1, 0, 0.9f}};
  tri9 ahead_near = {{-1, 0, 0.5f, -1, 0, 2, 1, 0, 0.5f}};
  float low = 1 - (R + 0.3f);
  tri9 side_below = {{0.2f, low, -1, 0.2f, low, 1, 2, low, 0}};
  tri9 side_below_near = {{0.1f, low, -1, 0.1f, low, 1, 2, low, 0}};
  const bounds_case cases[] = {
      {"airborne upright wheel", {0, h + 0.1f, 0}, {1, 0, 0}, 0, flat_triangle(0), 0, 0},
      {"wheel touching", {0, h - 0.1f, 0}, {1, 0, 0}, 0, flat_triangle(0), 0, 1},
      {"touching, but not as deep as the floor", {0, h - 0.1f, 0}, {1, 0, 0}, 0, flat_triangle(0), 0.2f, 0},
      {"ground beyond the tube beside the wheel", {0, 0.5f, 0}, {1, 0, 0}, 0, strip, 0, 0},
      {"ground within the tube beside the wheel", {0, 0.5f, 0}, {1, 0, 0}, 0, near_strip, 0, 1},
      {"hub under the plane: the sunk tyre", {0, -20, 0}, {1, 0, 0}, 0, slope, 0, 1},
      {"flat ring under the plane", {0, -3, 0}, {0, 1, 0}, 0, flat_triangle(0), 0, 1},
      {"zero axle", {0, h + 5, 0}, {0, 0, 0}, 0, flat_triangle(0), 0, 1},
      {"non-finite hub", {NAN, h + 5, 0}, {1, 0, 0}, 0, flat_triangle(0), 0, 1},
      // Ground ahead of the wheel, 0.9 to 2 ft along, under its rim: in
      // the slab and the box, but 1.35 ft from the axle line at least,
      // 0.51 from the disc.
      {"ground ahead, out of the tyre's ring", {0, 1, 0}, {1, 0, 0}, 0, ahead, 0, 0},
      {"ground ahead, within the ring", {0, 1, 0}, {1, 0, 0}, 0, ahead_near, 0, 1},
      // Ground 0.2 to the side of the wheel's plane and 0.3 below the
      // circle: each alone within r, together 0.36 from the disc.
      {"ground off to the side and below", {0, 1, 0}, {1, 0, 0}, 0, side_below, 0, 0},
      {"ground less off to the side", {0, 1, 0}, {1, 0, 0}, 0, side_below_near, 0, 1},
      {"sphere clear above", {0, r + 0.05f, 0}, {0, 0, 0}, 1, flat_triangle(0), 0, 0},
      {"sphere touching", {0, r - 0.05f, 0}, {0, 0, 0}, 1, flat_triangle(0), 0, 1},
      {"sphere deep under a slope", {0, -20, 0}, {0, 0, 0}, 1, slope, 0, 1},
      {"sphere touching less than the floor", {0, r - 0.05f, 0}, {0, 0, 0}, 1, flat_triangle(0), 0.1f, 0},
  };
  for (const bounds_case &c : cases) {
    contact_bounds b = case_bounds(c.hub, c.axle, c.sphere);
    EXPECT_EQ(contact_bounds_may_touch(&b, c.tri.v, c.floor), c.may_touch) << c.what;
  }
}

TEST(ContactBounds, AboveByTheLowestReach) {
  struct {
    const char *what;
    float hub[3], axle[3];
    int sphere;
    float top;
    int above;
  } cases[] = {
      {"upright wheel clear", {0, R + r + 0.05f, 0}, {1, 0, 0}, 0, 0, 1},
      {"upright wheel within the margin", {0, R + r + 0.01f, 0}, {1, 0, 0}, 0, 0, 0},
      {"upright wheel touching", {0, R + r - 0.1f, 0}, {1, 0, 0}, 0, 0, 0},
      {"flat wheel reaches only r down", {0, r + 0.05f, 0}, {0, 1, 0}, 0, 0, 1},
      {"sphere clear", {0, 2 * r, 5}, {0, 0, 0}, 1, r - 0.05f, 1},
      {"sphere touching", {0, 2 * r, 5}, {0, 0, 0}, 1, r + 0.05f, 0},
      {"zero axle", {0, 9, 0}, {0, 0, 0}, 0, 0, 0},
  };
  for (const auto &c : cases) {
    contact_bounds b = case_bounds(c.hub, c.axle, c.sphere);
    EXPECT_EQ(contact_bounds_above(&b, c.top), c.above) << c.what;
  }
}

TEST(TorusTriangle, AboveAFloorAnswersBitForBitAsTheFullTest) {
  std::mt19937 rng(78);
  const float floors[] = {0.0f, 0.01f, 0.05f, 0.15f, r, 0.5f};
  int exact = 0, lowered = 0;
  for (int i = 0; i < 12000; i++) {
    pose p = random_pose(rng);
    float floor = floors[i % 6];
    float p1[3] = {9, 9, 9}, n1[3] = {9, 9, 9}, p2[3] = {9, 9, 9}, n2[3] = {9, 9, 9};
    float full = torus_triangle_contact(p.hub, p.axle, R, r, p.tri.v, p1, n1);
    float above = torus_triangle_contact_above(p.hub, p.axle, R, r, p.tri.v, floor, p2, n2);
    if (full >= floor) {
      exact++;
      ASSERT_EQ(memcmp(&full, &above, sizeof full), 0) << i;
      if (full > 0) {
        EXPECT_EQ(memcmp(p1, p2, sizeof p1), 0) << i;
        EXPECT_EQ(memcmp(n1, n2, sizeof n1), 0) << i;
      }
    } else {
      EXPECT_LE(above, full) << i;
      lowered += above < full;
    }
  }
  EXPECT_GT(exact, 3000);
  EXPECT_GT(lowered, 100);  // the floor does cut searches short
}

}  // namespace
