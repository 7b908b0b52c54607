// The flag marshals' per-frame animation: the start flagger walks from A
// to B after each race reset and changes boards with the start sequence,
// the lap flagger shows the halfway, last-lap and finish boards from the
// leader's laps, and checkpoint flaggers wave their flag while a fallen
// rider is on the way to their checkpoint (the checkpoints' flag words are
// set for it). Runs only while the scene is drawn. Main thread only.
#pragma once

#include <cstdint>

// Board (0..4) the start flagger holds t seconds into the race, v the
// start-sequence second and walk the walk's seconds.
int32_t start_flagger_board(double t, double v, double walk);
// Board (0..3) of the lap flagger for the leader's n laps done, of a race
// of L laps with the halfway board on lap halfway.
int32_t lap_flagger_board(int32_t n, int32_t L, int32_t halfway);
// Laps done by a leader who passed c checkpoints (F first-lap and N
// normal-lap checkpoints).
int32_t flagger_laps_done(int32_t c, int32_t F, int32_t N);
// The whole stage: nothing without timing (no lap lists).
void scene_flaggers_update();
