// On-screen messages: every subsystem tells the player something through
// console_print, which logs the text and keeps it in a ring of recent lines
// that the message area and the console screen draw. Also the stutter
// report, a profiling aid built on it. Main thread only.
#pragma once

#include <cstdint>

enum { CONSOLE_LINE_COUNT = 1000, CONSOLE_LINE_CHARS = 256 };

struct console_ring {
  // At most 255 characters and a NUL each; a line may hold line feeds.
  char lines[CONSOLE_LINE_COUNT][CONSOLE_LINE_CHARS];
  int32_t write_index;       // the line the next message fills
  int32_t visible_count;     // newest lines the message area shows
  double display_deadline;   // game_clock seconds; the area shrinks after it
};

extern console_ring console_lines;
// Nonzero drops every message that contains "[SPAM]"; on at start, flipped
// by the console command "togglespam".
extern int32_t console_spam_filter;

// Empties every line of the ring (start-up does it before anything prints).
void console_clear();
// message_lines as the ring can show it: clamped to 0 .. 1000 (the
// setting itself is kept as the file gave it).
int32_t console_message_limit();
// Logs text (a line feed added when it has none, the colour reset added
// when it holds an ESC) and stores its first 255 characters as the newest
// line; raises the visible count up to console_message_limit and keeps the area
// open 2 s of game_clock. Returns the visible count.
int console_print(const char *text);

// A stutter check point ending the stage named by label: when the time
// since the previous check point exceeds stutter_threshold, prints
// "Stutter in %s - %f seconds". Call only while the threshold is not 0.
void stutter_check(const char *label);
// The same at a given platform-clock time in seconds (tests drive it).
void stutter_check_at(const char *label, double now);
