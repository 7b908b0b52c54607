// The bike model table: its 80 models in order with their classes, art
// stems and file names, the values every model shares, the five reference
// rows and their curves, the derived rows staying close to their class,
// and the lookup, fallback, curve and setup-display queries.
#include "bike/bike_info.h"

#include "core/console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace {

// Position in this list is the expected table index, so inserting or moving a row also shifts the
// literal indexes in FindsExactIdsOnly (yz250f_se(2006) at 44, rs50yz at 79). Too few names would
// leave null entries at the end, and those fail the string comparison.
const char *const model_order[BIKE_INFO_COUNT] = {
    "cr125",        "crf250(2007)", "crf250(2008)",    "crf250(2009)", "crf250(2013)", "crf250(2016)",
    "crf250(2017)", "crf250(2018)", "cr250(2007)",     "crf450(2011)", "crf450(2013)", "crf450(2016)",
    "crf450(2017)", "crf450(2018)", "kx125",           "kx250f(2007)", "kx250f(2008)", "kx250f(2009)",
    "kx250f(2013)", "kx250f(2016)", "kx250f(2017)",    "kx250f(2018)", "kx250(2006)",  "kx450f(2011)",
    "kx450f(2013)", "kx450f(2016)", "kx450f(2017)",    "kx450f(2018)", "rm125",        "rmz250(2007)",
    "rmz250(2008)", "rmz250(2009)", "rmz250(2013)",    "rmz250(2016)", "rmz250(2017)", "rmz250(2018)",
    "rm250(2008)",  "rmz450(2011)", "rmz450(2013)",    "rmz450(2016)", "rmz450(2017)", "rmz450(2018)",
    "yz125",        "yz250f(2007)", "yz250f_se(2006)", "yz250f(2008)", "yz250f(2009)", "yz250f(2013)",
    "yz250f(2016)", "yz250f(2017)", "yz250f(2018)",    "yz250(2012)",  "yz450f(2011)", "yz450f(2013)",
    "yz450f(2016)", "yz450f(2017)", "yz450f(2018)",    "125sx",        "250sxf(2009)", "250sxf(2013)",
    "250sxf(2016)", "250sxf(2017)", "250sxf(2018)",    "250sx(2012)",  "350sxf(2011)", "350sxf(2013)",
    "350sxf(2017)", "450sxf(2011)", "450sxf(2013)",    "450sxf(2016)", "450sxf(2017)", "450sxf(2018)",
    "fc250(2017)",  "fc250(2018)",  "fc450(2017)",     "fc450(2018)",  "rs50cr",       "rs50kx",
    "rs50rm",       "rs50yz",
};

// A failed lookup is recorded as a non-fatal failure and row 0 is returned, so callers always get
// a valid reference. The value mismatches that may follow an unknown id then come from comparing
// against cr125, so read the first failure.
const bike_info &entry(const char *id) {
  const bike_info *info = bike_info_lookup(id);
  EXPECT_NE(info, nullptr) << id;
  return info ? *info : bike_info_table[0];
}

// The line is returned as a std::string copy, so it stays unchanged if later prints reuse the
// slot.
std::string last_console_line() {
  // write_index is one past the newest line in a ring. Adding CONSOLE_LINE_COUNT - 1 instead of
  // subtracting 1 keeps the value non-negative: at write_index 0 it gives the last slot.
  int i = (console_lines.write_index + CONSOLE_LINE_COUNT - 1) % CONSOLE_LINE_COUNT;
  return console_lines.lines[i];
}

// The engine class by the Part's grouping of ids: the 50s, the 125s, the
// two-stroke 250s and the four-strokes, with the 350sxf split by year.
std::string expected_class(const std::string &id) {
  // rfind with position 0 can only match at the start, which makes it a prefix test. Without this
  // branch the 50s would fall through to the final "250".
  if (id.rfind("rs50", 0) == 0)
    return "50";
  // The number may lead or trail the letters (125sx, kx125), so it is searched for anywhere in the
  // id.
  if (id.find("125") != std::string::npos)
    return "125";
  // This exact match has to come before the 350sxf prefix test below, which would put the 2011
  // model in 250f along with the 2013 and 2017 ones.
  if (id == "350sxf(2011)")
    return "450f";
  if (id.find("450") != std::string::npos)
    return "450f";
  // Several patterns are needed because the f moves around: "250f" finds kx250f and yz250f, but
  // crf250 has its f before the digits and 250sxf has letters in between. An id such as
  // 250sx(2012) or cr250(2007) matches none of them and ends up as a two-stroke "250".
  if (id.find("250f") != std::string::npos || id.find("250sxf") != std::string::npos ||
      id.rfind("crf250", 0) == 0 || id.rfind("rmz250", 0) == 0 || id.rfind("fc250", 0) == 0 ||
      id.rfind("350sxf", 0) == 0)
    return "250f";
  return "250";
}

}  // namespace

// ---------------------------------------------------------------- schema

TEST(BikeInfoTable, EightyUniqueModelsInOrderWithValidClasses) {
  std::set<std::string> ids;
  for (int i = 0; i < BIKE_INFO_COUNT; i++) {
    const bike_info &b = bike_info_table[i];
    // This proves the id has its terminator inside the array before anything below reads it as a
    // string. It is an ASSERT because carrying on could read past the field.
    ASSERT_LT(strnlen(b.id, sizeof b.id), sizeof b.id) << i;
    EXPECT_STREQ(b.id, model_order[i]) << i;
    // The order check alone would accept a name repeated in both the table and model_order; the
    // set drops repeats, so its final size exposes one.
    ids.insert(b.id);
    EXPECT_EQ(std::string(b.engine_class), expected_class(b.id)) << b.id;
    // The index query must be the inverse of table position; the lookup tests further down rely on
    // it to turn a pointer into a number.
    EXPECT_EQ(bike_info_index(&b), i);
  }
  EXPECT_EQ(ids.size(), (size_t)BIKE_INFO_COUNT);
  // A null pointer has no row, and the query answers -1 for it.
  EXPECT_EQ(bike_info_index(nullptr), -1);
}

TEST(BikeInfoTable, FiveGearsExceptTheFiftiesWhichHaveSix) {
  for (const bike_info &b : bike_info_table) {
    // The flag picks both the expected sixth slot and how many gears are compared. All rows have
    // six slots, and a five-speed marks the unused one with -1, so code that walks the ratios must
    // stop before it.
    int fifty = std::string(b.engine_class) == "50";
    for (int g = 0; g < 5; g++)
      EXPECT_GT(b.gear_ratios[g], 0) << b.id << " gear " << g;
    if (fifty)
      EXPECT_GT(b.gear_ratios[5], 0) << b.id;
    else
      EXPECT_EQ(b.gear_ratios[5], -1) << b.id;
    // Each higher gear is a taller ratio.
    for (int g = 1; g < (fifty ? 6 : 5); g++)
      EXPECT_LT(b.gear_ratios[g], b.gear_ratios[g - 1]) << b.id << " gear " << g;
  }
}

TEST(BikeInfoTable, CurvesHaveFiftyFinitePointsAndEndBelowZero) {
  for (const bike_info &b : bike_info_table) {
    // -1 means no crossing found yet; only the first point at or below zero is kept, since the
    // curve stays non-positive over many later points.
    int zero_at = -1;
    for (int i = 0; i < BIKE_CURVE_POINTS; i++) {
      // Finiteness is checked first because a NaN makes every ordered comparison false, so it
      // would slip past the search for the crossing unnoticed.
      ASSERT_TRUE(std::isfinite(b.torque[i]) && std::isfinite(b.engine_braking[i])) << b.id << " " << i;
      if (zero_at < 0 && b.torque[i] <= 0)
        zero_at = i;
    }
    // The engine pulls up to its rev limit and brakes far past it.
    ASSERT_GT(zero_at, 0) << b.id;
    // Points are 500 rpm apart, so an index times 500 is its engine speed. For cr125 the crossing
    // is point 26, 13000 rpm, above the 12750 limit. For crf450(2018) it is point 24, exactly the
    // 12000 limit, which is why equality is allowed.
    EXPECT_GE(500.0f * (float)zero_at, b.rev_limit_rpm) << b.id;
    EXPECT_LT(b.torque[BIKE_CURVE_POINTS - 1], 0) << b.id;
    EXPECT_LT(b.engine_braking[BIKE_CURVE_POINTS - 1], 0) << b.id;
    // Together with the next check this fixes the order downshift, upshift, rev limit, with no two
    // equal: 9400, 12000 and 12750 for cr125.
    EXPECT_LT(b.downshift_rpm, b.upshift_rpm) << b.id;
    EXPECT_LT(b.upshift_rpm, b.rev_limit_rpm) << b.id;
  }
}

// ---------------------------------------------------------------- file names

TEST(BikeInfoTable, FileNamesFollowTheArtStem) {
  // The texture has its own column because of yz250f_se(2006), which uses the yz250f models with
  // its own yz250f_se texture. The 50s use the art of their maker's 125. A year in a stem need not
  // be the model's year: crf250(2013) uses crf250v2010.
  struct stem_case {
    const char *id, *stem, *texture;
  } cases[] = {
      {"cr125", "cr125", "cr125"},
      {"crf250(2009)", "crf250", "crf250"},
      {"crf250(2013)", "crf250v2010", "crf250v2010"},
      {"crf250(2016)", "crf250v2014", "crf250v2014"},
      {"crf250(2017)", "crf250v2014", "crf250v2014"},
      {"crf250(2018)", "crf250v2018", "crf250v2018"},
      {"cr250(2007)", "cr250", "cr250"},
      {"crf450(2011)", "crf450", "crf450"},
      {"crf450(2016)", "crf450v2013", "crf450v2013"},
      {"crf450(2018)", "crf450v2017", "crf450v2017"},
      {"kx250f(2016)", "kx250fv2013", "kx250fv2013"},
      {"kx250f(2017)", "kx250fv2017", "kx250fv2017"},
      {"kx450f(2013)", "kx450f", "kx450f"},
      {"kx450f(2018)", "kx450fv2016", "kx450fv2016"},
      {"rmz250(2009)", "rmz250", "rmz250"},
      {"rmz250(2013)", "rmz250v2010", "rmz250v2010"},
      {"rmz250(2018)", "rmz250v2010", "rmz250v2010"},
      {"rmz450(2017)", "rmz450", "rmz450"},
      {"rmz450(2018)", "rmz450v2018", "rmz450v2018"},
      {"yz250f(2013)", "yz250fv2010", "yz250fv2010"},
      {"yz250f(2016)", "yz250fv2014", "yz250fv2014"},
      {"yz250f_se(2006)", "yz250f", "yz250f_se"},
      {"yz450f(2017)", "yz450fv2014", "yz450fv2014"},
      {"125sx", "125sx", "125sx"},
      {"250sxf(2013)", "250sxfv2013", "250sxfv2013"},
      {"250sxf(2018)", "250sxfv2016", "250sxfv2016"},
      {"250sx(2012)", "250sx", "250sx"},
      {"350sxf(2011)", "350sxf", "350sxf"},
      {"350sxf(2013)", "350sxfv2013", "350sxfv2013"},
      {"350sxf(2017)", "350sxfv2016", "350sxfv2016"},
      {"450sxf(2016)", "450sxfv2016", "450sxfv2016"},
      {"fc250(2018)", "fc250v2016", "fc250v2016"},
      {"fc450(2017)", "fc450v2016", "fc450v2016"},
      {"rs50cr", "cr125", "cr125"},
      {"rs50kx", "kx125", "kx125"},
      {"rs50rm", "rm125", "rm125"},
      {"rs50yz", "yz125", "yz125"},
  };
  for (const stem_case &c : cases) {
    const bike_info &b = entry(c.id);
    // Each file name begins with "@", followed by the stem and a part suffix, so cr125 gives
    // "@cr125_frame.zm".
    std::string stem = std::string("@") + c.stem;
    EXPECT_EQ(b.files[BIKE_FILE_FRAME_MODEL], stem + "_frame.zm") << c.id;
    EXPECT_EQ(b.files[BIKE_FILE_BIKE_TEXTURE], std::string("@") + c.texture + ".png") << c.id;
    EXPECT_EQ(b.files[BIKE_FILE_FORK_UPPER_MODEL], stem + "_fork_upper.zm") << c.id;
    EXPECT_EQ(b.files[BIKE_FILE_FORK_LOWER_MODEL], stem + "_fork_lower.zm") << c.id;
    EXPECT_EQ(b.files[BIKE_FILE_SWINGARM_MODEL], stem + "_swingarm.zm") << c.id;
    EXPECT_EQ(b.files[BIKE_FILE_SIDE_PLATES_MODEL], stem + "_side_plates.zm") << c.id;
    EXPECT_EQ(b.files[BIKE_FILE_FRONT_PLATE_MODEL], stem + "_front_plate.zm") << c.id;
  }
  // Every stem without a year suffix is the id without its year.
  std::set<std::string> stems;
  for (const bike_info &b : bike_info_table) {
    std::string frame = b.files[BIKE_FILE_FRAME_MODEL];
    // This undoes the naming rule: skip the "@" and drop ten characters in total for the "@" and
    // "_frame.zm". "@cr125_frame.zm" is 15 long, so five characters from position 1 leave "cr125".
    stems.insert(frame.substr(1, frame.size() - strlen("@_frame.zm")));
  }
  // 80 models share 42 stems, since neighbouring years reuse art and the 50s borrow theirs. Adding
  // a model with new art changes this count.
  EXPECT_EQ(stems.size(), 42u);
}

TEST(BikeInfoTable, SharedFileNamesAreTheSameForEveryModel) {
  struct shared_case {
    int index;
    const char *name;
  } cases[] = {
      {BIKE_FILE_FRAME_SHAPE, "@generic_frame.shp"},
      {BIKE_FILE_FORK_UPPER_SHAPE, "@generic_fork_upper.shp"},
      {BIKE_FILE_FORK_LOWER_SHAPE, "@generic_fork_lower.shp"},
      {BIKE_FILE_SWINGARM_SHAPE, "@generic_swingarm.shp"},
      {BIKE_FILE_FRONT_WHEEL_MODEL, "@front_wheel.zm"},
      {BIKE_FILE_FRONT_WHEEL_SHAPE, "@front_wheel.shp"},
      {BIKE_FILE_REAR_WHEEL_MODEL, "@rear_wheel.zm"},
      {BIKE_FILE_REAR_WHEEL_SHAPE, "@rear_wheel.shp"},
      {BIKE_FILE_WHEEL_TEXTURE, "@wheels.png"},
      {BIKE_FILE_HEAD_MODEL, "@rider_head.zm"},
      {BIKE_FILE_HEAD_TEXTURE, "@rider_head.png"},
      {BIKE_FILE_RIDER_MODEL, "@rider_body.zm"},
      {BIKE_FILE_RIDER_FP_MODEL, "@rider_body_fp.zm"},
      {BIKE_FILE_RIDER_SHAPE, "@generic_rider.shp"},
      {BIKE_FILE_RIDER_TEXTURE, "@rider_body.png"},
      {BIKE_FILE_RIDER_PLATE_MODEL, "@rider_plate.zm"},
  };
  // These are the files that do not depend on the stem, so a new art set needs none of them. The
  // collision shapes of frame, forks and swingarm are generic even though their visible models are
  // not.
  for (const bike_info &b : bike_info_table)
    for (const shared_case &c : cases)
      EXPECT_STREQ(b.files[c.index], c.name) << b.id << " file " << c.index;
}

// ---------------------------------------------------------------- values

TEST(BikeInfoTable, EveryModelHasTheSharedGeometryAndRiderPoints) {
  // EXPECT_FLOAT_EQ allows four units in the last place, which absorbs rounding of values such as
  // 0.833333. The failure text names both the model and the point, because one call covers three
  // floats.
  auto expect3 = [](const float *got, float x, float y, float z, const char *what, const char *id) {
    EXPECT_FLOAT_EQ(got[0], x) << id << " " << what;
    EXPECT_FLOAT_EQ(got[1], y) << id << " " << what;
    EXPECT_FLOAT_EQ(got[2], z) << id << " " << what;
  };
  for (const bike_info &b : bike_info_table) {
    const char *id = b.id;
    // The front wheel sits at the smaller z (1.11 against 6.0 for the rear), so z grows towards
    // the back of the bike, and y is height.
    expect3(b.front_wheel.centre, 0, 1.09f, 1.11f, "front centre", id);
    EXPECT_FLOAT_EQ(b.front_wheel.radius, 0.833333f) << id;
    EXPECT_FLOAT_EQ(b.front_wheel.tyre_radius, 0.333333f) << id;
    EXPECT_FLOAT_EQ(b.front_wheel.rim_mass, 0.40625f) << id;
    EXPECT_FLOAT_EQ(b.front_wheel.hub_radius, 0.5f) << id;
    EXPECT_FLOAT_EQ(b.front_wheel.hub_mass, 0.15625f) << id;
    expect3(b.rear_wheel.centre, 0, 1.04f, 6.0f, "rear centre", id);
    EXPECT_FLOAT_EQ(b.rear_wheel.radius, 0.75f) << id;
    EXPECT_FLOAT_EQ(b.rear_wheel.rim_mass, 0.46875f) << id;
    EXPECT_FLOAT_EQ(b.rear_wheel.hub_mass, 0.3125f) << id;
    expect3(b.frame_position, 0, 1.98f, 3.6f, "frame", id);
    expect3(b.frame_size, 0.833333f, 1.666667f, 1.666667f, "frame size", id);
    expect3(b.fork_upper_position, 0, 2.9f, 2.16f, "fork upper", id);
    expect3(b.swingarm_position, 0, 1.34f, 4.99f, "swingarm", id);
    expect3(b.swingarm_pivot, 0, 1.6f, 4.08f, "pivot", id);
    expect3(b.fork_lower_position, 0, 1.77f, 1.59f, "fork lower", id);
    EXPECT_FLOAT_EQ(b.fork_leg_spacing, 0.833333f) << id;
    EXPECT_FLOAT_EQ(b.fork_leg_length, 3.0f) << id;
    // Lengths are in feet: 0.083333 is one inch, shown as 25.4 mm by the setup query. Index 1 is
    // the value at the full end of the setting.
    EXPECT_FLOAT_EQ(b.fork_preload[1], 0.083333f) << id;
    // The range runs downwards, so a higher setting gives a smaller level: 0.416667 ft is 127 mm
    // at setting 0, and 0.25 ft is 76.2 mm at setting 1.
    EXPECT_FLOAT_EQ(b.fork_oil_level[0], 0.416667f) << id;
    EXPECT_FLOAT_EQ(b.fork_oil_level[1], 0.25f) << id;
    EXPECT_EQ(b.fork_compression, 60) << id;
    EXPECT_EQ(b.fork_slow_compression, 60) << id;
    EXPECT_EQ(b.fork_slow_rebound, 30) << id;
    EXPECT_EQ(b.fork_travel, 1) << id;
    EXPECT_FLOAT_EQ(b.shock_preload[1], 0.333333f) << id;
    EXPECT_EQ(b.shock_compression, 800) << id;
    EXPECT_EQ(b.shock_slow_compression, 200) << id;
    EXPECT_EQ(b.shock_slow_rebound, 150) << id;
    EXPECT_FLOAT_EQ(b.linkage_break_value, 0.283652f) << id;
    EXPECT_FLOAT_EQ(b.linkage_end_value, 0.413386f) << id;
    EXPECT_FLOAT_EQ(b.swingarm_travel, 0.530304f) << id;
    EXPECT_FLOAT_EQ(b.linkage_break, 0.75f) << id;
    EXPECT_FLOAT_EQ(b.linkage_slope_start, 0.315039f) << id;
    EXPECT_FLOAT_EQ(b.linkage_slope_break, 0.460479f) << id;
    EXPECT_FLOAT_EQ(b.linkage_slope_end, 0.607049f) << id;
    expect3(b.rider_offset_axis, 0, 0.083333f, 0.083333f, "offset axis", id);
    expect3(b.rider_position, 0, 4.5f, 4.12f, "rider", id);
    EXPECT_FLOAT_EQ(b.rider_offset_min, -0.666667f) << id;
    EXPECT_FLOAT_EQ(b.rider_offset_max, 0.5f) << id;
    expect3(b.head, 0, 0.80838f, -0.94337f, "head", id);
    // Index 0 is the left side, with negative x, and index 1 the right. Hips, grips and pegs are
    // checked on one side each.
    expect3(b.shoulders[0], -0.556f, 0.58038f, -0.65451f, "left shoulder", id);
    expect3(b.shoulders[1], 0.556f, 0.58038f, -0.65451f, "right shoulder", id);
    expect3(b.hips[0], -0.269f, -0.57089f, 0.67061f, "left hip", id);
    expect3(b.grips[1], 1.097f, 1.145f, 0.753f, "right grip", id);
    expect3(b.pegs[0], -0.6f, -0.557f, 0.584f, "left peg", id);
    EXPECT_FLOAT_EQ(b.upper_arm_length, 0.9f) << id;
    EXPECT_FLOAT_EQ(b.forearm_length, 1.15f) << id;
    EXPECT_FLOAT_EQ(b.thigh_length, 1.328f) << id;
    EXPECT_FLOAT_EQ(b.shin_length, 1.701f) << id;
    // The rest pose agrees with the limb lengths: the left forearm starts at x -1.456, which is
    // the shoulder at -0.556 less the upper arm's 0.9. Changing one of these values alone would
    // pull the joint apart.
    expect3(b.bone_rest[BIKE_BONE_LEFT_FOREARM], -1.456f, 0.875f, 0.01f, "left forearm", id);
    expect3(b.bone_rest[BIKE_BONE_RIGHT_UPPER_ARM], 0.556f, 0.875f, 0.01f, "right upper arm", id);
    // The same holds down the leg: the thigh starts at y -0.88, and subtracting its length of
    // 1.328 puts the shin at -2.208.
    expect3(b.bone_rest[BIKE_BONE_LEFT_SHIN], -0.269f, -2.208f, 0.01f, "left shin", id);
    expect3(b.bone_rest[BIKE_BONE_RIGHT_THIGH], 0.269f, -0.88f, 0.01f, "right thigh", id);
    expect3(b.bone_rest[BIKE_BONE_TORSO], 0, -0.88f, 0.01f, "torso", id);
  }
}

TEST(BikeInfoTable, TheFiveReferenceRowsAreExact) {
  // Spring rates are pairs, the soft and the stiff end of the setting. In all five rows the ends
  // lie the same distance apart, about 537.58 for the fork and 2687.88 for the shock, so a class
  // differs by shifting the whole range.
  struct row_case {
    const char *id, *engine_class;
    float frame_mass, fork_mass, fork_spring[2], fork_rebound, swingarm_mass, shock_spring[2], shock_rebound;
    float primary, front, rear, gears[6], inertia, stiffness, damping, down, up, limit, rider_mass;
  } rows[] = {
      {"cr125", "125", 3.65375f, 0.739688f, {322.545135f, 860.1203f}, 30, 0.541875f,
       {1814.316284f, 4502.191895f}, 600, 3.15f, 13, 52,
       {2.357143f, 1.866667f, 1.578947f, 1.294118f, 1.133333f, -1}, 0.004883f, 7500, 0.75f, 9400, 12000, 12750,
       4.6875f},
      {"crf250(2017)", "250f", 4.24f, 0.703125f, {335.984467f, 873.559631f}, 30, 0.504375f,
       {2217.497803f, 4905.373535f}, 600, 3.1667f, 13, 49,
       {2.357143f, 1.888889f, 1.555555f, 1.333333f, 1.136364f, -1}, 0.004883f, 7500, 0.75f, 8000, 12500, 13250,
       4.6875f},
      {"crf450(2018)", "450f", 4.735f, 0.703125f, {376.302643f, 913.877747f}, 32, 0.5025f,
       {2486.2854f, 5174.160645f}, 650, 2.321429f, 13, 49,
       {2.133333f, 1.705882f, 1.421053f, 1.210526f, 1.043478f, -1}, 0.00885f, 7500, 0.75f, 6000, 10500, 12000,
       5.46875f},
      {"kx250(2006)", "250", 4.365625f, 0.75375f, {322.545135f, 860.1203f}, 30, 0.589375f,
       {2083.10376f, 4770.97998f}, 600, 3.0f, 13, 51, {1.8f, 1.4375f, 1.176471f, 1.0f, 0.869565f, -1}, 0.006836f,
       7500, 0.75f, 6000, 9000, 10500, 5.46875f},
      {"rs50cr", "50", 3.34125f, 0.739688f, {309.105743f, 846.680847f}, 30, 0.541875f,
       {1814.316284f, 4502.191895f}, 600, 3.714286f, 12, 55,
       {3.090909f, 2.0f, 1.5f, 1.2f, 1.045455f, 0.956522f}, 0.001194f, 1200, 1.0f, 9400, 12000, 12750, 4.6875f},
  };
  for (const row_case &r : rows) {
    const bike_info &b = entry(r.id);
    EXPECT_STREQ(b.engine_class, r.engine_class) << r.id;
    // Plain equality on floats is intended from here on: the same decimal literal always rounds to
    // the same float, so a difference means that a table value was edited.
    EXPECT_EQ(b.frame_mass, r.frame_mass) << r.id;
    EXPECT_EQ(b.fork_mass, r.fork_mass) << r.id;
    EXPECT_EQ(b.fork_spring_rate[0], r.fork_spring[0]) << r.id;
    EXPECT_EQ(b.fork_spring_rate[1], r.fork_spring[1]) << r.id;
    EXPECT_EQ(b.fork_rebound, r.fork_rebound) << r.id;
    EXPECT_EQ(b.swingarm_mass, r.swingarm_mass) << r.id;
    EXPECT_EQ(b.shock_spring_rate[0], r.shock_spring[0]) << r.id;
    EXPECT_EQ(b.shock_spring_rate[1], r.shock_spring[1]) << r.id;
    EXPECT_EQ(b.shock_rebound, r.shock_rebound) << r.id;
    EXPECT_EQ(b.primary_reduction, r.primary) << r.id;
    EXPECT_EQ(b.front_sprocket, r.front) << r.id;
    EXPECT_EQ(b.rear_sprocket, r.rear) << r.id;
    // All six slots are compared, including the -1 that marks a missing sixth gear.
    for (int g = 0; g < 6; g++)
      EXPECT_EQ(b.gear_ratios[g], r.gears[g]) << r.id << " gear " << g;
    EXPECT_EQ(b.engine_inertia, r.inertia) << r.id;
    EXPECT_EQ(b.drivetrain_stiffness, r.stiffness) << r.id;
    EXPECT_EQ(b.drivetrain_damping, r.damping) << r.id;
    EXPECT_EQ(b.downshift_rpm, r.down) << r.id;
    EXPECT_EQ(b.upshift_rpm, r.up) << r.id;
    EXPECT_EQ(b.rev_limit_rpm, r.limit) << r.id;
    EXPECT_EQ(b.rider_mass, r.rider_mass) << r.id;
  }
}

TEST(BikeInfoTable, ReferenceTorqueCurves) {
  // Point i is the torque at 500 * i rpm. The peak of 15.97 is point 20, 10000 rpm, and the first
  // zero is point 26, 13000 rpm.
  const float cr125[BIKE_CURVE_POINTS] = {
      5,     5,     5,     5,     5,     5.7f,  6.4f,  7.2f,  7.9f,  8.6f,  9.45f, 10.22f, 10.33f,
      10.67f, 11.4f, 12.47f, 13.26f, 14.15f, 14.76f, 15.81f, 15.97f, 15.91f, 15.76f, 15.12f, 12.74f, 2.1f,
      0,     0,     -1,    -1,    -2,    -2,    -3,    -3,    -4,    -4,    -5,     -5,     -6,
      -6,    -7,    -7,    -8,    -8,    -9,    -9,    -10,   -10,   -11,   -11};
  const bike_info &c = entry("cr125");
  for (int i = 0; i < BIKE_CURVE_POINTS; i++)
    EXPECT_EQ(c.torque[i], cr125[i]) << i;

  // crf450(2018): peak 35.4 at 7500 rpm, 0 at 12000, then -10 falling by
  // one a point.
  const bike_info &f = entry("crf450(2018)");
  // Every point but 15 must be strictly lower, so the peak is unique and cannot be a plateau.
  // Point 15 is left out because it would fail against itself.
  for (int i = 0; i < BIKE_CURVE_POINTS; i++)
    if (i != 15) {
      EXPECT_LT(f.torque[i], 35.4f) << i;
    }
  EXPECT_EQ(f.torque[15], 35.4f);
  EXPECT_EQ(f.torque[24], 0.0f);
  EXPECT_GT(f.torque[23], 0.0f);
  // The curve drops straight from 0 at point 24 to -10 at point 25, then loses one a point and
  // ends at -34 at point 49.
  for (int i = 25; i < BIKE_CURVE_POINTS; i++)
    EXPECT_EQ(f.torque[i], (float)(-10 - (i - 25))) << i;

  // rs50cr: 1 up to 4500 rpm, peak 4.31 at 9500, 0 at 13500.
  const bike_info &r = entry("rs50cr");
  // Points 0 to 9 cover 0 to 4500 rpm; the check after the loop makes sure the flat part ends
  // there.
  for (int i = 0; i <= 9; i++)
    EXPECT_EQ(r.torque[i], 1.0f) << i;
  EXPECT_GT(r.torque[10], 1.0f);
  for (int i = 0; i < BIKE_CURVE_POINTS; i++)
    if (i != 19) {
      EXPECT_LT(r.torque[i], 4.31f) << i;
    }
  EXPECT_EQ(r.torque[19], 4.31f);
  // Points 26, 27 and 28 must be above, at and below zero, which pins the crossing to 13500 rpm
  // exactly.
  EXPECT_GT(r.torque[26], 0.0f);
  EXPECT_EQ(r.torque[27], 0.0f);
  EXPECT_LT(r.torque[28], 0.0f);
}

TEST(BikeInfoTable, EngineBrakingCurvesByEngineKind) {
  // Points 0-21 as listed, then pairs falling by step to the end.
  const float two_stroke[22] = {2,  2,     1,    0,     -1, -1.2f, -1.4f, -1.6f, -1.8f, -2, -2.25f,
                                -2.5f, -2.75f, -3, -3.33f, -3.67f, -4, -5, -6, -7, -8, -9};
  // From point 4 on these are half the two-stroke values, for example -1.665 against -3.33; the
  // first four points are the same.
  const float fifty[22] = {2,     1 + 1, 1,      0,      -0.5f, -0.6f, -0.7f, -0.8f, -0.9f, -1, -1.125f,
                           -1.25f, -1.375f, -1.5f, -1.665f, -1.835f, -2, -2.5f, -3, -3.5f, -4, -4.5f};
  for (const bike_info &b : bike_info_table) {
    std::string cls = b.engine_class;
    float want[BIKE_CURVE_POINTS];
    if (cls == "250f" || cls == "450f") {
      want[0] = 2, want[1] = 2, want[2] = 1, want[3] = 0;
      // Integer division makes pairs of equal points: 4 and 5 give -1, 6 and 7 give -2, and the
      // last point, 49, gives -(45 / 2 + 1) = -23.
      for (int i = 4; i < BIKE_CURVE_POINTS; i++)
        want[i] = -(float)((i - 4) / 2 + 1);
    } else {
      const float *head = cls == "50" ? fifty : two_stroke;
      // These continue the listed points: the 125s and two-stroke 250s go on from -9 to -10 in
      // steps of 1, the 50s from -4.5 to -5 in steps of 0.5.
      float start = cls == "50" ? -5 : -10, step = cls == "50" ? 0.5f : 1;
      for (int i = 0; i < 22; i++)
        want[i] = head[i];
      // The pairs start at point 22. Point 49 is 13 steps on, giving -10 - 13 = -23, or -5 - 6.5 =
      // -11.5 for a 50.
      for (int i = 22; i < BIKE_CURVE_POINTS; i++)
        want[i] = start - step * (float)((i - 22) / 2);
    }
    // The wanted values are built from the same literals or from exact halves and whole numbers,
    // so exact equality is fair. ASSERT ends the test at the first wrong point instead of
    // reporting a long run of them.
    for (int i = 0; i < BIKE_CURVE_POINTS; i++)
      ASSERT_EQ(b.engine_braking[i], want[i]) << b.id << " point " << i;
  }
  EXPECT_EQ(entry("cr125").engine_braking[49], -23);
  EXPECT_EQ(entry("rs50yz").engine_braking[49], -11.5f);
}

TEST(BikeInfoTable, DerivedModelsStayCloseToTheirClassRow) {
  // Each class has one reference row, whose exact values are tested above. A new class needs a
  // pair here, or the null check on ref stops the test.
  const char *reference[][2] = {
      {"125", "cr125"}, {"250f", "crf250(2017)"}, {"450f", "crf450(2018)"}, {"250", "kx250(2006)"}, {"50", "rs50cr"}};
  // The strict comparison keeps the first of equal maxima, so a flat top reports its lowest engine
  // speed.
  auto peak_index = [](const float *curve) {
    int best = 0;
    for (int i = 1; i < BIKE_CURVE_POINTS; i++)
      if (curve[i] > curve[best])
        best = i;
    return best;
  };
  // Reaching zero counts as crossing, and -1 means the curve never gets there.
  auto zero_index = [](const float *curve) {
    for (int i = 0; i < BIKE_CURVE_POINTS; i++)
      if (curve[i] <= 0)
        return i;
    return -1;
  };
  // Counts rows whose frame mass is not the reference's. The closeness checks would all pass if
  // every row were a plain copy of its class row, so this count is what catches that.
  int differing = 0;
  for (const bike_info &b : bike_info_table) {
    const bike_info *ref = nullptr;
    for (auto &r : reference)
      if (std::string(b.engine_class) == r[0])
        ref = bike_info_lookup(r[1]);
    ASSERT_NE(ref, nullptr) << b.id;
    // The tolerance is a share of the wanted value, with 0.001 on top of the round percentage for
    // rounding: the 6 % peak limit is passed as 0.061. It needs a positive want, since a negative
    // one gives a negative tolerance that no value can meet.
    auto near = [&](float got, float want, float share, const char *what) {
      EXPECT_NEAR(got, want, want * share) << b.id << " " << what;
    };
    near(b.frame_mass, ref->frame_mass, 0.031f, "frame mass");
    near(b.fork_mass, ref->fork_mass, 0.021f, "fork mass");
    near(b.swingarm_mass, ref->swingarm_mass, 0.031f, "swingarm mass");
    near(b.fork_spring_rate[1], ref->fork_spring_rate[1], 0.031f, "fork spring");
    near(b.shock_spring_rate[0], ref->shock_spring_rate[0], 0.031f, "shock spring");
    near(b.engine_inertia, ref->engine_inertia, 0.031f, "inertia");
    // Sprockets have whole teeth, so the rear may differ by one tooth rather than by a percentage;
    // the front and the rider's mass must match exactly.
    EXPECT_NEAR(b.rear_sprocket, ref->rear_sprocket, 1) << b.id;
    EXPECT_EQ(b.front_sprocket, ref->front_sprocket) << b.id;
    EXPECT_EQ(b.rider_mass, ref->rider_mass) << b.id;
    // Only five gears are compared. The sixth is -1 on most rows, which would turn the tolerance
    // negative and fail even on equal values.
    for (int g = 0; g < 5; g++)
      near(b.gear_ratios[g], ref->gear_ratios[g], 0.016f, "gear");
    // The torque curve keeps its shape: the same peak and zero crossing
    // points, a peak within 6 %.
    EXPECT_EQ(peak_index(b.torque), peak_index(ref->torque)) << b.id;
    // Smooth and without overshoot: rising to the peak, falling from it
    // to the zero crossing.
    int peak = peak_index(b.torque), zero = zero_index(b.torque);
    // Equality is allowed because curves may start flat, as cr125 does with 5 at its first five
    // points.
    for (int i = 1; i <= peak; i++)
      EXPECT_GE(b.torque[i], b.torque[i - 1]) << b.id << " point " << i;
    // The fall is checked up to and including the crossing. If there were none, zero would be -1
    // and this loop would not run, but the comparison with the reference's crossing would still
    // fail.
    for (int i = peak + 1; i <= zero; i++)
      EXPECT_LE(b.torque[i], b.torque[i - 1]) << b.id << " point " << i;
    EXPECT_EQ(zero_index(b.torque), zero_index(ref->torque)) << b.id;
    near(b.torque[peak_index(b.torque)], ref->torque[peak_index(ref->torque)], 0.061f, "peak torque");
    // The comparison adds 0 or 1. The final bound of 80 - 5 - 3 = 72 leaves room for the five
    // reference rows and three more that happen to share a frame mass.
    differing += b.frame_mass != ref->frame_mass;
  }
  // Only the five reference rows are their class's row itself.
  EXPECT_GE(differing, BIKE_INFO_COUNT - 5 - 3);
}

// ---------------------------------------------------------------- queries

TEST(BikeInfoLookup, FindsExactIdsOnly) {
  // The misses cover each way a loose match could creep in: different case, a trailing space, a
  // shortened id, a model without its year, and the empty string.
  struct lookup_case {
    const char *id;
    int index;  // -1: not found
  } cases[] = {
      {"cr125", 0},      {"rs50yz", 79},      {"yz250f_se(2006)", 44}, {"CR125", -1},
      {"cr125 ", -1},    {"cr12", -1},        {"crf250", -1},          {"", -1},
      {"kx250f(2007)", 15},
  };
  for (const lookup_case &c : cases) {
    const bike_info *got = bike_info_lookup(c.id);
    // A null result is turned into -1 here, so hits and misses go through one comparison.
    EXPECT_EQ(got ? bike_info_index(got) : -1, c.index) << c.id;
  }
  EXPECT_EQ(bike_info_lookup(nullptr), nullptr);
}

TEST(BikeInfoLookup, UnknownIdsFallBackWithAMessage) {
  // A null message means that nothing may be printed. The fallback depends only on whether the id
  // contains "125": then it is cr125, otherwise kx250f(2007), even for crf250, which has rows of
  // its own with years.
  struct fallback_case {
    const char *id, *chosen, *message;
  } cases[] = {
      {"cr125", "cr125", nullptr},
      {"xr125", "cr125", "bike info for 'xr125' not found using 'cr125' instead"},
      {"CR125(2020)", "cr125", "bike info for 'CR125(2020)' not found using 'cr125' instead"},
      {"crf250", "kx250f(2007)", "bike info for 'crf250' not found using 'kx250f(2007)' instead"},
      {"banana", "kx250f(2007)", "bike info for 'banana' not found using 'kx250f(2007)' instead"},
      {"", "kx250f(2007)", "bike info for '' not found using 'kx250f(2007)' instead"},
      // The requested id is cut at 20 characters in the message.
      {"a-very-long-model-name-125", "cr125",
       "bike info for 'a-very-long-model-na' not found using 'cr125' instead"},
  };
  for (const fallback_case &c : cases) {
    // The marker makes the last line known before each call. Without it, a silent call could not
    // be told from one that printed, as the previous case's message would still be the last line.
    console_print("marker");
    // The choice reads the whole id, not the cut one: in the long-name case the 20 characters
    // shown no longer contain 125, yet cr125 is still chosen.
    const bike_info *got = bike_info_choose(c.id);
    ASSERT_NE(got, nullptr) << c.id;
    EXPECT_STREQ(got->id, c.chosen) << c.id;
    EXPECT_EQ(last_console_line(), c.message ? c.message : "marker") << c.id;
  }
}

TEST(BikeInfoQueries, CurveLookupClampsAndInterpolates) {
  const bike_info &c = entry("cr125");
  // Speed times 0.002 gives the position on the curve. 12600 rpm is 25.2, so torque is 2.1 * 0.8 +
  // 0 * 0.2 = 1.68 and braking lies a fifth of the way from -11 to -12. Positions below 0 or above
  // 49 are held at the end points, so no speed can index outside the 50 points.
  struct curve_case {
    float rpm, torque, braking;
  } cases[] = {
      {0, 5, 2},
      {-1, 5, 2},
      {-100000, 5, 2},
      {24500, -11, -23},
      {24999, -11, -23},
      {1e9f, -11, -23},
      {12250, (12.74f + 2.1f) / 2, -11},   // halfway between points 24 and 25
      {1250, 5, 0.5f},                      // halfway between 1 and 0
      {12600, 2.1f * 0.8f, -11.2f},         // a fifth of the way from point 25 to 26
      {24250, -11, -23},
      {2000, 5, -1},
  };
  for (const curve_case &k : cases) {
    EXPECT_NEAR(bike_info_torque(&c, k.rpm), k.torque, 1e-4f) << k.rpm;  // rpm * 0.002 in single precision
    EXPECT_NEAR(bike_info_engine_braking(&c, k.rpm), k.braking, 1e-4f) << k.rpm;
  }
  // A speed that is not a number reads point 0 instead of indexing with it.
  EXPECT_EQ(bike_info_torque(&c, NAN), 5);
  // The limit comes from its own field, not from the torque curve, whose zero lies at 13000 rpm.
  EXPECT_EQ(bike_info_rev_limit(&c), 12750);
}

TEST(BikeInfoQueries, SetupDisplayValues) {
  const bike_info &c = entry("cr125");
  // The setup queries share one signature, so a function pointer can drive them all. Each takes a
  // setting from 0 to 1, clamps it and blends the row's two end values. For the fork spring at 0.5
  // the mean of 322.545 and 860.120 is 591.333, times 0.00074408 gives 0.4400. That factor is half
  // of pounds per foot to kg/mm, because the result is per leg.
  struct display_case {
    float (*query)(const bike_info *, float);
    float x, want, tolerance;
    const char *what;
  } cases[] = {
      {bike_info_fork_spring_rate, 0.5f, 0.4400f, 5e-5f, "fork spring kg/mm per leg"},
      {bike_info_fork_spring_rate, 0, 322.545135f * 0.0007440819724087572f, 1e-6f, "fork spring soft"},
      {bike_info_fork_spring_rate, 2, 860.1203f * 0.0007440819724087572f, 1e-6f, "fork spring clamped"},
      {bike_info_fork_spring_rate, -1, 322.545135f * 0.0007440819724087572f, 1e-6f, "fork spring clamped"},
      {bike_info_fork_preload, 1, 25.4f, 1e-3f, "fork preload mm"},
      {bike_info_fork_preload, 0.5f, 12.7f, 1e-3f, "fork preload mm"},
      {bike_info_fork_oil_level, 0, 127.0f, 1e-3f, "fork oil level mm"},
      {bike_info_fork_oil_level, 1, 76.2f, 1e-3f, "fork oil level mm"},
      {bike_info_shock_spring_rate, 0.5f, 4.7000f, 5e-4f, "shock spring kg/mm"},
      {bike_info_shock_preload, 1, 101.6f, 1e-3f, "shock preload mm"},
      {bike_info_shock_preload, 7, 101.6f, 1e-3f, "shock preload clamped"},
  };
  for (const display_case &k : cases)
    EXPECT_NEAR(k.query(&c, k.x), k.want, k.tolerance) << k.what << " at " << k.x;
  // Sprocket queries take no setting and return the row's tooth count, so they are checked outside
  // the table.
  EXPECT_EQ(bike_info_front_sprocket(&c), 13);
  EXPECT_EQ(bike_info_rear_sprocket(&c), 52);
  EXPECT_EQ(bike_info_rear_sprocket(&entry("rs50cr")), 55);
}
