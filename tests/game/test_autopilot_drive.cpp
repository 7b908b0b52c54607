// Computer-rider control on flat ground with a hand-made line table: one
// straight line per section running north (-z) at 40 ft/s. The start
// holds the rider until the drop plus its reaction; an upright bike at
// rest, one upright at speed and one standing on its path before a jump
// get finite controls; a rider close ahead caps the target speed; a lap
// without sections leaves the rider holding;
// the personality names. Then the path: the turn radius that reaches a
// point, jumps ahead, the joint from the grid to the first line, path
// positions, line picking and speed control.
#include "bike/autopilot_drive.h"
#include "bike/autopilot_path.h"
#include "bike/bike_setup_rules.h"
#include "bike/bike_step.h"
#include "core/mem.h"
#include "core/mt19937.h"
#include "game/racing_lines.h"
#include "riding_fixture.h"

#include <cmath>

namespace {

class AutopilotDrive : public riding::world {
 protected:
  void SetUp() override {
    riding::world::SetUp();
    make_flat_ground();
    game_state.start_sequence_tic = 640;
    game_state.gate_drop_tic = 1700;
    mt_seed(7);
  }
  void TearDown() override {
    racing_lines_free();
    game_state.first_lap_sections = game_state.normal_lap_sections = 0;
    riding::world::TearDown();
  }
  // A table of f + n cells, each with one straight line of 40 points,
  // 10 ft apart, from z0 north; speeds negative on points [air0, air1).
  void lines(int32_t f, int32_t n, float z0 = 500, int32_t air0 = -1, int32_t air1 = -1) {
    game_state.first_lap_sections = f;
    game_state.normal_lap_sections = n;
    racing_lines_alloc();
    for (int32_t c = 0; c < f + n; c++) {
      autopilot_line &a = game_state.line_sections[c * AUTOPILOT_LINES_PER_SECTION];
      a.count = 40;
      a.points = (autopilot_point *)mem_calloc(40, sizeof(autopilot_point));
      for (int32_t k = 0; k < 40; k++) {
        float speed = k >= air0 && k < air1 ? -40.0f : 40.0f;
        a.points[k] = {500, 2, z0 - 10.0f * k, speed, 0};
      }
      a.id = ++game_state.line_serial;
    }
  }
  bike_record *computer(float x, float z) {
    bike_record *b = place(0, x, 0.05f, z);
    if (!b)
      return nullptr;
    game_state.slot_status[0] = SLOT_COMPUTER;
    autopilot_set_personality(b, "orrin");
    return b;
  }
};

bool controls_finite(const bike_record *b) {
  const float v[] = {b->throttle, b->clutch, b->front_brake, b->rear_brake, b->steering, b->dab,
                     b->autopilot.smoothed_throttle, b->assists.restricted_lock};
  for (float x : v)
    if (!std::isfinite(x))
      return false;
  return true;
}

TEST_F(AutopilotDrive, HoldsAtTheGateUntilTheDropPlusItsReaction) {
  lines(1, 3);
  bike_record *b = computer(500, 505);
  ASSERT_NE(b, nullptr);
  const dReal *p = dBodyGetPosition(b->bodies[BIKE_FRAME]);
  float z0 = (float)p[2];
  int32_t launch = -1;
  for (int32_t t = 0; t < game_state.gate_drop_tic + 128; t++) {
    game_state.current_tic = t;
    autopilot_tick(b);
    ASSERT_TRUE(controls_finite(b));
    if (launch < 0 && b->clutch > 0) {
      launch = t;
      EXPECT_EQ(b->front_brake, 0);
    }
    if (launch < 0) {
      EXPECT_EQ(b->front_brake, 1) << t;
      EXPECT_EQ(b->rear_brake, 1) << t;
      EXPECT_EQ(b->clutch, 0) << t;
      EXPECT_EQ(b->dab, 1) << t;
    }
    bike_step(b);
    race_tic_contacts();
    race_tic_world_step();
    if (launch < 0) {
      ASSERT_NEAR((float)dBodyGetPosition(b->bodies[BIKE_FRAME])[2], z0, 0.25f) << t;
    }
  }
  // Orrin reacts 0.2 to 0.4 s after the drop.
  EXPECT_GE(launch, game_state.gate_drop_tic + 25);
  EXPECT_LE(launch, game_state.gate_drop_tic + 52);
  EXPECT_GT(b->path.count, 0);
}

TEST_F(AutopilotDrive, UprightOrStandingOnAJumpPointGivesFiniteControls) {
  lines(1, 3, 500, 4, 8);
  bike_record *b = computer(500, 505);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(bike_lean_angle(b), 0.0f);
  // Past the start: normal driving from the first tic.
  game_state.current_tic = game_state.gate_drop_tic + 6 * 128;
  autopilot_tick(b);
  b->autopilot.path_tic = game_state.current_tic;
  b->autopilot.recovery = 0;
  autopilot_drive(b);
  EXPECT_TRUE(controls_finite(b));
  // Standing exactly on a path point with the jump just ahead: the time
  // to the jump would be 0 / 0.
  autopilot_point *pt = (autopilot_point *)b->path.data;
  int32_t l = (int32_t)std::floor(autopilot_path_position(b));
  ASSERT_GE(l, 0);
  ASSERT_LT(l, b->path.count);
  const dReal *o = dBodyGetPosition(b->bodies[BIKE_FRAME]);
  pt[l].x = (float)o[0];
  pt[l].y = (float)o[1];
  pt[l].z = (float)o[2];
  for (int32_t k = l + 1; k < l + 4 && k < b->path.count; k++)
    pt[k].speed = -40;
  ASSERT_GE(autopilot_find_jump(b, l), l);
  autopilot_drive(b);
  EXPECT_TRUE(controls_finite(b));
  // Exactly upright at speed: the lean's turn radius would be v^2 / 0.
  for (dBodyID body : b->bodies)
    dBodySetLinearVel(body, 0, 0, -30);
  ASSERT_EQ(bike_lean_angle(b), 0.0f);
  autopilot_drive(b);
  EXPECT_TRUE(controls_finite(b));
  for (int32_t t = 0; t < 256; t++) {
    race_tic();
    autopilot_tick(b);
    ASSERT_TRUE(controls_finite(b)) << t;
    ASSERT_TRUE(riding::bodies_finite(b)) << t;
  }
}

TEST_F(AutopilotDrive, ARiderCloseAheadCapsTheTargetSpeed) {
  lines(1, 3);
  bike_record *b = computer(500, 530);
  ASSERT_NE(b, nullptr);
  game_state.current_tic = game_state.gate_drop_tic + 6 * 128;
  autopilot_tick(b);
  auto set_speed = [](bike_record *bike, float vz) {
    for (dBodyID body : bike->bodies)
      dBodySetLinearVel(body, 0, 0, vz);
  };
  auto drive = [&]() {
    b->autopilot.path_tic = game_state.current_tic;
    b->autopilot.recovery = 0;
    b->autopilot.smoothed_throttle = 0;
    b->rear_contact.depth = b->front_contact.depth = 0.1f;
    set_speed(b, -18);
    autopilot_drive(b);
  };
  // Alone, at 18 ft/s on a 40 ft/s line: full throttle, no brakes.
  drive();
  EXPECT_GT(b->throttle, 0.9f);
  EXPECT_EQ(b->front_brake, 0);
  // Another bike 8 ft ahead at 15 ft/s: held to its speed (times 3/4 once
  // the start is 5 s past), so this rider brakes.
  bike_record *other = place(1, 500, 0.05f, 530 - 8);
  ASSERT_NE(other, nullptr);
  set_speed(other, -15);
  drive();
  EXPECT_EQ(b->throttle, 0);
  EXPECT_EQ(b->front_brake, 1);
  // Beside it rather than ahead (the footprints apart): alone again.
  bike_translate(other, 30, 0, 0);
  drive();
  EXPECT_GT(b->throttle, 0.9f);
}

TEST_F(AutopilotDrive, ALapWithoutSectionsHolds) {
  for (int32_t which = 0; which < 2; which++) {
    lines(which == 0 ? 0 : 3, which == 0 ? 3 : 0);
    bike_record *b = computer(500, 505);
    ASSERT_NE(b, nullptr);
    for (int32_t t = 0; t < 64; t++) {
      game_state.current_tic = game_state.gate_drop_tic + 800 + t;
      autopilot_tick(b);
      EXPECT_EQ(b->path.count, 0);
      EXPECT_EQ(b->throttle, 0);
      EXPECT_EQ(b->front_brake, 1);
      EXPECT_EQ(b->rear_brake, 1);
    }
    bike_free(b);
    game_state.bikes[0] = nullptr;
  }
}

TEST_F(AutopilotDrive, PersonalitiesByName) {
  bike_record *b = computer(500, 505);
  ASSERT_NE(b, nullptr);
  const struct {
    const char *name;
    int32_t personality;
  } cases[] = {{"orrin", 1}, {"halden", 2}, {"ferro", 3}, {"tester", 4}, {"nobody", 1}, {nullptr, 1}};
  for (const auto &c : cases) {
    b->autopilot.personality = 0;
    autopilot_set_personality(b, c.name);
    EXPECT_EQ(b->autopilot.personality, c.personality) << (c.name ? c.name : "null");
  }
  // Personality 0 is never touched.
  b->autopilot.personality = 0;
  b->throttle = 0.5f;
  b->setup_bits = 0;
  autopilot_tick(b);
  EXPECT_EQ(b->throttle, 0.5f);
  EXPECT_EQ(b->setup_bits, 0);
}

}  // namespace

namespace {

TEST(AutopilotCurvature, RadiusOfTheTurnThatReachesAPoint) {
  // Heading north (-z): right is +x, back is +z.
  autopilot_heading h = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 30};
  // A point on the circle the bike already turns on (radius M, centre M
  // to its right) needs that same radius, left or right, near or far.
  for (float M : {20.0f, -20.0f, 150.0f, -150.0f})
    for (float angle : {0.3f, 0.8f, 1.5f}) {
      float r[3] = {M * (1 - std::cos(angle)), 0, -std::fabs(M) * std::sin(angle)};
      EXPECT_NEAR(autopilot_curvature_toward(r, M, h), M, std::fabs(M) * 1e-3f) << M << " " << angle;
    }
  // Behind or level with the frame: the tightest turn toward its side.
  const float behind[][3] = {{5, 0, 0}, {-5, 0, 3}, {0, 0, 10}};
  const float tightest[] = {10, -10, 10};
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(autopilot_curvature_toward(behind[i], 1e6f, h), tightest[i]) << i;
  // Nearly straight on (M = 10^4, u^2 / 2M well below m): about
  // (9 m^2 + u^2) / (6 m), of the side's sign.
  const float ahead[][3] = {{10, 0, -30}, {-10, 0, -30}, {20, 0, -60}};
  for (const auto &r : ahead) {
    float m = r[0], u = r[2];
    EXPECT_NEAR(autopilot_curvature_toward(r, 1e4f, h), (9 * m * m + u * u) / (6 * m), 0.01f * std::fabs((9 * m * m + u * u) / (6 * m))) << m;
  }
  // Dead ahead: D = 0 stands in as 10^-6 of a right turn's sign.
  float dead[3] = {0, 0, -40};
  EXPECT_GT(autopilot_curvature_toward(dead, 1e6f, h), 1e8f);
}

class AutopilotPath : public AutopilotDrive {};

TEST_F(AutopilotPath, JumpsAndPositionAlongThePath) {
  lines(1, 3, 500, 12, 15);
  bike_record *b = computer(500, 530);
  ASSERT_NE(b, nullptr);
  game_state.current_tic = game_state.gate_drop_tic + 800;
  ASSERT_EQ(autopilot_path_extend(b), 1);
  // The first line: its first point five times, then its 40 points.
  ASSERT_EQ(b->path.count, 45);
  const struct {
    int32_t start, jump;
  } cases[] = {{0, 17}, {17, 17}, {18, 18}, {19, -1}, {-5, -1}, {-2, 17}, {44, -1}};
  for (const auto &c : cases)
    EXPECT_EQ(autopilot_find_jump(b, c.start), c.jump) << c.start;
  // The joint from the frame to the line's start (points 1 .. 4) runs
  // out along the bike's heading, north, in order.
  const autopilot_point *pt = (const autopilot_point *)b->path.data;
  const dReal *o = dBodyGetPosition(b->bodies[BIKE_FRAME]);
  EXPECT_LT(pt[1].z, (float)o[2]);
  EXPECT_GT(pt[1].z, 500.0f);
  for (int32_t k = 2; k <= 5; k++) {
    EXPECT_LT(pt[k].z, pt[k - 1].z) << k;
    EXPECT_NEAR(pt[k].x, 500, 0.05f) << k;
  }
  // The first point more than 10 ft from point 0 is the next to reach,
  // and the stuck timers wait for the start.
  int32_t i = b->autopilot.path_index;
  EXPECT_GT(std::hypot(pt[i].x - pt[0].x, pt[i].z - pt[0].z), 10.0f);
  EXPECT_LE(std::hypot(pt[i - 1].x - pt[0].x, pt[i - 1].z - pt[0].z), 10.0f);
  EXPECT_EQ(b->autopilot.path_tic, 3840);
  EXPECT_EQ(b->autopilot.next_section, 1);
  EXPECT_EQ(b->autopilot.picked_ids[0], game_state.line_sections[0].id);
  // Path positions: every point the walk sees lies ahead of the frame:
  // 0; then with the frame moved between points 8 and 9, the walk from
  // the index stops at point 8 and the position lies between 9 and 10;
  // with point (index - 1) already behind it is the index itself.
  b->autopilot.path_index = 1;
  EXPECT_EQ(autopilot_path_position(b), 0.0f);
  float mid = 0.5f * (pt[8].z + pt[9].z);
  bike_translate(b, 0, 0, mid - (float)dBodyGetPosition(b->bodies[BIKE_FRAME])[2]);
  b->autopilot.path_index = 14;
  float p = autopilot_path_position(b);
  EXPECT_GT(p, 9.0f);
  EXPECT_LT(p, 10.0f);
  b->autopilot.path_index = 9;
  EXPECT_EQ(autopilot_path_position(b), 9.0f);
}

TEST_F(AutopilotPath, PickingMarksNearbyLinesAndSkipsEmptyCells) {
  lines(1, 3);
  bike_record *b = computer(500, 530);
  ASSERT_NE(b, nullptr);
  game_state.current_tic = 5000;
  autopilot_line *c1 = game_state.line_sections + AUTOPILOT_LINES_PER_SECTION;
  // A second line in cell 1 ending 2 ft from the first one's end, a
  // third ending far away.
  for (int32_t j = 1; j <= 2; j++) {
    c1[j].count = 40;
    c1[j].points = (autopilot_point *)mem_calloc(40, sizeof(autopilot_point));
    for (int32_t k = 0; k < 40; k++)
      c1[j].points[k] = {j == 1 ? 502.0f : 600.0f, 2, 500 - 10.0f * k, 40, 0};
    c1[j].id = ++game_state.line_serial;
  }
  autopilot_line *picked = autopilot_pick_line(b, 1);
  ASSERT_NE(picked, nullptr);
  EXPECT_EQ(picked->last_picked, 5000);
  for (int32_t j = 0; j <= 2; j++)
    if (&c1[j] != picked) {
      // Lines 0 and 1 end 2 ft apart; line 2 ends 100 ft away.
      int near = (j == 2) == (picked == &c1[2]);
      EXPECT_EQ(c1[j].last_picked, near ? 5000 : -1000000) << j;
    }
  // A cell without lines gives none and leaves the path as it was.
  for (int32_t j = 0; j < AUTOPILOT_LINES_PER_SECTION; j++)
    autopilot_line_empty(&game_state.line_sections[2 * AUTOPILOT_LINES_PER_SECTION + j]);
  EXPECT_EQ(autopilot_pick_line(b, 2), nullptr);
  b->autopilot.next_section = 2;
  int32_t count = b->path.count;
  EXPECT_EQ(autopilot_path_extend(b), 0);
  EXPECT_EQ(b->path.count, count);
  EXPECT_EQ(b->autopilot.next_section, 2);
  // A finished rider picks nothing.
  b->finished = 1;
  EXPECT_EQ(autopilot_pick_line(b, 1), nullptr);
}

TEST_F(AutopilotPath, SpeedControlOnTheGround) {
  lines(1, 3);
  bike_record *b = computer(500, 530);
  ASSERT_NE(b, nullptr);
  b->rear_contact.depth = 0.1f;
  b->gear = 2;
  const struct {
    float v, s, throttle, brake;
  } cases[] = {{10, 30, 1, 0}, {29.5f, 30, 0.5f, 0}, {30, 30, 0, 0}, {30.25f, 30, 0, 0.25f}, {40, 30, 0, 1}};
  for (const auto &c : cases) {
    autopilot_speed_control(b, c.v, c.s);
    EXPECT_FLOAT_EQ(b->throttle, c.throttle) << c.v;
    EXPECT_FLOAT_EQ(b->front_brake, c.brake) << c.v;
    EXPECT_FLOAT_EQ(b->rear_brake, c.brake) << c.v;
    EXPECT_EQ(b->clutch, 1);
  }
  // In first gear the clutch slips below the downshift speed.
  b->gear = 0;
  b->engine_speed = 0;
  autopilot_speed_control(b, 10, 30);
  float expect = std::fmin(std::fmax((1000 - bike_info_of(b)->downshift_rpm) * 0.001f, 0.0f), 1.0f);
  EXPECT_FLOAT_EQ(b->clutch, expect);
  // In the air the brakes let go.
  b->rear_contact.depth = 0;
  autopilot_speed_control(b, 40, 30);
  EXPECT_EQ(b->front_brake, 0);
  EXPECT_LE(b->clutch, 0.125f);
}

}  // namespace
