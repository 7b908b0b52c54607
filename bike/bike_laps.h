// The crossing log and the lap rules: each bike counts the timing indices
// it has passed and logs the tic at which it crossed each one. The track's
// timing order is the first lap's F entries, then the normal lap's N
// entries over and over (game_state.first_lap_length, normal_lap_length),
// so lap k (k >= 1) ends at timing index F + N (k - 1) - 1; lap 1 starts
// at the gate drop. The checkpoint progress and the network's checkpoint
// times write the log; the race rules, standings and scripts read it.
// Main thread only.
#pragma once

#include <cstdint>

struct bike_record;

// The largest crossing log kept: 2^20 entries. Indices past the race's
// last lap line (or this) are ignored, whatever a server sends.
enum { RACE_LOG_MAX = 1 << 20 };

// Entry i of the log: the tic index i was crossed; -1 for i < 0, past the
// log, or not recorded.
int32_t race_checkpoint_tick(const bike_record *bike, int32_t i);
int32_t race_checkpoints_passed(const bike_record *bike);
// One past the last index the log takes, at most 2^20: F + N (final lap +
// 2) in a race of laps; in a timed race (race_tics > 0, whose laps may be 0
// and whose final lap is decided late) race_tics + F + N (laps + 2), one
// crossing a tic at most while the clock runs. Worked in 64 bits.
int64_t race_log_limit();
// Sets entry i to tic, first growing the log to i + 1 entries (new ones
// -1); when it cannot grow the entry is written only if it exists. Nothing
// for i < 0 or i >= race_log_limit().
void race_section_log(bike_record *bike, int32_t i, int32_t tic);
// Sets the count: a lower count clears the finished flag; the log is cut
// to at most n entries; the rider-down flag is cleared.
void race_set_checkpoints_passed(bike_record *bike, int32_t n);
// Whole laps done: 0 without checkpoints or a normal lap; else
// (passed - F) / N + 1 once F are passed, 0 before.
int32_t race_laps_completed(const bike_record *bike);
// Position within the lap: (passed - F) mod N + 1 once F are passed (with
// a normal lap), else the count itself; 0 without checkpoints.
int32_t race_lap_position(const bike_record *bike);
// Seconds of lap n (n < 0: the last completed lap), 0 when not known: a
// lap not yet completed, a missing crossing, a track without checkpoints.
float race_lap_time(const bike_record *bike, int32_t n);
// 1 once the bike has crossed a lap line at or after the running order's
// leader finished (the end of lap final_lap; with final_lap 0, the
// leader's first crossing); the finished flag then stays set. 0 without
// checkpoints.
int race_bike_finished(bike_record *bike);
