// Racing-line files and the table's memory.
#include "game/racing_lines.h"

#include "bike/autopilot_lines.h"
#include "bike/autopilot_plan.h"
#include "core/mem.h"
#include "core/stream.h"
#include "core/text.h"
#include "state/game_state.h"
#include "state/run_options.h"
#include "platform/velk.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int32_t L = AUTOPILOT_LINES_PER_SECTION;
constexpr int32_t MAX_SUM = 100000000;
constexpr int32_t MAX_COUNT = 65535;

int32_t section_total() { return game_state.first_lap_sections + game_state.normal_lap_sections; }

// The null must go in before autopilot_line_empty, which also releases a slot's points: in freshly
// allocated memory it must not meet a leftover pointer.
void clear_slot(autopilot_line *a) {
  a->points = nullptr;
  autopilot_line_empty(a);
  a->last_picked = -AUTOPILOT_NO_TIME;
}

// Halves the statistics of a line read from a file until they are in range.
void bring_into_range(autopilot_line *a) {
  // Halving the tests keeps each mean, cut to a whole number: 100000 tests with a sum_b of 250000
  // have mean 2 and become 50000 tests with 100000. With 0 or 1 tests half is 0, so the sums stay
  // as they are, nothing is divided by zero and only the failures still shrink.
  for (int i = 0; i < 17 && (a->sum_b > MAX_SUM || a->tests > MAX_COUNT || a->failures > MAX_COUNT); i++) {
    a->failures /= 2;
    int32_t half = a->tests / 2;
    if (half != 0) {
      a->sum_a = half * (a->sum_a / a->tests);
      a->sum_b = half * (a->sum_b / a->tests);
      a->tests = half;
    }
  }
  // The loop does not look at sum_a, and sum_b can outlast it when there are too few tests to
  // halve, so the caps have the last word.
  if (a->sum_a > MAX_SUM)
    a->sum_a = MAX_SUM;
  if (a->sum_b > MAX_SUM)
    a->sum_b = MAX_SUM;
  if (a->tests > MAX_COUNT)
    a->tests = MAX_COUNT;
  if (a->failures > MAX_COUNT)
    a->failures = MAX_COUNT;
}

// Side of p against the line through a and b in the x-z plane (1 on or
// left of it).
int side(const autopilot_point &a, const autopilot_point &b, const autopilot_point &p) {
  return ((double)b.x - a.x) * ((double)p.z - a.z) - ((double)b.z - a.z) * ((double)p.x - a.x) >= 0;
}

// Two paths cross when a segment of each has the ends of the other on different sides. Height is
// ignored, so a line passing above another still crosses it. A line of fewer than two points has
// no segment and crosses nothing.
int lines_cross(const autopilot_line &p, const autopilot_line &q) {
  if (!p.points || !q.points || p.count < 2 || q.count < 2)
    return 0;
  for (int32_t i = 0; i + 1 < p.count; i++)
    for (int32_t j = 0; j + 1 < q.count; j++) {
      const autopilot_point &p0 = p.points[i], &p1 = p.points[i + 1], &q0 = q.points[j], &q1 = q.points[j + 1];
      if (side(p0, p1, q0) != side(p0, p1, q1) && side(q0, q1, p0) != side(q0, q1, p1))
        return 1;
    }
  return 0;
}

// 1 when slot j should be dropped rather than candidate o of the same
// crossing count.
int drop_instead(const autopilot_line &j, const autopilot_line &o) {
  if (j.tests > 0 && o.tests <= 0)
    return 1;
  if (j.tests <= 0 && o.tests <= 0)
    return j.time_b < o.time_b;
  // The means are compared as whole numbers: 900 over 3 tests against 1000 over 3 is 300 against
  // 333, so j is dropped.
  if (j.tests > 0 && o.tests > 0)
    return j.sum_b / j.tests < o.sum_b / o.tests;
  // Only an untested j against a tested o gets here; o stays the one to drop.
  return 0;
}

// Each pass empties the line that crosses the most others, if there is one, and then the line
// autopilot_worst_line picks from what is left.
void prune_section(autopilot_line *cell) {
  int32_t n = 0;
  for (int32_t j = 0; j < L; j++)
    n += cell[j].count > 0;
  while (n > 43) {
    int32_t crossings[L], drop = -1;
    for (int32_t j = 0; j < L; j++) {
      crossings[j] = 0;
      for (int32_t k = 0; k < L; k++)
        crossings[j] += k != j && lines_cross(cell[j], cell[k]);
    }
    for (int32_t j = 0; j < L; j++) {
      if (crossings[j] <= 0)
        continue;
      if (drop < 0 || crossings[j] > crossings[drop] ||
          (crossings[j] == crossings[drop] && drop_instead(cell[j], cell[drop])))
        drop = j;
    }
    if (drop >= 0)
      autopilot_line_empty(cell + drop);
    int32_t worst = autopilot_worst_line(cell);
    if (worst >= 0)
      autopilot_line_empty(cell + worst);
    // Two are counted off whether or not both steps found a line, so the loop must end. From 45
    // the count goes to 43, from 44 to 42.
    n -= 2;
  }
}

}  // namespace

const char *racing_lines_name(int32_t skill) {
  static const char *const names[3] = {"lines_novice", "lines_amateur", "lines_expert"};
  return skill >= 0 && skill < 3 ? names[skill] : nullptr;
}

// The table is flat: slot j of section i lies at i * L + j, with the first-lap sections in front.
// Without sections both pointers stay null, which reading, writing and pruning test for.
void racing_lines_alloc() {
  game_state_record &g = game_state;
  racing_lines_free();
  int32_t sections = section_total();
  if (sections <= 0)
    return;
  g.line_sections = (autopilot_line *)mem_alloc_or_die((size_t)sections * L * sizeof(autopilot_line));
  for (int32_t i = 0; i < sections * L; i++)
    clear_slot(g.line_sections + i);
  g.line_plans = (int32_t *)mem_alloc_or_die((size_t)sections * AUTOPILOT_PLAN_KINDS * sizeof(int32_t));
  memset(g.line_plans, 0, (size_t)sections * AUTOPILOT_PLAN_KINDS * sizeof(int32_t));
  g.line_serial = 0;
}

void racing_lines_free() {
  game_state_record &g = game_state;
  // The table does not carry its own size: the walk uses the section counts as they stand now, so
  // they must still be those it was allocated with.
  if (g.line_sections)
    for (int32_t i = 0; i < section_total() * L; i++)
      autopilot_line_empty(g.line_sections + i);
  mem_free(g.line_sections);
  mem_free(g.line_plans);
  g.line_sections = nullptr;
  g.line_plans = nullptr;
}

// The result tells how much of the slot line was read, not whether the slot was filled: a refused
// count or a broken sample still gives 9. Samples left in the stream then make the next slot line
// fail at their bracket, which ends the section in racing_lines_read.
int racing_lines_read_slot(stream *s, autopilot_line *line) {
  int32_t v[RACING_LINE_SLOT_VALUES];
  int got = stream_scanf(s, " %d %d %d %d %d %d %d %d %d ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                         &v[8]);
  if (got != RACING_LINE_SLOT_VALUES)
    return got;
  int32_t n = v[0];
  // A negative or huge count is damage: nothing is allocated for it.
  if (n < 1 || n > RACING_LINE_MAX_POINTS)
    return got;
  // The samples gather in a buffer of their own, so a bad one discards them all while the slot
  // keeps its old line.
  autopilot_point *points = (autopilot_point *)mem_alloc((size_t)n * sizeof(autopilot_point));
  if (!points)
    return got;
  for (int32_t i = 0; i < n; i++) {
    autopilot_point &p = points[i];
    if (stream_scanf(s, " [ %f %f %f ] %f %f ", &p.x, &p.y, &p.z, &p.speed, &p.lean) != 5 || !std::isfinite(p.x) ||
        !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(p.speed) || !std::isfinite(p.lean)) {
      mem_free(points);
      return got;
    }
  }
  // Thrown away only after its samples are read, so the stream stands at the next slot.
  if (!line) {
    mem_free(points);
    return got;
  }
  mem_free(line->points);
  line->points = points;
  line->count = n;
  line->time_a = v[1];
  line->time_b = v[2];
  line->tests = v[3];
  line->best_a = v[4];
  line->best_b = v[5];
  line->sum_a = v[6];
  line->sum_b = v[7];
  line->failures = v[8];
  // Numbered in reading order from 1 in a fresh table; discarded slots use up no number.
  line->id = ++game_state.line_serial;
  bring_into_range(line);
  return got;
}

int racing_lines_read(stream *s) {
  game_state_record &g = game_state;
  int32_t sections = section_total(), count = 0;
  if (!s || !g.line_sections || stream_scanf(s, "ct03 %d ", &count) != 1 || count != sections)
    return 0;
  int32_t m;
  // From here the result is 1 even when the file stops early: slots already read stay, and the
  // others keep what they held.
  for (int32_t i = 0; i < sections && stream_scanf(s, " %d ", &m) == 1; i++) {
    if (run_options.verbose)
      velk_log("%d: %d\n", i, m);
    // Slots beyond the table's L are read with a null line, to reach the next section's count. A
    // negative m reads none.
    for (int32_t j = 0; j < m; j++) {
      // A slot line that gives nothing at all ends the section: the file
      // is damaged or over here.
      if (racing_lines_read_slot(s, j < L ? g.line_sections + (size_t)i * L + j : nullptr) <= 0)
        break;
    }
  }
  return 1;
}

// The file name in the loaded track's folder, opened in mode; null when
// it cannot be.
static stream *track_file_open(const char *name, const char *mode) {
  char path[1200];
  string_format(path, sizeof path, "@%s/%s", game_state.track_folder, name);
  return stream_open(path, mode);
}

int racing_lines_load(int32_t skill) {
  const char *name = racing_lines_name(skill);
  if (!name || !game_state.track_folder || !game_state.line_sections || section_total() <= 0)
    return 0;
  stream *s = track_file_open(name, "rb");
  if (!s)
    return 0;
  int ok = racing_lines_read(s);
  stream_close(s);
  return ok;
}

int racing_lines_write(stream *s) {
  const game_state_record &g = game_state;
  int32_t sections = g.line_sections ? section_total() : 0;
  int ok = stream_printf(s, "ct03 %d\n", sections) >= 0;
  for (int32_t i = 0; i < sections; i++) {
    const autopilot_line *cell = g.line_sections + (size_t)i * L;
    int32_t used = 0;
    // This must be the same test as the skip below, or the count would not match the slot lines
    // that follow and reading would lose its place.
    for (int32_t j = 0; j < L; j++)
      used += cell[j].count > 0 && cell[j].points;
    // A failed write does not stop the loop, but it keeps ok at 0 to the end.
    ok &= stream_printf(s, "%d\n", used) >= 0;
    for (int32_t j = 0; j < L; j++) {
      const autopilot_line &a = cell[j];
      if (a.count <= 0 || !a.points)
        continue;
      ok &= stream_printf(s, "%d %d %d %d %d %d %d %d %d\n", a.count, a.time_a, a.time_b, a.tests, a.best_a, a.best_b,
                          a.sum_a, a.sum_b, a.failures) >= 0;
      for (int32_t k = 0; k < a.count; k++) {
        const autopilot_point &p = a.points[k];
        ok &= stream_printf(s, "[%f %f %f] %f %f\n", p.x, p.y, p.z, p.speed, p.lean) >= 0;
      }
    }
  }
  return ok;
}

static int write_lines(stream *s, void *) { return racing_lines_write(s); }

int racing_lines_save(const char *name) {
  if (!line_learning || !name || !game_state.track_folder)
    return 0;
  // Replaced only once the whole table is written: a file cut short by a
  // kill would hide the archive's copy of the lines behind it.
  char path[1200];
  string_format(path, sizeof path, "@%s/%s", game_state.track_folder, name);
  return stream_save_replacing(path, write_lines, nullptr);
}

void racing_lines_prune() {
  game_state_record &g = game_state;
  if (!g.line_sections)
    return;
  // First-lap sections come first in the table, so the normal-lap ones are never reached.
  for (int32_t i = 0; i < g.first_lap_sections; i++)
    prune_section(g.line_sections + (size_t)i * L);
}
