// The console screen's input line: a line beginning with "/" or "\" is a
// console command, any other line a chat message for the race server.
// Main thread only.
#pragma once

#include <cstdint>

// game_clock of the last chat line taken; only grows.
extern double chat_last_time;

// Handles one typed line (at most the console's 119 characters; a longer
// one is handled all the same). 1 = taken (the console keeps it in its
// history and clears the input), 0 = not taken (the text stays in the
// input line): a chat line within 2 s of the last one taken ("No one likes
// a spammer"), a command line that names no command (silently), and the
// silent refusals of "pipe" and "camangle" without a bike in the viewed
// slot. Offline a chat line prints "Not connected to server" and still
// counts for the 2 s limit; online it goes to the server as one reliable
// message of kind 19.
int console_line(const char *line);

// ---------------------------------------------------------------- matching

enum console_match {
  CONSOLE_MATCH_EXACT,   // the whole rest of the line is the name
  CONSOLE_MATCH_PREFIX,  // the rest begins with the name; "/fovea" is "fov"
  CONSOLE_MATCH_WORD,    // after optional white space, the name and then white space or the end
};

// One console command: its name after the "/", how the name matches, and
// either the action on the argument text (after the name, leading white
// space skipped; "" for an exact match), whose result is console_line's,
// or a switch that toggle_with_message flips with its text (taken: 1).
struct console_command {
  const char *name;
  int32_t match;
  int (*run)(const char *args);
  const char *toggle_text;
  int32_t *flag;
};

// The commands in the order they are tried; the first match wins
// (frontend/console_commands.cpp).
extern const console_command console_commands[];
extern const int32_t console_command_count;

// The command that text (the line after its "/" or "\") names and, in
// *args, where its argument text starts; null when none matches.
const console_command *console_command_find(const char *text, const char **args);
