// Riding a cr125 with the default setup on generated flat ground, stepped
// through the race tic: the engine's free revs, a dropped bike settling on
// its tyres, first gear to its top speed, and a crash with its recovery.
#include "bike/bike_forces.h"
#include "bike/bike_rider.h"
#include "bike/bike_step.h"
#include "riding_fixture.h"

namespace {

const double rad_to_rpm = 9.549296585513721;

class Riding : public riding::world {};

// A bike held in the air by its frame, wheels free.
void lift(bike_record *b) {
  dJointID stand = dJointCreateFixed(game_state.world, 0);
  dJointAttach(stand, b->bodies[BIKE_FRAME], 0);
  dJointSetFixed(stand);
}

TEST_F(Riding, ALiftedEngineRevsToTheZeroCrossingsOfItsTorqueCurves) {
  make_flat_ground();
  bike_record *b = place(0, 512, 20, 512);
  ASSERT_NE(b, nullptr);
  lift(b);
  bike_set_clutch(b, 0);
  bike_set_throttle(b, 1);
  int reached = -1;
  for (int t = 0; t < 4 * 128; t++) {
    race_tic();
    ASSERT_LE(bike_rpm(b), 13000.5f) << t;  // never above the open curve's zero
    if (reached < 0 && bike_rpm(b) >= 13000 - 10)
      reached = t + 1;
  }
  EXPECT_GT(reached, 0);
  EXPECT_LE(reached, 2 * 128);
  EXPECT_NEAR(bike_rpm(b), 13000, 10);
  // Closed throttle: engine braking brings it down to 1500 rpm.
  bike_set_throttle(b, 0);
  tics(6 * 128);
  EXPECT_NEAR(bike_rpm(b), 1500, 10);
  // Rev read-outs agree: rpm is the crank's rad/s in revolutions a minute.
  EXPECT_NEAR(bike_rpm(b), b->engine_speed * rad_to_rpm, 0.01);
  EXPECT_NEAR(bike_engine_torque(b), 0, 0.05);
}

// How far the rider sits below its rest place on the bike, along the
// frame's up axis (positive: lower).
double rider_sag(const bike_record *b) {
  const bike_info *info = bike_info_of(b);
  dVector3 t;
  dBodyGetRelPointPos(b->bodies[BIKE_FRAME], info->rider_position[0] - info->frame_position[0],
                      info->rider_position[1] - info->frame_position[1],
                      info->rider_position[2] - info->frame_position[2], t);
  const dReal *p = dBodyGetPosition(b->bodies[BIKE_RIDER]), *m = dBodyGetRotation(b->bodies[BIKE_FRAME]);
  return m[1] * (t[0] - p[0]) + m[5] * (t[1] - p[1]) + m[9] * (t[2] - p[2]);
}

// Dropped from 3 ft with the brakes on and the given dab, then 4 s to settle.
void drop_and_settle(bike_record *b, float dab) {
  for (int t = 0; t < 4 * 128; t++) {
    bike_set_dab(b, dab);
    bike_set_front_brake(b, 1);
    bike_set_rear_brake(b, 1);
    race_tic();
    ASSERT_TRUE(riding::bodies_finite(b)) << t;
  }
}

// Every body slower than 0.05 ft/s (the rider than `rider_limit`), the
// rider `sag` ft low, the frame upright and the rider on.
void expect_settled(const bike_record *b, double rider_limit, double sag, double sag_tolerance) {
  for (int i = 0; i < BIKE_BODY_COUNT; i++)
    EXPECT_LT(riding::speed_of(b->bodies[i]), i == BIKE_RIDER ? rider_limit : 0.05) << "body " << i;
  EXPECT_NEAR(rider_sag(b), sag, sag_tolerance);
  EXPECT_GT(dBodyGetRotation(b->bodies[BIKE_FRAME])[5], 0.99);
  EXPECT_EQ(b->crash_timer, 0);
}

TEST_F(Riding, ADroppedBikeComesToRestUprightOnItsTyres) {
  make_flat_ground();
  bike_record *b = place(0, 512, 3, 512);
  ASSERT_NE(b, nullptr);
  drop_and_settle(b, 1);
  // The bike's six bodies are still but the rider. With dab 1 its soft
  // spring (200 lbf/ft at the default 0.5) would hold its 50 lbf 0.625 ft
  // low, past the 0.5 ft stop, where the stiff spring (2500) would hold it
  // at 0.395: neither rests on its own side, so the rider dithers at the
  // stop at about 0.1 ft/s.
  expect_settled(b, 0.15, 0.5, 0.01);
  ASSERT_GT(b->front_contact.depth, 0);
  ASSERT_GT(b->rear_contact.depth, 0);
  // The ground carries the whole bike and rider: 12.248 slugs x 32.
  double weight = b->total_mass * 32.0;
  EXPECT_NEAR(weight, 391.94, 0.05);
  double carried = b->front_contact.feedback.f1[1] + b->rear_contact.feedback.f1[1];
  EXPECT_NEAR(carried, 391.94, 0.02 * 391.94);
  // Controls read after the steps are what the rider set.
  EXPECT_EQ(b->dab, 1.0f);
  EXPECT_EQ(b->front_brake, 1.0f);
}

TEST_F(Riding, ADroppedRiderWhoseSpringHoldsItInsideTheStopComesToRest) {
  // Dab 0.7: the soft spring's rest lies 0.475 ft low, inside the stop, and
  // every body, the rider too, settles.
  make_flat_ground();
  bike_record *b = place(0, 512, 3, 512);
  ASSERT_NE(b, nullptr);
  drop_and_settle(b, 0.7f);
  expect_settled(b, 0.05, 0.475, 0.005);
}

TEST_F(Riding, FirstGearRunsUpToTheSpeedOfTheEngineZeroCrossing) {
  make_flat_ground();
  bike_record *b = place(0, 511.3f, 0, 1000);
  ASSERT_NE(b, nullptr);
  bike_set_stop_wheelies(b, 3);  // the bike must not loop out
  const bike_info *info = bike_info_of(b);
  const double g = info->gear_ratios[0] * info->primary_reduction * b->final_drive;
  const double top = 13000 / rad_to_rpm / g * (info->rear_wheel.radius + info->rear_wheel.tyre_radius);
  EXPECT_NEAR(top, 49.66, 0.01);
  tics(128);  // settle on the tyres
  double worst_slip = 0, fastest = 0;
  for (int t = 0; t < 12 * 128; t++) {
    bike_set_clutch(b, 1);
    bike_set_throttle(b, 1);
    race_tic();
    ASSERT_TRUE(riding::bodies_finite(b)) << t;
    ASSERT_EQ(b->crash_timer, 0) << t;
    EXPECT_LE(bike_rpm(b), 13000.5f) << t;
    EXPECT_EQ(b->gear, 0);
    double rate = dJointGetHingeAngleRate(b->joints[BIKE_REAR_AXLE]) * g;
    if (t > 3 * 128)  // the clutch has taken up the drive
      worst_slip = std::fmax(worst_slip, std::fabs(rate - b->engine_speed) / b->engine_speed);
    fastest = std::fmax(fastest, riding::speed_of(b->bodies[BIKE_FRAME]));
  }
  EXPECT_LT(worst_slip, 0.02);
  double v = riding::speed_of(b->bodies[BIKE_FRAME]);
  EXPECT_NEAR(v, top, 0.03 * top);
  EXPECT_LE(fastest, top * 1.02);
  // Straight on: it kept its line and stayed upright.
  const dReal *p = dBodyGetPosition(b->bodies[BIKE_FRAME]);
  EXPECT_NEAR(p[0], 512, 10);
  EXPECT_LT(p[2], 600);
  EXPECT_GT(dBodyGetRotation(b->bodies[BIKE_FRAME])[5], 0.95);
}

TEST_F(Riding, AThrownRiderLiesAtLeastTheCrashTimeAndIsReattached) {
  make_flat_ground();
  bike_record *b = place(0, 512, 0, 512);
  ASSERT_NE(b, nullptr);
  for (int i = 0; i < 16; i++)
    knockout_delays[i] = 3 * i;
  tics(2 * 128);
  b->crash_count = 9;
  bike_crash(b);
  // The tenth crash uses delay 9.
  EXPECT_EQ(b->crash_timer, 512 + 27);
  EXPECT_EQ(b->crash_count, 10);
  EXPECT_EQ(dJointGetBody(b->joints[BIKE_RIDER_JOINT], 0), nullptr);
  dBodySetLinearVel(b->bodies[BIKE_RIDER], 12, 4, 0);  // thrown off to the side
  int elapsed = 0, frozen = 0;
  while (b->crash_timer > 0 && elapsed < 60 * 128) {
    int32_t before = b->crash_timer;
    race_tic();
    elapsed++;
    ASSERT_TRUE(riding::bodies_finite(b)) << elapsed;
    if (b->crash_timer > 0 && riding::speed_of(b->bodies[BIKE_RIDER]) >= 2) {
      // bike_step saw the speed this test sees: the timer stood still.
      EXPECT_EQ(b->crash_timer, before) << elapsed;
      frozen++;
    }
  }
  EXPECT_EQ(b->crash_timer, 0);
  EXPECT_GE(elapsed, 512 + 27);
  EXPECT_GT(frozen, 0);  // the rider slid for a while
  // Back on: the mount holds rider and frame again.
  EXPECT_EQ(dJointGetBody(b->joints[BIKE_RIDER_JOINT], 0), b->bodies[BIKE_RIDER]);
  EXPECT_EQ(dJointGetBody(b->joints[BIKE_RIDER_JOINT], 1), b->bodies[BIKE_FRAME]);
  // The twentieth crash uses the last delay.
  b->crash_count = 19;
  bike_crash(b);
  EXPECT_EQ(b->crash_timer, 512 + 45);
}

TEST_F(Riding, ANonFiniteValueIsNotHandedToThePhysics) {
  make_flat_ground();
  bike_record *b = place(0, 512, 0, 512);
  ASSERT_NE(b, nullptr);
  tics(64);
  int64_t refused = bike_refused_count;
  b->engine_speed = NAN;
  tics(4);
  EXPECT_GT(bike_refused_count, refused);
  EXPECT_TRUE(riding::bodies_finite(b));
}

}  // namespace
