// The rules behind the bike's setters, over plain values: every clamp,
// the control inputs' crash rules, the present-gear search and the
// edge-triggered shift, the sprocket adjustment, the fork and shock values
// from a setup, the rider mass split, the setup bits and the ranges and
// defaults of the twenty assist values. No bike record, no physics: the
// setters apply these to a bike. Plain CPU code.
#pragma once

#include "bike/bike_info.h"

#include <cstdint>

// ---------------------------------------------------------------- clamps

// x limited to [lo, hi], min then max: above gives hi, below gives lo; a
// value that is not a number gives lo.
float bike_clamp(float x, float lo, float hi);

// Throttle, dab and back-up: at most 1; 0 when negative or while crashed
// (crash timer above 0).
float bike_pedal_value(float x, int crashed);
// Lean (forward negative): -1..1; 0 while crashed.
float bike_lean_value(float x, int crashed);

// ---------------------------------------------------------------- gears
// Gears count from 0 (first) to 5 (sixth); a ratio of 0 or less marks an
// absent gear.

// The gear a target gear lands in: 0 for a target of 0 or less; else the
// target (at most 5) or, when absent, the next lower of up to three more,
// 0 as soon as the search reaches first gear; when all four are absent,
// 1 if the second gear exists, else 0.
int32_t bike_gear_search(const float ratios[BIKE_GEARS], int32_t target);
// One shift input (-1, 0 or 1) against the last one: nothing while
// crashed, for an input outside -1..1 or one equal to the last (holding a
// shift shifts once; 0 re-arms it); else *last_shift = input and the gear
// becomes the search of gear + input. Answers the new gear.
int32_t bike_shift(const float ratios[BIKE_GEARS], int32_t gear, int32_t *last_shift, int32_t input, int crashed);

// ---------------------------------------------------------------- drive

// Teeth of a sprocket after an adjustment: max(3, floor(stock + clamp(a, -2, 2))).
float bike_sprocket_teeth(float stock, float adjustment);
// Final drive (rear teeth / front teeth) of the model with the adjustments.
float bike_final_drive(const bike_info *info, float front_adjustment, float rear_adjustment);

// ---------------------------------------------------------------- suspension

struct bike_fork_setting {
  float compression, slow_compression, rebound, slow_rebound, spring_rate, preload, oil_level;
};
struct bike_shock_setting {
  float compression, slow_compression, rebound, slow_rebound, spring_rate, preload;
};

// Model values from a setup: compression and rebound are the model's base
// damping times a factor clamped to [0.25, 4], the slow terms the base
// times a factor clamped to [-1, 1], spring rate, preload and oil level
// the model's pair blended by a setting clamped to [0, 1] (0 = first).
bike_fork_setting bike_fork_from_setup(const bike_info *info, const bike_fork_setting &setup);
bike_shock_setting bike_shock_from_setup(const bike_info *info, const bike_shock_setting &setup);
// The default setup: fork (1, 0, 1, 0, 0.5, 0.5, 0), shock (2, 0, 2, 1, 0.5, 0.5).
extern const bike_fork_setting bike_default_fork_setup;
extern const bike_shock_setting bike_default_shock_setup;

// ---------------------------------------------------------------- masses

// The rider's share of the rider mass carried by the rider body, x clamped
// to [0.33, 0.5]; the rest rides on the frame body. Slugs.
void bike_mass_split(const bike_info *info, float x, float *frame_mass, float *rider_mass);

// ---------------------------------------------------------------- setup bits

enum {
  BIKE_BIT_AIR_STEERING = 1 << 0,
  BIKE_BIT_STOP_WHEELIES = 1 << 1,
  BIKE_BIT_STOP_STOPPIES = 1 << 2,
  BIKE_BIT_FRONT_ANTILOCK = 1 << 3,
  BIKE_BIT_REAR_ANTILOCK = 1 << 4,
  BIKE_BIT_AUTO_SHIFT = 1 << 5,
  BIKE_BIT_AUTO_DAB = 1 << 6,
  BIKE_BIT_AUTO_ALIGN = 1 << 7,
  // Steering in the air, stop stoppies, front antilock and auto align.
  BIKE_DEFAULT_SETUP_BITS = BIKE_BIT_AIR_STEERING | BIKE_BIT_STOP_STOPPIES | BIKE_BIT_FRONT_ANTILOCK | BIKE_BIT_AUTO_ALIGN,
};

// The bits with the flag set from the low bit of value.
uint8_t bike_setup_bit(uint8_t bits, uint8_t flag, int32_t value);
// The bits with the two stop bits (wheelies, stoppies) from the low two
// bits of value (0 off, 3 both, 2 stoppies only).
uint8_t bike_setup_stop_bits(uint8_t bits, int32_t value);

// ---------------------------------------------------------------- assists

// The twenty assist values, in the bike record's order.
enum {
  BIKE_ROLL_DAMPING,
  BIKE_LEVELING,
  BIKE_ROLL_LIMIT_FACTOR,
  BIKE_ROLL_LIMIT_ANGLE,
  BIKE_STEERING_DAMPING,
  BIKE_STEERING_STRENGTH,
  BIKE_MAX_STEERING_FORCE,
  BIKE_DIRECT_STEERING,
  BIKE_SLOW_DAMPING_SPEED,
  BIKE_SLOW_DAMPING_FACTOR,
  BIKE_LAND_DAMPING_RAMPUP,
  BIKE_LAND_DAMPING_FALLOFF,
  BIKE_LAND_DAMPING_FACTOR,
  BIKE_AUTO_CLUTCH_RPMS,
  BIKE_BRAKE_TORQUE,
  BIKE_REAR_BRAKE_TORQUE,
  BIKE_MAX_DAB_SPEED,
  BIKE_FULL_LOCK_SPEED,
  BIKE_RESTRICTED_LOCK_SPEED,
  BIKE_RESTRICTED_LOCK,
  BIKE_ASSIST_COUNT,
};

struct bike_assist_range {
  const char *name;
  float low, high;   // the setter's clamp
  float default_value;  // the default setup's value
};
extern const bike_assist_range bike_assist_ranges[BIKE_ASSIST_COUNT];

// The value an assist setter stores: x clamped to the assist's range; 0
// for an assist index out of range.
float bike_assist_value(int32_t assist, float x);
