// Starting a race: track_load resets the race, loads a track with its files
// (or keeps the loaded one when the same track is raced again offline),
// places the riders, and starts the track script; track_free releases what
// belongs to the loaded track. The single place where every race begins
// (start-up, the menus, the warp's automatic restart). Main thread only.
#pragma once

#include "core/ripemd160.h"

#include <cstdint>

// 1 in a time trial (a load with no grid), else 0.
extern int32_t time_trial_mode;
// Set by the console's forcereload and the server's erode command: the next
// load reads the track's files again even when it is the loaded track.
extern int32_t track_reload_pending;
// Skill of the racing lines loaded with the track, -1 = none.
extern int32_t lines_skill;
// 1 when the track script is "nofrills.js", 0 for "frills.js".
extern int32_t script_nofrills;
// The loaded track's "map.png" (0 when it has none); the overlay draws it.
extern uint32_t track_map_texture_id;
// Tics of the best and the last time-trial lap.
extern int32_t best_lap_tics, last_lap_tics;
// The grid the races start with: one rider kind per slot (0 empty, 1
// human, 2 computer rider, 3 on a two-stroke, 4 on a four-stroke);
// start-up and the new-race screen fill it, the warp's restart turns it.
extern int32_t race_grid[160];
// Loads of the track's files made so far (a kept track adds none); tests
// and the benchmark tell a reload from a kept track by it.
extern int32_t track_file_loads;

// Starts a race. grid: 160 rider kinds, one per slot (null: a time trial);
// play_demo: race on the demo's track and replay it; record: record a demo
// of this race; race_tics: time limit in tics (0 = by laps); laps; skill:
// racing-line skill 0 novice, 1 amateur, 2 expert. The track is the one
// the Track choice names. When the terrain cannot be loaded no track is
// loaded afterwards (track_folder null: the title view shows).
void track_load(const int32_t *grid, int play_demo, int record, int32_t race_tics, int32_t laps, int32_t skill);
// The seed track_load gives the random numbers (grid order, gate drop,
// riders' choices, dirt): 0 takes the clock's seconds, any other value is
// used as it is, so a recorded race can be run again the same.
inline uint32_t track_load_seed = 0;
// Releases the loaded track's data ("Deallocating track"); nothing of the
// track may be used afterwards.
void track_free();

// Frees every slot's engine voice and bike and empties the running order
// ("Deallocating bikes" ... "Finished deallocating bikes" in the log).
void track_free_bikes();
// The offline gate drop for one output of the shared generator: 13 to 15 s
// after the load, (13 + u x 2) s in single precision with u the low 31
// bits over 2^31, in tics truncated: 1664 .. 1920.
int32_t track_gate_drop_tic(uint32_t random);
// The halfway and final laps of a race: a timed race (race_tics > 0) sets
// both to 1000000 until the standings know them; a race by laps has its
// halfway board on lap (laps + 1) / 2 and ends on lap laps.
void track_set_lap_marks(int32_t race_tics, int32_t laps);
// Adds the bytes of the file (an "@" name), read in blocks of 1024 bytes,
// to the digest; a file that does not open adds nothing. 1 when it opened.
int track_hash_file(ripemd160_context *ctx, const char *name);
// The hash of the track files the load scans first, in their order:
// "terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo",
// "nofrills.js" (never "frills.js"), calling progress before each when it
// is not null.
// The shape file of every distinct statue shape (the gate statues first),
// in statue order, each once.
void track_hash_statue_shapes(ripemd160_context *ctx);
void track_hash_scanned_files(ripemd160_context *ctx, const char *folder, void (*progress)(const char *text));
