// The setters' rules over plain values: clamps and the crash rule of the
// controls, the gear search and edge-triggered shifting, sprockets, the
// fork and shock values of a setup, the rider mass split, the setup bits
// and the assist ranges and defaults.
#include "bike/bike_setup_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// A failed lookup marks the calling test as failed but still returns the table's first row,
// because a reference has to name something. The test then runs on with that row's numbers, so
// later mismatches in the same test may only follow from the bad id.
const bike_info &model(const char *id) {
  const bike_info *info = bike_info_lookup(id);
  EXPECT_NE(info, nullptr) << id;
  return info ? *info : bike_info_table[0];
}

}  // namespace

// A crash overrides the input: throttle 0.6 and lean 0.4 both become 0 once the second argument is
// 1. The throttle runs from 0 to 1 and the lean from -1 to 1, so a lean of -3 stops at -1 where a
// throttle of -0.2 stops at 0.
TEST(BikeSetupRules, ClampsAndControlInputs) {
  struct clamp_case {
    const char *what;
    float got, want;
  } cases[] = {
      {"inside", bike_clamp(0.3f, 0, 1), 0.3f},
      {"above gives the top", bike_clamp(7, -1, 1), 1},
      {"below gives the bottom", bike_clamp(-7, -1, 1), -1},
      {"ends stay", bike_clamp(1, 0, 1), 1},
      {"not a number gives the bottom", bike_clamp(NAN, 0.25f, 4), 0.25f},
      {"throttle 1.7", bike_pedal_value(1.7f, 0), 1},
      {"throttle -0.2", bike_pedal_value(-0.2f, 0), 0},
      {"throttle 0.6", bike_pedal_value(0.6f, 0), 0.6f},
      {"throttle while crashed", bike_pedal_value(0.6f, 1), 0},
      {"throttle not a number", bike_pedal_value(NAN, 0), 0},
      {"lean forward", bike_lean_value(-3, 0), -1},
      {"lean back", bike_lean_value(0.4f, 0), 0.4f},
      {"lean while crashed", bike_lean_value(0.4f, 1), 0},
  };
  // Exact comparison of floats is fine here: a clamp does no arithmetic, so each result is the
  // input itself, one of the bounds or 0.
  for (const clamp_case &c : cases)
    EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(BikeSetupRules, AssistRangesAndDefaults) {
  // Each row pairs a raw input with what is kept: a dab speed of 3 is raised to 7 and one of 150
  // cut to 100, while 0.5 for direct steering passes through. The last two rows use an index just
  // outside the table on either side, which has to answer 0 and not read a neighbouring range.
  struct assist_case {
    int assist;
    float in, stored;
  } cases[] = {
      {BIKE_MAX_DAB_SPEED, 3, 7},
      {BIKE_MAX_DAB_SPEED, 150, 100},
      {BIKE_RESTRICTED_LOCK, 1, 0.7853982f},
      {BIKE_RESTRICTED_LOCK, -1, 0},
      {BIKE_ROLL_LIMIT_ANGLE, 4, 3.1415927f},
      {BIKE_SLOW_DAMPING_FACTOR, 0, 1},
      {BIKE_LAND_DAMPING_RAMPUP, 0.7f, 0.5f},
      {BIKE_LAND_DAMPING_FACTOR, 5, 3},
      {BIKE_FULL_LOCK_SPEED, 0, 1},
      {BIKE_AUTO_CLUTCH_RPMS, 9000, 5000},
      {BIKE_MAX_STEERING_FORCE, 2000, 1000},
      {BIKE_ROLL_LIMIT_FACTOR, 100, 64},
      {BIKE_DIRECT_STEERING, 0.5f, 0.5f},
      {BIKE_BRAKE_TORQUE, -5, 0},
      {-1, 5, 0},
      {BIKE_ASSIST_COUNT, 5, 0},
  };
  for (const assist_case &c : cases)
    EXPECT_EQ(bike_assist_value(c.assist, c.in), c.stored) << "assist " << c.assist << " in " << c.in;
  // Every default lies within its own range, so the default setup stores
  // it unchanged.
  for (int i = 0; i < BIKE_ASSIST_COUNT; i++) {
    // The strict comparison also refuses a range whose ends are equal, since that would pin the
    // assist to a single value.
    const bike_assist_range &r = bike_assist_ranges[i];
    EXPECT_LT(r.low, r.high) << r.name;
    EXPECT_EQ(bike_assist_value(i, r.default_value), r.default_value) << r.name;
  }
  // The loop above would accept whatever default lies inside its range, so these three lines pin
  // the actual numbers.
  EXPECT_EQ(bike_assist_ranges[BIKE_RESTRICTED_LOCK].default_value, 0.08726646f);
  EXPECT_EQ(bike_assist_ranges[BIKE_MAX_STEERING_FORCE].default_value, 400);
  EXPECT_EQ(bike_assist_ranges[BIKE_LAND_DAMPING_RAMPUP].default_value, 0.0625f);
}

TEST(BikeSetupRules, GearSearch) {
  // Gears count from 0, so index 4 is fifth. An entry of 0 or -1 means that the gear does not
  // exist.
  const float five[6] = {2.3f, 1.8f, 1.5f, 1.3f, 1.1f, -1};
  const float six[6] = {3.1f, 2.0f, 1.5f, 1.2f, 1.05f, 0.95f};
  const float gaps[6] = {2.3f, 1.8f, 0, 0, 0, -1};   // only first and second
  const float first_only[6] = {2.3f, 0, 0, 0, 0, 0};
  const float high_gaps[6] = {2.3f, 1.8f, 1.5f, 0, 0, 0.9f};
  // The target is first brought into 0 to 5, then the search walks down until it meets a positive
  // ratio. With high_gaps and target 4, entries 4 and 3 are 0 and entry 2 is 1.5, so the answer is
  // 2. It does not look upward, even though sixth exists there.
  struct gear_case {
    const char *what;
    const float *ratios;
    int target, gear;
  } cases[] = {
      {"below first", five, -1, 0},
      {"first", five, 0, 0},
      {"third", five, 2, 2},
      {"fifth", five, 4, 4},
      {"no sixth: stays in fifth", five, 5, 4},
      {"far above: fifth", five, 9, 4},
      {"six speeds: sixth", six, 5, 5},
      {"six speeds: above sixth", six, 6, 5},
      {"gaps: third missing falls to second", gaps, 2, 1},
      {"gaps: fourth missing falls to second", gaps, 3, 1},
      {"gaps: sixth finds none of four, second exists", gaps, 5, 1},
      {"first only: second missing gives first", first_only, 1, 0},
      {"first only: sixth gives first", first_only, 5, 0},
      {"sixth present above a gap", high_gaps, 5, 5},
      {"fifth missing falls past the gap to third", high_gaps, 4, 2},
  };
  for (const gear_case &c : cases)
    EXPECT_EQ(bike_gear_search(c.ratios, c.target), c.gear) << c.what;
}

// The caller owns the remembered input and passes its address. A shift happens only when the new
// input differs from the remembered one, which is then updated.
TEST(BikeSetupRules, ShiftingIsEdgeTriggered) {
  const float *five = model("cr125").gear_ratios;
  int32_t gear = 0, last = 0;
  // Holding the upshift input for many tics shifts once.
  for (int tic = 0; tic < 50; tic++)
    gear = bike_shift(five, gear, &last, 1, 0);
  // The first of the fifty calls sees 0 remembered, moves from gear 0 to 1 and stores 1. The other
  // 49 find the input equal to the stored one and change nothing.
  EXPECT_EQ(gear, 1);
  EXPECT_EQ(last, 1);
  // Releasing re-arms; pressing again shifts again.
  gear = bike_shift(five, gear, &last, 0, 0);
  EXPECT_EQ(gear, 1);
  EXPECT_EQ(last, 0);
  gear = bike_shift(five, gear, &last, 1, 0);
  EXPECT_EQ(gear, 2);
  // The new_last column separates two kinds of call that leave the gear alone. An upshift from the
  // top gear is still accepted and stores 1, so holding it stays quiet. A crashed bike or an input
  // outside -1 to 1 is dropped before that and leaves the stored value at 0.
  struct shift_case {
    const char *what;
    const float *ratios;
    int32_t gear, last, input, crashed;
    int32_t new_gear, new_last;
  } cases[] = {
      {"upshift from fifth on a five-speed keeps fifth", five, 4, 0, 1, 0, 4, 1},
      {"downshift from first keeps first", five, 0, 0, -1, 0, 0, -1},
      {"downshift", five, 3, 0, -1, 0, 2, -1},
      {"held downshift", five, 3, -1, -1, 0, 3, -1},
      {"from up straight to down", five, 3, 1, -1, 0, 2, -1},
      {"crashed: ignored", five, 2, 0, 1, 1, 2, 0},
      {"input out of range: ignored", five, 2, 0, 2, 0, 2, 0},
      {"input out of range below: ignored", five, 2, 0, -3, 0, 2, 0},
      {"six-speed into sixth", model("rs50cr").gear_ratios, 4, 0, 1, 0, 5, 1},
  };
  for (const shift_case &c : cases) {
    // The call writes through the pointer, so it gets a copy and the table row stays constant.
    int32_t l = c.last;
    EXPECT_EQ(bike_shift(c.ratios, c.gear, &l, c.input, c.crashed), c.new_gear) << c.what;
    EXPECT_EQ(l, c.new_last) << c.what;
  }
}

TEST(BikeSetupRules, Sprockets) {
  const bike_info &cr = model("cr125");  // 13 / 52
  // The expected ratios below are written out from 13 and 52 teeth. If the table row changes, the
  // test stops here and does not report each ratio as wrong.
  ASSERT_EQ(cr.front_sprocket, 13);
  ASSERT_EQ(cr.rear_sprocket, 52);
  // The drive is rear teeth over front teeth. For 0.5 and -0.5 the sums are 13.5 and 51.5, floored
  // to 13 and 51. For -20 the adjustment becomes -2 first, which leaves 11 front teeth.
  struct sprocket_case {
    float front, rear;
    float want;
  } cases[] = {
      {0, 0, 52.0f / 13.0f},
      {-2, -2, 50.0f / 11.0f},
      {-20, 0, 52.0f / 11.0f},  // adjustments are clamped to +-2 first
      {2, 2, 54.0f / 15.0f},
      {0.5f, -0.5f, 51.0f / 13.0f},  // floored after adding
      {1.99f, 0, 52.0f / 14.0f},
  };
  for (const sprocket_case &c : cases)
    EXPECT_FLOAT_EQ(bike_final_drive(&cr, c.front, c.rear), c.want) << c.front << " " << c.rear;
  // 4 - 2 would be 2 and 1 + 0 would be 1, so both are raised to the minimum. 12 + 1.5 is 13.5 and
  // floors to 13.
  EXPECT_EQ(bike_sprocket_teeth(4, -2), 3);  // never fewer than 3 teeth
  EXPECT_EQ(bike_sprocket_teeth(1, 0), 3);
  EXPECT_EQ(bike_sprocket_teeth(12, 1.5f), 13);
}

TEST(BikeSetupRules, ForkAndShockFromSetup) {
  const bike_info &cr = model("cr125");
  // With the default setup the damping equals the model's own figures, and spring rate and preload
  // lie midway between the two values of their pairs.
  bike_fork_setting f = bike_fork_from_setup(&cr, bike_default_fork_setup);
  EXPECT_EQ(f.compression, 60);
  EXPECT_EQ(f.slow_compression, 0);
  EXPECT_EQ(f.rebound, 30);
  EXPECT_EQ(f.slow_rebound, 0);
  EXPECT_FLOAT_EQ(f.spring_rate, (322.545135f + 860.1203f) / 2);
  EXPECT_FLOAT_EQ(f.preload, 0.083333f / 2);
  EXPECT_FLOAT_EQ(f.oil_level, 0.416667f);
  // Spring setting 2 uses the second value of the pair, -1 the first;
  // factors beyond their ranges are clamped.
  f = bike_fork_from_setup(&cr, {10, 3, 0.1f, -3, 2, -1, 1});
  // The factor 10 is cut to 4 and 0.1 is raised to 0.25, each then multiplying the model's base of
  // 60 or 30. The slow settings are held to -1 to 1 instead, so 3 gives +60 and -3 gives -30.
  EXPECT_EQ(f.compression, 60 * 4);
  EXPECT_EQ(f.slow_compression, 60);
  EXPECT_EQ(f.rebound, 30 * 0.25f);
  EXPECT_EQ(f.slow_rebound, -30);
  // At either end of the setting the stored value must come back exactly, with no rounding from
  // the blend, hence the plain equality here and for setting -1 below.
  EXPECT_EQ(f.spring_rate, 860.1203f);
  EXPECT_EQ(f.preload, 0);
  EXPECT_EQ(f.oil_level, 0.25f);
  f = bike_fork_from_setup(&cr, {1, 0, 1, 0, -1, 0, 0});
  EXPECT_EQ(f.spring_rate, 322.545135f);

  bike_shock_setting k = bike_shock_from_setup(&cr, bike_default_shock_setup);
  EXPECT_EQ(k.compression, 1600);
  EXPECT_EQ(k.slow_compression, 0);
  EXPECT_EQ(k.rebound, 1200);
  EXPECT_EQ(k.slow_rebound, 150);
  EXPECT_FLOAT_EQ(k.spring_rate, (1814.316284f + 4502.191895f) / 2);
  EXPECT_FLOAT_EQ(k.preload, 0.333333f / 2);
  // The shock's slow damping does not scale with the fast figure: setting 0.5 gives a slow rebound
  // of 75, although the fast base is 650. Spring and preload settings of 5 are held at the upper
  // end of their pairs.
  k = bike_shock_from_setup(&model("crf450(2018)"), {0.1f, -2, 9, 0.5f, 5, 5});
  EXPECT_EQ(k.compression, 200);
  EXPECT_EQ(k.slow_compression, -200);
  EXPECT_EQ(k.rebound, 650 * 4);
  EXPECT_EQ(k.slow_rebound, 75);
  EXPECT_EQ(k.spring_rate, 5174.160645f);
  EXPECT_EQ(k.preload, 0.333333f);
}

TEST(BikeSetupRules, RiderMassSplitKeepsTheTotal) {
  const bike_info &cr = model("cr125");
  // The share is held between 0.33 and 0.5, so 0 gives 0.33 and 0.9 gives 0.5, while 1/3 just
  // passes unchanged.
  struct split_case {
    float x, share;
  } cases[] = {{1.0f / 3, 1.0f / 3}, {0.4f, 0.4f}, {0, 0.33f}, {0.9f, 0.5f}, {0.5f, 0.5f}};
  for (const split_case &c : cases) {
    float frame, rider;
    bike_mass_split(&cr, c.x, &frame, &rider);
    EXPECT_FLOAT_EQ(rider, cr.rider_mass * c.share) << c.x;
    // Whatever part of the rider's mass is not given to the rider is added to the frame, so the
    // sum must match for clamped shares too.
    EXPECT_FLOAT_EQ(frame + rider, cr.frame_mass + cr.rider_mass) << c.x;
  }
}

TEST(BikeSetupRules, SetupBits) {
  EXPECT_EQ(BIKE_DEFAULT_SETUP_BITS, 0x8D);
  // In a single-bit setting only the lowest bit of the value counts: 2 clears, while 1 and -1 set.
  // The stop setting writes bits 1 and 2 together. Value 1 on 0x8D first clears both, giving 0x89,
  // then sets bit 1, giving 0x8B.
  struct bit_case {
    const char *what;
    uint8_t got, want;
  } cases[] = {
      {"auto align 2 clears bit 7", bike_setup_bit(0xFF, BIKE_BIT_AUTO_ALIGN, 2), 0x7F},
      {"auto align 1 sets bit 7", bike_setup_bit(0x00, BIKE_BIT_AUTO_ALIGN, 1), 0x80},
      {"auto shift -1 sets bit 5", bike_setup_bit(0x00, BIKE_BIT_AUTO_SHIFT, -1), 0x20},
      {"rear antilock 0 clears only bit 4", bike_setup_bit(0x1F, BIKE_BIT_REAR_ANTILOCK, 0), 0x0F},
      {"stop wheelies 0 clears both", bike_setup_stop_bits(0xFF, 0), 0xF9},
      {"stop wheelies 3 sets both", bike_setup_stop_bits(0x00, 3), 0x06},
      {"stop wheelies 2: stoppies only", bike_setup_stop_bits(BIKE_DEFAULT_SETUP_BITS, 2), 0x8D},
      {"stop wheelies 1: wheelies only", bike_setup_stop_bits(BIKE_DEFAULT_SETUP_BITS, 1), 0x8B},
      {"stop wheelies 7: low two bits", bike_setup_stop_bits(0x00, 7), 0x06},
  };
  for (const bit_case &c : cases)
    EXPECT_EQ(c.got, c.want) << c.what;
}
