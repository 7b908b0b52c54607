// The time trial: the player alone against the ghost of the fastest lap.
// Every lap is recorded to the track file "lastlap.qzdemo"; a lap that
// beats the stored one (or the first lap when there is none) becomes
// "fastlap.qzdemo", which plays back beside the player as the ghost (slot 1
// on). A restart puts the rider a few timing entries before the end of a
// lap, one entry further back with each restart made without riding on.
// Main thread only.
#pragma once

#include <cstdint>

// Timing entries before the end of a lap that a restart puts the rider;
// the load sets 2, and each restart leaves one more.
extern int32_t restart_checkpoints_back;

// Restarts the attempt: demos stopped, the rider stood on the timing line
// restart_checkpoints_back entries before the end of a lap, facing along
// it, with its count one short of the first lap and no last lap time.
void race_restart();
// The timing entry a restart starts from (index into the lap list): with F
// first-lap and N normal-lap entries and K back, F + (max(F + N - K, F) -
// F) mod N; 0 without a normal lap.
int32_t time_trial_restart_entry(int32_t first, int32_t normal, int32_t back);
// Lap time in tics of a bike's last normal lap, from the crossing of index
// F - 1 to that of F + N - 1; 0 when any index between was not crossed.
int32_t time_trial_lap_tics(const struct bike_record *bike);
// Notes the laps of slots 0 and 1 at the start of a tic (the lap check
// compares with them).
void time_trial_note_laps();
// The end-of-tic check: a ghost lap may set the best time; a lap of the
// player ends the recording, keeps it as the fastest lap when it beat the
// ghost (or there is none yet), starts the ghost of the fastest lap and
// the next recording.
void time_trial_lap_check();
