/*
 * Each message goes both to the platform log and into a ring of fixed-size lines, where
 * write_index wraps so that a new message replaces the oldest once the ring is full. The stutter
 * check compares successive check times and reports through the same path.
 */
#include "core/console.h"

#include "core/console_globals.h"
#include "platform/velk.h"

#include <cstdio>
#include <cstring>

console_ring console_lines;
int32_t console_spam_filter = 1;

void console_clear() {
  for (int i = 0; i < CONSOLE_LINE_COUNT; i++)
    console_lines.lines[i][0] = 0;
}

int32_t console_message_limit() {
  return message_lines < 0 ? 0 : message_lines > CONSOLE_LINE_COUNT ? CONSOLE_LINE_COUNT : message_lines;
}

int console_print(const char *text) {
  if (!text)
    text = "";
  // A filtered message is not logged either, and leaves the ring and the deadline as they were.
  if (console_spam_filter && strstr(text, "[SPAM]"))
    return console_lines.visible_count;
  size_t len = strlen(text);
  // A coloured message must not leave the log coloured: the reset goes
  // after the text, and after its own line feed when it brought one.
  const char *reset = strchr(text, 27) ? "\033[0m" : "";
  if (len > 0 && text[len - 1] == '\n')
    velk_log("%s%s", text, reset);
  else
    velk_log("%s%s\n", text, reset);
  char *line = console_lines.lines[console_lines.write_index];
  // Only the ring copy is cut: of 300 characters it keeps 255, while the log gets them all.
  size_t keep = len < CONSOLE_LINE_CHARS - 1 ? len : CONSOLE_LINE_CHARS - 1;
  memcpy(line, text, keep);
  line[keep] = 0;
  console_lines.write_index = (console_lines.write_index + 1) % CONSOLE_LINE_COUNT;
  if (console_lines.visible_count < console_message_limit())
    console_lines.visible_count++;
  console_lines.display_deadline = game_clock + 2.0;
  return console_lines.visible_count;
}

void stutter_check_at(const char *label, double now) {
  // The first check has no earlier time to compare with, so it only records its own.
  if (stutter_last_time > 0 && now - stutter_last_time > stutter_threshold) {
    char text[1024];
    snprintf(text, sizeof text, "Stutter in %s - %f seconds", label, now - stutter_last_time);
    console_print(text);
  }
  stutter_last_time = now;
}

void stutter_check(const char *label) {
  int32_t s, u;
  velk_time_now(&s, &u);
  stutter_check_at(label, s + u * 1e-6);
}
