// The setters on a bike: every control, setup and assist setter with its
// clamp, the rider-down rules, the edge-triggered gear shift over the
// model's gears, sprockets, suspension, the mass split and the default
// setup.
#include "bike_fixture.h"

#include "bike/bike_controls.h"
#include "bike/bike_setup_rules.h"

#include <cmath>
#include <string>

namespace {

using fixture::bike_world;
using controls = bike_world;

// Signature shared by the float setters in the table below. A setter with another parameter type
// does not convert to it, which is why the integer setters get their own table.
typedef void (*float_setter)(bike_record *, float);

// Field of the record a setter writes.
typedef float *(*field_of)(bike_record *);

// A lambda without captures converts to a plain function pointer, so a table row can hold it. The
// return type must match field_of exactly, so naming a member that is not a float fails to
// compile.
#define FIELD(f) [](bike_record *b) { return &b->f; }
#define ASSIST(f) [](bike_record *b) { return &b->assists.f; }

// Runs one table over one bike twice, first with the rider up and then with the rider down.
TEST_F(controls, EverySetterClampsToItsRange) {
  bike_record *b = make("cr125");
  ASSERT_NE(b, nullptr);
  // Two results are kept per input because the rider-down rule differs by control. Throttle, dab,
  // back-up and lean are forced to 0 while down, so a lean of 0.6 stores 0.6 or 0. Clutch, brakes,
  // steering and the assists store the same clamped value either way.
  struct {
    const char *name;
    float_setter set;
    field_of field;
    float input, stored, stored_while_down;
  } cases[] = {
      {"throttle", bike_set_throttle, FIELD(throttle), 1.7f, 1, 0},
      {"throttle", bike_set_throttle, FIELD(throttle), -0.2f, 0, 0},
      {"throttle", bike_set_throttle, FIELD(throttle), 0.4f, 0.4f, 0},
      {"clutch", bike_set_clutch, FIELD(clutch), 2, 1, 1},
      {"clutch", bike_set_clutch, FIELD(clutch), -1, 0, 0},
      {"front brake", bike_set_front_brake, FIELD(front_brake), 0.3f, 0.3f, 0.3f},
      {"front brake", bike_set_front_brake, FIELD(front_brake), 5, 1, 1},
      {"rear brake", bike_set_rear_brake, FIELD(rear_brake), -3, 0, 0},
      {"rear brake", bike_set_rear_brake, FIELD(rear_brake), 0.75f, 0.75f, 0.75f},
      {"steering", bike_set_steering, FIELD(steering), -1.5f, -1, -1},
      {"steering", bike_set_steering, FIELD(steering), 0.25f, 0.25f, 0.25f},
      {"dab", bike_set_dab, FIELD(dab), 3, 1, 0},
      {"dab", bike_set_dab, FIELD(dab), -1, 0, 0},
      {"back-up", bike_set_back_up, FIELD(back_up), 0.5f, 0.5f, 0},
      {"lean", bike_set_lean, FIELD(lean), -2, -1, 0},
      {"lean", bike_set_lean, FIELD(lean), 0.6f, 0.6f, 0},
      {"max dab speed", bike_set_max_dab_speed, ASSIST(max_dab_speed), 3, 7, 7},
      {"max dab speed", bike_set_max_dab_speed, ASSIST(max_dab_speed), 250, 100, 100},
      {"full lock speed", bike_set_full_lock_speed, ASSIST(full_lock_speed), 0, 1, 1},
      {"restricted lock speed", bike_set_restricted_lock_speed, ASSIST(restricted_lock_speed), 101, 100, 100},
      {"restricted lock", bike_set_restricted_lock, ASSIST(restricted_lock), 1, 0.7853982f, 0.7853982f},
      {"restricted lock", bike_set_restricted_lock, ASSIST(restricted_lock), -1, 0, 0},
      {"direct steering", bike_set_direct_steering, ASSIST(direct_steering), 1.5f, 1, 1},
      {"slow damping speed", bike_set_slow_damping_speed, ASSIST(slow_damping_speed), 150, 100, 100},
      {"slow damping factor", bike_set_slow_damping_factor, ASSIST(slow_damping_factor), 0.5f, 1, 1},
      {"slow damping factor", bike_set_slow_damping_factor, ASSIST(slow_damping_factor), 11, 10, 10},
      {"land damping rampup", bike_set_land_damping_rampup, ASSIST(land_damping_rampup), 0.7f, 0.5f, 0.5f},
      {"land damping falloff", bike_set_land_damping_falloff, ASSIST(land_damping_falloff), -1, 0, 0},
      {"land damping factor", bike_set_land_damping_factor, ASSIST(land_damping_factor), 4, 3, 3},
      {"land damping factor", bike_set_land_damping_factor, ASSIST(land_damping_factor), 0, 1, 1},
      {"auto clutch rpms", bike_set_auto_clutch_rpms, ASSIST(auto_clutch_rpms), 6000, 5000, 5000},
      {"brake torque", bike_set_brake_torque, ASSIST(brake_torque), 600, 500, 500},
      {"rear brake torque", bike_set_rear_brake_torque, ASSIST(rear_brake_torque), -5, 0, 0},
      {"leveling", bike_set_leveling, ASSIST(leveling), 120, 100, 100},
      {"max steering force", bike_set_max_steering_force, ASSIST(max_steering_force), 1001, 1000, 1000},
      {"roll damping", bike_set_roll_damping, ASSIST(roll_damping), 55, 55, 55},
      {"roll limit angle", bike_set_roll_limit_angle, ASSIST(roll_limit_angle), 4, 3.1415927f, 3.1415927f},
      {"roll limit factor", bike_set_roll_limit_factor, ASSIST(roll_limit_factor), 65, 64, 64},
      {"steering damping", bike_set_steering_damping, ASSIST(steering_damping), -1, 0, 0},
      {"steering strength", bike_set_steering_strength, ASSIST(steering_strength), 101, 100, 100},
  };
  for (int down = 0; down < 2; down++) {
    // A nonzero crash_timer is what marks the rider as down; the setters read it when they are
    // called, so it has to be set before the rows run.
    b->crash_timer = down ? 512 : 0;
    for (auto &c : cases) {
      *c.field(b) = -99;
      // The field holds -99 at this point, a value no row expects, so a setter that returned
      // without writing would fail. For the first lean row, -2 is then stored as -1 on the first
      // pass and as 0 on the second.
      c.set(b, c.input);
      EXPECT_FLOAT_EQ(*c.field(b), down ? c.stored_while_down : c.stored)
          << c.name << " (" << c.input << ")" << (down ? " while down" : "");
    }
  }
}

// Checks that a setter keeps only as many low bits of its argument as its field is wide, and
// leaves its neighbours in the shared byte alone.
TEST_F(controls, SetupBitsTakeTheLowBits) {
  bike_record *b = make("cr125");
  ASSERT_NE(b, nullptr);
  typedef void (*int_setter)(bike_record *, int32_t);
  typedef int (*int_query)(const bike_record *);
  struct {
    const char *name;
    int_setter set;
    int_query get;
    int32_t value;
    int expected;
    // Stop wheelies owns two bits (0x06), so 5, binary 101, reads back as 1 and 4 reads back as 0.
    // The others own one bit, so -1 and 7 read back as 1 while 2 reads back as 0.
    uint8_t mask;  // the bits the setter owns
  } cases[] = {
      {"steer assist", bike_set_steer_assist, bike_steer_assist, 0, 0, 0x01},
      {"steer assist", bike_set_steer_assist, bike_steer_assist, 3, 1, 0x01},
      {"stop wheelies", bike_set_stop_wheelies, bike_stop_wheelies, 3, 3, 0x06},
      {"stop wheelies", bike_set_stop_wheelies, bike_stop_wheelies, 2, 2, 0x06},
      {"stop wheelies", bike_set_stop_wheelies, bike_stop_wheelies, 5, 1, 0x06},
      {"stop wheelies", bike_set_stop_wheelies, bike_stop_wheelies, 4, 0, 0x06},
      {"front antilock", bike_set_front_antilock, bike_front_antilock, 0, 0, 0x08},
      {"rear antilock", bike_set_rear_antilock, bike_rear_antilock, 1, 1, 0x10},
      {"auto shift", bike_set_auto_shift, bike_auto_shift, 7, 1, 0x20},
      {"auto dab", bike_set_auto_dab, bike_auto_dab, -1, 1, 0x40},
      {"auto align", bike_set_auto_align, bike_auto_align, 2, 0, 0x80},
      {"auto align", bike_set_auto_align, bike_auto_align, 1, 1, 0x80},
  };
  for (auto &c : cases) {
    // The rows share one bike and the bits carry over from row to row, so the reference byte is
    // taken afresh before each call.
    uint8_t before = b->setup_bits;
    c.set(b, c.value);
    EXPECT_EQ(c.get(b), c.expected) << c.name << " " << c.value;
    // Inverting the mask promotes it to int and sets the high bits; the 0xff brings both sides
    // back to the eight bits of the byte.
    EXPECT_EQ(b->setup_bits & ~c.mask & 0xff, before & ~c.mask & 0xff) << c.name << ": no other bit moves";
  }
  // Arcade is stored as a whole number and not cut to a bit, so a negative value comes back
  // unchanged.
  bike_set_arcade(b, -4);
  EXPECT_EQ(bike_arcade(b), -4);
}

// Gears count from 0, so first gear is 0, the five-speed ends at 4 and the six-speed at 5.
TEST_F(controls, ShiftingIsEdgeTriggeredAndStaysOnTheModelsGears) {
  struct {
    const char *model;
    int32_t start_gear, last, input, crash_timer;
    // last_after is the remembered input. A press refused at either end of the gearbox is still
    // remembered, as with gear 4 and input 1, which leaves 4 and 1. An input outside -1..1, or one
    // made with the rider down, leaves the memory as it was.
    int32_t gear, last_after;
  } cases[] = {
      {"cr125", 0, 0, 1, 0, 1, 1},         // up from first
      {"cr125", 1, 1, 1, 0, 1, 1},         // held: no second shift
      {"cr125", 1, 0, 1, 0, 2, 1},         // released and pressed again
      {"cr125", 4, 0, 1, 0, 4, 1},         // no sixth gear on a five-speed
      {"rs50cr", 4, 0, 1, 0, 5, 1},        // the fifty has one
      {"rs50cr", 5, 0, 1, 0, 5, 1},        // and nothing above it
      {"cr125", 0, 0, -1, 0, 0, -1},       // down from first stays in first
      {"cr125", 3, 0, -1, 0, 2, -1},
      {"cr125", 3, 1, 0, 0, 3, 0},         // 0 only re-arms
      {"cr125", 2, 0, 2, 0, 2, 0},         // outside -1..1: nothing
      {"cr125", 2, 0, -7, 0, 2, 0},
      {"cr125", 2, 0, 1, 600, 2, 0},       // rider down: ignored
  };
  for (auto &c : cases) {
    bike_record *b = make(c.model);
    ASSERT_NE(b, nullptr);
    // The fields are written directly so that a row can start from a state such as a held lever,
    // without earlier shifts affecting it.
    b->gear = c.start_gear;
    b->last_shift = c.last;
    b->crash_timer = c.crash_timer;
    bike_shift_gear(b, c.input);
    std::string what = std::string(c.model) + " gear " + std::to_string(c.start_gear) + " input " +
                       std::to_string(c.input);
    EXPECT_EQ(bike_gear(b), c.gear) << what;
    EXPECT_EQ(b->last_shift, c.last_after) << what;
  }
  // Holding the upshift for many tics shifts once.
  bike_record *b = make("cr125");
  // The first call moves from gear 0 to 1 and remembers the input; the other 49 find the same
  // input remembered and do nothing.
  for (int tic = 0; tic < 50; tic++)
    bike_shift_gear(b, 1);
  EXPECT_EQ(bike_gear(b), 1);
  // The 0 clears the remembered input. Without it the next 1 would count as still held and the
  // gear would stay at 1.
  bike_shift_gear(b, 0);
  bike_shift_gear(b, 1);
  EXPECT_EQ(bike_gear(b), 2);
  // The direct setter searches too.
  struct {
    // Targets beyond the gearbox end at its nearest gear: -3 gives 0, and both 5 and 9 give 4.
    int32_t target, gear;
  } direct[] = {{-3, 0}, {0, 0}, {3, 3}, {5, 4}, {9, 4}};
  for (auto &d : direct) {
    bike_set_gear(b, d.target);
    EXPECT_EQ(bike_gear(b), d.gear) << d.target;
  }
}

// Checks how the setup arguments turn into stored values, either as a factor on the model's figure
// or as a position between its two figures.
TEST_F(controls, SprocketsForkShockAndRiderSprings) {
  bike_record *b = make("cr125");  // 13 / 52 stock
  ASSERT_NE(b, nullptr);
  const bike_info &info = *bike_info_of(b);
  struct {
    float front, rear;
    // Arguments are changes from the stock teeth, held to two either way and cut to whole teeth.
    // Front -20 counts as -2 and gives 11, 3 counts as 2 and gives 15, and rear 1.9 counts as 1
    // and gives 53.
    float teeth_front, teeth_rear;
  } sprockets[] = {{0, 0, 13, 52}, {-2, -2, 11, 50}, {-20, 0, 11, 52}, {0.5f, 1.9f, 13, 53}, {3, 3, 15, 54}};
  for (auto &s : sprockets) {
    bike_set_sprockets(b, s.front, s.rear);
    // The stock pair gives 52 / 13 = 4; a smaller front sprocket raises the ratio, as 50 / 11 does
    // to about 4.55.
    EXPECT_FLOAT_EQ(b->final_drive, s.teeth_rear / s.teeth_front) << s.front << " " << s.rear;
  }
  // The first four arguments are damping factors and the last three are settings from 0 to 1.
  // Compression 8 is held to 4, rebound 0.1 to 0.25 and slow compression -3 to -1, so a slow
  // factor may be negative where a main one may not drop below 0.25.
  bike_set_fork(b, 8, -3, 0.1f, 0.5f, 2, -1, 0.5f);
  EXPECT_FLOAT_EQ(b->fork_compression, info.fork_compression * 4);
  EXPECT_FLOAT_EQ(b->fork_slow_compression, -info.fork_slow_compression);
  EXPECT_FLOAT_EQ(b->fork_rebound, info.fork_rebound * 0.25f);
  EXPECT_FLOAT_EQ(b->fork_slow_rebound, info.fork_slow_rebound * 0.5f);
  EXPECT_FLOAT_EQ(b->fork_spring_rate, info.fork_spring_rate[1]);  // setting 2: the second value
  EXPECT_FLOAT_EQ(b->fork_preload, info.fork_preload[0]);          // setting -1: the first
  EXPECT_FLOAT_EQ(b->fork_oil_level, (info.fork_oil_level[0] + info.fork_oil_level[1]) / 2);
  bike_set_shock(b, 2, 1, 3, -1, 0.25f, 1);
  EXPECT_FLOAT_EQ(b->shock_compression, info.shock_compression * 2);
  EXPECT_FLOAT_EQ(b->shock_slow_compression, info.shock_slow_compression);
  EXPECT_FLOAT_EQ(b->shock_rebound, info.shock_rebound * 3);
  EXPECT_FLOAT_EQ(b->shock_slow_rebound, -info.shock_slow_rebound);
  // A setting blends the model's two values linearly, so 0.25 takes three quarters of the first
  // and one quarter of the second.
  EXPECT_FLOAT_EQ(b->shock_spring_rate, info.shock_spring_rate[0] * 0.75f + info.shock_spring_rate[1] * 0.25f);
  EXPECT_FLOAT_EQ(b->shock_preload, info.shock_preload[1]);
  bike_set_rider_springs(b, 1.5f, -0.5f);
  bike_set_rider_damping(b, 0.25f, 2);
  // 0, 0.25 and 1 are exact in binary, so these clamped results can be compared without a
  // tolerance.
  EXPECT_EQ(b->rider_yspring, 1.0f);
  EXPECT_EQ(b->rider_zspring, 0.0f);
  EXPECT_EQ(b->rider_ydamping, 0.25f);
  EXPECT_EQ(b->rider_zdamping, 1.0f);
}

TEST_F(controls, MassDistributionMovesRiderMassOntoTheFrameKeepingTheTotal) {
  bike_record *b = make("crf450(2018)");
  ASSERT_NE(b, nullptr);
  const bike_info &info = *bike_info_of(b);
  struct {
    // The share is the part of the rider's mass left on the rider body, held to 0.33..0.5: 0.1
    // becomes 0.33 and 0.9 becomes 0.5.
    float x, share;
  } cases[] = {{0.4f, 0.4f}, {0.1f, 0.33f}, {0.9f, 0.5f}, {1.0f / 3, 1.0f / 3}};
  for (auto &c : cases) {
    // The cases run on the same bike, so the split has to be worked out from the model's masses.
    // Starting from the bodies' current masses would compound the shares from one case to the
    // next.
    bike_set_rider_mass_distribution(b, c.x);
    dMass frame, rider;
    dBodyGetMass(b->bodies[BIKE_FRAME], &frame);
    dBodyGetMass(b->bodies[BIKE_RIDER], &rider);
    EXPECT_NEAR(rider.mass, info.rider_mass * c.share, 1e-5) << c.x;
    // What the rider body gives up goes to the frame: at a share of 0.4 the frame carries its own
    // mass plus 0.6 of the rider's.
    EXPECT_NEAR(frame.mass, info.frame_mass + info.rider_mass * (1 - c.share), 1e-5) << c.x;
    // ODE expects a body's centre of mass at its own origin, so the added mass must not shift it.
    EXPECT_EQ(frame.c[0] + frame.c[1] + frame.c[2], 0.0);
    double total = 0;
    for (dBodyID body : b->bodies) {
      dMass m;
      dBodyGetMass(body, &m);
      total += m.mass;
    }
    EXPECT_NEAR(total, b->total_mass, 1e-5) << c.x;
  }
}

// Reads a newly made bike before any setter is called, so a changed default shows up here.
TEST_F(controls, EveryBikeStartsFromTheDefaultSetup) {
  bike_record *b = make("kx250(2006)");
  ASSERT_NE(b, nullptr);
  const bike_info &info = *bike_info_of(b);
  EXPECT_FLOAT_EQ(b->final_drive, info.rear_sprocket / info.front_sprocket);
  EXPECT_FLOAT_EQ(b->fork_compression, info.fork_compression);
  // A slow compression factor of 0 switches that term off whatever the model's figure is.
  EXPECT_FLOAT_EQ(b->fork_slow_compression, 0);
  EXPECT_FLOAT_EQ(b->fork_rebound, info.fork_rebound);
  EXPECT_FLOAT_EQ(b->fork_spring_rate, (info.fork_spring_rate[0] + info.fork_spring_rate[1]) / 2);
  EXPECT_FLOAT_EQ(b->fork_oil_level, info.fork_oil_level[0]);
  EXPECT_FLOAT_EQ(b->shock_compression, 2 * info.shock_compression);
  EXPECT_FLOAT_EQ(b->shock_rebound, 2 * info.shock_rebound);
  EXPECT_FLOAT_EQ(b->shock_slow_rebound, info.shock_slow_rebound);
  EXPECT_FLOAT_EQ(b->shock_preload, (info.shock_preload[0] + info.shock_preload[1]) / 2);
  EXPECT_EQ(b->rider_yspring, 0.5f);
  EXPECT_EQ(b->rider_zspring, 0.5f);
  EXPECT_EQ(b->rider_ydamping, 0.75f);
  EXPECT_EQ(b->rider_zdamping, 0.75f);
  struct {
    int32_t assist;
    float value;
  } assists[] = {{BIKE_LEVELING, 20},          {BIKE_ROLL_DAMPING, 60},        {BIKE_ROLL_LIMIT_ANGLE, 0.7853982f},
                 {BIKE_ROLL_LIMIT_FACTOR, 10}, {BIKE_STEERING_DAMPING, 45},    {BIKE_STEERING_STRENGTH, 75},
                 {BIKE_MAX_STEERING_FORCE, 400}, {BIKE_AUTO_CLUTCH_RPMS, 5000}, {BIKE_BRAKE_TORQUE, 250},
                 {BIKE_REAR_BRAKE_TORQUE, 250}, {BIKE_MAX_DAB_SPEED, 30},       {BIKE_DIRECT_STEERING, 1},
                 {BIKE_SLOW_DAMPING_SPEED, 0}, {BIKE_SLOW_DAMPING_FACTOR, 1},  {BIKE_LAND_DAMPING_RAMPUP, 0.0625f},
                 {BIKE_LAND_DAMPING_FALLOFF, 0.25f}, {BIKE_LAND_DAMPING_FACTOR, 2}, {BIKE_FULL_LOCK_SPEED, 10},
                 {BIKE_RESTRICTED_LOCK_SPEED, 50}, {BIKE_RESTRICTED_LOCK, 0.08726646f}};
  // A new assist without a row here stops the test, so its default cannot go unchecked. Rows are
  // looked up by index constant, so their order does not matter.
  ASSERT_EQ(sizeof assists / sizeof assists[0], (size_t)BIKE_ASSIST_COUNT);
  for (auto &a : assists)
    EXPECT_FLOAT_EQ(bike_assist(b, a.assist), a.value) << bike_assist_ranges[a.assist].name;
  EXPECT_EQ(b->assists.steering_strength, 75.0f);  // the index reaches the named field
  // In the masks of the setup bits test this is steer assist on, stop wheelies at 2, front
  // antilock on and auto align on, with rear antilock, auto shift and auto dab off: 1 + 4 + 8 +
  // 128 = 0x8d.
  EXPECT_EQ(b->setup_bits, 0x8d);                  // bits 0, 2, 3 and 7
  EXPECT_EQ(b->arcade, 0);
  // Valid indices run from 0 to BIKE_ASSIST_COUNT - 1; one step outside at either end gives null,
  // so callers with an unchecked index must test the pointer.
  EXPECT_EQ(bike_assist_field(b, BIKE_ASSIST_COUNT), nullptr);
  EXPECT_EQ(bike_assist_field(b, -1), nullptr);
}

}  // namespace
