// Checkpoint progress and line learning: once per tic, after the bike's
// dynamics step, the race tic calls race_checkpoint_progress for every
// bike. It records a human rider's path as racing-line samples, moves the
// checkpoints-passed count on when the bike reaches the next checkpoint of
// the lap sequence (or one of the two after it), logs the crossing tic,
// and at every line-section boundary feeds the line table: a human
// rider's recorded section becomes a candidate line when fast enough, a
// computer rider's run adds to its line's statistics (or a failure when it
// strayed). It marks the bike finished at the end of its race. Reads the
// checkpoints, lap lists, running order, clock and line table of
// game_state. Main thread only; no GL.
#pragma once

#include <cstdint>

struct bike_record;

// The race's running-order and results update, called after every
// checkpoint crossing (the game sets it; null = nothing to update).
extern int (*checkpoint_results_hook)();

// One tic of progress for the bike: nothing without checkpoints or once
// the bike has finished.
void race_checkpoint_progress(bike_record *bike);
// One failure on the line the bike picked for section(position): takes
// and clears the picked id stored for it and adds a failure to the first
// line of that section's cell with that id. The line's index, or 45 when
// none matched (an id of 0 never matches a used line).
int32_t autopilot_count_failure(bike_record *bike, int32_t position);
