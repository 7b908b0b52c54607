// The race grid: 160 rider kinds, one per slot, turned into riders at each
// track load. The computer riders' table is shuffled so no entry rides
// twice; kinds ask for any computer rider, one on a two-stroke or a
// four-stroke, or one by rider number. Places behind the starting gates
// (rows 10 ft apart), the height a bike is set down at, and what each kind
// of slot is driven by. Main thread only.
#pragma once

#include "bike/computer_riders.h"
#include "state/game_state.h"

#include <cstdint>

struct terrain_record;

enum {
  COMPUTER_RIDER_COUNT = COMPUTER_RIDER_ENTRIES,
  GRID_EMPTY = 0,             // empty, or the next demo rider while a demo plays
  GRID_HUMAN = 1,
  GRID_COMPUTER = 2,
  GRID_TWO_STROKE = 3,   // computer rider on a "125" or "250"
  GRID_FOUR_STROKE = 4,  // computer rider on a "250f" or "450f"
  GRID_REMOTE = 5,
  GRID_BY_NUMBER = 1000,  // 1000 + n: the computer rider numbered n
};

// The name every computer rider races under.
extern const char *const computer_rider_name;
// Assists of a replayed or remote bike (its motion comes from a recording).
struct grid_replay_assists {
  float roll_damping, full_lock_speed, restricted_lock_speed, restricted_lock;
};
extern const grid_replay_assists replay_assists;

// The shuffled order of table entries and the position the next computer
// rider takes.
extern int32_t grid_order[COMPUTER_RIDER_COUNT];
extern int32_t grid_next;

// Shuffles the entry order with the shared generator (seeded by the
// caller) and starts again from its first position.
void race_grid_shuffle();
// Slot status of a kind: 0 the local human, 2 a computer rider, 1 any
// other (replayed, remote, empty).
int32_t race_grid_status(int32_t kind);
// 1 when a model's engine class suits the kind (3: "125" or "250"; 4: a
// class ending in "f"); 0 for an unknown model or another kind.
int race_grid_class_matches(int32_t kind, const char *model);
// The table entry the next computer rider of the kind rides (swapping a
// matching free entry into the next position), or -1 with a log line when
// the table is used up. race_grid_take then uses it up; a slot whose bike
// could not be made leaves it for the next computer rider.
int32_t race_grid_pick(int32_t kind, const computer_rider_entry *table);
void race_grid_take();

// Turns a grid of MAX_SLOTS kinds by n places: the kind of slot i moves to
// slot (i + n) mod 160, the last n wrapping to the front (n may be
// negative; 0 leaves it as it is).
void grid_rotate(int32_t *kinds, int32_t n);

// The kinds a load works on (out, MAX_SLOTS), from the caller's (null
// counts as all empty): a time trial is the player alone; with nothing
// asked for and no demo one computer rider in slot 0; only the first human
// stays one. Sets viewed_slot.
void race_grid_prepare(const int32_t *kinds, int time_trial, int demo_playing, int32_t *out);
// Start position (x, z) and heading of place p: gate p mod gate_count in
// row p div gate_count, (row + 0.0625) x 10 ft behind it; without gates a
// line 5 ft apart from the middle of a track of the extent.
void race_grid_place(int32_t p, float extent, float *x, float *z, float *heading);
// The height sample under (x, z): the column and row truncated toward
// zero and clamped to the grid.
float race_grid_ground(const terrain_record *terrain, float x, float z);
// The first height from start up in steps of 0.25 ft at which touches
// reports no contact (at most 4096 steps up).
float race_grid_settle(float start, int (*touches)(float y, void *context), void *context);
// The personality a computer rider races with: "tester" under
// "--practice", else its table entry's.
const char *race_grid_personality(const char *entry_personality);

// ---------------------------------------------------------------- live bikes

struct bike_record;

// Stands the bike at (x, z) turned by heading, set down from height up in
// steps of 0.25 ft until collide (the bike's contact pass against the
// ground) reports no contact; the height it ends at.
float race_grid_set_down(bike_record *bike, float x, float height, float z, float heading,
                         int (*collide)(bike_record *bike));
// Readies a placed bike for its slot status: the local rider shown, with
// the false-start origin at its frame body and no penalty; a replayed or
// remote rider hidden with the replay assists; a computer rider shown.
void race_grid_ready_slot(bike_record *bike, int32_t status);

// 1 while the grid being loaded is a network race's (track_load sets it):
// the own rider (kind 1) and the remote riders (kind 5) take their bikes
// from the roster and their places from the server's grid position.
extern int32_t race_grid_online;
// The place number of a network race's rider: the own rider at
// grid_position (place 0, aside at the first gate, while only watching);
// the n-th remote rider (remote_placed of them before it) behind the first
// row, one further back once the own place is passed.
int32_t race_grid_online_place(int32_t kind, int32_t remote_placed);

// Makes and places the bike of every slot 0..159 from the prepared kinds
// (offline places: slot k stands at place k): its status, the computer
// rider of the shuffled table or the player as the setup records give
// (bike, number, name, chosen textures), the bike set down behind its
// gate until clear of the ground, its engine sound and its readiness.
// While a demo plays, each empty kind takes the next demo rider (a
// replayed bike); empty ones past the demo's riders leave the slot empty
// with status 1, and so do remote kinds offline. progress (may be null)
// runs once per slot.
void race_grid_load_bikes(const int32_t *kinds, void (*progress)());
