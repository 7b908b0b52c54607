// A ".series" file read from memory against a track list of two tracks.
// A file that loads holds at most 159 competitors with numbers of at most
// seven digits, events on installed tracks with every entrant unplaced,
// and a first grid with every entrant on a gate of its own; one that does
// not load leaves the record empty.
//
// Input: the file.
#include "core/stream.h"
#include "state/game_state.h"
#include "game/series.h"
#include "game/track_list.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

static void require(bool ok, int line = __builtin_LINE()) {
  if (ok)
    return;
  fprintf(stderr, "check failed at line %d\n", line);
  abort();
}

static char folder_a[] = "rabbithill", folder_b[] = "alpha";
static char *folders[] = {folder_a, folder_b};

// Each entrant (kinds 1 and 1000 + number) on exactly one gate.
void require_whole_grid(const series &s) {
  int32_t grid[MAX_SLOTS];
  if (!series_next_grid(&s, grid))
    return require(s.events_done >= s.event_count);
  int32_t humans = 0, riders = 0;
  for (int32_t k : grid) {
    require(k == 0 || k == 1 || (k >= 1000 && k <= 1000 + SERIES_NUMBER_MAX));
    humans += k == 1;
    riders += k != 0;
  }
  require(humans == 1 && riders == s.competitor_count + 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  track_list_count = 2;
  track_list_folders = folders;
  stream *in = stream_open_memory(data, size);
  if (!in)
    abort();
  series s;
  int ok = series_read(in, &s, "fuzz.series");
  stream_close(in);
  if (!ok) {
    require(!s.events && s.event_count == 0 && s.competitor_count == 0 && !s.title);
  } else {
    int32_t n = s.competitor_count;
    require(s.title && n >= 0 && n <= SERIES_MAX_COMPETITORS && s.event_count >= 0);
    require(s.skill_class >= 0 && s.skill_class <= 2 && s.events_done == 0);
    require(s.event_count == 0 || s.events);
    for (int32_t k = 0; k < n; k++)
      require(s.competitor_numbers[k] >= 0 && s.competitor_numbers[k] <= SERIES_NUMBER_MAX);
    for (int32_t e = 0; e < s.event_count; e++) {
      const series_event &ev = s.events[e];
      require(ev.title && ev.track_index >= 0 && ev.track_index < track_list_count);
      for (int32_t k = 0; k < MAX_SLOTS; k++)
        require(ev.positions[k] == n && ev.places[k] == n);
    }
    require_whole_grid(s);
  }
  series_free(&s);
  track_list_folders = nullptr;
  track_list_count = 0;
  return 0;
}
