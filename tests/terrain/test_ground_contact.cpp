// Wheel and sphere contacts with the height field: the tyre settling on
// flat ground, friction by slip function, soft values, friction direction,
// rolling resistance, normal clean-up, the grid edge, and the scans
// against a brute-force walk over every triangle in reach.
#include "terrain/contact_geometry.h"
#include "terrain/contact_joint.h"
#include "terrain/ground_contact.h"
#include "terrain/sphere_set.h"
#include "terrain/terrain.h"

#include "core/mem.h"
#include "core/stream.h"
#include "physics_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace {

terrain_record ground;  // large: static

const float R = 0.833f, r = 0.333f;
const double h = 1.0 / 128;

// Reads tile 0 (and more) from tileinfo text.
void set_tiles(const std::string &text) { fixture::read_tiles(&ground, text); }

class GroundContact : public fixture::physics {
 protected:
  void SetUp() override {
    fixture::physics::SetUp();
    ASSERT_EQ(terrain_grid_create(&ground, 4, 2.0f), 1);  // 33 x 33 points, 64 ft
    set_tiles("friction 1 0\naddtile\n");
  }
  void TearDown() override {
    tile_tread_names_free(&ground);
    terrain_grid_free(&ground);
    fixture::physics::TearDown();
  }
  void fill(float height) {
    for (int i = 0; i < ground.side * ground.side; i++)
      ground.heights[i] = height;
  }
  bike_wheel_contact wheel_at(double x, double y, double z, double mass = 1.0) {
    bike_wheel_contact w;
    memset(&w, 0, sizeof w);
    w.body = body_at(x, y, z, mass);
    w.axle[0] = 1;
    w.major_radius = R;
    w.minor_radius = r;
    return w;
  }
};

TEST_F(GroundContact, AWheelOnASliderSettlesWhereTheSpringCarriesItsWeight) {
  bike_wheel_contact w = wheel_at(20, R + r, 20);
  dJointID slider = dJointCreateSlider(game_state.world, 0);
  dJointAttach(slider, w.body, 0);
  dJointSetSliderAxis(slider, 0, 1, 0);
  for (int tic = 0; tic < 128 * 20; tic++) {
    wheel_terrain_contact(&ground, &w, 1.0f);
    step();
  }
  // Depth d with (24000 (d/r)^3 + 1000) d = 32 lbf, by bisection.
  double lo = 0, hi = r;
  for (int i = 0; i < 100; i++) {
    double d = (lo + hi) / 2, q = d / r;
    ((24000 * q * q * q + 1000) * d < 32 ? lo : hi) = d;
  }
  ASSERT_GT(w.depth, 0);
  EXPECT_NEAR(w.depth, lo, 0.01 * lo);
  EXPECT_NEAR(w.normal[1], 1.0f, 1e-6);
  // The joint feedback of the last step holds the ground's push: the weight.
  EXPECT_NEAR(w.feedback.f1[1], 32.0, 0.32);
}

TEST_F(GroundContact, AWheelLyingFlatRestsOnItsSideWithFiniteState) {
  // Axle straight up (the bike on its side): the tyre is a flat ring and
  // carries the wheel at hub height r - d, d from the same spring rule.
  bike_wheel_contact w = wheel_at(20, r + 0.2, 20);
  // Body x exactly along world y, so the axle is exactly the normal.
  dMatrix3 rot = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  dBodySetRotation(w.body, rot);
  for (int tic = 0; tic < 128 * 10; tic++) {
    wheel_terrain_contact(&ground, &w, 1.0f);
    step();
    const dReal *p = dBodyGetPosition(w.body);
    ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << tic;
  }
  double lo = 0, hi = r;
  for (int i = 0; i < 100; i++) {
    double d = (lo + hi) / 2, q = d / r;
    ((24000 * q * q * q + 1000) * d < 32 ? lo : hi) = d;
  }
  EXPECT_NEAR(dBodyGetPosition(w.body)[1], r - lo, 0.01 * lo);
  EXPECT_NEAR(w.normal[1], 1.0f, 1e-6);
}

struct friction_case {
  const char *what;
  const char *tiles;
  double vx, spin;  // body velocity along x; spin about the axle (x)
  float grip;
  float mu;
};

const friction_case friction_cases[] = {
    {"slip speed, half way", "friction 1.2 0\nfriction 0.8 10\nslip_function 1\naddtile\n", 5, 0, 1, 1.0f},
    {"squared slip speed", "friction 1.2 0\nfriction 0.8 10\nslip_function 0\naddtile\n", 5, 0, 1,
     1.2f - 0.4f * 25 / 100},
    {"beyond the last point", "friction 1.2 0\nfriction 0.8 10\nslip_function 1\naddtile\n", 30, 0, 1, 0.8f},
    {"grip scale", "friction 1.2 0\nfriction 0.8 10\nslip_function 1\naddtile\n", 5, 0, 0.625f, 0.625f},
    {"no points read: the default curve", "slip_function 1\naddtile\n", 7, 0, 1, 1.0f},
    // Spinning on the spot: the contact point (on the tyre, R + r below
    // the hub) slides at 6 (R + r) units/s, but the ground velocity of a
    // wheel that did not spin is 0.
    {"spin, slip speed", "friction 1.2 0\nfriction 0.8 10\nslip_function 1\naddtile\n", 0, 6, 1,
     1.2f - 0.4f * 0.1f * 6 * (R + r)},
    {"spin, ground velocity", "friction 1.2 0\nfriction 0.8 10\nslip_function 2\naddtile\n", 0, 6, 1, 1.2f},
    // Sliding without spin: the ground velocity is the sliding itself.
    {"slide, ground velocity", "friction 1.2 0\nfriction 0.8 10\nslip_function 2\naddtile\n", 5, 0, 1, 1.0f},
};

TEST_F(GroundContact, FrictionBySlipFunction) {
  for (const friction_case &c : friction_cases) {
    set_tiles(c.tiles);
    bike_wheel_contact w = wheel_at(20, R + r - 0.05, 20);
    dBodySetLinearVel(w.body, c.vx, 0, 0);
    dBodySetAngularVel(w.body, c.spin, 0, 0);
    ASSERT_EQ(wheel_terrain_contact(&ground, &w, c.grip), 1) << c.what;
    EXPECT_NEAR(contact_joint_last.surface.mu, c.mu, 1e-4) << c.what;
    dBodyDestroy(w.body);
    dJointGroupEmpty(game_state.contact_group);
  }
}

TEST_F(GroundContact, FrictionCurveTable) {
  // Empty points everywhere: point 0's coefficient at every speed.
  set_tiles("addtile\n");
  for (int k = 0; k < 8; k++)
    ground.friction_speed[0][k] = TILE_FRICTION_EMPTY;
  ground.friction_coef[0][0] = 0.7f;
  for (float v : {0.0f, 1.0f, 1000.0f})
    EXPECT_EQ(tile_friction_value(&ground, 0, v), 0.7f);
  // Eight points in use, argument past the last: point 7.
  for (int k = 0; k < 8; k++) {
    ground.friction_speed[0][k] = (float)k;
    ground.friction_coef[0][k] = 1.0f + (float)k;
  }
  ground.slip_function[0] = 1;
  EXPECT_EQ(tile_friction_value(&ground, 0, 50), 8.0f);
  EXPECT_FLOAT_EQ(tile_friction_value(&ground, 0, 2.25f), 3.25f);
  EXPECT_EQ(tile_friction_value(&ground, 0, -1), 1.0f);
}

TEST_F(GroundContact, StiffnessGrowsWithDepth) {
  const struct {
    float depth;
    double kp, kd;
  } cases[] = {{r, 25000, 2500}, {r / 2, 4000, 487.5}, {2 * r, 25000, 2500}};
  for (const auto &c : cases) {
    bike_wheel_contact w = wheel_at(20, R + r - c.depth, 20);
    ASSERT_EQ(wheel_terrain_contact(&ground, &w, 1), 1);
    EXPECT_NEAR(w.depth, c.depth, 1e-5);
    EXPECT_NEAR(contact_joint_last.surface.soft_cfm, 1 / (c.kd + h * c.kp), 1e-6 / (c.kd + h * c.kp));
    EXPECT_NEAR(contact_joint_last.surface.soft_erp, h * c.kp / (c.kd + h * c.kp), 1e-5);
    dBodyDestroy(w.body);
    dJointGroupEmpty(game_state.contact_group);
  }
}

TEST_F(GroundContact, FrictionDirectionAcrossTheSliding) {
  // Rolling forward along -z: across is along x.
  bike_wheel_contact w = wheel_at(20, R + r - 0.05, 20);
  dBodySetLinearVel(w.body, 0, 0, -5);
  ASSERT_EQ(wheel_terrain_contact(&ground, &w, 1), 1);
  EXPECT_EQ(contact_joint_last.surface.mode, 0x301A);
  EXPECT_NEAR(std::fabs(contact_joint_last.fdir1[0]), 1.0, 1e-6);
  // Falling straight down the normal: across the axle, (0, 1, 0) x (1, 0, 0).
  dBodySetLinearVel(w.body, 0, -3, 0);
  ASSERT_EQ(wheel_terrain_contact(&ground, &w, 1), 1);
  EXPECT_EQ(contact_joint_last.surface.mode, 0x301A);
  EXPECT_NEAR(contact_joint_last.fdir1[2], -1.0, 1e-6);
  // The tyre's joint is attached to the wheel alone, pushing it up.
  EXPECT_EQ(contact_joints(w.body), 2);
  dJointID j = dBodyGetJoint(w.body, 0);
  EXPECT_EQ(dJointGetBody(j, 0), w.body);
  EXPECT_EQ(dJointGetBody(j, 1), (dBodyID)0);
  // No touch: depth 0, the rest kept.
  dBodySetPosition(w.body, 20, 5, 20);
  float kept = w.point[1];
  EXPECT_EQ(wheel_terrain_contact(&ground, &w, 1), 0);
  EXPECT_EQ(w.depth, 0.0f);
  EXPECT_EQ(w.point[1], kept);
}

TEST_F(GroundContact, RollingResistanceShrinksBelowOneUnitPerSecond) {
  set_tiles("roll_resist 5 15 1\naddtile\n");
  const float depth = r / 2;
  double c = 5 + 0.5 * (15 - 5);  // low + q (high - low), q = 1/2
  const struct {
    double speed, force;
  } cases[] = {{0.5, 0.5 * c}, {1.0, c}, {4.0, c}, {0.0, 0.0}};
  for (const auto &k : cases) {
    bike_wheel_contact w = wheel_at(20, R + r - depth, 20);
    dBodySetLinearVel(w.body, 0, 0, -k.speed);
    ASSERT_EQ(wheel_terrain_contact(&ground, &w, 1), 1);
    const dReal *f = dBodyGetForce(w.body);
    EXPECT_NEAR(f[2], k.force, 1e-3) << k.speed;  // against the motion (-z)
    EXPECT_NEAR(f[0], 0.0, 1e-9);
    dBodyDestroy(w.body);
    dJointGroupEmpty(game_state.contact_group);
  }
}

TEST_F(GroundContact, PastTheGridEdgeTheBorderHeightsGoOn) {
  fill(2.0f);
  for (float x : {-5.0f, 70.0f}) {
    bike_wheel_contact w = wheel_at(x, 2 + R + r - 0.1, 30);
    ASSERT_EQ(wheel_terrain_contact(&ground, &w, 1), 1) << x;
    EXPECT_NEAR(w.depth, 0.1f, 1e-5);
    float p[3], n[3], d;
    EXPECT_EQ(wheel_terrain_probe(&ground, &w, p, n, &d), 1);
    const float centre[3] = {x, 2.3f, -8};
    EXPECT_EQ(sphere_terrain_contact(&ground, centre, 0.5f, p, n, &d), 1);
    EXPECT_NEAR(d, 0.2f, 1e-5);
    dBodyDestroy(w.body);
  }
}

struct cleanup_case {
  float in[3], out[3];
};

const cleanup_case cleanup_cases[] = {
    {{0, 2, 0}, {0, 1, 0}},
    {{3, 4, 0}, {0.6f, 0.8f, 0}},
    {{0.3f, -0.5f, 0.4f}, {0.6f, 0, 0.8f}},  // downward: made horizontal
    {{0.01f, -1, 0.01f}, {0, 1, 0}},         // nearly straight down: up
    {{0, -1, 0}, {0, 1, 0}},
};

TEST(GroundContactNormal, CleanUp) {
  for (const cleanup_case &c : cleanup_cases) {
    float n[3] = {c.in[0], c.in[1], c.in[2]};
    contact_normal_cleanup(n);
    for (int k = 0; k < 3; k++)
      EXPECT_NEAR(n[k], c.out[k], 1e-6) << c.in[0] << " " << c.in[1] << " " << c.in[2];
  }
}

// Every triangle in reach, by the same split as the height query, in the
// scans' order: the first deepest with its point and cleaned normal.
float brute_deepest(const float hub[3], const float axle[3], int use_sphere, float radius, float point[3] = nullptr,
                    float normal[3] = nullptr) {
  float best = 0;
  for (int j = -3; j < ground.side + 2; j++)
    for (int i = -3; i < ground.side + 2; i++) {
      auto hgt = [&](int a, int b) {
        a = std::clamp(a, 0, ground.side - 1);
        b = std::clamp(b, 0, ground.side - 1);
        return ground.heights[b * ground.side + a];
      };
      int p = (i ^ j) & 1;
      float s = ground.spacing;
      int v[2][3][2] = {{{i, j}, {i, j + 1}, {i + 1, j + 1 - p}}, {{i + 1, j + 1}, {i + 1, j}, {i, j + p}}};
      for (auto &t : v) {
        float tri[9];
        for (int k = 0; k < 3; k++) {
          tri[3 * k] = t[k][0] * s;
          tri[3 * k + 1] = hgt(t[k][0], t[k][1]);
          tri[3 * k + 2] = t[k][1] * s;
        }
        float pt[3], n[3];
        float d = use_sphere ? sphere_triangle_contact(hub, radius, tri, pt, n)
                             : torus_triangle_contact(hub, axle, R, r, tri, pt, n);
        if (d > best) {
          best = d;
          for (int k = 0; k < 3 && point; k++) {
            point[k] = pt[k];
            normal[k] = n[k];
          }
        }
      }
    }
  if (best > 0 && normal)
    contact_normal_cleanup(normal);
  return best;
}

TEST_F(GroundContact, ScansFindTheDeepestTriangleOfBumpyGround) {
  std::mt19937 rng(3);
  auto uni = [&](float a, float b) { return a + (b - a) * (float)(rng() / 4294967296.0); };
  for (int i = 0; i < ground.side * ground.side; i++)
    ground.heights[i] = uni(0, 0.8f);
  int touched = 0;
  for (int n = 0; n < 300; n++) {
    float x = uni(-2, 66), z = uni(-2, 66);
    bike_wheel_contact w = wheel_at(x, uni(0.5f, 2.0f), z);
    dMatrix3 rot;
    dRFromAxisAndAngle(rot, uni(-1, 1), uni(-1, 1), uni(-1, 1), uni(0, 3));
    dBodySetRotation(w.body, rot);
    const dReal *hp = dBodyGetPosition(w.body);
    dVector3 tip;
    dBodyGetRelPointPos(w.body, 1, 0, 0, tip);
    float hub[3] = {(float)hp[0], (float)hp[1], (float)hp[2]};
    float axle[3] = {(float)(tip[0] - hp[0]), (float)(tip[1] - hp[1]), (float)(tip[2] - hp[2])};
    float p[3], nm[3], d = 0, pd = 0;
    int hit = wheel_terrain_deepest(&ground, &w, p, nm, &d);
    float ep[3], en[3];
    float expect = brute_deepest(hub, axle, 0, 0, ep, en);
    EXPECT_EQ(hit, expect > 0) << n;
    if (hit) {
      touched++;
      // The same triangle's answer, bit for bit, however the scan prunes.
      EXPECT_EQ(d, expect) << n;
      EXPECT_EQ(memcmp(p, ep, sizeof p), 0) << n;
      EXPECT_EQ(memcmp(nm, en, sizeof nm), 0) << n;
      EXPECT_GE(nm[1], 0.0f);
      EXPECT_NEAR(nm[0] * nm[0] + nm[1] * nm[1] + nm[2] * nm[2], 1.0f, 1e-5);
    }
    // The probe finds a touch only where the full test does, never deeper.
    if (wheel_terrain_probe(&ground, &w, p, nm, &pd)) {
      EXPECT_TRUE(hit) << n;
      EXPECT_LE(pd, d) << n;
    }
    float sd, sexpect = brute_deepest(hub, nullptr, 1, 0.7f, ep, en);
    EXPECT_EQ(sphere_terrain_contact(&ground, hub, 0.7f, p, nm, &sd), sexpect > 0) << n;
    if (sexpect > 0) {
      EXPECT_EQ(sd, sexpect) << n;
      EXPECT_EQ(memcmp(p, ep, sizeof p), 0) << n;
      EXPECT_EQ(memcmp(nm, en, sizeof nm), 0) << n;
    }
    dBodyDestroy(w.body);
  }
  EXPECT_GT(touched, 50);
}

TEST_F(GroundContact, SphereJoints) {
  dBodyID b = body_at(10, 0.3, 10);
  const float centre[3] = {10, 0.3f, 10}, high[3] = {10, 3, 10}, dir[3] = {1, 0, 0}, up[3] = {0, 1, 0};
  EXPECT_EQ(sphere_terrain_joint(&ground, high, 0.5f, 0.9f, b), 0);
  EXPECT_EQ(sphere_terrain_joint(&ground, centre, 0.5f, 0.9f, nullptr), 1);  // touch, no body: no joint
  EXPECT_EQ(contact_joints(b), 0);
  EXPECT_EQ(sphere_terrain_joint(&ground, centre, 0.5f, 0.9f, b), 1);
  EXPECT_EQ(contact_joint_last.surface.mode, 0x3018);
  EXPECT_NEAR(contact_joint_last.surface.soft_cfm, 1 / (250 + h * 2500), 1e-9);
  EXPECT_FLOAT_EQ((float)contact_joint_last.surface.mu, 0.9f);
  EXPECT_NEAR(contact_joint_last.geom.depth, 0.2, 1e-6);
  EXPECT_EQ(sphere_terrain_joint_aniso(&ground, centre, 0.5f, 1.0f, 0.25f, dir, b), 1);
  EXPECT_EQ(contact_joint_last.surface.mode, 0x301B);
  EXPECT_FLOAT_EQ((float)contact_joint_last.surface.mu2, 0.25f);
  EXPECT_NEAR(contact_joint_last.fdir1[2], -1.0, 1e-6);  // (0, 1, 0) x (1, 0, 0)
  // A direction along the normal gives no first direction.
  EXPECT_EQ(sphere_terrain_joint_aniso(&ground, centre, 0.5f, 1.0f, 0.25f, up, b), 1);
  EXPECT_EQ(contact_joint_last.surface.mode, 0x3018);
  EXPECT_EQ(contact_joints(b), 3);
}

TEST_F(GroundContact, SphereSetAgainstTheGround) {
  fixture::scratch_dir dir;
  std::string path = dir.write("g.shp", "3\n0 0 0 0.5 0.4 10000 200\n0 0 2 0.5 0.6 10000 200\n0 3 0 0.5 1 1 1\n");
  sphere_set *set = sphere_set_instance(path.c_str());
  ASSERT_NE(set, nullptr);
  dBodyID b = body_at(0, 0, 0);
  const float pos[3] = {10, 0.3f, 10}, rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(sphere_set_collide_terrain(set, nullptr, pos, rot, &ground), 1);
  EXPECT_EQ(set->spheres[1].centre[2], 12.0f);  // transformed
  EXPECT_EQ(sphere_set_collide_terrain(set, b, pos, rot, &ground), 1);
  EXPECT_EQ(contact_joints(b), 2);  // the two low spheres, each its own joint
  EXPECT_FLOAT_EQ((float)contact_joint_last.surface.mu, 0.6f);
  EXPECT_NEAR(contact_joint_last.surface.soft_erp, h * 2500 / (250 + h * 2500), 1e-9);
  // Lifted so the lowest sphere's bottom clears the ground by a hair: still
  // transformed, no touch, no joint; a hair lower it touches. The set's
  // bound reaches 3.5 down, so the whole-set shortcut is not taken here.
  const float clear[3] = {10, 0.5f + 1e-3f, 10}, touch[3] = {10, 0.5f - 1e-3f, 10};
  int before = contact_joints(b);
  EXPECT_EQ(sphere_set_collide_terrain(set, b, clear, rot, &ground), 0);
  EXPECT_EQ(set->spheres[0].centre[1], 0.5f + 1e-3f);
  EXPECT_EQ(contact_joints(b), before);
  EXPECT_EQ(sphere_set_collide_terrain(set, b, touch, rot, &ground), 1);
  // High above the ground the whole set is passed over, still transformed.
  const float high[3] = {20, 4.1f, 20}, turned[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
  before = contact_joints(b);
  EXPECT_EQ(sphere_set_collide_terrain(set, b, high, turned, &ground), 0);
  EXPECT_EQ(set->spheres[2].centre[1], 4.1f - 3);
  EXPECT_EQ(contact_joints(b), before);
  // Turned over, its third sphere hangs lowest: 0.1 clear it is still
  // passed over, 0.1 into the ground it touches.
  const float hanging[3] = {20, 3.6f, 20};
  EXPECT_EQ(sphere_set_collide_terrain(set, b, hanging, turned, &ground), 0);
  const float dipping[3] = {20, 3.4f, 20};
  EXPECT_EQ(sphere_set_collide_terrain(set, b, dipping, turned, &ground), 1);
  mem_free(set);
  sphere_set_free_all();
}

}  // namespace
