// Racing-line planning: costs, the transition test, the dynamic-programming
// plan over sections, plan scores, lap plans and the line to evict.
#include "bike/autopilot_plan.h"

#include "core/mem.h"
#include "state/game_state.h"
#include "state/run_options.h"
#include "platform/velk.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int32_t L = AUTOPILOT_LINES_PER_SECTION;
constexpr int32_t FAIL_PENALTY = 640;  // tics (5 s) a failure weighs

// Horizontal distance between two points.
double flat_distance(const autopilot_point &a, const autopilot_point &b) {
  double dx = (double)a.x - b.x, dz = (double)a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// What the transition test needs of a line's end: the centre of its last
// bend, that bend's radius and its exit speed. valid 0 for a line of fewer
// than 3 points.
struct line_end {
  int valid;
  autopilot_point centre;
  double radius;
  float speed;
};

line_end end_of(const autopilot_line *a) {
  line_end e = {};
  if (!a->points || a->count < 3)
    return e;
  // Only the last three samples matter for what can follow a line.
  const autopilot_point *p = a->points + a->count - 3;
  e.valid = 1;
  e.centre = autopilot_circle_centre(p[0], p[1], p[2]);
  e.radius = flat_distance(e.centre, p[2]);
  e.speed = p[2].speed;
  return e;
}

int follows(const line_end &e, const autopilot_line *b) {
  if (!e.valid || !b->points || b->count < 2)
    return 0;
  const autopilot_point &b0 = b->points[0], &b1 = b->points[1];
  // A line may end at most 15 units/s faster than the next one starts; ending slower is allowed.
  // Absolute values are compared because airborne samples carry negative speeds.
  if (std::fabs(e.speed) > std::fabs(b0.speed) + 15.0f)
    return 0;
  double d0 = flat_distance(e.centre, b0);
  // The next line must start close to the continued bend: for a radius of 40, between 37.5 and
  // 42.5 units from its centre.
  double lo = e.radius - 2.5 > 0 ? e.radius - 2.5 : 0.0, hi = e.radius + 2.5;
  if (d0 < lo || d0 > hi)
    return 0;
  // The second point must keep nearly the same distance from the centre, so a line that starts on
  // the bend but crosses it at an angle is refused.
  return std::fabs(flat_distance(e.centre, b1) - d0) <= 2.0;
}

int lap_sections_ok() {
  const game_state_record &g = game_state;
  return g.line_sections && g.first_lap_sections > 0 && g.normal_lap_sections > 0;
}

const autopilot_line *cell_lines(int32_t cell) { return game_state.line_sections + (size_t)cell * L; }

}  // namespace

int32_t autopilot_line_cost(const autopilot_line *line, int32_t kind) {
  int32_t t = line->tests, f = line->failures;
  // Kind 3 ignores times and costs more the more a line has been tried, which steers riders to
  // little-used lines. A failure counts as four tries: 3 tests and 2 failures make 11, log2 gives
  // 3, cost 8000. An untried line costs 0, and one that nearly always fails, such as 1 test and 6
  // failures, costs 100000.
  if (kind == 3) {
    int64_t tries = (int64_t)t + 4 * (int64_t)f;
    if ((int64_t)t + f > 5 && (int64_t)f > 4 * (int64_t)t)
      return 100000;
    if (tries <= 0)
      return 0;
    int32_t log2 = 0;
    while (tries > 1) {
      tries >>= 1;
      log2++;
    }
    return (log2 + 5) * 1000;
  }
  float weight = kind == 1 ? 1.1428572f : kind == 2 ? 4.0f : 1.0f;
  // Too few runs give no usable average. This test also keeps t above zero for the divisions
  // below.
  if (t < (kind == 2 ? 1 : 5))
    return AUTOPILOT_NO_TIME;
  // For kind 2, 9 tests and 1 failure give a share of 0.1 * 4 = 0.4, which adds 256 tics to the
  // mean time. The cap limits the penalty to 640 tics.
  float share = (float)f * weight / (float)((int64_t)t + f);
  if (share > 1.0f)
    share = 1.0f;
  return (int32_t)(share * (float)FAIL_PENALTY + (float)line->sum_a / (float)t);
}

autopilot_point autopilot_circle_centre(const autopilot_point &p, const autopilot_point &q, const autopilot_point &r) {
  float mx = 0.5f * (p.x + q.x), mz = 0.5f * (p.z + q.z);    // mid(P, Q)
  float nx = 0.5f * (q.x + r.x), nz = 0.5f * (q.z + r.z);    // mid(Q, R)
  float wx = q.z - p.z, wz = p.x - q.x;                      // normal of PQ
  float e = 0.5f * (r.x - q.x), f = 0.5f * (r.z - q.z);
  float denominator = e * wx + wz * f;
  // l is how far along the normal from mid(P, Q) the other bisector is met. Points in a row have
  // no such crossing, so the centre is put very far to the side, making a nearly straight bend. If
  // P and Q coincide the normal is zero and the centre falls on that point.
  float l = std::fabs(denominator) <= 1e-6f ? 1000000.0f : ((nx - mx) * e + (nz - mz) * f) / denominator;
  autopilot_point c = {};
  c.x = mx + l * wx;
  c.y = p.y;
  c.z = mz + l * wz;
  return c;
}

int autopilot_line_follows(const autopilot_line *a, const autopilot_line *b) { return follows(end_of(a), b); }

int autopilot_plan(uint8_t *back, int32_t *matrix, int32_t s0, int32_t n, int32_t kind) {
  if (!game_state.line_sections || n < 1 || s0 < 0 || s0 > INT32_MAX - n - 1)
    return 0;
  // The last section's links lead into section s0 + n, so that one needs a cell as well.
  for (int32_t i = s0; i < s0 + n; i++)
    if (autopilot_section_cell(i) < 0 || autopilot_section_cell(i + 1) < 0)
      return 0;
  static int32_t next[AUTOPILOT_PLAN_CELL];
  uint8_t link[AUTOPILOT_PLAN_CELL];  // link[a * 45 + b]: line a reaches line b
  int32_t cost[L];
  for (int32_t i = s0; i < s0 + n; i++) {
    const autopilot_line *here = cell_lines(autopilot_section_cell(i));
    const autopilot_line *ahead = cell_lines(autopilot_section_cell(i + 1));
    for (int32_t a = 0; a < L; a++) {
      line_end e = end_of(here + a);
      for (int32_t b = 0; b < L; b++)
        link[a * L + b] = (uint8_t)follows(e, ahead + b);
      cost[a] = autopilot_line_cost(here + a, kind);
    }
    if (i == s0) {
      // From here on matrix[s * 45 + b] holds the cheapest cost of starting on line s of section
      // s0 and arriving at line b of the section after i. The cost of b itself is not included
      // until the next round.
      for (int32_t s = 0; s < L; s++)
        for (int32_t b = 0; b < L; b++)
          matrix[s * L + b] = link[s * L + b] ? cost[s] : AUTOPILOT_NO_ROUTE;
      continue;
    }
    // The first section has no earlier choice to record, so back holds n - 1 layers and layer 0
    // belongs to section s0 + 1.
    uint8_t *layer = back + (size_t)(i - s0 - 1) * AUTOPILOT_PLAN_CELL;
    for (int32_t s = 0; s < L; s++) {
      const int32_t *row = matrix + s * L;
      for (int32_t b = 0; b < L; b++) {
        int32_t best = AUTOPILOT_NO_ROUTE, from = AUTOPILOT_NO_LINE;
        for (int32_t a = 0; a < L; a++) {
          if (!link[a * L + b] || row[a] >= AUTOPILOT_NO_ROUTE)
            continue;
          int32_t v = cost[a] + row[a];
          // The strict comparison keeps the lowest line number on a tie, so equal costs give a
          // repeatable plan.
          if (v < best) {
            best = v;
            from = a;
          }
        }
        next[s * L + b] = best;
        layer[s * L + b] = (uint8_t)from;
      }
    }
    // The new costs are built apart because every target b still reads the whole old row of its
    // start line.
    memcpy(matrix, next, sizeof next);
  }
  return 1;
}

int autopilot_plan_scores(int32_t s, float scores[AUTOPILOT_LINES_PER_SECTION], int32_t kind) {
  for (int32_t j = 0; j < L; j++)
    scores[j] = 1.0f;
  if (!lap_sections_ok() || s < 0)
    return 0;
  static uint8_t back[(AUTOPILOT_SCORE_SECTIONS - 1) * AUTOPILOT_PLAN_CELL];
  static int32_t matrix[AUTOPILOT_PLAN_CELL];
  if (!autopilot_plan(back, matrix, s, AUTOPILOT_SCORE_SECTIONS, kind))
    return 0;
  int32_t best[L], least = AUTOPILOT_NO_ROUTE;
  for (int32_t j = 0; j < L; j++) {
    best[j] = AUTOPILOT_NO_ROUTE;
    for (int32_t b = 0; b < L; b++)
      if (matrix[j * L + b] < best[j])
        best[j] = matrix[j * L + b];
    if (best[j] < least)
      least = best[j];
  }
  // The cheapest start scores 1 and the others in proportion: 1200 against 1600 gives 0.75. A cost
  // of 0, possible with untried lines in kind 3, would divide by zero and scores 1 directly. If no
  // line has a route, all are equal and also score 1.
  for (int32_t j = 0; j < L; j++)
    scores[j] = best[j] > 0 ? (float)least / (float)best[j] : 1.0f;
  return 1;
}

// The id of line j of section i's cell when it may be planned, else 0.
static int32_t plan_id(int32_t i, int32_t j) {
  if (j < 0 || j >= L)
    return 0;
  const autopilot_line &line = cell_lines(autopilot_section_cell(i))[j];
  return line.tests >= AUTOPILOT_MIN_PLAN_TESTS ? line.id : 0;
}

void autopilot_plan_trace(int32_t *ids, const uint8_t *back, int32_t s0, int32_t n, int32_t start, int32_t end) {
  int32_t idx = end;
  // Runs backwards, since each layer tells which line of section i best leads to the line already
  // chosen after it. With s0 = 5 and n = 3, section 7 reads layer 1, section 6 layer 0, and
  // section 5 takes the given start. Once the chain breaks, the sections before it get no line
  // from back either.
  for (int32_t i = s0 + n - 1; i >= s0 + 1; i--) {
    int32_t b = idx >= 0 && idx < L && start >= 0 && start < L
                    ? back[(size_t)(i - s0 - 1) * AUTOPILOT_PLAN_CELL + start * L + idx]
                    : (int32_t)AUTOPILOT_NO_LINE;
    ids[i] = plan_id(i, b);
    idx = b;
  }
  ids[s0] = plan_id(s0, start);
}

int autopilot_plan_lap(int32_t *ids, int32_t kind, int32_t *first, int32_t *normal) {
  const game_state_record &g = game_state;
  int32_t nf = g.first_lap_sections, nn = g.normal_lap_sections;
  if (first)
    *first = AUTOPILOT_NO_ROUTE;
  if (normal)
    *normal = AUTOPILOT_NO_ROUTE;
  if (!lap_sections_ok()) {
    // No section in a lap: "mod N" has nothing to wrap on; no plan.
    for (int32_t i = 0; g.line_sections && i < nf + nn; i++)
      ids[i] = 0;
    return 0;
  }
  static int32_t matrix[AUTOPILOT_PLAN_CELL];
  // One buffer serves both plans, so it is sized for the longer lap.
  uint8_t *back = (uint8_t *)mem_alloc_or_die((size_t)(nf > nn ? nf : nn) * AUTOPILOT_PLAN_CELL);
  // Section nf + nn wraps round to cell nf, so the matrix's targets are the same lines as its
  // starts. The diagonal then holds the cost of laps that end on the line they began with and can
  // be repeated.
  autopilot_plan(back, matrix, nf, nn, kind);
  int32_t d = 0;
  for (int32_t s = 1; s < L; s++)
    if (matrix[s * L + s] < matrix[d * L + d])
      d = s;
  int32_t lap = matrix[d * L + d];
  // The normal lap must be traced now: the next plan overwrites both back and matrix.
  autopilot_plan_trace(ids, back, nf, nn, d, d);
  autopilot_plan(back, matrix, 0, nf, kind);
  int32_t h = 0;
  // Only column d is searched, so the first lap ends by leading into the line on which the
  // repeating lap starts.
  for (int32_t j = 1; j < L; j++)
    if (matrix[j * L + d] < matrix[h * L + d])
      h = j;
  int32_t opening = matrix[h * L + d];
  autopilot_plan_trace(ids, back, 0, nf, h, d);
  if (run_options.verbose) {
    velk_log("First lap: %f\n", opening * tic_seconds);
    velk_log("Normal lap: %f\n", lap * tic_seconds);
  }
  mem_free(back);
  if (first)
    *first = opening;
  if (normal)
    *normal = lap;
  return 1;
}

void autopilot_lap_estimates() {
  const game_state_record &g = game_state;
  int32_t cells = g.first_lap_sections + g.normal_lap_sections;
  if (!g.line_plans || cells <= 0)
    return;
  // The plans lie one after another, each with a cell's id at kind * cells + cell, which is how
  // line picking reads them.
  for (int32_t kind = 0; kind < AUTOPILOT_PLAN_KINDS; kind++)
    autopilot_plan_lap(g.line_plans + (size_t)kind * cells, kind, nullptr, nullptr);
}

int32_t autopilot_line_value(const autopilot_line *line) {
  int64_t t = line->tests, f = line->failures, v;
  // A higher value means a worse line. 3 tests and 1 failure add 640 / 4 = 160 tics to the mean
  // two-section time. An untested line is judged by its recorded time plus a quarter, with the
  // full penalty if it has failed at all.
  if (t > 0)
    v = FAIL_PENALTY * f / (t + f) + line->sum_b / t;
  else
    v = (int64_t)line->time_b * 5 / 4 + (f > 0 ? FAIL_PENALTY : 0);
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

int32_t autopilot_worst_line(const autopilot_line *lines) {
  int64_t value[L];
  int32_t good = 0;
  for (int32_t j = 0; j < L; j++) {
    const autopilot_line &a = lines[j];
    good += a.failures < a.tests;
    value[j] = autopilot_line_value(&a);
    if (!a.points || a.count <= 0)
      continue;
    int lonely = 1;
    for (int32_t k = 0; k < L && lonely; k++) {
      const autopilot_line &b = lines[k];
      if (k == j || !b.points || b.count <= 0)
        continue;
      float dx = b.points[0].x - a.points[0].x, dy = b.points[0].y - a.points[0].y, dz = b.points[0].z - a.points[0].z;
      // Squared distance, so another line starting within 2 units ends the loneliness.
      lonely = !(dx * dx + dy * dy + dz * dz < 4.0f);
    }
    if (lonely)
      value[j] = value[j] * 3 / 4;
  }
  int32_t worst = -1;
  for (int32_t j = 0; j < L; j++) {
    const autopilot_line &a = lines[j];
    if (!a.points || a.count <= 0)
      continue;
    // While 22 or fewer lines have more tests than failures, those are spared and only the others
    // may go. If that leaves no candidate, the result is -1 and callers must allow for it.
    if (good <= 22 && a.failures < a.tests)
      continue;
    if (worst < 0 || value[j] > value[worst])
      worst = j;
  }
  return worst;
}
