// Racing-line records and the section numbering of the lap sequence.
#include "bike/autopilot_lines.h"

#include "core/mem.h"
#include "state/game_state.h"

// Boundaries among lap-list entries [from, to).
static int32_t boundaries(int32_t from, int32_t to) {
  // An empty range (from equal to to) counts nothing, so a position exactly on a lap boundary adds
  // nothing for the lap it is about to start.
  int32_t n = 0;
  for (int32_t i = from; i < to; i++)
    n += game_state.lap_gates[i] < TIMED_GATE_FLAG;
  return n;
}

int32_t autopilot_section_index(int32_t k) {
  const game_state_record &g = game_state;
  int32_t lf = g.first_lap_length, ln = g.normal_lap_length;
  // The normal lap's entries lie right after the first lap's in lap_gates, so bounding the sum
  // bounds every index that boundaries reads below.
  if (lf < 0 || ln < 0 || lf + ln > MAX_LAP_ENTRIES)
    return 0;
  if (k <= 0)
    return 0;
  if (k <= lf)
    return boundaries(0, k);
  if (ln == 0)
    return g.first_lap_sections;
  // With lf = 10, ln = 8 and k = 27, 17 entries lie past the first lap: laps = 2 and into = 1, so
  // only entry 10 is still counted singly.
  int32_t laps = (k - lf) / ln, into = (k - lf) % ln;
  // In 64 bits: a timed race counts a million laps.
  int64_t s = (int64_t)g.first_lap_sections + (int64_t)laps * g.normal_lap_sections + boundaries(lf, lf + into);
  return s > INT32_MAX ? INT32_MAX : (int32_t)s;
}

int32_t autopilot_section_cell(int32_t s) {
  int32_t f = game_state.first_lap_sections, n = game_state.normal_lap_sections;
  if (s < 0)
    return -1;
  if (s < f)
    return s;
  if (n <= 0)
    return -1;
  // With f = 5 and n = 8, section 15 is 10 past the first lap, so it shares cell 5 + 2 = 7 with
  // section 7.
  return f + (s - f) % n;
}

autopilot_line *autopilot_cell_lines(int32_t cell) {
  const game_state_record &g = game_state;
  if (!g.line_sections || cell < 0 || cell >= g.first_lap_sections + g.normal_lap_sections)
    return nullptr;
  return g.line_sections + (size_t)cell * AUTOPILOT_LINES_PER_SECTION;
}

autopilot_line *autopilot_section_lines(int32_t s) { return autopilot_cell_lines(autopilot_section_cell(s)); }

void autopilot_line_empty(autopilot_line *line) {
  mem_free(line->points);
  line->points = nullptr;
  line->count = 0;
  line->time_a = line->time_b = AUTOPILOT_NO_TIME;
  line->tests = 0;
  line->best_a = line->best_b = AUTOPILOT_NO_TIME;
  line->sum_a = line->sum_b = 0;
  line->failures = 0;
  line->id = 0;
}
