// The setters' rules over plain values (bike/bike_setup_rules.h).
#include "bike/bike_setup_rules.h"

#include <cmath>

// A value that is not a number needs its own test: it fails x < hi, so without the test it would
// come out as hi.
float bike_clamp(float x, float lo, float hi) {
  if (!(x == x))
    return lo;
  x = x < hi ? x : hi;
  return x > lo ? x : lo;
}

float bike_pedal_value(float x, int crashed) {
  // Written as !(x >= 0) so that a value that is not a number also gives 0.
  if (crashed || !(x >= 0))
    return 0;
  return x < 1 ? x : 1;
}

float bike_lean_value(float x, int crashed) { return crashed ? 0 : bike_clamp(x, -1, 1); }

int32_t bike_gear_search(const float ratios[BIKE_GEARS], int32_t target) {
  if (target <= 0)
    return 0;
  // c is at least 1 here, so candidate reaches 0, and returns, before it could go negative. With
  // gears 4 and 5 absent, a target of 5 tries 5, 4 and 3 and lands in 3.
  int32_t c = target < BIKE_GEARS - 1 ? target : BIKE_GEARS - 1;
  for (int32_t k = 0; k < 4; k++) {
    int32_t candidate = c - k;
    if (candidate == 0)
      return 0;
    if (ratios[candidate] > 0)
      return candidate;
  }
  return ratios[1] > 0 ? 1 : 0;
}

int32_t bike_shift(const float ratios[BIKE_GEARS], int32_t gear, int32_t *last_shift, int32_t input, int crashed) {
  // A refused input is not stored in *last_shift. An accepted one is stored even when the gear
  // stays: an upshift from 3 with gear 4 absent searches down from 4 and lands in 3 again.
  if (crashed || input == *last_shift || input < -1 || input > 1)
    return gear;
  *last_shift = input;
  return bike_gear_search(ratios, gear + input);
}

float bike_sprocket_teeth(float stock, float adjustment) {
  // The floor comes after the sum: 13 teeth with -1.5 give 11.5, then 11. The minimum of 3 also
  // keeps bike_final_drive from dividing by zero.
  float teeth = floorf(stock + bike_clamp(adjustment, -2, 2));
  return teeth > 3 ? teeth : 3;
}

float bike_final_drive(const bike_info *info, float front_adjustment, float rear_adjustment) {
  return bike_sprocket_teeth(info->rear_sprocket, rear_adjustment) /
         bike_sprocket_teeth(info->front_sprocket, front_adjustment);
}

const bike_fork_setting bike_default_fork_setup = {1, 0, 1, 0, 0.5f, 0.5f, 0};
const bike_shock_setting bike_default_shock_setup = {2, 0, 2, 1, 0.5f, 0.5f};

bike_fork_setting bike_fork_from_setup(const bike_info *info, const bike_fork_setting &s) {
  bike_fork_setting f;
  // Factors scale the model's own values: a setup of 10 is held at 4 times the base, while a
  // negative slow factor reverses the sign of the slow term.
  f.compression = info->fork_compression * bike_clamp(s.compression, 0.25f, 4);
  f.slow_compression = info->fork_slow_compression * bike_clamp(s.slow_compression, -1, 1);
  f.rebound = info->fork_rebound * bike_clamp(s.rebound, 0.25f, 4);
  f.slow_rebound = info->fork_slow_rebound * bike_clamp(s.slow_rebound, -1, 1);
  f.spring_rate = bike_pair_blend(info->fork_spring_rate, s.spring_rate);
  f.preload = bike_pair_blend(info->fork_preload, s.preload);
  f.oil_level = bike_pair_blend(info->fork_oil_level, s.oil_level);
  return f;
}

bike_shock_setting bike_shock_from_setup(const bike_info *info, const bike_shock_setting &s) {
  bike_shock_setting k;
  k.compression = info->shock_compression * bike_clamp(s.compression, 0.25f, 4);
  k.slow_compression = info->shock_slow_compression * bike_clamp(s.slow_compression, -1, 1);
  k.rebound = info->shock_rebound * bike_clamp(s.rebound, 0.25f, 4);
  k.slow_rebound = info->shock_slow_rebound * bike_clamp(s.slow_rebound, -1, 1);
  k.spring_rate = bike_pair_blend(info->shock_spring_rate, s.spring_rate);
  k.preload = bike_pair_blend(info->shock_preload, s.preload);
  return k;
}

void bike_mass_split(const bike_info *info, float x, float *frame_mass, float *rider_mass) {
  // The two results add up to frame plus rider mass for any x: a rider of 5 at 0.4 gives 2 to the
  // rider body and 3 to the frame.
  x = bike_clamp(x, 0.33f, 0.5f);
  *frame_mass = info->frame_mass + info->rider_mass * (1 - x);
  *rider_mass = info->rider_mass * x;
}

uint8_t bike_setup_bit(uint8_t bits, uint8_t flag, int32_t value) {
  return (uint8_t)((value & 1) ? bits | flag : bits & ~flag);
}

uint8_t bike_setup_stop_bits(uint8_t bits, int32_t value) {
  // The shift by one works because the two flags are the neighbouring bits 1 and 2.
  return (uint8_t)((bits & ~(BIKE_BIT_STOP_WHEELIES | BIKE_BIT_STOP_STOPPIES)) | ((value & 3) << 1));
}

// Rows are found by position, so their order must follow the enum in the header; a missing last
// row would be zero-filled and hold its assist at 0.
const bike_assist_range bike_assist_ranges[BIKE_ASSIST_COUNT] = {
    {"roll damping", 0, 100, 60},
    {"leveling", 0, 100, 20},
    {"roll limit factor", 0, 64, 10},
    {"roll limit angle", 0, 3.1415927f, 0.7853982f},
    {"steering damping", 0, 100, 45},
    {"steering strength", 0, 100, 75},
    {"max steering force", 0, 1000, 400},
    {"direct steering", 0, 1, 1},
    {"slow damping speed", 0, 100, 0},
    {"slow damping factor", 1, 10, 1},
    {"land damping rampup", 0, 0.5f, 0.0625f},
    {"land damping falloff", 0, 0.5f, 0.25f},
    {"land damping factor", 1, 3, 2},
    {"auto clutch rpms", 0, 5000, 5000},
    {"brake torque", 0, 500, 250},
    {"rear brake torque", 0, 500, 250},
    {"max dab speed", 7, 100, 30},
    {"full lock speed", 1, 100, 10},
    {"restricted lock speed", 1, 100, 50},
    {"restricted lock", 0, 0.7853982f, 0.08726646f},
};

float bike_assist_value(int32_t assist, float x) {
  if (assist < 0 || assist >= BIKE_ASSIST_COUNT)
    return 0;
  // The low bounds matter to the bike step: full_steering divides by the full lock speed and
  // back_up_and_dab by the max dab speed.
  return bike_clamp(x, bike_assist_ranges[assist].low, bike_assist_ranges[assist].high);
}
