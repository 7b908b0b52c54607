// The console's input line: the chat limit and the offline answer.
#include "frontend/console_line.h"

#include "core/console.h"
#include "core/console_globals.h"

double chat_last_time;

// Least time between two chat lines, seconds of game_clock.
static const double CHAT_SPACING = 2;

int console_line(const char *line) {
  if (!line)
    return 0;
  if (line[0] == '/' || line[0] == '\\')
    return 0;
  // Also refuses a line in the first two seconds after start-up.
  if (!(game_clock > chat_last_time + CHAT_SPACING)) {
    console_print("No one likes a spammer");
    return 0;
  }
  chat_last_time = game_clock;
  // No race server connection exists yet: every chat line is offline.
  console_print("Not connected to server");
  return 1;
}
