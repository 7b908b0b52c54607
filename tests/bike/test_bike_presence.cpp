// Presence, reset and pose: the presence clamp with its body enabling,
// touches and fading, the forces cleared on coming back, the rest pose and
// cleared state of a reset, translation and rotation about the origin.
#include "bike_fixture.h"

#include "bike/bike_controls.h"
#include "bike/bike_laps.h"
#include "bike/bike_presence.h"

#include <cmath>

namespace {

using presence = fixture::bike_world;

// Comparing with 0 makes each enabled body count as exactly one, whatever nonzero value the
// library returns. The tests expect 7 or 0, so a bike with only some of its bodies switched shows
// up as a number in between.
int enabled_bodies(const bike_record *b) {
  int n = 0;
  for (dBodyID body : b->bodies)
    n += dBodyIsEnabled(body) != 0;
  return n;
}

TEST_F(presence, SettingClampsAndSwitchesTheBodies) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->presence, 1.0f);
  EXPECT_EQ(enabled_bodies(b), 7);
  // The limit for being present is strict: 0.25 is stored but leaves the bike absent with 0 bodies
  // enabled, while 0.26 makes it present with all 7. Out of range values clamp first, so 1.5 is
  // stored as 1 and -1 as 0.
  struct {
    float p, stored;
    int present;
  } cases[] = {{1.5f, 1, 1}, {-1, 0, 0}, {0.25f, 0.25f, 0}, {0.26f, 0.26f, 1}, {0.2f, 0.2f, 0}, {0.8f, 0.8f, 1}};
  // All cases run on one bike, so the order matters: the table goes on, off, off, on, off, on, and
  // exercises the switch in both directions.
  for (auto &c : cases) {
    bike_set_presence(b, c.p);
    EXPECT_EQ(b->presence, c.stored) << c.p;
    EXPECT_EQ(bike_is_present(b), c.present) << c.p;
    EXPECT_EQ(enabled_bodies(b), c.present ? 7 : 0) << c.p;
  }
  bike_hide(b);
  EXPECT_EQ(b->presence, 0.0f);
  EXPECT_EQ(enabled_bodies(b), 0);
  bike_show(b);
  EXPECT_EQ(b->presence, 1.0f);
  EXPECT_EQ(enabled_bodies(b), 7);
}

TEST_F(presence, ComingBackClearsWhatTheBodiesGatheredWhileDisabled) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  // Clearing depends on crossing the 0.25 limit upwards, not on presence growing. 0.25 to 1
  // crosses it and clears; 0.3 to 0.9 starts above it and keeps the forces, as does the drop from
  // 1 to 0.5.
  struct {
    float from, to;
    int cleared;
  } cases[] = {{0.2f, 0.8f, 1}, {0.25f, 1, 1}, {0.3f, 0.9f, 0}, {1, 0.5f, 0}};
  for (auto &c : cases) {
    // The starting presence is set before the forces are, so a clearing caused by this call can't
    // be mistaken for one caused by the second call.
    bike_set_presence(b, c.from);
    for (dBodyID body : b->bodies) {
      dBodySetForce(body, 1, 2, 3);
      dBodySetTorque(body, 4, 5, 6);
    }
    bike_set_presence(b, c.to);
    for (dBodyID body : b->bodies) {
      // One component stands for each vector: force (1, 2, 3) has 2 at index 1 and torque (4, 5,
      // 6) has 6 at index 2.
      EXPECT_EQ(dBodyGetForce(body)[1], c.cleared ? 0.0 : 2.0) << c.from << " -> " << c.to;
      EXPECT_EQ(dBodyGetTorque(body)[2], c.cleared ? 0.0 : 6.0) << c.from << " -> " << c.to;
    }
  }
}

TEST_F(presence, TouchesAndFading) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  // A touch brings a wholly absent bike straight to 1, lifts a faint one such as 0.1 only to 0.25,
  // where it is still disabled, and leaves anything from 0.25 up as it was.
  struct {
    float before, after;
    int present;
  } touches[] = {{0, 1, 1}, {0.1f, 0.25f, 0}, {0.25f, 0.25f, 0}, {0.5f, 0.5f, 1}, {1, 1, 1}};
  for (auto &t : touches) {
    bike_set_presence(b, t.before);
    bike_presence_touch(b);
    EXPECT_EQ(b->presence, t.after) << t.before;
    EXPECT_EQ(enabled_bodies(b), t.present ? 7 : 0) << t.before;
  }
  // From 1 to 0 in one second of tics, disabled once at or below 0.25.
  bike_show(b);
  // Stays -1 until the bodies are first found disabled, so the loop keeps the first such tic and a
  // bike that is never disabled fails the check.
  int disabled_at = -1;
  for (int tic = 1; tic <= 128; tic++) {
    bike_presence_fade(b);
    if (disabled_at < 0 && enabled_bodies(b) == 0)
      disabled_at = tic;
  }
  EXPECT_NEAR(b->presence, 0.0f, 1e-5);
  // A step of 1/128 a tic gives 1 - 96/128 = 0.25 at tic 96, the first value that no longer counts
  // as present.
  EXPECT_EQ(disabled_at, 96);
  // One more fade at the bottom must leave presence at 0 and not take it below.
  bike_presence_fade(b);
  EXPECT_EQ(b->presence, 0.0f);
}

TEST_F(presence, ResetPutsTheBikeAtRestAndClearsItsState) {
  bike_record *b = make("crf250(2017)");
  ASSERT_NE(b, nullptr);
  const bike_info &info = *bike_info_of(b);
  // Move, spin, drive, crash, race and tune the bike.
  bike_translate(b, 10, 2, -3);
  bike_rotate(b, 0, 1, 0, 1.0f);
  for (dBodyID body : b->bodies) {
    dBodySetLinearVel(body, 1, 2, 3);
    dBodySetAngularVel(body, 3, 2, 1);
    dBodySetForce(body, 5, 5, 5);
  }
  b->throttle = b->clutch = b->steering = b->dab_blend = b->lean = 0.5f;
  b->gear = 3;
  b->last_shift = 1;
  b->engine_speed = 900;
  b->crash_timer = 700;
  b->crash_count = 4;
  b->stopped = 2;
  b->finished = 1;
  // Written straight into the record, so the bodies stay enabled here; the reset has to restore
  // the value itself.
  b->presence = 0.6f;
  b->landing_damping = 2;
  b->left_foot[1] = 3;
  b->front_mark[0] = 7;
  b->autopilot.personality = 3;
  b->autopilot.picked_ids[2] = 9;
  b->front_erode.sample_count = 5;
  b->rear_erode.pending = 3;
  b->joint_feedback[2].f1[0] = 8;
  // Gives the crossing log an entry for section 3, which must read as -1 after the reset.
  race_section_log(b, 3, 500);
  b->checkpoints_passed = 4;
  // Setup, not race state: this value is expected to survive the reset.
  bike_set_max_dab_speed(b, 50);
  // Attaching to no bodies detaches the rider from the frame, so the reset has to join the two
  // again.
  dJointAttach(b->joints[BIKE_RIDER_JOINT], nullptr, nullptr);

  bike_reset(b);
  for (int i = 0; i < BIKE_BODY_COUNT; i++) {
    float rest[3];
    bike_body_rest_position(&info, i, rest);
    const dReal *p = dBodyGetPosition(b->bodies[i]);
    const dReal *r = dBodyGetRotation(b->bodies[i]);
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(p[k], rest[k], 1e-6) << "body " << i;
      EXPECT_EQ(dBodyGetLinearVel(b->bodies[i])[k], 0.0) << "body " << i;
      EXPECT_EQ(dBodyGetAngularVel(b->bodies[i])[k], 0.0) << "body " << i;
      EXPECT_EQ(dBodyGetForce(b->bodies[i])[k], 0.0) << "body " << i;
      // The library pads each matrix row to four numbers, so row k, column j is at 4 * k + j. The
      // expected matrix is the identity.
      for (int j = 0; j < 3; j++)
        EXPECT_NEAR(r[4 * k + j], k == j ? 1.0 : 0.0, 1e-9) << "body " << i;
    }
  }
  EXPECT_EQ(b->throttle, 0.0f);
  EXPECT_EQ(b->clutch, 0.0f);
  EXPECT_EQ(b->steering, 0.0f);
  EXPECT_EQ(b->dab_blend, 0.0f);
  EXPECT_EQ(b->gear, 0);
  EXPECT_EQ(b->last_shift, 0);
  EXPECT_EQ(b->engine_speed, 0.0f);
  EXPECT_EQ(b->crash_timer, 0);
  EXPECT_EQ(b->crash_count, 0);
  EXPECT_EQ(b->stopped, 0);
  EXPECT_EQ(b->finished, 0);
  EXPECT_EQ(b->presence, 1.0f);
  EXPECT_EQ(b->landing_damping, 1.0f);
  EXPECT_EQ(b->left_foot[1], 0.0f);
  EXPECT_EQ(b->front_mark[0], 0.0f);
  EXPECT_EQ(b->front_mark[1], 1.0f);
  EXPECT_EQ(b->rear_mark[1], 1.0f);
  EXPECT_EQ(b->autopilot.personality, 0);
  EXPECT_EQ(b->autopilot.picked_ids[2], 0);
  // Cleared does not mean zero everywhere: this field goes to -1000000, the two contact tics below
  // to -1, and presence, landing damping and the second number of each mark to 1. Filling the
  // record with zeros would fail here.
  EXPECT_EQ(b->autopilot.grip_tic, -1000000);
  EXPECT_EQ(b->front_erode.sample_count, 0);
  EXPECT_EQ(b->rear_erode.pending, 0);
  EXPECT_EQ(b->joint_feedback[2].f1[0], 0.0);
  EXPECT_EQ(b->checkpoints_passed, 0);
  EXPECT_EQ(b->crossing_tics.count, 0);
  EXPECT_EQ(race_checkpoint_tick(b, 3), -1);
  EXPECT_EQ(b->last_bike_contact_tic, -1);
  EXPECT_EQ(b->contact_refresh_tic, -1);
  // Setup values stay; the rider is on the bike again.
  EXPECT_EQ(b->assists.max_dab_speed, 50.0f);
  EXPECT_EQ(dJointGetBody(b->joints[BIKE_RIDER_JOINT], 0), b->bodies[BIKE_RIDER]);
  EXPECT_EQ(dJointGetBody(b->joints[BIKE_RIDER_JOINT], 1), b->bodies[BIKE_FRAME]);
}

TEST_F(presence, TranslateMovesAndRotateTurnsAboutTheOrigin) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  // A body at rest position (0, 0, 1) turned by pi/2 about y lands on (1, 0, 0).
  dBodyID frame = b->bodies[BIKE_FRAME];
  // Moves the frame alone off its rest place, to a spot where a turn about the origin gives an
  // easily known result.
  dBodySetPosition(frame, 0, 0, 1);
  dBodySetLinearVel(frame, 0, 0, -4);
  bike_rotate(b, 0, 1, 0, (float)(M_PI / 2));
  const dReal *p = dBodyGetPosition(frame);
  EXPECT_NEAR(p[0], 1, 1e-6);
  EXPECT_NEAR(p[1], 0, 1e-6);
  EXPECT_NEAR(p[2], 0, 1e-6);
  dMatrix3 want;
  dRFromAxisAndAngle(want, 0, 1, 0, M_PI / 2);
  for (dBodyID body : b->bodies) {
    const dReal *r = dBodyGetRotation(body);
    // Every fourth entry is row padding, not part of the rotation, so it is left out of the
    // comparison.
    for (int i = 0; i < 12; i++)
      if (i % 4 != 3) {
        EXPECT_NEAR(r[i], want[i], 1e-6);
      }
  }
  // The bike's forward axis (-z) now points along -x.
  const dReal *r = dBodyGetRotation(frame);
  // The third column of the matrix is where the body's z axis points; its x part is r[2], so
  // forward has x part -r[2].
  EXPECT_NEAR(-r[2], -1, 1e-6);
  // Every body turned the same way: the rider keeps its place over the frame.
  const bike_info &info = *bike_info_of(b);
  const dReal *rider = dBodyGetPosition(b->bodies[BIKE_RIDER]);
  // A quarter turn about y takes (x, y, z) to (z, y, -x), so the rider's new x is its old z and
  // its new z is minus its old x.
  EXPECT_NEAR(rider[0], info.rider_position[2], 1e-5);
  EXPECT_NEAR(rider[2], -info.rider_position[0], 1e-5);
  EXPECT_EQ(dBodyGetLinearVel(frame)[2], -4.0);  // velocities are left alone

  // The positions are copied because the library hands out pointers to live body data, which would
  // change with the move.
  float before[BIKE_BODY_COUNT][3];
  for (int i = 0; i < BIKE_BODY_COUNT; i++)
    for (int k = 0; k < 3; k++)
      before[i][k] = (float)dBodyGetPosition(b->bodies[i])[k];
  bike_translate(b, 10, -2, 0.5f);
  const float d[3] = {10, -2, 0.5f};
  for (int i = 0; i < BIKE_BODY_COUNT; i++) {
    for (int k = 0; k < 3; k++)
      EXPECT_NEAR(dBodyGetPosition(b->bodies[i])[k], before[i][k] + d[k], 1e-5) << i;
    for (int k = 0; k < 12; k++)
      if (k % 4 != 3) {
        // The rotation from the quarter turn is still expected, since a translation must not turn
        // any body.
        EXPECT_NEAR(dBodyGetRotation(b->bodies[i])[k], want[k], 1e-6);
      }
  }
}

}  // namespace
