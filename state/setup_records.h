// The rider and bike setup: every value the player chooses about the local
// rider and bike is one widget record here (bike model, name and number,
// the four texture choices, the riding assists, brakes, shifting, gearing,
// fork, shock and the rider's springs), with the table that watches the
// numeric ones for the setup-change report and the text that describes
// the rider to a server and in demo files. The front end reads, writes and
// applies them (frontend/setup.h); the race grid, the controls, the HUD
// and the network read them here. Main thread only.
#pragma once

#include "state/widget_records.h"

#include <cstddef>
#include <cstdint>

enum {
  SETUP_NAME_CAPACITY = 63,
  SETUP_NUMBER_CAPACITY = 3,
  SETUP_WATCH_COUNT = 40,
  SETUP_TEXTURE_NAME_CHARS = 1024,  // a pending texture name and its terminator
};

// "Bike": its names are the 80 model ids, filled at start-up (the frontend's
// setup_records_init); until then the choice has no entries.
extern widget_choice setup_bike;
extern widget_text setup_name;    // "Name", insert mode
extern widget_text setup_number;  // "Number", overwrite mode

// The four texture choices and their lists' file names ("@" names; entry 0,
// "default", is null), in the order of the setup keys.
enum { TEXTURE_RIDER, TEXTURE_HEAD, TEXTURE_BIKE, TEXTURE_WHEEL, TEXTURE_CHOICE_COUNT };
extern widget_choice setup_textures[TEXTURE_CHOICE_COUNT];
extern const char *const *setup_texture_files[TEXTURE_CHOICE_COUNT];
// The texture names a settings or setup file named, selected once the
// lists exist (empty: none named).
extern char setup_pending_textures[TEXTURE_CHOICE_COUNT][SETUP_TEXTURE_NAME_CHARS];

// "Stability" and the sixteen assists it sets.
extern widget_slider setup_stability;
extern widget_slider setup_leveling, setup_roll_damping, setup_roll_limit_angle, setup_roll_limit_factor;
extern widget_slider setup_steering_damping, setup_steering_strength, setup_max_steering_force;
extern widget_slider setup_direct_steering, setup_slow_damping_speed, setup_slow_damping_factor;
extern widget_slider setup_land_damping_rampup, setup_land_damping_falloff, setup_land_damping_factor;
extern widget_slider setup_full_lock_speed, setup_restricted_lock_speed, setup_restricted_lock;

// Switches handed to the bike by index (stop wheelies: "No", "Yes",
// "Front Only").
extern widget_choice setup_arcade, setup_front_brake, setup_rear_brake, setup_stop_wheelies;
extern widget_choice setup_auto_shift, setup_auto_dab, setup_auto_align;
// Read by the controls, not the bike: steering negated ("Reversed
// Steering"). "sticky_dab" and "lean_indicator" are setting_sticky_dab and
// setting_lean_indicator (state/settings.h).
extern widget_choice setup_reverse_steering;
// Set while the server's "no_arcade" command is in force: the bike gets
// arcade physics off whatever the choice says.
extern int32_t setup_no_arcade;

extern widget_slider setup_auto_clutch_rpms, setup_brake_torque, setup_rear_brake_torque;
extern widget_slider setup_max_dab_speed;  // miles per hour
extern widget_slider setup_front_sprocket, setup_rear_sprocket;  // teeth
// Suspension clickers 0..100 and the spring settings 0..100 (the bike takes
// a hundredth).
extern widget_slider setup_fork_compression, setup_fork_slow_compression, setup_fork_rebound;
extern widget_slider setup_fork_slow_rebound, setup_fork_spring_rate, setup_fork_preload, setup_fork_oil_level;
extern widget_slider setup_shock_compression, setup_shock_slow_compression, setup_shock_rebound;
extern widget_slider setup_shock_slow_rebound, setup_shock_spring_rate, setup_shock_preload;
extern widget_slider setup_rider_yspring, setup_rider_ydamping, setup_rider_zspring, setup_rider_zdamping;
extern widget_slider setup_rider_mass_distribution;  // the rider's share of the mass, 0.33..0.5

// The id of the chosen bike; "yz250f(2017)" while the list is not filled.
const char *setup_bike_id();
// The "@" file of a texture choice's chosen entry; null for "default" or
// a list not built.
const char *setup_texture_file(int texture);

// ---------------------------------------------------------------- change watch

struct setup_watch_entry {
  double value;  // as last reported
  int32_t changed;
  char letter;
  const widget_slider *setting;
};
// The 40 numeric setup values the bike receives, in the order the
// setup-change report lists them.
extern setup_watch_entry setup_watch[SETUP_WATCH_COUNT];

// Every entry takes its setting's value and clears its mark.
void setup_watch_snapshot();
// Marks every entry whose setting differs from the value last taken.
void setup_watch_mark_changes();
// With any entry marked: writes "[SPAM] Setup change " and one letter per
// entry ("-" for an unmarked one) and a newline into text, then takes the
// values again; 1. Without a mark: 0 and text untouched. size >= 64.
int setup_watch_report(char *text, size_t size);

// ---------------------------------------------------------------- descriptor

// Set whenever the descriptor's inputs change; the network sends the
// descriptor again and clears it.
extern int32_t client_info_pending;

// The local rider's description: "%s|%s|%s|%s|%s\n%s\n%s" (bike id; riding
// gear, bike, wheel and helmet texture files, empty for "default"; number;
// name) when the seven texts and the six separators fit in size bytes with
// the terminator, else "%s\n%s\n%s" (bike id, number, name), cut to fit.
void rider_descriptor_format(char *buffer, size_t size);
