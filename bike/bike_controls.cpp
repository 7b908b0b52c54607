// Control, setup and assist setters over the rules of bike_setup_rules.
#include "bike/bike_controls.h"

#include "bike/bike.h"
#include "bike/bike_setup_rules.h"

// Turns the values handed in from outside into the bike record's control, setup and assist fields.
// Nearly every setter passes its argument through a helper of the setup rules and stores the
// result at once. Pedal, lean and shift setters also ask whether the crash timer is above 0, but
// only when called: a value stored before a crash is not cleared here, it changes with the next
// call. Sprocket, fork and shock setters read the bike's model info, so the model must be known
// before they or the default setup run.
static int down(const bike_record *bike) { return bike->crash_timer > 0; }

// ---------------------------------------------------------------- controls

void bike_set_throttle(bike_record *bike, float x) { bike->throttle = bike_pedal_value(x, down(bike)); }
// Clutch, brakes and steering skip the crash test, so they still follow the input while the rider
// is down.
void bike_set_clutch(bike_record *bike, float x) { bike->clutch = bike_clamp(x, 0, 1); }
void bike_set_front_brake(bike_record *bike, float x) { bike->front_brake = bike_clamp(x, 0, 1); }
void bike_set_rear_brake(bike_record *bike, float x) { bike->rear_brake = bike_clamp(x, 0, 1); }
void bike_set_steering(bike_record *bike, float x) { bike->steering = bike_clamp(x, -1, 1); }
void bike_set_dab(bike_record *bike, float x) { bike->dab = bike_pedal_value(x, down(bike)); }
void bike_set_back_up(bike_record *bike, float x) { bike->back_up = bike_pedal_value(x, down(bike)); }
void bike_set_lean(bike_record *bike, float x) { bike->lean = bike_lean_value(x, down(bike)); }

// The helper gets the address of last_shift so that it can remember the previous input between
// calls. This is why the 0 between presses must be passed on too: inputs 1, 1, 0, 1 ask for two
// shifts, not three.
void bike_shift_gear(bike_record *bike, int32_t input) {
  bike->gear = bike_shift(bike_info_of(bike)->gear_ratios, bike->gear, &bike->last_shift, input, down(bike));
}

// Uses neither last_shift nor the crash test, so it works while the rider is down and does not
// disturb the press detection of bike_shift_gear.
void bike_set_gear(bike_record *bike, int32_t gear) {
  bike->gear = bike_gear_search(bike_info_of(bike)->gear_ratios, gear);
}

// ---------------------------------------------------------------- setup bits

void bike_set_steer_assist(bike_record *bike, int32_t value) {
  // Only the low bit of the value counts, so 2 switches the bit off and 3 switches it on. The
  // other bits of setup_bits must survive, hence the old word goes in and the new one comes out.
  bike->setup_bits = bike_setup_bit(bike->setup_bits, BIKE_BIT_AIR_STEERING, value);
}
void bike_set_stop_wheelies(bike_record *bike, int32_t value) {
  // Writes two bits in one call: 3 sets both, 1 sets the wheelie bit and clears the stoppie bit. A
  // caller that wants to change one must pass the wanted state of the other as well.
  bike->setup_bits = bike_setup_stop_bits(bike->setup_bits, value);
}
void bike_set_front_antilock(bike_record *bike, int32_t value) {
  bike->setup_bits = bike_setup_bit(bike->setup_bits, BIKE_BIT_FRONT_ANTILOCK, value);
}
void bike_set_rear_antilock(bike_record *bike, int32_t value) {
  bike->setup_bits = bike_setup_bit(bike->setup_bits, BIKE_BIT_REAR_ANTILOCK, value);
}
void bike_set_auto_shift(bike_record *bike, int32_t value) {
  bike->setup_bits = bike_setup_bit(bike->setup_bits, BIKE_BIT_AUTO_SHIFT, value);
}
void bike_set_auto_dab(bike_record *bike, int32_t value) {
  bike->setup_bits = bike_setup_bit(bike->setup_bits, BIKE_BIT_AUTO_DAB, value);
}
void bike_set_auto_align(bike_record *bike, int32_t value) {
  bike->setup_bits = bike_setup_bit(bike->setup_bits, BIKE_BIT_AUTO_ALIGN, value);
}
// Stored whole in a field of its own, not as a setup bit, so 2 counts as on here.
void bike_set_arcade(bike_record *bike, int32_t value) { bike->arcade = value; }

// ---------------------------------------------------------------- assists

static void set_assist(bike_record *bike, int32_t assist, float x) {
  *bike_assist_field(bike, assist) = bike_assist_value(assist, x);
}

// In this group the assist id picks both the field to write and the range to clamp to. A setter
// therefore differs from its neighbours only in its id, and a wrong id would write another
// assist's field without any error.
void bike_set_roll_damping(bike_record *bike, float x) { set_assist(bike, BIKE_ROLL_DAMPING, x); }
void bike_set_leveling(bike_record *bike, float x) { set_assist(bike, BIKE_LEVELING, x); }
void bike_set_roll_limit_factor(bike_record *bike, float x) { set_assist(bike, BIKE_ROLL_LIMIT_FACTOR, x); }
void bike_set_roll_limit_angle(bike_record *bike, float x) { set_assist(bike, BIKE_ROLL_LIMIT_ANGLE, x); }
void bike_set_steering_damping(bike_record *bike, float x) { set_assist(bike, BIKE_STEERING_DAMPING, x); }
void bike_set_steering_strength(bike_record *bike, float x) { set_assist(bike, BIKE_STEERING_STRENGTH, x); }
void bike_set_max_steering_force(bike_record *bike, float x) { set_assist(bike, BIKE_MAX_STEERING_FORCE, x); }
void bike_set_direct_steering(bike_record *bike, float x) { set_assist(bike, BIKE_DIRECT_STEERING, x); }
void bike_set_slow_damping_speed(bike_record *bike, float x) { set_assist(bike, BIKE_SLOW_DAMPING_SPEED, x); }
void bike_set_slow_damping_factor(bike_record *bike, float x) { set_assist(bike, BIKE_SLOW_DAMPING_FACTOR, x); }
void bike_set_land_damping_rampup(bike_record *bike, float x) { set_assist(bike, BIKE_LAND_DAMPING_RAMPUP, x); }
void bike_set_land_damping_falloff(bike_record *bike, float x) { set_assist(bike, BIKE_LAND_DAMPING_FALLOFF, x); }
void bike_set_land_damping_factor(bike_record *bike, float x) { set_assist(bike, BIKE_LAND_DAMPING_FACTOR, x); }
void bike_set_auto_clutch_rpms(bike_record *bike, float x) { set_assist(bike, BIKE_AUTO_CLUTCH_RPMS, x); }
void bike_set_brake_torque(bike_record *bike, float x) { set_assist(bike, BIKE_BRAKE_TORQUE, x); }
void bike_set_rear_brake_torque(bike_record *bike, float x) { set_assist(bike, BIKE_REAR_BRAKE_TORQUE, x); }
void bike_set_max_dab_speed(bike_record *bike, float x) { set_assist(bike, BIKE_MAX_DAB_SPEED, x); }
void bike_set_full_lock_speed(bike_record *bike, float x) { set_assist(bike, BIKE_FULL_LOCK_SPEED, x); }
void bike_set_restricted_lock_speed(bike_record *bike, float x) {
  set_assist(bike, BIKE_RESTRICTED_LOCK_SPEED, x);
}
void bike_set_restricted_lock(bike_record *bike, float x) { set_assist(bike, BIKE_RESTRICTED_LOCK, x); }

// ---------------------------------------------------------------- drive and suspension

void bike_set_sprockets(bike_record *bike, float front_adjustment, float rear_adjustment) {
  // Works from the model's stock sprockets, not from the current final_drive, so calls do not add
  // up and (0, 0) brings the stock ratio back.
  bike->final_drive = bike_final_drive(bike_info_of(bike), front_adjustment, rear_adjustment);
}

void bike_set_fork(bike_record *bike, float compression, float slow_compression, float rebound, float slow_rebound,
                   float spring_rate, float preload, float oil_level) {
  // The settings fill the struct by position, so their order must match its fields. What comes
  // back is in the model's own values, no longer in setup units; feeding the stored fields in
  // again would convert them twice.
  bike_fork_setting f = bike_fork_from_setup(
      bike_info_of(bike), {compression, slow_compression, rebound, slow_rebound, spring_rate, preload, oil_level});
  bike->fork_compression = f.compression;
  bike->fork_slow_compression = f.slow_compression;
  bike->fork_rebound = f.rebound;
  bike->fork_slow_rebound = f.slow_rebound;
  bike->fork_spring_rate = f.spring_rate;
  bike->fork_preload = f.preload;
  bike->fork_oil_level = f.oil_level;
}

void bike_set_shock(bike_record *bike, float compression, float slow_compression, float rebound, float slow_rebound,
                    float spring_rate, float preload) {
  // Same conversion as for the fork, but without an oil level.
  bike_shock_setting s = bike_shock_from_setup(bike_info_of(bike),
                                               {compression, slow_compression, rebound, slow_rebound, spring_rate, preload});
  bike->shock_compression = s.compression;
  bike->shock_slow_compression = s.slow_compression;
  bike->shock_rebound = s.rebound;
  bike->shock_slow_rebound = s.slow_rebound;
  bike->shock_spring_rate = s.spring_rate;
  bike->shock_preload = s.preload;
}

void bike_set_rider_springs(bike_record *bike, float y, float z) {
  // Kept as plain 0..1 settings: unlike fork and shock values, they are not converted with the
  // model's data here.
  bike->rider_yspring = bike_clamp(y, 0, 1);
  bike->rider_zspring = bike_clamp(z, 0, 1);
}

void bike_set_rider_damping(bike_record *bike, float y, float z) {
  bike->rider_ydamping = bike_clamp(y, 0, 1);
  bike->rider_zdamping = bike_clamp(z, 0, 1);
}

void bike_set_rider_mass_distribution(bike_record *bike, float x) {
  // Mass can only be shared out between bodies that exist. Before both are made the call does
  // nothing and x is not remembered, so it has to be made again afterwards.
  if (bike->bodies[BIKE_FRAME] && bike->bodies[BIKE_RIDER])
    bike_set_frame_and_rider_mass(bike, x);
}

// Leaves the control inputs, the gear and the mass distribution alone.
void bike_default_setup(bike_record *bike) {
  bike_set_sprockets(bike, 0, 0);
  // The defaults are in setup units, so they go through the normal setters and come out scaled for
  // this bike's model.
  const bike_fork_setting &f = bike_default_fork_setup;
  bike_set_fork(bike, f.compression, f.slow_compression, f.rebound, f.slow_rebound, f.spring_rate, f.preload,
                f.oil_level);
  const bike_shock_setting &s = bike_default_shock_setup;
  bike_set_shock(bike, s.compression, s.slow_compression, s.rebound, s.slow_rebound, s.spring_rate, s.preload);
  bike_set_rider_springs(bike, 0.5f, 0.5f);
  bike_set_rider_damping(bike, 0.75f, 0.75f);
  // The loop index serves as assist id and as table index, so the ids must run from 0 without gaps
  // and bike_assist_ranges must list them in the same order.
  for (int32_t i = 0; i < BIKE_ASSIST_COUNT; i++)
    set_assist(bike, i, bike_assist_ranges[i].default_value);
  // Replaces the whole word, so a bit that is not among the defaults is cleared.
  bike->setup_bits = BIKE_DEFAULT_SETUP_BITS;
  bike->arcade = 0;
}
