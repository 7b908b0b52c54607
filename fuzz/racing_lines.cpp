// The racing-line files "lines_novice", "lines_amateur" and "lines_expert"
// read into a table of free slots. A file whose header does not match the
// table leaves every slot free; any file leaves only slots of 1..65536
// finite points, statistics brought into range and ids that count up from
// 1 without repeats.
//
// Input: the first byte gives the table's first-lap and normal-lap section
// counts (1..16 each, from its two halves); the rest is the file.
#include "bike/autopilot_lines.h"
#include "core/stream.h"
#include "state/game_state.h"
#include "game/racing_lines.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

static void require(bool ok, int line = __builtin_LINE()) {
  if (ok)
    return;
  fprintf(stderr, "check failed at line %d\n", line);
  abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  game_state_record &g = game_state;
  g.first_lap_sections = 1 + (data[0] & 15);
  g.normal_lap_sections = 1 + (data[0] >> 4);
  racing_lines_alloc();
  stream *s = stream_open_memory(data + 1, size - 1);
  if (!s)
    abort();
  int ok = racing_lines_read(s);
  stream_close(s);

  int32_t slots = (g.first_lap_sections + g.normal_lap_sections) * AUTOPILOT_LINES_PER_SECTION;
  std::vector<bool> seen((size_t)g.line_serial + 1, false);
  int32_t used = 0;
  for (int32_t i = 0; i < slots; i++) {
    const autopilot_line &a = g.line_sections[i];
    if (a.count == 0) {
      require(!a.points && a.id == 0);
      continue;
    }
    used++;
    require(ok && a.points && a.count >= 1 && a.count <= RACING_LINE_MAX_POINTS);
    require(a.id >= 1 && a.id <= g.line_serial && !seen[(size_t)a.id]);
    seen[(size_t)a.id] = true;
    require(a.tests <= 65535 && a.failures <= 65535 && a.sum_a <= 100000000 && a.sum_b <= 100000000);
    for (int32_t k = 0; k < a.count; k++) {
      const autopilot_point &p = a.points[k];
      require(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.speed) &&
              std::isfinite(p.lean));
    }
  }
  require(used <= g.line_serial);
  racing_lines_free();
  require(!g.line_sections && !g.line_plans);
  return 0;
}
