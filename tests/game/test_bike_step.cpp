// Pieces of the dynamics step on a cr125: the shock linkage curve, the
// presence gate, the fork at full extension, the lean and rolling-angle
// read-outs.
#include "bike/bike_step.h"
#include "riding_fixture.h"

#include <vector>

namespace {

class BikeStep : public riding::world {};

TEST_F(BikeStep, TheLinkageCurvePassesItsBreakAndEndWithTheirSlopes) {
  make_flat_ground();
  bike_record *b = place(0, 500, 0, 500);
  ASSERT_NE(b, nullptr);
  const bike_info *info = bike_info_of(b);
  const struct {
    float x, value, rate;
  } cases[] = {
      {0, 0, info->linkage_slope_start},
      {info->linkage_break, info->linkage_break_value, info->linkage_slope_break},
      {1, info->linkage_end_value, info->linkage_slope_end},
  };
  for (const auto &c : cases) {
    float value, rate;
    bike_shock_linkage(b, c.x, &value, &rate);
    EXPECT_NEAR(value, c.value, 1e-5) << c.x;
    EXPECT_NEAR(rate, c.rate, 1e-4) << c.x;
  }
  // Rising all the way, its rate the slope of its values.
  float last = -1;
  for (int i = 0; i <= 100; i++) {
    float value, rate, v2, r2;
    bike_shock_linkage(b, i / 100.0f, &value, &rate);
    EXPECT_GT(value, last);
    last = value;
    if (i < 100) {
      bike_shock_linkage(b, i / 100.0f + 0.001f, &v2, &r2);
      EXPECT_NEAR((v2 - value) / 0.001f, rate, 0.01f) << i;
    }
  }
}

TEST_F(BikeStep, AFadedBikeRunsOnlyTheRiderDownTestAndItsFeet) {
  make_flat_ground();
  const struct {
    float presence;
    bool full;
  } cases[] = {{0.25f, false}, {0.26f, true}, {1, true}, {0, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.presence);
    bike_record *b = place(0, 500, -0.05f, 500);
    ASSERT_NE(b, nullptr);
    b->presence = c.presence;  // the gate alone, bodies left enabled
    b->contact_timer = 10;
    game_state.current_tic = 3 * 128;  // 3 s after the drop, standing still
    bike_step(b);
    EXPECT_EQ(b->stopped, 1);
    EXPECT_EQ(b->contact_timer, c.full ? 9.0f : 10.0f);
    // The feet follow the pegs either way.
    EXPECT_NE(b->left_foot[1], 0.0f);
    bike_free(b);
    dJointGroupEmpty(game_state.contact_group);
  }
}

TEST_F(BikeStep, AForkAtFullExtensionGetsNoForce) {
  make_flat_ground();
  bike_record *b = place(0, 500, 2, 500);  // in the air, at rest
  ASSERT_NE(b, nullptr);
  bike_step(b);
  EXPECT_EQ(dJointGetSliderPosition(b->joints[BIKE_FORK_SLIDER]), 0.0);
  EXPECT_EQ(dJointGetSliderParam(b->joints[BIKE_FORK_SLIDER], dParamFMax), 0.0);
}

TEST_F(BikeStep, TheRollingAngleFollowsTheFrontWheelsPath) {
  make_flat_ground();
  bike_record *b = place(0, 500, 0, 500);
  ASSERT_NE(b, nullptr);
  const bike_info *info = bike_info_of(b);
  // The steering axis leans back: a velocity along the ground is seen
  // foreshortened by dy / |d| in the fork's frame.
  const double dy = info->fork_upper_position[1] - info->fork_lower_position[1];
  const double dz = info->fork_upper_position[2] - info->fork_lower_position[2];
  const double k = dy / std::sqrt(dy * dy + dz * dz);
  const struct {
    double vx, vz, angle;
  } cases[] = {
      {0, -10, 0},                                 // straight ahead
      {0, -0.5, 0},                                // too slow to tell
      {-10, -10, std::atan2(10.0, 10.0 * k)},      // drifting left: steer left
      {10, -10, -std::atan2(10.0, 10.0 * k)},
      {-0.9, -0.1, 0},                             // under 1 ft/s in the fork plane
  };
  for (const auto &c : cases) {
    dBodySetLinearVel(b->bodies[BIKE_FRONT_WHEEL], c.vx, 0, c.vz);
    EXPECT_NEAR(bike_direct_steer_angle(b), c.angle, 1e-5) << c.vx << " " << c.vz;
  }
  // Leaning the frame left by 0.3 reads +0.3.
  dMatrix3 r;
  dRFromAxisAndAngle(r, 0, 0, 1, 0.3);
  dBodySetRotation(b->bodies[BIKE_FRAME], r);
  EXPECT_NEAR(bike_lean_angle(b), 0.3f, 1e-5);
}

}  // namespace

namespace {

// Angular motors on a body now (the contact group holds this tic's).
std::vector<dJointID> angular_motors(dBodyID body) {
  std::vector<dJointID> m;
  for (int i = 0; i < dBodyGetNumJoints(body); i++)
    if (dJointGetType(dBodyGetJoint(body, i)) == dJointTypeAMotor)
      m.push_back(dBodyGetJoint(body, i));
  return m;
}

TEST_F(BikeStep, ABikeOnItsSideTurnsTowardItsCheckpointBeforeRising) {
  make_flat_ground();
  const struct {
    const char *name;
    float target_dx;  // checkpoint beside the bike, + to its right
    int auto_align;
    int checkpoints;
    double velocity;  // of the realign motor; 0 = none
  } cases[] = {
      {"checkpoint to the right", 30, 1, 1, -M_PI / 2},
      {"checkpoint to the left", -30, 1, 1, M_PI / 2},
      {"auto align off", 30, 0, 1, 0},
      {"no checkpoints", 30, 1, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    bike_record *b = bike_create("cr125", 0, 1, "7", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(b, nullptr);
    bike_rotate(b, 0, 0, 1, 1.0f);  // lying on its left side
    bike_translate(b, 500, 1.0f, 500);
    bike_set_auto_align(b, c.auto_align);
    game_state.checkpoint_count = c.checkpoints;
    game_state.first_lap_length = 1;
    game_state.normal_lap_length = 0;
    game_state.lap_gates[0] = 0;
    game_state.checkpoints[0].centre[0] = 500 + c.target_dx;
    game_state.checkpoints[0].centre[2] = 500;
    bike_set_dab(b, 1);
    ASSERT_NEAR(bike_lean_angle(b), 1.0f, 1e-4);
    bike_step(b);
    std::vector<dJointID> motors = angular_motors(b->bodies[BIKE_FRAME]);
    if (c.velocity == 0) {
      EXPECT_TRUE(motors.empty()) << dJointGetAMotorParam(motors[0], dParamVel) << " " << dJointGetAMotorParam(motors[0], dParamFMax);
    } else {
      ASSERT_EQ(motors.size(), 1u);
      EXPECT_NEAR(dJointGetAMotorParam(motors[0], dParamVel), c.velocity, 1e-6);
      EXPECT_NEAR(dJointGetAMotorParam(motors[0], dParamFMax), 320.0 * b->total_mass, 1e-3);
    }
    dJointGroupEmpty(game_state.contact_group);
    bike_free(b);
  }
  game_state.checkpoint_count = 0;
}

}  // namespace

namespace {

TEST_F(BikeStep, TheForkSpringAddsItsAirSpringAsItCompresses) {
  make_flat_ground();
  const struct {
    double x;    // slider position: 0 extended, -travel bottomed
    double air;  // the air spring at 0.25 ft of air over 1 ft of travel
  } cases[] = {{-0.5, 86.13}, {-1.0, 702.43}, {-0.01, 0.9325}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.x);
    bike_record *b = place(0, 500, 2, 500);
    ASSERT_NE(b, nullptr);
    b->fork_oil_level = 0.25f;
    const bike_info *info = bike_info_of(b);
    ASSERT_EQ(info->fork_travel, 1.0f);
    // Slide the lower fork up the steering axis by -x.
    double d[3], l = 0;
    for (int k = 0; k < 3; k++) {
      d[k] = info->fork_upper_position[k] - info->fork_lower_position[k];
      l += d[k] * d[k];
    }
    l = std::sqrt(l);
    dBodyID lower = b->bodies[BIKE_FORK_LOWER];
    const dReal *p = dBodyGetPosition(lower);
    dBodySetPosition(lower, p[0] - c.x * d[0] / l, p[1] - c.x * d[1] / l, p[2] - c.x * d[2] / l);
    ASSERT_NEAR(dJointGetSliderPosition(b->joints[BIKE_FORK_SLIDER]), c.x, 1e-6);
    bike_step(b);
    double fade = std::fmin(1.0, -32 * c.x);
    double spring = (b->fork_preload - c.x) * b->fork_spring_rate;
    EXPECT_NEAR(dJointGetSliderParam(b->joints[BIKE_FORK_SLIDER], dParamFMax), (spring + c.air) * fade,
                0.01 * (spring + c.air) * fade);
    EXPECT_EQ(dJointGetSliderParam(b->joints[BIKE_FORK_SLIDER], dParamVel), 100.0);  // it pushes out
    bike_free(b);
    dJointGroupEmpty(game_state.contact_group);
  }
}

}  // namespace
