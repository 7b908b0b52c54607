/*
 * Holds the local rider's and bike's setup as widget records and turns them into two texts. For
 * the change report, setup_watch keeps the last taken value of the numeric settings:
 * setup_watch_mark_changes compares and flags, then setup_watch_report writes the flags as letters
 * and takes a new snapshot. For the description of the rider, rider_descriptor_format joins the
 * bike id, texture files, number and name. The bike and texture lists are filled elsewhere, so the
 * lookup functions have an answer for lists that do not exist yet.
 */
#include "state/setup_records.h"

#include "core/text.h"

#include <cstring>

static const widget_rect no_rect = {-1, -1, -1, -1};
static const char *const no_yes[] = {"No", "Yes"};
static const char *const brake_modes[] = {"Normal", "Antilock"};
static const char *const wheelie_modes[] = {"No", "Yes", "Front Only"};
// Gives the texture choices one valid entry before their lists are built; index 0 keeps the
// meaning "default" afterwards.
static const char *const default_texture[] = {"default"};

// Constant pointers to the shared makers, giving them short local names. Arguments run label,
// value, step, min, max for a slider and label, names, count, index for a choice.
static constexpr auto *slider = &widget_slider_make;
static constexpr auto *choice = &widget_choice_make;

// A clicker of the suspension: 0..100 in single clicks.
static widget_slider clicker(const char *label, double value) { return slider(label, value, 1, 0, 100); }

// Empty until the model ids are filled in, so read the chosen id through setup_bike_id, which
// copes with the null list.
widget_choice setup_bike = choice("Bike", nullptr, 0, 0);
static char name_buffer[SETUP_NAME_CAPACITY + 1] = "Joe Motocross";
static char number_buffer[SETUP_NUMBER_CAPACITY + 1] = "999";
widget_text setup_name = {"Name", SETUP_NAME_CAPACITY, name_buffer, 0, 1, no_rect};
widget_text setup_number = {"Number", SETUP_NUMBER_CAPACITY, number_buffer, 0, 0, no_rect};

// The entries must follow the TEXTURE_ enum (rider, head, bike, wheel), since the enum indexes
// this array, the file lists and the pending names alike.
widget_choice setup_textures[TEXTURE_CHOICE_COUNT] = {
    choice("Riding Gear", default_texture, 1, 0),
    choice("Helmet", default_texture, 1, 0),
    choice("Bike Graphics", default_texture, 1, 0),
    choice("Wheel Graphics", default_texture, 1, 0),
};
// Null until a list is built. A list needs at least as many entries as the matching choice's
// count, because setup_texture_file checks the index against that count.
const char *const *setup_texture_files[TEXTURE_CHOICE_COUNT];
char setup_pending_textures[TEXTURE_CHOICE_COUNT][SETUP_TEXTURE_NAME_CHARS];

// The assists start at what stability 100 gives them.
widget_slider setup_stability = slider("Stability", 100, 1, 0, 100);
widget_slider setup_leveling = slider("Leveling", 20, 1, 0, 100);
widget_slider setup_roll_damping = slider("Roll Damping", 80, 1, 0, 100);
widget_slider setup_roll_limit_angle = slider("Roll Limit Angle", 45, 1, 0, 180);
widget_slider setup_roll_limit_factor = slider("Roll Limit Factor", 32, 1, 0, 64);
widget_slider setup_steering_damping = slider("Steering Damping", 60, 1, 0, 100);
widget_slider setup_steering_strength = slider("Steering Strength", 75, 1, 0, 100);
widget_slider setup_max_steering_force = slider("Max Steering Force", 400, 5, 0, 1000);
widget_slider setup_direct_steering = slider("Direct Steering", 0.125, 0.125, 0, 1);
widget_slider setup_slow_damping_speed = slider("Slow Damping Speed", 40, 1, 0, 100);
widget_slider setup_slow_damping_factor = slider("Slow Damping Factor", 2, 0.25, 1, 10);
// The step is 1/128 and the start value 1/16, which is 8 steps above zero; both are exact in
// binary.
widget_slider setup_land_damping_rampup = slider("Landing Damping Ramp Up", 0.0625, 0.0078125, 0, 0.5);
widget_slider setup_land_damping_falloff = slider("Landing Damping Falloff", 0.25, 0.0625, 0, 0.5);
widget_slider setup_land_damping_factor = slider("Landing Damping Factor", 2, 0.25, 1, 3);
widget_slider setup_full_lock_speed = slider("Full Lock Speed", 10, 1, 1, 100);
widget_slider setup_restricted_lock_speed = slider("Restricted Lock Speed", 50, 1, 1, 100);
widget_slider setup_restricted_lock = slider("Restricted Lock Angle", 1, 0.125, 0, 45);

widget_choice setup_arcade = choice("Arcade Physics", no_yes, 2, 1);
widget_choice setup_front_brake = choice("Front Brake", brake_modes, 2, 1);
widget_choice setup_rear_brake = choice("Rear Brake", brake_modes, 2, 0);
widget_choice setup_stop_wheelies = choice("Stop Wheelies", wheelie_modes, 3, 1);
widget_choice setup_auto_shift = choice("Automatic Shifting", no_yes, 2, 1);
widget_choice setup_auto_dab = choice("Dab When Stopped", no_yes, 2, 1);
widget_choice setup_auto_align = choice("Realign After Fall", no_yes, 2, 1);
widget_choice setup_reverse_steering = choice("Reversed Steering", no_yes, 2, 1);
int32_t setup_no_arcade;

widget_slider setup_auto_clutch_rpms = slider("Auto Clutch RPMs", 5000, 100, 0, 5000);
widget_slider setup_brake_torque = slider("Braking Torque (Front)", 500, 10, 0, 500);
widget_slider setup_rear_brake_torque = slider("Braking Torque (Rear)", 250, 10, 0, 500);
widget_slider setup_max_dab_speed = slider("Max Dab Speed (MPH)", 60, 1, 5, 60);
// The range runs from -2 to 2, so this is an offset in teeth and not a tooth count; 0 leaves the
// gearing as it is.
widget_slider setup_front_sprocket = slider("Countershaft Sprocket", 0, 1, -2, 2);
widget_slider setup_rear_sprocket = slider("Rear Sprocket", 0, 1, -2, 2);
widget_slider setup_fork_compression = clicker("Fork High Speed Compression Damping", 50);
widget_slider setup_fork_slow_compression = clicker("Fork Low Speed Compression Damping", 50);
widget_slider setup_fork_rebound = clicker("Fork High Speed Rebound Damping", 50);
widget_slider setup_fork_slow_rebound = clicker("Fork Low Speed Rebound Damping", 50);
widget_slider setup_fork_spring_rate = clicker("Fork Spring Rate", 50);
widget_slider setup_fork_preload = clicker("Fork Preload", 50);
widget_slider setup_fork_oil_level = clicker("Fork Oil Level", 50);
// The two high-speed shock dampings start at 75, the other clickers at 50. As the bike takes a
// hundredth, that is 0.75 against 0.5.
widget_slider setup_shock_compression = clicker("Shock High Speed Compression Damping", 75);
widget_slider setup_shock_slow_compression = clicker("Shock Low Speed Compression Damping", 50);
widget_slider setup_shock_rebound = clicker("Shock High Speed Rebound Damping", 75);
widget_slider setup_shock_slow_rebound = clicker("Shock Low Speed Rebound Damping", 50);
widget_slider setup_shock_spring_rate = clicker("Shock Spring Rate", 50);
widget_slider setup_shock_preload = clicker("Shock Preload", 50);
widget_slider setup_rider_yspring = clicker("Rider Vertical Spring", 50);
widget_slider setup_rider_ydamping = clicker("Rider Vertical Damping", 50);
widget_slider setup_rider_zspring = clicker("Rider Forward Spring", 50);
widget_slider setup_rider_zdamping = clicker("Rider Forward Damping", 50);
widget_slider setup_rider_mass_distribution = slider("Rider Mass Distribution", 0.33, 0.01, 0.33, 0.5);

// Falls back to a fixed id for a missing list, an index outside it or a null entry, so the result
// is never null. The text belongs to the list or is a literal; callers must not free it.
const char *setup_bike_id() {
  const widget_choice &c = setup_bike;
  if (c.names && c.index >= 0 && c.index < c.count && c.names[c.index])
    return c.names[c.index];
  return "yz250f(2017)";
}

// The range test comes first, so that a bad texture number never reaches the array lookup after
// it.
const char *setup_texture_file(int texture) {
  if (texture < 0 || texture >= TEXTURE_CHOICE_COUNT || !setup_texture_files[texture])
    return nullptr;
  const widget_choice &c = setup_textures[texture];
  // Index 0 is "default", which has no file. An index at or past count also gives null, so a stale
  // selection cannot read beyond the list.
  if (c.index <= 0 || c.index >= c.count)
    return nullptr;
  return setup_texture_files[texture][c.index];
}

// ---------------------------------------------------------------- change watch

static setup_watch_entry watch(char letter, const widget_slider *setting) { return {setting->value, 0, letter, setting}; }

// Must stay below the sliders: watch() reads their values while the table is initialised, and
// initialisation within a file runs in order. Letters repeat ('d' is both the second and the fifth
// entry), so the position tells settings apart. All 40 places need an entry, as a missing one
// would leave a null setting for the loops to follow. Stability has no entry of its own; the
// assists it sets are watched.
setup_watch_entry setup_watch[SETUP_WATCH_COUNT] = {
    watch('l', &setup_leveling),
    watch('d', &setup_roll_damping),
    watch('a', &setup_roll_limit_angle),
    watch('x', &setup_roll_limit_factor),
    watch('d', &setup_steering_damping),
    watch('s', &setup_steering_strength),
    watch('m', &setup_max_steering_force),
    watch('d', &setup_direct_steering),
    watch('s', &setup_slow_damping_speed),
    watch('x', &setup_slow_damping_factor),
    watch('r', &setup_land_damping_rampup),
    watch('l', &setup_land_damping_falloff),
    watch('x', &setup_land_damping_factor),
    watch('l', &setup_full_lock_speed),
    watch('s', &setup_restricted_lock_speed),
    watch('a', &setup_restricted_lock),
    watch('c', &setup_auto_clutch_rpms),
    watch('f', &setup_brake_torque),
    watch('r', &setup_rear_brake_torque),
    watch('d', &setup_max_dab_speed),
    watch('g', &setup_front_sprocket),
    watch('g', &setup_rear_sprocket),
    watch('C', &setup_fork_compression),
    watch('c', &setup_fork_slow_compression),
    watch('R', &setup_fork_rebound),
    watch('r', &setup_fork_slow_rebound),
    watch('s', &setup_fork_spring_rate),
    watch('p', &setup_fork_preload),
    watch('l', &setup_fork_oil_level),
    watch('C', &setup_shock_compression),
    watch('c', &setup_shock_slow_compression),
    watch('R', &setup_shock_rebound),
    watch('r', &setup_shock_slow_rebound),
    watch('s', &setup_shock_spring_rate),
    watch('p', &setup_shock_preload),
    watch('y', &setup_rider_yspring),
    watch('z', &setup_rider_zspring),
    watch('Y', &setup_rider_ydamping),
    watch('Z', &setup_rider_zdamping),
    watch('m', &setup_rider_mass_distribution),
};

// Also drops marks not yet reported, so calling it after loading a setup, for example, keeps that
// change out of the report.
void setup_watch_snapshot() {
  for (setup_watch_entry &e : setup_watch) {
    e.value = e.setting->value;
    e.changed = 0;
  }
}

// Only sets marks and leaves the stored value alone, so marks add up over several calls. If
// leveling goes from 20 to 25, is marked and returns to 20, it stays marked until the next
// snapshot; had it returned before the call, nothing would be marked. The comparison is exact,
// without a tolerance.
void setup_watch_mark_changes() {
  for (setup_watch_entry &e : setup_watch)
    if (e.value != e.setting->value)
      e.changed = 1;
}

// Does not compare values itself, so call setup_watch_mark_changes first. A change made after that
// call goes unreported, because the snapshot at the end takes it in too.
int setup_watch_report(char *text, size_t size) {
  char letters[SETUP_WATCH_COUNT + 1];
  int any = 0;
  for (int i = 0; i < SETUP_WATCH_COUNT; i++) {
    // Each entry keeps its column. With just leveling and steering damping changed, the text
    // starts "l---d" and continues with dashes.
    letters[i] = setup_watch[i].changed ? setup_watch[i].letter : '-';
    any |= setup_watch[i].changed;
  }
  letters[SETUP_WATCH_COUNT] = 0;
  if (!any)
    return 0;
  // The prefix has 20 characters, the letters 40 and the newline 1, so 62 bytes with the
  // terminator, within the 64 the caller must provide.
  string_format(text, size, "[SPAM] Setup change %s\n", letters);
  setup_watch_snapshot();
  return 1;
}

// ---------------------------------------------------------------- descriptor

int32_t client_info_pending;

// Chooses between two forms by measuring first, so texture file names appear whole or not at all.
// A size of 0 leaves the buffer untouched, as there is no room even for a terminator.
void rider_descriptor_format(char *buffer, size_t size) {
  if (!size)
    return;
  const char *bike = setup_bike_id();
  // This is the order in the text (rider, bike, wheel, helmet), which differs from the enum's
  // order. Both the format and its readers depend on it.
  const char *files[4] = {setup_texture_file(TEXTURE_RIDER), setup_texture_file(TEXTURE_BIKE),
                          setup_texture_file(TEXTURE_WHEEL), setup_texture_file(TEXTURE_HEAD)};
  // Looping by reference replaces null pointers in the array itself. The strlen calls below need
  // real strings, and an empty field keeps its separator, so the later fields stay in position.
  for (const char *&f : files)
    if (!f)
      f = "";
  // The 6 counts four "|" and two newlines. With "yz250f(2017)", "999", "Joe Motocross" and
  // default textures the total is 12 + 3 + 13 + 6 = 34.
  size_t total = strlen(bike) + strlen(setup_number.buffer) + strlen(setup_name.buffer) + 6;
  for (const char *f : files)
    total += strlen(f);
  // Strictly less leaves a byte for the terminator: a total of 34 needs a size of 35. At 34 the
  // short form is used, which takes 30 characters here. In a still smaller buffer the end is cut,
  // so the name suffers first.
  if (total < size)
    string_format(buffer, size, "%s|%s|%s|%s|%s\n%s\n%s", bike, files[0], files[1], files[2], files[3],
                  setup_number.buffer, setup_name.buffer);
  else
    string_format(buffer, size, "%s\n%s\n%s", bike, setup_number.buffer, setup_name.buffer);
}
