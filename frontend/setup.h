// The rider and bike setup as a file and on the bike: the 58 setup keys
// (the same lines stand in "@config" and in the "@setups/" files), the
// stability value that drives sixteen assists, handing the setup to a bike
// in a fixed order with its unit conversions, and the guard that refuses
// changes while the bike moves. The records are state/setup_records.h.
// Main thread only.
#pragma once

#include "state/setup_records.h"

struct bike_record;
struct stream;

enum { SETUP_KEY_COUNT = 58, STABILITY_ASSIST_COUNT = 16, STABILITY_POINTS = 6 };

// The sixteen assists' values at stability 0, 20, 40, 60, 80 and 100, in
// the order of stability_assists.
extern const float stability_table[STABILITY_ASSIST_COUNT][STABILITY_POINTS];
extern widget_slider *const stability_assists[STABILITY_ASSIST_COUNT];

// Fills the Bike choice with the 80 model ids in table order (start-up,
// before anything selects a bike).
void setup_records_init();
// Writes the 58 setup lines, "bike=%s\n" first, numbers with "%f".
void setup_write(stream *s);
// Applies one key and value; 1 when the key is a setup key (whatever the
// value did), 0 otherwise. A bad value leaves its setting.
int setup_read_pair(const char *key, const char *value);
// Selects each texture choice's pending name in its list (an unknown name
// keeps the entry).
void setup_select_pending_textures();
// Sets the sixteen assists from stability s (0..100) between the table's
// points; the level 0..4 of the lower point.
int stability_apply(int stability);
// Hands the whole setup to the bike (clicker curve 2^(0.04 c - 2), clicker
// line 0.02 c - 1, degrees to radians, miles to feet per second) and marks
// the watched values that changed.
void setup_apply_to_bike(bike_record *bike);
// setup_apply_to_bike while the bike's frame moves at most 0.125 ft/s, and
// 1; else 0, with "Settings not applied.  Mechanic can't keep up error."
// printed when the refusal before was less than 10 s of game_clock ago.
int setup_apply_if_stopped(bike_record *bike);
// 1 when a refusal now would print (the menu keys share the rule), and
// the refusal time becomes game_clock.
int setup_refusal_noted();
// Back to no refusal yet (tests, a new run).
void setup_refusals_reset();
