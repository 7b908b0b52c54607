// The wheel-position log: labelled points that the tyre pass adds while
// the console's "log" switch is on, drawn by the scene as labels. Header
// only, below the bike code that fills it, so that links without the game
// library.
// Main thread only.
#pragma once

#include "core/text.h"

#include <cmath>
#include <cstdint>
#include <cstring>

enum { WHEEL_LOG_TEXT_BYTES = 1024 };

// One labelled point (1040 bytes).
struct wheel_log_entry {
  float position[3];  // feet
  int32_t depth_key;  // the scene's sort key; 0 when added
  char text[WHEEL_LOG_TEXT_BYTES];  // at most 1023 characters, terminated
};
static_assert(sizeof(wheel_log_entry) == 1040, "a wheel-log entry is 1040 bytes");

// Bit 0: the tyre read-outs are logged. The console's "log" sets it.
inline int32_t wheel_log_mask = 0;
// Least distance, feet, between two consecutive log points.
inline float wheel_log_spacing = 10.0f;
inline growable_array wheel_log;       // of wheel_log_entry, in order
inline growable_array wheel_log_keys;  // two zero words per entry: the label sort's scratch

// Distance from (x, y, z) to the last logged point; 1000000 when the log
// is empty, so the first point is always taken.
inline float wheel_log_distance(float x, float y, float z) {
  if (wheel_log.count <= 0 || !wheel_log.data)
    return 1000000.0f;
  const wheel_log_entry *e = (const wheel_log_entry *)arr_at(&wheel_log, wheel_log.count - 1);
  float dx = x - e->position[0], dy = y - e->position[1], dz = z - e->position[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Appends the point with its text (cut to 1023 characters) and two zero
// key words; each array doubles when full, and when either cannot grow
// nothing is added.
inline void wheel_log_add(float x, float y, float z, const char *text) {
  if (!wheel_log.elem_size && !arr_init(&wheel_log, sizeof(wheel_log_entry)))
    return;
  if (!wheel_log_keys.elem_size && !arr_init(&wheel_log_keys, 2 * sizeof(int32_t)))
    return;
  static wheel_log_entry entry;  // 1 KiB: kept off the stack
  memset(&entry, 0, sizeof entry);
  entry.position[0] = x, entry.position[1] = y, entry.position[2] = z;
  if (text) {
    size_t n = strnlen(text, WHEEL_LOG_TEXT_BYTES - 1);
    memcpy(entry.text, text, n);
  }
  if (!arr_append(&wheel_log_keys, nullptr))
    return;
  if (!arr_append(&wheel_log, &entry))
    wheel_log_keys.count--;  // the pair stays one key per entry
}

// Empties the log and its keys.
inline void wheel_log_clear() {
  wheel_log.count = 0;
  wheel_log_keys.count = 0;
}
