/*
 * Keeps a rider's setup in the menu's widget records and moves it two ways: to and from
 * "key=value" text, and onto a simulated bike. One table of keys drives both setup_write and
 * setup_read_pair, so a setting listed there is saved and read back alike. The stability slider is
 * a shortcut that overwrites sixteen assist sliders, and the bike receives those sliders but not
 * stability itself. Texture names read from a file wait in setup_pending_textures until
 * setup_select_pending_textures applies them. While riding, setup_apply_if_stopped guards the
 * transfer to the bike by speed.
 */
#include "frontend/setup.h"

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_info.h"
#include "core/console.h"
#include "core/console_globals.h"
#include "core/stream.h"
#include "core/text.h"
#include "state/settings.h"

#include <ode/ode.h>

#include <cmath>
#include <cstring>

// The kind decides both how a value is written and what reading it does. Stability is saved like a
// slider but has its own kind, because reading it also resets the assists.
enum setup_kind { SETUP_BIKE, SETUP_TEXT, SETUP_TEXTURE, SETUP_STABILITY, SETUP_SLIDER, SETUP_CHOICE };

// One line of the setup file. The record is untyped and is cast according to kind, so the two must
// agree. The table needs exactly SETUP_KEY_COUNT filled rows: a row left out would have a null
// key, which setup_read_pair would hand to strcmp.
struct setup_key {
  const char *key;
  setup_kind kind;
  void *record;
  int texture;  // SETUP_TEXTURE: which choice
};

// These helpers take typed pointers, so the compiler rejects a slider listed as a choice or the
// reverse; rows written out in braces get no such check.
static setup_key slider_key(const char *key, widget_slider *s) { return {key, SETUP_SLIDER, s, 0}; }
static setup_key choice_key(const char *key, widget_choice *c) { return {key, SETUP_CHOICE, c, 0}; }
static setup_key texture_key(const char *key, int texture) { return {key, SETUP_TEXTURE, nullptr, texture}; }

// In the order of the file.
static const setup_key setup_keys[SETUP_KEY_COUNT] = {
    {"bike", SETUP_BIKE, &setup_bike, 0},
    {"name", SETUP_TEXT, &setup_name, 0},
    {"number", SETUP_TEXT, &setup_number, 0},
    texture_key("rider_texture", TEXTURE_RIDER),
    texture_key("head_texture", TEXTURE_HEAD),
    texture_key("bike_texture", TEXTURE_BIKE),
    texture_key("wheel_texture", TEXTURE_WHEEL),
    {"stability", SETUP_STABILITY, &setup_stability, 0},
    slider_key("leveling", &setup_leveling),
    slider_key("roll_damping", &setup_roll_damping),
    slider_key("roll_limit_angle", &setup_roll_limit_angle),
    slider_key("roll_limit_factor", &setup_roll_limit_factor),
    slider_key("steering_damping", &setup_steering_damping),
    slider_key("steering_strength", &setup_steering_strength),
    slider_key("max_steering_force", &setup_max_steering_force),
    slider_key("direct_steering", &setup_direct_steering),
    slider_key("slow_damping_speed", &setup_slow_damping_speed),
    slider_key("slow_damping_factor", &setup_slow_damping_factor),
    slider_key("land_damping_rampup", &setup_land_damping_rampup),
    slider_key("land_damping_falloff", &setup_land_damping_falloff),
    slider_key("land_damping_factor", &setup_land_damping_factor),
    slider_key("full_lock_speed", &setup_full_lock_speed),
    slider_key("restricted_lock_speed", &setup_restricted_lock_speed),
    slider_key("restricted_lock", &setup_restricted_lock),
    choice_key("arcade", &setup_arcade),
    choice_key("front_brake", &setup_front_brake),
    choice_key("rear_brake", &setup_rear_brake),
    choice_key("stop_wheelies", &setup_stop_wheelies),
    choice_key("auto_shift", &setup_auto_shift),
    choice_key("auto_dab", &setup_auto_dab),
    choice_key("auto_align", &setup_auto_align),
    choice_key("sticky_dab", &setting_sticky_dab),
    choice_key("reverse_steering", &setup_reverse_steering),
    choice_key("lean_indicator", &setting_lean_indicator),
    slider_key("auto_clutch_rpms", &setup_auto_clutch_rpms),
    slider_key("brake_torque", &setup_brake_torque),
    slider_key("rear_brake_torque", &setup_rear_brake_torque),
    slider_key("max_dab_speed", &setup_max_dab_speed),
    slider_key("front_sprocket_adjustment", &setup_front_sprocket),
    slider_key("rear_sprocket_adjustment", &setup_rear_sprocket),
    slider_key("fork_compression_adjustment", &setup_fork_compression),
    slider_key("fork_slow_compression_adjustment", &setup_fork_slow_compression),
    slider_key("fork_rebound_adjustment", &setup_fork_rebound),
    slider_key("fork_slow_rebound_adjustment", &setup_fork_slow_rebound),
    slider_key("fork_spring_rate_adjustment", &setup_fork_spring_rate),
    slider_key("fork_preload_adjustment", &setup_fork_preload),
    slider_key("fork_oil_level_adjustment", &setup_fork_oil_level),
    slider_key("shock_compression_adjustment", &setup_shock_compression),
    slider_key("shock_slow_compression_adjustment", &setup_shock_slow_compression),
    slider_key("shock_rebound_adjustment", &setup_shock_rebound),
    slider_key("shock_slow_rebound_adjustment", &setup_shock_slow_rebound),
    slider_key("shock_spring_rate_adjustment", &setup_shock_spring_rate),
    slider_key("shock_preload_adjustment", &setup_shock_preload),
    slider_key("rider_yspring", &setup_rider_yspring),
    slider_key("rider_ydamping", &setup_rider_ydamping),
    slider_key("rider_zspring", &setup_rider_zspring),
    slider_key("rider_zdamping", &setup_rider_zdamping),
    slider_key("rider_mass_distribution", &setup_rider_mass_distribution),
};

// A row holds one assist's values at stability 0, 20, 40, 60, 80 and 100; stability_apply
// interpolates between neighbours. Rows pair with stability_assists by position, and that order
// differs from the file's keys: direct_steering comes before max_steering_force here.
const float stability_table[STABILITY_ASSIST_COUNT][STABILITY_POINTS] = {
    {20, 20, 20, 20, 20, 20},                          // leveling
    {40, 50, 60, 70, 75, 80},                          // roll_damping
    {90, 45, 45, 45, 45, 45},                          // roll_limit_angle
    {0, 5, 10, 32, 32, 32},                            // roll_limit_factor
    {45, 45, 45, 45, 50, 60},                          // steering_damping
    {75, 75, 75, 75, 75, 75},                          // steering_strength
    {1, 1, 1, 1, 1, 0.125f},                           // direct_steering
    {400, 400, 400, 400, 400, 400},                    // max_steering_force
    {40, 40, 40, 40, 40, 40},                          // slow_damping_speed
    {1, 1, 1.5f, 2, 2, 2},                             // slow_damping_factor
    {0.0625f, 0.0625f, 0.0625f, 0.0625f, 0.0625f, 0.0625f},  // land_damping_rampup
    {0, 0.125f, 0.25f, 0.25f, 0.25f, 0.25f},           // land_damping_falloff
    {1, 1.5f, 2, 2, 2, 2},                             // land_damping_factor
    {10, 10, 10, 10, 10, 10},                          // full_lock_speed
    {50, 50, 50, 50, 50, 50},                          // restricted_lock_speed
    {45, 15, 10, 5, 2.5f, 1},                          // restricted_lock
};

// Entry i receives the values of row i of stability_table, so a change of order or a new assist
// must be made in both arrays.
widget_slider *const stability_assists[STABILITY_ASSIST_COUNT] = {
    &setup_leveling,         &setup_roll_damping,        &setup_roll_limit_angle,     &setup_roll_limit_factor,
    &setup_steering_damping, &setup_steering_strength,   &setup_direct_steering,      &setup_max_steering_force,
    &setup_slow_damping_speed, &setup_slow_damping_factor, &setup_land_damping_rampup, &setup_land_damping_falloff,
    &setup_land_damping_factor, &setup_full_lock_speed,  &setup_restricted_lock_speed, &setup_restricted_lock,
};

// Static because setup_bike.names keeps pointing at it after setup_records_init returns.
static const char *bike_ids[BIKE_INFO_COUNT];

// Run this before reading a setup, since the "bike" key selects from the names installed here. The
// ids are borrowed from bike_info_table, not copied.
void setup_records_init() {
  for (int i = 0; i < BIKE_INFO_COUNT; i++)
    bike_ids[i] = bike_info_table[i].id;
  setup_bike.names = bike_ids;
  setup_bike.count = BIKE_INFO_COUNT;
}

void setup_write(stream *s) {
  // Table order is file order. If the stability row moved below the assists, reading a saved file
  // back would replace individually adjusted assists with the values from stability_table.
  for (const setup_key &k : setup_keys) {
    switch (k.kind) {
    case SETUP_BIKE:
      stream_printf(s, "%s=%s\n", k.key, setup_bike_id());
      break;
    case SETUP_TEXT:
      stream_printf(s, "%s=%s\n", k.key, ((const widget_text *)k.record)->buffer);
      break;
    case SETUP_TEXTURE: {
      // The name comes from the choice, not from the pending name. Saving after a read but before
      // setup_select_pending_textures would therefore write the earlier texture and lose the one
      // just read.
      const char *name = widget_choice_name(&setup_textures[k.texture]);
      stream_printf(s, "%s=%s\n", k.key, name ? name : "default");
      break;
    }
    case SETUP_STABILITY:
    case SETUP_SLIDER:
      // Six decimals are kept, enough for table values such as 0.0625, which is written as
      // 0.062500; finer digits do not survive a save.
      stream_printf(s, "%s=%f\n", k.key, ((const widget_slider *)k.record)->value);
      break;
    case SETUP_CHOICE: {
      // Every setup choice has its fixed entries, so there is always a name.
      const char *name = widget_choice_name((const widget_choice *)k.record);
      if (name)
        stream_printf(s, "%s=%s\n", k.key, name);
      break;
    }
    }
  }
}

// Takes one pair of a setup file and returns 1 if the key is in the table, otherwise 0 with
// nothing changed. The result speaks for the key alone: a value that matches no entry still gives
// 1.
int setup_read_pair(const char *key, const char *value) {
  for (const setup_key &k : setup_keys) {
    if (strcmp(k.key, key))
      continue;
    switch (k.kind) {
    case SETUP_BIKE:
      widget_choice_select(&setup_bike, bike_info_current_id(value));
      break;
    case SETUP_TEXT: {
      // The name and number end at a control character, as typing them
      // would: a carriage return kept in one would not survive the next
      // save and read.
      char text[SETUP_NAME_CAPACITY + 1];  // the longest text a setup keeps
      string_copy_printable(text, sizeof text, value);
      widget_text_set((widget_text *)k.record, text);
      break;
    }
    case SETUP_TEXTURE:
      // Stores the name without touching the texture choice; setup_select_pending_textures makes
      // the selection.
      string_format(setup_pending_textures[k.texture], SETUP_TEXTURE_NAME_CHARS, "%s", value);
      break;
    case SETUP_STABILITY:
      // The assists that follow in the file override what this sets.
      widget_slider_set_text(&setup_stability, value);
      // The fraction is dropped on the way in, so a file value of 47.9 sets the assists as for 47
      // while the slider's own value is left as it was.
      stability_apply((int)setup_stability.value);
      break;
    case SETUP_SLIDER:
      widget_slider_set_text((widget_slider *)k.record, value);
      break;
    case SETUP_CHOICE:
      widget_choice_select((widget_choice *)k.record, value);
      break;
    }
    return 1;
  }
  return 0;
}

// An empty pending name leaves that texture's choice as it is. The names are not cleared, so a
// later call selects by them again.
void setup_select_pending_textures() {
  for (int i = 0; i < TEXTURE_CHOICE_COUNT; i++)
    if (setup_pending_textures[i][0])
      widget_choice_select(&setup_textures[i], setup_pending_textures[i]);
}

// Overwrites all sixteen assists for a stability of 0..100 and returns the table segment used,
// 0..4. It does not store stability in setup_stability; that is up to the caller. For 50, u is
// 2.5, level 2 and t 0.5, so roll_damping becomes 60 + (70 - 60) * 0.5 = 65.
int stability_apply(int stability) {
  // In double: five times a stability far outside 0..100 overflows an int.
  double u = stability * 0.05;
  // Out-of-range input takes the end columns: -30 gives 0 and 250 gives 5.
  u = u < 0 ? 0 : u > 5 ? 5 : u;
  int level = (int)std::floor(u);
  // At stability 100 the floor is 5, and row[level + 1] would read past the row. Holding level at
  // 4 makes t equal 1, which yields exactly the last column.
  level = level < 0 ? 0 : level > 4 ? 4 : level;
  double t = u - level;
  for (int i = 0; i < STABILITY_ASSIST_COUNT; i++) {
    const float *row = stability_table[i];
    stability_assists[i]->value = row[level] + (row[level + 1] - row[level]) * t;
  }
  return level;
}

static const double degrees_to_radians = 0.017453292519943295;
// A dab speed of 15 mph becomes 22 feet per second.
static const double mph_to_feet_per_second = 1.4666666666666666;  // 5280 / 3600

// A high-speed clicker's factor on the model's damping: 0.25 at 0 clicks,
// 1 at 50, 4 at 100.
static float clicker_curve(const widget_slider &s) { return (float)std::pow(2.0, 0.04 * s.value - 2); }
// A low-speed clicker's term: -1 at 0 clicks to 1 at 100.
static float clicker_line(const widget_slider &s) { return (float)(0.02 * s.value - 1); }
// Turns a percentage into a factor: 100 gives 1, 85 gives 0.85.
static float hundredth(const widget_slider &s) { return (float)(s.value * 0.01); }
static float single(const widget_slider &s) { return (float)s.value; }

// Copies every setting to the bike at once, whatever its speed; callers that must not alter a
// moving bike go through setup_apply_if_stopped. The sliders keep their own units, and conversion
// to radians, feet per second or factors happens only in the arguments here.
void setup_apply_to_bike(bike_record *bike) {
  bike_set_leveling(bike, single(setup_leveling));
  bike_set_roll_damping(bike, single(setup_roll_damping));
  bike_set_roll_limit_angle(bike, (float)(setup_roll_limit_angle.value * degrees_to_radians));
  bike_set_roll_limit_factor(bike, single(setup_roll_limit_factor));
  bike_set_steering_damping(bike, single(setup_steering_damping));
  bike_set_steering_strength(bike, single(setup_steering_strength));
  bike_set_max_steering_force(bike, single(setup_max_steering_force));

  // setup_no_arcade overrides the choice without changing it, so the rider's own selection is
  // still what gets saved.
  bike_set_arcade(bike, setup_no_arcade ? 0 : setup_arcade.index);
  bike_set_front_antilock(bike, setup_front_brake.index);
  bike_set_rear_antilock(bike, setup_rear_brake.index);
  // "Yes" sets both bits and "Front Only" just the upper one. An index outside the three entries
  // falls back to 0, the same as "No".
  static const int32_t stop_bits[3] = {0, 3, 2};  // "No", "Yes", "Front Only"
  int wheelies = setup_stop_wheelies.index;
  bike_set_stop_wheelies(bike, wheelies >= 0 && wheelies < 3 ? stop_bits[wheelies] : 0);
  bike_set_auto_shift(bike, setup_auto_shift.index);
  bike_set_auto_dab(bike, setup_auto_dab.index);
  bike_set_auto_align(bike, setup_auto_align.index);

  bike_set_direct_steering(bike, single(setup_direct_steering));
  bike_set_slow_damping_speed(bike, single(setup_slow_damping_speed));
  bike_set_slow_damping_factor(bike, single(setup_slow_damping_factor));
  bike_set_land_damping_rampup(bike, single(setup_land_damping_rampup));
  bike_set_land_damping_falloff(bike, single(setup_land_damping_falloff));
  bike_set_land_damping_factor(bike, single(setup_land_damping_factor));
  bike_set_full_lock_speed(bike, single(setup_full_lock_speed));
  bike_set_restricted_lock_speed(bike, single(setup_restricted_lock_speed));
  bike_set_restricted_lock(bike, (float)(setup_restricted_lock.value * degrees_to_radians));

  bike_set_auto_clutch_rpms(bike, single(setup_auto_clutch_rpms));
  bike_set_brake_torque(bike, single(setup_brake_torque));
  bike_set_rear_brake_torque(bike, single(setup_rear_brake_torque));
  bike_set_max_dab_speed(bike, (float)(setup_max_dab_speed.value * mph_to_feet_per_second));

  bike_set_sprockets(bike, single(setup_front_sprocket), single(setup_rear_sprocket));
  // The high-speed clickers pass a multiplier that is neutral at 50 clicks (1), the low-speed ones
  // a signed term that is neutral there (0). The two forms are not interchangeable between
  // argument positions.
  bike_set_fork(bike, clicker_curve(setup_fork_compression), clicker_line(setup_fork_slow_compression),
                clicker_curve(setup_fork_rebound), clicker_line(setup_fork_slow_rebound),
                hundredth(setup_fork_spring_rate), hundredth(setup_fork_preload), hundredth(setup_fork_oil_level));
  bike_set_shock(bike, clicker_curve(setup_shock_compression), clicker_line(setup_shock_slow_compression),
                 clicker_curve(setup_shock_rebound), clicker_line(setup_shock_slow_rebound),
                 hundredth(setup_shock_spring_rate), hundredth(setup_shock_preload));
  bike_set_rider_springs(bike, hundredth(setup_rider_yspring), hundredth(setup_rider_zspring));
  bike_set_rider_damping(bike, hundredth(setup_rider_ydamping), hundredth(setup_rider_zdamping));
  bike_set_rider_mass_distribution(bike, single(setup_rider_mass_distribution));

  setup_watch_mark_changes();
}

// game_clock of the last refused change; far enough back that the first
// refusal is silent.
static double refusal_time = -20;

// Records a refusal and returns 1 if the previous one was less than 10 game_clock units ago. Each
// call moves the time, silent or not, so call it once per refusal. From a reset, refusals at 5, 12
// and 30 give 0 (25 since -20), 1 (7 later) and 0 (18 later).
int setup_refusal_noted() {
  int loud = game_clock - refusal_time < 10;
  refusal_time = game_clock;
  return loud;
}

// Needed when game_clock starts over: an old refusal time ahead of the clock gives a negative
// difference, which would count as recent and make the first refusal loud.
void setup_refusals_reset() { refusal_time = -20; }

// Returns 1 if the settings were applied and 0 if refused. A refusal is not queued, so the caller
// has to try again once the bike has stopped.
int setup_apply_if_stopped(bike_record *bike) {
  const dReal *v = dBodyGetLinearVel(bike_frame_body(bike));
  float speed = std::sqrt((float)(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
  // Physics rarely leaves a body at exactly zero, so a small speed still counts as stopped. Only
  // the frame's linear velocity is tested, not its rotation.
  if (speed <= 0.125f) {
    setup_apply_to_bike(bike);
    return 1;
  }
  if (setup_refusal_noted())
    console_print("Settings not applied.  Mechanic can't keep up error.");
  return 0;
}
