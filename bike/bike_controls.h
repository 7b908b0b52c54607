// The setters through which everything outside the simulation drives a
// bike: the nine control inputs (set every tic by the player's bindings or
// by state frames), the edge-triggered gear shift, and the setup and
// assist values the front end applies from a rider's setup (already in
// model units: radians, units per second, settings 0..1). Each setter
// clamps with the rules of bike_setup_rules.h; the dynamics step only reads
// the fields. Main thread only.
#pragma once

#include <cstdint>

struct bike_record;

// ---------------------------------------------------------------- controls
// Throttle, dab and back-up: at most 1, 0 when negative or while the rider
// is down (crash timer above 0). Lean: -1..1 (forward negative), 0 while
// down. Clutch (1 = engaged), brakes: 0..1. Steering: -1..1.

void bike_set_throttle(bike_record *bike, float x);
void bike_set_clutch(bike_record *bike, float x);
void bike_set_front_brake(bike_record *bike, float x);
void bike_set_rear_brake(bike_record *bike, float x);
void bike_set_steering(bike_record *bike, float x);
void bike_set_dab(bike_record *bike, float x);
void bike_set_back_up(bike_record *bike, float x);
void bike_set_lean(bike_record *bike, float x);
// Shift input -1, 0 or 1: one gear per press (0 re-arms), ignored while
// down; lands on a gear the model has (no neutral, first gear is 0).
void bike_shift_gear(bike_record *bike, int32_t input);
// Sets the gear through the present-gear search (nothing calls it).
void bike_set_gear(bike_record *bike, int32_t gear);

// ---------------------------------------------------------------- setup bits
// Each takes the low bit of the value; the stop bits the low two bits
// (1 wheelies, 2 stoppies).

void bike_set_steer_assist(bike_record *bike, int32_t value);
void bike_set_stop_wheelies(bike_record *bike, int32_t value);
void bike_set_front_antilock(bike_record *bike, int32_t value);
void bike_set_rear_antilock(bike_record *bike, int32_t value);
void bike_set_auto_shift(bike_record *bike, int32_t value);
void bike_set_auto_dab(bike_record *bike, int32_t value);
void bike_set_auto_align(bike_record *bike, int32_t value);
// Any integer; nonzero is on.
void bike_set_arcade(bike_record *bike, int32_t value);

// ---------------------------------------------------------------- assists
// Each clamps to its range (bike_assist_ranges).

void bike_set_roll_damping(bike_record *bike, float x);
void bike_set_leveling(bike_record *bike, float x);
void bike_set_roll_limit_factor(bike_record *bike, float x);
void bike_set_roll_limit_angle(bike_record *bike, float x);
void bike_set_steering_damping(bike_record *bike, float x);
void bike_set_steering_strength(bike_record *bike, float x);
void bike_set_max_steering_force(bike_record *bike, float x);
void bike_set_direct_steering(bike_record *bike, float x);
void bike_set_slow_damping_speed(bike_record *bike, float x);
void bike_set_slow_damping_factor(bike_record *bike, float x);
void bike_set_land_damping_rampup(bike_record *bike, float x);
void bike_set_land_damping_falloff(bike_record *bike, float x);
void bike_set_land_damping_factor(bike_record *bike, float x);
void bike_set_auto_clutch_rpms(bike_record *bike, float x);
void bike_set_brake_torque(bike_record *bike, float x);
void bike_set_rear_brake_torque(bike_record *bike, float x);
void bike_set_max_dab_speed(bike_record *bike, float x);
void bike_set_full_lock_speed(bike_record *bike, float x);
void bike_set_restricted_lock_speed(bike_record *bike, float x);
void bike_set_restricted_lock(bike_record *bike, float x);

// ---------------------------------------------------------------- drive and suspension

// Final drive from the stock sprockets with each adjustment clamped to
// +-2 teeth, floored, at least 3 teeth.
void bike_set_sprockets(bike_record *bike, float front_adjustment, float rear_adjustment);
// Damping factors 0.25..4 of the model's base values, slow terms -1..1 of
// the base, spring rate, preload and oil level settings 0..1 blending the
// model's pairs.
void bike_set_fork(bike_record *bike, float compression, float slow_compression, float rebound, float slow_rebound,
                   float spring_rate, float preload, float oil_level);
void bike_set_shock(bike_record *bike, float compression, float slow_compression, float rebound, float slow_rebound,
                    float spring_rate, float preload);
// Rider spring and damping values (vertical y, fore-and-aft z), each 0..1.
void bike_set_rider_springs(bike_record *bike, float y, float z);
void bike_set_rider_damping(bike_record *bike, float y, float z);
// Re-masses the frame and rider bodies with the rider's share 0.33..0.5;
// the total mass stays.
void bike_set_rider_mass_distribution(bike_record *bike, float x);

// The setup every new bike starts with: stock sprockets, fork
// (1, 0, 1, 0, 0.5, 0.5, 0), shock (2, 0, 2, 1, 0.5, 0.5), rider springs
// 0.5 and damping 0.75, every assist at its default, steering in the air,
// stop stoppies, front antilock and auto align on, arcade off.
void bike_default_setup(bike_record *bike);
