// Computer-rider control on flat ground with a hand-made line table: one
// straight line per section running north (-z) at 40 ft/s. The start
// holds the rider until the drop plus its reaction and lets the clutch
// out over 0.25 s; an upright bike at rest (lean exactly 0, speed 0) and
// one upright at speed and one standing on its path before a jump give
// finite controls; a lap
// without sections leaves the rider holding; the personality names.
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
