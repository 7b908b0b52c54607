// A series' standings file read from memory into a series made here.
// Whatever the file holds, the events done stay within the events, every
// position and overall place lies in 0..n, the places of a scoring event
// give each entrant its own place, and the next event's grid still has
// every entrant on a gate of its own.
//
// Input: byte 0 gives the competitor count (0..159), byte 1 the event
// count (1..8) and which events score (bit e), the next 40 bytes the race
// points; the rest is the standings file.
#include "core/stream.h"
#include "state/game_state.h"
#include "game/series.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static void require(bool ok, int line = __builtin_LINE()) {
  if (ok)
    return;
  fprintf(stderr, "check failed at line %d\n", line);
  abort();
}

enum { HEADER = 2 + SERIES_FILE_POINTS };

static series_event events[8];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < HEADER)
    return 0;
  series s = {};
  int32_t n = data[0] % (SERIES_MAX_COMPETITORS + 1);
  s.competitor_count = n;
  s.event_count = 1 + (data[1] & 7);
  s.events = events;
  for (int32_t k = 0; k < n; k++)
    s.competitor_numbers[k] = 20 + k;
  for (int32_t e = 0; e < s.event_count; e++) {
    series_event &ev = events[e];
    memset(&ev, 0, sizeof ev);
    for (int32_t i = 0; i < SERIES_FILE_POINTS; i++)
      ev.race_points[i] = (int32_t)data[2 + i] * 1000;
    ev.series_points[0] = (data[1] >> (e % 8)) & 1;
    for (int32_t k = 0; k < MAX_SLOTS; k++)
      ev.positions[k] = ev.places[k] = n;
  }
  stream *in = stream_open_memory(data + HEADER, size - HEADER);
  if (!in)
    abort();
  series_read_standings_from(&s, in);
  stream_close(in);

  require(s.events_done >= 0 && s.events_done <= s.event_count);
  for (int32_t e = 0; e < s.event_count; e++) {
    const series_event &ev = events[e];
    uint8_t taken[MAX_SLOTS] = {};
    for (int32_t k = 0; k <= n; k++) {
      require(ev.positions[k] >= 0 && ev.positions[k] <= n);
      require(ev.places[k] >= 0 && ev.places[k] <= n);
      if (e < s.events_done && ev.series_points[0] != 0) {
        require(!taken[ev.places[k]]);
        taken[ev.places[k]] = 1;
      }
    }
  }
  int32_t grid[MAX_SLOTS];
  if (series_next_grid(&s, grid)) {
    int32_t humans = 0, riders = 0;
    for (int32_t k : grid) {
      humans += k == 1;
      riders += k != 0;
    }
    require(humans == 1 && riders == n + 1);
  } else {
    require(s.events_done == s.event_count);
  }
  return 0;
}
