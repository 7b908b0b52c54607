// Plain globals of the game loop that lower folders read as well (the
// console's message times and the stutter report). Header only, so every
// library that includes it links without the game library.
#pragma once

// Seconds of wall time since start-up, advanced by each frame step; it keeps
// running while paused and in menus. Message display times count in it.
inline double game_clock = 0.0;
// Seconds between two stutter check points above which a stutter is
// reported; 0 = checks off (the console's "reportstutter" sets it).
inline double stutter_threshold = 0.0;
// Platform-clock seconds of the last stutter check point; 0 = none yet.
inline double stutter_last_time = 0.0;
