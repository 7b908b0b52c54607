// What a track script reads of the riders' bikes: the rider queries and
// timing by slot, the frame body's position and velocity, and the wheel
// contacts (depth, point, the wheel's velocity there and the point's
// velocity over the ground). A slot without a bike, or outside 0..159,
// answers the failure value and writes zeros where an array is filled.
#include "bike/bike_laps.h"
#include "game/script_world_fixture.h"

#include <cmath>

namespace {


// Runs a native that fills the array a (given as "a"), expecting the
// result and the three values; elements past them must stay as they were.
void expect_filled(const std::string &call, double result, const float v[3]) {
  EXPECT_EQ(script_number(("var a = [9, 9, 9, 9]; " + call).c_str()), result) << call;
  for (int k = 0; k < 3; k++)
    EXPECT_EQ(script_number(("a[" + std::to_string(k) + "]").c_str()), (double)v[k]) << call << " [" << k << "]";
  EXPECT_EQ(script_number("a[3]"), 9) << call;
}
const float zeros[3] = {0, 0, 0};

}  // namespace

TEST_F(ScriptWorld, RiderQueriesAndTiming) {
  bike_record *bike = place(3, 100, 5, 200);
  ASSERT_NE(bike, nullptr);
  game_state.first_lap_length = 4;
  game_state.normal_lap_length = 6;
  game_state.final_lap = 3;
  race_section_log(bike, 0, 1800);
  race_section_log(bike, 1, 2000);
  race_set_checkpoints_passed(bike, 2);
  ASSERT_EQ(load(""), 1);
  const number_case numbers[] = {
      {"qz.get_timing_position(3)", 2},
      {"qz.get_timing_position(2)", -1},  // no bike in the slot
      {"qz.get_timing_position(160)", -1},
      {"qz.get_timing_position(-1)", -1},
      {"qz.get_timing_position(4294967299)", -1},  // no wrap round to slot 3
      {"qz.get_timing(3, 0)", 1800 * 0.0078125},
      {"qz.get_timing(3, 1.5)", 2000 * 0.0078125},
      {"qz.get_timing(3, 2)", -0.0078125},  // not passed yet: tic -1
      {"qz.get_timing(3, -1)", -0.0078125},
      {"qz.get_timing(3, 4294967296)", -0.0078125},
      {"qz.get_timing(3)", 1800 * 0.0078125},  // a missing index is 0
      {"qz.get_timing(2, 0)", -1},
      {"qz.get_timing(NaN, 0)", -1},
      {"qz.get_rider_down(3)", 0},
      {"qz.get_rider_down(2)", 0},
  };
  for (const number_case &c : numbers)
    EXPECT_EQ(script_number(c.expression), c.value) << c.expression;
  const text_case texts[] = {
      {"qz.get_rider_number(3)", "7"}, {"qz.get_rider_number(2)", ""},      {"qz.get_rider_number(1e10)", ""},
      {"qz.get_bike_model(3)", "cr125"}, {"qz.get_bike_model(3.7)", "cr125"}, {"qz.get_bike_model(-3)", ""},
      {"qz.get_bike_model('3')", ""},  // a string is no number: slot 0, empty
  };
  for (const text_case &c : texts)
    EXPECT_EQ(script_text(c.expression), c.value) << c.expression;
  // Down while the flag is set and the rider has not finished.
  bike->stopped = 1;
  EXPECT_EQ(script_number("qz.get_rider_down(3)"), 1);
  bike->finished = 1;
  EXPECT_EQ(script_number("qz.get_rider_down(3)"), 0);
  game_state.first_lap_length = game_state.normal_lap_length = game_state.final_lap = 0;
}

TEST_F(ScriptWorld, FrameBodyPositionAndVelocity) {
  bike_record *bike = place(5, 300, 3, 400);
  ASSERT_NE(bike, nullptr);
  ASSERT_EQ(load(""), 1);
  tics(40);  // falling
  const dReal *p = dBodyGetPosition(bike_frame_body(bike)), *v = dBodyGetLinearVel(bike_frame_body(bike));
  float position[3] = {(float)p[0], (float)p[1], (float)p[2]}, velocity[3] = {(float)v[0], (float)v[1], (float)v[2]};
  ASSERT_LT(velocity[1], -1.0f);
  expect_filled("qz.get_position_(5, a)", 1, position);
  expect_filled("qz.get_velocity_(5, a)", 1, velocity);
  expect_filled("a = qz.get_position(5); a.push(9); 1", 1, position);
  expect_filled("a = qz.get_velocity(5); a.push(9); 1", 1, velocity);
  // No bike: zeros over what the array held, and the prelude's null.
  expect_filled("qz.get_position_(4, a)", 0, zeros);
  expect_filled("qz.get_velocity_(160, a)", 0, zeros);
  EXPECT_EQ(script_text("String(qz.get_position(4)) + String(qz.get_velocity(-5))"), "nullnull");
}

// The same checks for both wheels: in contact on the ground, the point
// and the wheel's velocity there; the ground velocity leaves out the
// spin about the axle, so a wheel spun in place has a slip of about
// spin x radius and no ground velocity. In the air every vector query
// answers 0 with zeros.
TEST_F(ScriptWorld, WheelContacts) {
  bike_record *bike = place(7, 500, 0.5f, 500);
  ASSERT_NE(bike, nullptr);
  ASSERT_EQ(load(""), 1);
  tics(256);  // settled on its wheels
  struct wheel_case {
    const char *name;
    bike_wheel_contact *contact;
  } wheels[] = {{"front", &bike->front_contact}, {"rear", &bike->rear_contact}};
  for (const wheel_case &w : wheels) {
    std::string depth = std::string("qz.get_") + w.name + "_contact_depth";
    std::string position = std::string("qz.get_") + w.name + "_contact_position";
    std::string slip = std::string("qz.get_") + w.name + "_contact_slip";
    std::string velocity = std::string("qz.get_") + w.name + "_contact_velocity";
    auto call = [&](const std::string &native, int slot) { return native + "(" + std::to_string(slot) + ", a)"; };
    ASSERT_GT(w.contact->depth, 0.0f) << w.name;
    EXPECT_EQ(script_number((depth + "(7)").c_str()), (double)w.contact->depth) << w.name;
    expect_filled(call(position, 7), 1, w.contact->point);
    expect_filled(call(slip, 7), 1, w.contact->point_velocity);

    // A replayed bike's contacts come from a ground probe when asked, at
    // most once per tic: spin the wheel in place about its axle and move
    // to the next tic.
    bike->simulated = 0;
    dBodyID body = w.contact->body;
    dBodySetLinearVel(body, 0, 0, 0);
    dVector3 axle;
    dBodyVectorToWorld(body, 1, 0, 0, axle);
    const double spin = 20;
    dBodySetAngularVel(body, axle[0] * spin, axle[1] * spin, axle[2] * spin);
    game_state.current_tic++;
    double reach = w.contact->major_radius + w.contact->minor_radius;
    std::string s = script_text(("var a = []; " + slip + "(7, a); Math.sqrt(a[0]*a[0] + a[1]*a[1] + a[2]*a[2])").c_str());
    EXPECT_NEAR(std::stod(s), spin * reach, 0.15 * spin * reach) << w.name;
    auto ground_speed_off = [&](double vx) {
      return script_number(("var a = []; " + velocity + "(7, a) ? Math.abs(a[0] - " + std::to_string(vx) +
                            ") + Math.abs(a[1]) + Math.abs(a[2]) : 99")
                               .c_str());
    };
    EXPECT_LT(ground_speed_off(0), 1e-6) << w.name;
    // A body moving along x carries its contact point with it.
    dBodySetLinearVel(body, 3, 0, 0);
    EXPECT_LT(ground_speed_off(3), 1e-6) << w.name;
    // Lifted within the same tic: the contact stays this tic's.
    const dReal *hub = dBodyGetPosition(body);
    dBodySetPosition(body, hub[0], hub[1] + 50, hub[2]);
    EXPECT_EQ(script_number((depth + "(7)").c_str()), (double)w.contact->depth) << w.name;
    EXPECT_GT(w.contact->depth, 0.0f);
    game_state.current_tic++;
    EXPECT_EQ(script_number((depth + "(7)").c_str()), 0) << w.name;
    for (const std::string &native : {position, slip, velocity})
      expect_filled(call(native, 7), 0, zeros);
    dBodySetPosition(body, hub[0], hub[1] - 50, hub[2]);
    bike->simulated = 1;
    // No bike in the slot, or no slot at all.
    for (int slot : {6, 160, -1}) {
      EXPECT_EQ(script_number((depth + "(" + std::to_string(slot) + ")").c_str()), 0) << slot;
      for (const std::string &native : {position, slip, velocity})
        expect_filled(call(native, slot), 0, zeros);
    }
  }
}
