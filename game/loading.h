// The loading screen: keeps the window alive while long work runs on the
// main thread (file index, track scan, track loads, shutdown) and measures
// the longest gap between two loading frames. The busy ring for anonymous
// work is core/loading.h. Main thread only, never while a frame of the
// frame loop is open.
#pragma once

#include <cstdint>

// The longest gap in seconds between two loading frames since the track
// loader last set it to 0, and the step text that was showing during it.
extern double loading_longest_gap;
extern char loading_slowest_step[80];

// Shows text as the current loading step (the stored copy is cut to 79
// characters) and discards pending input.
void loading_show(const char *text);
// loading_show, then logs the text as "%s\n" unless it is empty.
void loading_status(const char *text);
// loading_status, then the dots of loading_progress start again at none.
void loading_status_reset(const char *text);
// For steps called many times: at most every 0.125 s shows "%.64s" with
// 0, 1, 2, 3, 0 ... dots; the first call ever always shows.
void loading_progress(const char *text);
// Shows "%.64s...done".
void loading_done(const char *text);
// The step text shown last (at most 79 characters).
const char *loading_current_step();
// Forgets every frame shown, the slowest gap, the dots and the busy row's
// fade-in, as at the start of the run (a test program's cases each start
// afresh).
void loading_forget();
// Draws the busy row for a busy count into the current frame: grey, a glow
// and 32 squares whose faces show the count bit by bit (bit 0 at the right).
void loading_busy_draw(uint32_t count);
// Makes the busy ticks of long steps (the file index walk, the track scan)
// draw the busy row. Call once the window and the GL programs exist.
void loading_screen_start();
