// Plain globals that the console message ring reads and higher floors
// write: the game loop's wall clock and stutter report, and the message
// area's size from the settings file. Header only, so every library that
// includes it links without the game or the front end.
#pragma once

#include <cstdint>

// Seconds of wall time since start-up, advanced by each frame step; it keeps
// running while paused and in menus. Message display times count in it.
inline double game_clock = 0.0;
// Seconds between two stutter check points above which a stutter is
// reported; 0 = checks off (the console's "reportstutter" sets it).
inline double stutter_threshold = 0.0;
// Platform-clock seconds of the last stutter check point; 0 = none yet.
inline double stutter_last_time = 0.0;
// The most message lines the message area shows ("message_lines" in
// "@config", also the console's "messagelines"); not range-checked.
inline int32_t message_lines = 5;
