// The console's input line: the chat limit and its way to the server, and
// the three kinds of name match over the command table.
#include "frontend/console_line.h"

#include "core/console.h"
#include "core/console_globals.h"
#include "core/text.h"
#include "frontend/texture_lists.h"
#include "net/net_client.h"
#include "net/net_reliable.h"

#include <cctype>
#include <cstring>

double chat_last_time;

// Least time between two chat lines, seconds of game_clock.
static const double CHAT_SPACING = 2;
static const int32_t KIND_CHAT = 19;

static int chat_line(const char *line) {
  // Also refuses a line in the first two seconds after start-up.
  if (!(game_clock > chat_last_time + CHAT_SPACING)) {
    console_print("No one likes a spammer");
    return 0;
  }
  chat_last_time = game_clock;
  // Offline the channel answers "Not connected to server"; online the line
  // goes out whole, cut only to what one packet carries.
  size_t n = strlen(line), most = NET_RELIABLE_PAYLOAD_MAX;
  net_queue_message(KIND_CHAT, line, (int32_t)(n < most ? n : most));
  return 1;
}

static const char *skip_space(const char *s) {
  while (*s && isspace((unsigned char)*s))
    s++;
  return s;
}

const console_command *console_command_find(const char *text, const char **args) {
  for (int32_t i = 0; i < console_command_count; i++) {
    const console_command &c = console_commands[i];
    size_t n = strlen(c.name);
    switch (c.match) {
    case CONSOLE_MATCH_EXACT:
      if (!strcmp(text, c.name)) {
        *args = text + n;
        return &c;
      }
      break;
    case CONSOLE_MATCH_PREFIX:
      if (!strncmp(text, c.name, n)) {
        *args = skip_space(text + n);
        return &c;
      }
      break;
    case CONSOLE_MATCH_WORD:
      if (string_match_word(text, c.name)) {
        *args = skip_space(skip_space(text) + n);
        return &c;
      }
      break;
    }
  }
  return nullptr;
}

int console_line(const char *line) {
  if (!line)
    return 0;
  if (line[0] != '/' && line[0] != '\\')
    return chat_line(line);
  const char *args = nullptr;
  const console_command *c = console_command_find(line + 1, &args);
  if (!c)
    return 0;
  if (c->flag) {
    toggle_with_message(c->toggle_text, c->flag);
    return 1;
  }
  return c->run(args);
}
