// Plain globals of the game loop that lower folders read as well (the
// console's message times, the stutter report, the loading screen). Header
// only, so every library that includes it links without the game library.
#pragma once

struct velk_context;

// Seconds of wall time since start-up, advanced by each frame step; it keeps
// running while paused and in menus. Message display times count in it.
inline double game_clock = 0.0;
// The game window from start-up to shutdown; null until it is made.
inline velk_context *game_window = nullptr;
// Seconds between two stutter check points above which a stutter is
// reported; 0 = checks off (the console's "reportstutter" sets it).
inline double stutter_threshold = 0.0;
// Platform-clock seconds of the last stutter check point; 0 = none yet.
inline double stutter_last_time = 0.0;
