// A track's "timing_gates": starting gates (placed as gate statues),
// checkpoints and the two lap lists. After any input the timing is
// either whole (checkpoints, lists of at least 3 entries naming only
// checkpoints read, a racing-line table for their sections) or absent
// (no checkpoint, empty lists, no table), and the gates read before an
// error stay: each with a finite position, a heading in -pi..pi and its
// own statue.
//
// The search folders are empty and inputs naming files by path ('/') are
// skipped: a statue's model, texture and shape are not found.
#include "fuzz/fuzz_scratch.h"
#include "bike/autopilot_lines.h"
#include "core/stream.h"
#include "core/text.h"
#include "state/game_state.h"
#include "game/racing_lines.h"
#include "game/statue.h"
#include "game/timing_gates.h"

#include <cmath>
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

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_scratch::make("timing_gates");
  fuzz_scratch::use_as_search_folders();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (fuzz_scratch::root().empty())
    LLVMFuzzerInitialize(nullptr, nullptr);
  if (memchr(data, '/', size))
    return 0;
  game_state.terrain = nullptr;
  stream *s = stream_open_memory(data, size);
  if (!s)
    abort();
  timing_gates_read(s);
  stream_close(s);

  const game_state_record &g = game_state;
  require(g.gate_count >= 0 && g.gate_count <= MAX_GATES);
  require(g.statues.count == g.gate_count);
  for (int32_t i = 0; i < g.gate_count; i++) {
    for (float v : g.gate_positions[i])
      require(std::isfinite(v));
    require(g.gate_angles[i] >= -3.1416f && g.gate_angles[i] <= 3.1416f);
    require(g.gate_statues[i] == i && statue_at(i) != nullptr);
    const statue *st = statue_at(i);
    require(std::isfinite(st->x) && std::isfinite(st->z) && std::isfinite(st->height));
  }
  int32_t m = g.checkpoint_count;
  require(m >= 0 && m <= MAX_CHECKPOINTS);
  if (m == 0) {
    require(g.first_lap_length == 0 && g.normal_lap_length == 0 && g.first_lap_sections == 0 &&
            g.normal_lap_sections == 0 && !g.line_sections);
  } else {
    require(g.first_lap_length >= 3 && g.normal_lap_length >= 3 && g.first_lap_sections >= 3 &&
            g.normal_lap_sections >= 3);
    require(g.first_lap_length <= 1024 && g.normal_lap_length <= 1024);
    int32_t sections[2] = {0, 0};
    for (int32_t i = 0; i < g.first_lap_length + g.normal_lap_length; i++) {
      int32_t e = g.lap_gates[i];
      int32_t c = e >= TIMED_GATE_FLAG ? e - TIMED_GATE_FLAG : e;
      require(c >= 0 && c < m);
      sections[i >= g.first_lap_length] += e < TIMED_GATE_FLAG;
    }
    require(sections[0] == g.first_lap_sections && sections[1] == g.normal_lap_sections);
    for (int32_t i = 0; i < m; i++) {
      const checkpoint &c = g.checkpoints[i];
      require(std::isfinite(c.radius));
      for (int k = 0; k < 3; k++)
        require(std::isfinite(c.centre[k]) && std::isfinite(c.direction[k]));
    }
    require(g.line_sections && g.line_plans);
    int32_t slots = (g.first_lap_sections + g.normal_lap_sections) * AUTOPILOT_LINES_PER_SECTION;
    for (int32_t i = 0; i < slots; i++)
      require(g.line_sections[i].count == 0 && !g.line_sections[i].points && g.line_sections[i].id == 0);
  }

  racing_lines_free();
  for (int32_t i = 0; i < game_state.statues.count; i++)
    statue_release(statue_at(i));
  arr_free(&game_state.statues);
  game_state.checkpoint_count = game_state.gate_count = 0;
  return 0;
}
