// Bike contacts on generated flat ground: the crash rules of the rider's
// shape against the ground and against a static object, the arcade grip
// scale, and the direct forces of a second bike-to-bike contact in a tic.
#include "bike/bike_contacts.h"
#include "bike/bike_step.h"
#include "riding_fixture.h"
#include "terrain/contact_joint.h"

#include "core/mem.h"

namespace {

// Adds nothing to the world it inherits, and there is no terrain until a test calls
// make_flat_ground, so each test does that before it collides a bike.
class BikeContacts : public riding::world {};

// Speed is in ft/s along x. The two timers are the bike's state going into the pass, and crashes
// is the expected outcome.
struct rider_ground_case {
  const char *name;
  bool upside_down;
  float speed;
  int32_t crash_timer;
  float contact_timer;
  bool crashes;
};

// The second row crashes, and each later row changes one value of it. Dropping below 5 ft/s, a
// crash timer already running or a negative contact timer prevents the crash; a positive contact
// timer does not.
const rider_ground_case rider_ground_cases[] = {
    {"upright, fast", false, 40, 0, 0, false},
    {"upside down above 5 ft/s", true, 6, 0, 0, true},
    {"upside down below 5 ft/s", true, 4, 0, 0, false},
    {"upside down, already down", true, 6, 600, 0, false},
    {"upside down, shielded by a push", true, 6, 0, -10, false},
    {"upside down, after an impact", true, 6, 0, 30, true},
};

TEST_F(BikeContacts, TheRiderShapeOnTheGroundThrowsOnlyAnUpsideDownRider) {
  make_flat_ground();
  for (const rider_ground_case &c : rider_ground_cases) {
    SCOPED_TRACE(c.name);
    bike_record *b = place(0, 500, 0, 500);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->rider_shape, nullptr);
    dBodyID rider = b->bodies[BIKE_RIDER];
    // Only the rider's body is moved, low enough for its shape to reach the ground even when
    // upright, so contact is the same in every row and only the crash rule differs.
    dBodySetPosition(rider, 500, 0.8, 500);
    dMatrix3 r;
    // Half a turn about z, the axis the bike faces along, points the rider's up axis at the
    // ground.
    dRFromAxisAndAngle(r, 0, 0, 1, c.upside_down ? M_PI : 0);
    dBodySetRotation(rider, r);
    dBodySetLinearVel(rider, c.speed, 0, 0);
    b->crash_timer = c.crash_timer;
    b->contact_timer = c.contact_timer;
    EXPECT_EQ(bike_collide(b), 1);
    EXPECT_EQ(b->crash_count, c.crashes ? 1 : 0);
    // A crash sets the timer to 512. The row that starts at 600 must keep 600, which shows that a
    // rider already down is not given a new, shorter timer.
    EXPECT_EQ(b->crash_timer, c.crashes ? 512 : c.crash_timer);
    // The rider on the ground counts as down.
    EXPECT_EQ(b->stopped, 1);
    bike_free(b);
    // Contact joints last until their group is emptied, so without this one row's joints would
    // still be there in the next.
    dJointGroupEmpty(game_state.contact_group);
  }
}

TEST_F(BikeContacts, TyresAndFrameAloneNeverCountTheRiderDown) {
  make_flat_ground();
  bike_record *b = place(0, 500, -0.05f, 500);  // tyres sunk a little
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(bike_collide(b), 1);
  EXPECT_GT(b->front_contact.depth, 0);
  EXPECT_GT(b->rear_contact.depth, 0);
  // bike_collide returns 1 for tyre contact just as it does for the rider, so stopped is what
  // tells the two apart.
  EXPECT_EQ(b->stopped, 0);
}

TEST_F(BikeContacts, ARiderHittingAStaticObjectCrashesAbove20FeetASecond) {
  make_flat_ground();
  sphere_set *post = sphere_set_instance("@generic_rider.shp");
  ASSERT_NE(post, nullptr);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // The object sits on the +x side, so -21 moves the rider away from it and still crashes: the
  // size of the speed counts, not its direction.
  const struct {
    float speed;
    bool crashes;
  } cases[] = {{21, true}, {19, false}, {-21, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.speed);
    bike_record *b = place(0, 500, 0, 500);
    ASSERT_NE(b, nullptr);
    const dReal *rp = dBodyGetPosition(b->bodies[BIKE_RIDER]);
    const float at[3] = {(float)rp[0] + 0.5f, (float)rp[1], (float)rp[2]};
    dBodySetLinearVel(b->bodies[BIKE_RIDER], c.speed, 0, 0);
    int bits = bike_collide_object(b, post, 0, at, identity);
    EXPECT_TRUE(bits & BIKE_TOUCH_RIDER);
    EXPECT_FALSE(bits & (BIKE_TOUCH_FRONT_WHEEL | BIKE_TOUCH_REAR_WHEEL));
    EXPECT_EQ(b->crash_timer, c.crashes ? 512 : 0);
    bike_free(b);
    dJointGroupEmpty(game_state.contact_group);
  }
  mem_free(post);
}

TEST_F(BikeContacts, AnArcadeBikeLosesGripAsItLeans) {
  // The expected grip fits 1 - 0.375 * |lean| / 45, held at 45 degrees: 22.5 gives 1 - 0.1875 =
  // 0.8125, and both 45 and 60 give 0.625. With arcade off it stays 1.
  const struct {
    int32_t arcade;
    float lean_degrees, grip;
  } cases[] = {{1, 0, 1}, {1, 22.5f, 0.8125f}, {1, -22.5f, 0.8125f}, {1, 45, 0.625f}, {1, 60, 0.625f},
               {0, 22.5f, 1}, {0, 60, 1}};
  make_flat_ground();
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "arcade " << c.arcade << " lean " << c.lean_degrees);
    float lean = c.lean_degrees * (float)M_PI / 180;
    EXPECT_NEAR(bike_grip_scale(c.arcade, lean), c.grip, 1e-6);
    // Through the ground pass: the bike leaned by its frame, its tyres on
    // the ground, and no part shapes, so the last joint is the rear tyre's.
    bike_record *b = place(0, 500, -0.05f, 500);
    ASSERT_NE(b, nullptr);
    bike_set_arcade(b, c.arcade);
    dMatrix3 r;
    dRFromAxisAndAngle(r, 0, 0, 1, lean);
    dBodySetRotation(b->bodies[BIKE_FRAME], r);
    EXPECT_NEAR(bike_lean_angle(b), lean, 1e-4);
    sphere_set *shapes[5] = {b->frame_shape, b->fork_upper_shape, b->fork_lower_shape, b->swingarm_shape,
                             b->rider_shape};
    b->frame_shape = b->fork_upper_shape = b->fork_lower_shape = b->swingarm_shape = b->rider_shape = nullptr;
    EXPECT_EQ(bike_collide(b), 1);
    // The ground tile has friction 1, so the joint's mu is the grip scale itself.
    EXPECT_NEAR(contact_joint_last.surface.mu, c.grip, 1e-6);
    // The shapes go back before bike_free, so that it gets the bike as bike_create built it.
    b->frame_shape = shapes[0];
    b->fork_upper_shape = shapes[1];
    b->fork_lower_shape = shapes[2];
    b->swingarm_shape = shapes[3];
    b->rider_shape = shapes[4];
    bike_free(b);
    dJointGroupEmpty(game_state.contact_group);
  }
}

// Overlapping sphere pairs between the parts of a and b (the instances
// hold the world centres of the last test), plus every sphere of a's
// parts once per wheel of b (the tyre tube takes one sphere per sphere).
int pair_bound(const bike_record *a, const bike_record *b) {
  const sphere_set *as[7] = {a->front_wheel_shape, a->rear_wheel_shape, a->frame_shape, a->fork_upper_shape,
                             a->fork_lower_shape, a->swingarm_shape, a->rider_shape};
  // b's wheels are left out here because the count below adds them separately.
  const sphere_set *bs[5] = {b->frame_shape, b->fork_upper_shape, b->fork_lower_shape, b->swingarm_shape,
                             b->rider_shape};
  int n = 0;
  for (const sphere_set *x : as) {
    if (!x)
      continue;
    // Two wheels, each counted for every sphere whether it touches or not, so the result is an
    // upper bound and not an exact count.
    n += 2 * x->count;
    for (const sphere_set *y : bs) {
      if (!y)
        continue;
      for (int i = 0; i < x->count; i++)
        for (int j = 0; j < y->count; j++) {
          const sphere_entry &p = x->spheres[i], &q = y->spheres[j];
          float d2 = 0;
          for (int k = 0; k < 3; k++)
            d2 += (p.centre[k] - q.centre[k]) * (p.centre[k] - q.centre[k]);
          // Compares squared distances, which needs no root: radii 1 and 0.5 overlap while d2 is
          // below 2.25.
          n += d2 < (p.radius + q.radius) * (p.radius + q.radius);
        }
    }
  }
  return n;
}

TEST_F(BikeContacts, ASecondBikeContactInATicUsesBoundedForcesInsteadOfJoints) {
  make_flat_ground();
  bike_record *a = place(0, 500, 0, 500);
  bike_record *b = place(1, 500.5f, 0, 500.5f);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  game_state.current_tic = 77;
  for (dBodyID body : b->bodies)
    dBodySetLinearVel(body, -100, 0, 0);  // a fast side impact
  // A running total, so only its change across a call means anything.
  int64_t joints = contact_joints_made;
  EXPECT_NE(bike_collide_bikes(a, b, 0), 0);
  EXPECT_GT(contact_joints_made, joints);
  EXPECT_EQ(a->last_bike_contact_tic, 77);
  EXPECT_EQ(b->last_bike_contact_tic, 77);
  // Clears the forces so that those read below come from the second call alone.
  for (bike_record *k : {a, b})
    for (dBodyID body : k->bodies)
      dBodySetForce(body, 0, 0, 0);
  joints = contact_joints_made;
  EXPECT_NE(bike_collide_bikes(a, b, 0), 0);
  EXPECT_EQ(contact_joints_made, joints);  // no joint the second time
  // No world step runs between the calls, so the sphere centres still match the contacts that made
  // the forces.
  int pairs = pair_bound(a, b);
  ASSERT_GT(pairs, 0);
  double largest = 0;
  for (bike_record *k : {a, b})
    for (dBodyID body : k->bodies) {
      const dReal *f = dBodyGetForce(body);
      double m = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
      // Allows 1000 per pair on one body, the worst case being that all of them push the same way:
      // 3 pairs allow 3000.
      EXPECT_LE(m, 1000.0 * pairs + 1e-6);
      largest = std::fmax(largest, m);
    }
  // Without this the limit above would also pass if no force had been applied.
  EXPECT_GT(largest, 0);
  // Bikes apart: nothing touches and nothing is stamped.
  bike_translate(b, 100, 0, 0);
  // The tic has to change, since a fresh stamp of 77 would look just like the old one.
  game_state.current_tic = 78;
  EXPECT_EQ(bike_collide_bikes(a, b, 0), 0);
  EXPECT_EQ(a->last_bike_contact_tic, 77);
}

struct front_case {
  const char *name;
  float speed_a, speed_b;
  float timer_a, timer_b;  // at least
};

TEST_F(BikeContacts, FrontEndsMeetingMarkBothBikesMovingFast) {
  make_flat_ground();
  // In the second row the bikes close at 15 ft/s, yet b's timer stays 0, so each bike is judged by
  // its own speed.
  const front_case cases[] = {
      {"both at 12 ft/s", 12, 12, 64, 64},
      {"only a fast", 12, 3, 64, 0},
  };
  for (const front_case &c : cases) {
    SCOPED_TRACE(c.name);
    // Two bikes nose to nose: b turned about, its front wheel on a's.
    bike_record *a = place(0, 500, 0, 500);
    bike_record *b = bike_create("cr125", 1, 1, "8", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(b, nullptr);
    // Turned while still at the origin, which puts b's front wheel at -fz. The move below then
    // brings it to 500 + fz - 0.2, just 0.2 ft from a's: with fz = -2, 497.8 against 498.
    bike_rotate(b, 0, 1, 0, (float)M_PI);
    const bike_info *info = bike_info_of(b);
    float fz = info->front_wheel.centre[2];
    bike_translate(b, 500, -riding::rest_tyre_bottom(info), 500 + 2 * fz - 0.2f);
    game_state.current_tic = 5;
    // a faces -z and b now faces +z, so these opposite signs drive both bikes forward, toward each
    // other.
    for (dBodyID body : a->bodies)
      dBodySetLinearVel(body, 0, 0, -c.speed_a);
    for (dBodyID body : b->bodies)
      dBodySetLinearVel(body, 0, 0, c.speed_b);
    int tb = bike_collide_bikes(a, b, 0);
    EXPECT_TRUE(tb & BIKE_TOUCH_FRONT_WHEEL);
    EXPECT_EQ(a->contact_timer, c.timer_a);
    EXPECT_EQ(b->contact_timer, c.timer_b);
    bike_free(a);
    bike_free(b);
    dJointGroupEmpty(game_state.contact_group);
  }
}

}  // namespace
