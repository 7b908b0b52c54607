// Checkpoint progress, recording riders' paths, failures and line learning.
#include "bike/autopilot_progress.h"

#include "bike/autopilot_lines.h"
#include "bike/autopilot_path.h"
#include "bike/autopilot_plan.h"
#include "bike/bike.h"
#include "bike/bike_laps.h"
#include "bike/bike_step.h"
#include "core/mem.h"
#include "core/text.h"
#include "state/game_state.h"
#include "state/run_options.h"
#include "platform/velk.h"

#include <cmath>
#include <cstring>

int (*checkpoint_results_hook)();

namespace {

constexpr int32_t L = AUTOPILOT_LINES_PER_SECTION;

int32_t parity(int32_t s) { return s & 1; }

// Crossing tic of position k; a position before the start (-1) reads 0.
int32_t tic_at(const bike_record *bike, int32_t k) { return k < 0 ? 0 : race_checkpoint_tick(bike, k); }

// 1 when every position from `from` to `to` (inclusive) has a logged tic.
int logged_through(const bike_record *bike, int32_t from, int32_t to) {
  for (int32_t k = from < 0 ? 0 : from; k <= to; k++)
    if (race_checkpoint_tick(bike, k) < 0)
      return 0;
  return 1;
}

void clear_picked(bike_record *bike) {
  for (int32_t &id : bike->autopilot.picked_ids)
    id = 0;
}

// 1 when position a ends a lap: position a + 1 starts a normal lap.
int ends_lap(int32_t a) {
  int32_t lf = game_state.first_lap_length, ln = game_state.normal_lap_length;
  return ln > 0 && a + 1 - lf >= 0 && (a + 1 - lf) % ln == 0;
}

// 1 when the front wheel is within the checkpoint of position a: inside
// its radius of the centre and on the forward side of its line.
int at_checkpoint(const bike_record *bike, int32_t a) {
  int32_t entry = lap_list_entry(a);
  if (entry < 0)
    return 0;
  int32_t index = entry >= TIMED_GATE_FLAG ? entry - TIMED_GATE_FLAG : entry;
  if (index >= game_state.checkpoint_count || index >= MAX_CHECKPOINTS)
    return 0;
  const checkpoint &cp = game_state.checkpoints[index];
  const dReal *w = dBodyGetPosition(bike->bodies[BIKE_FRONT_WHEEL]);
  float dx = (float)w[0] - cp.centre[0], dz = (float)w[2] - cp.centre[2];
  return dx * dx + dz * dz <= cp.radius * cp.radius && dx * cp.direction[0] + dz * cp.direction[2] >= 0;
}

// The position of the checkpoint reached this tic, or -1: the next one or
// one of the two after it, or one of the two before the last passed when
// one of those was missed.
int32_t reached_position(const bike_record *bike, int32_t count, int32_t *offset) {
  static const int32_t offsets[] = {-3, -2, 0, 1, 2};
  int missing = 0;
  for (int32_t j : offsets) {
    int32_t a = count + j;
    if (a < 0)
      continue;
    int unlogged = race_checkpoint_tick(bike, a) < 0;
    missing |= unlogged;
    if (at_checkpoint(bike, a)) {
      if (j >= 0 || missing) {
        *offset = j;
        return a;
      }
      missing = 0;
    } else if (unlogged && ends_lap(a)) {
      // No credit past an unpassed lap line.
      return -1;
    }
  }
  return -1;
}

// The three most recent boundary positions up to c (c itself a boundary):
// out[2] = c, out[1] and out[0] before it, -1 when missing.
void recent_boundaries(int32_t c, int32_t out[3]) {
  out[2] = c;
  out[0] = out[1] = -1;
  int32_t found = 1;
  for (int32_t k = c - 1; k >= 0 && found < 3; k--) {
    int32_t e = lap_list_entry(k);
    if (e >= 0 && e < TIMED_GATE_FLAG)
      out[2 - found++] = k;
    // A normal lap without a boundary would loop here forever.
    if (c - k > game_state.first_lap_length + 2 * game_state.normal_lap_length)
      break;
  }
}

// Statistics of a computer rider's run, one section late: the line picked
// for section g - 1 gets its times when the rider stayed on its path.
void judge_run(bike_record *bike, int32_t g, const int32_t b[3]) {
  int32_t n = bike->path.count;
  int good = 0;
  if (n > 0) {
    float p = autopilot_path_position(bike);
    int32_t l = (int32_t)std::floor(p);
    auto clampi = [n](int32_t i) { return i < 0 ? 0 : i >= n ? n - 1 : i; };
    const autopilot_point *pt = (const autopilot_point *)bike->path.data;
    const autopilot_point &s = pt[clampi(l - 1)], &e = pt[clampi(l)];
    const dReal *o = dBodyGetPosition(bike->bodies[BIKE_FRAME]), *v = dBodyGetLinearVel(bike->bodies[BIKE_FRAME]);
    double ex = e.x - s.x, ez = e.z - s.z, el = std::sqrt(ex * ex + ez * ez);
    double ox = o[0] - s.x, oz = o[2] - s.z;
    double off = el > 1e-6 ? std::fabs(ox * ez - oz * ex) / el : std::sqrt(ox * ox + oz * oz);
    double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    good = off <= 4 && speed * 15 / 16 <= std::fmax(std::fabs(s.speed), std::fabs(e.speed));
  }
  if (!good) {
    autopilot_count_failure(bike, b[2]);
    clear_picked(bike);
    return;
  }
  int32_t id = bike->autopilot.picked_ids[(g - 1) % 4];
  if (id == 0 || !logged_through(bike, b[0] + 1, b[1]) || !logged_through(bike, b[0], b[2]))
    return;
  autopilot_line *lines = autopilot_section_lines(g - 1);
  if (!lines)
    return;
  for (int32_t i = 0; i < L; i++)
    if (lines[i].id == id) {
      autopilot_line &a = lines[i];
      int32_t ta = tic_at(bike, b[1]) - tic_at(bike, b[0]), tb = tic_at(bike, b[2]) - tic_at(bike, b[0]);
      a.tests++;
      a.best_a = ta < a.best_a ? ta : a.best_a;
      a.best_b = tb < a.best_b ? tb : a.best_b;
      a.sum_a += ta;
      a.sum_b += tb;
      return;
    }
}

int same_points(const autopilot_line &a, const growable_array &r) {
  if (a.count != r.count || !a.points)
    return 0;
  const autopilot_point *q = (const autopilot_point *)r.data;
  for (int32_t k = 0; k < a.count; k++) {
    const autopilot_point &p = a.points[k];
    float dx = p.x - q[k].x, dy = p.y - q[k].y, dz = p.z - q[k].z;
    if (std::fabs(p.speed - q[k].speed) > 1.0f / 16 || dx * dx + dy * dy + dz * dz > 1.0f / 256)
      return 0;
  }
  return 1;
}

// A human rider's recording of section g - 1 offered to its cell: into a
// free slot, or over the worst line when the recording is fast enough.
void learn_section(bike_record *bike, int32_t g, const int32_t b[3]) {
  int32_t section = g - 1, cell = autopilot_section_cell(section);
  autopilot_line *lines = autopilot_cell_lines(cell);
  growable_array &r = bike->recordings[parity(section)];
  if (!lines)
    return;
  if (r.count <= 0 || (bike->spoiled_bits & (1 << parity(section)))) {
    if (run_options.verbose)
      velk_log("auto pilot: %d canceled\n", (int)cell);
    return;
  }
  for (int32_t i = 0; i < L; i++)
    if (same_points(lines[i], r)) {
      if (run_options.verbose)
        velk_log("auto pilot: %d rejected (duplicate)\n", (int)cell);
      return;
    }
  int32_t slot = -1;
  for (int32_t i = 0; i < L && slot < 0; i++)
    if (lines[i].count <= 0 || !lines[i].points)
      slot = i;
  if (slot < 0)
    slot = autopilot_worst_line(lines);
  int32_t T = tic_at(bike, b[2]) - tic_at(bike, b[0]);
  int32_t V = slot >= 0 ? autopilot_line_value(&lines[slot]) : 0;
  if (slot < 0 || (int64_t)V < (int64_t)T * 5 / 4) {
    if (run_options.verbose)
      velk_log("auto pilot: %d rejected (too slow)\n", (int)cell);
    return;
  }
  autopilot_line &a = lines[slot];
  int32_t ta = tic_at(bike, b[1]) - tic_at(bike, b[0]);
  if (run_options.verbose) {
    double avg_a = a.tests > 0 ? (double)a.sum_a / a.tests * tic_seconds : 0;
    double avg_b = a.tests > 0 ? (double)a.sum_b / a.tests * tic_seconds : 0;
    velk_log("auto pilot: evicting %d (times: %.2f %.2f tested (%d %d): %.2f %.2f repl: %f %f)\n", (int)cell,
             a.time_a * tic_seconds, a.time_b * tic_seconds, (int)a.tests, (int)a.failures, avg_a, avg_b,
             ta * tic_seconds, T * tic_seconds);
  }
  size_t bytes = (size_t)r.count * sizeof(autopilot_point);
  autopilot_point *copy = (autopilot_point *)mem_alloc_or_die(bytes);
  memcpy(copy, r.data, bytes);
  int32_t last_picked = a.last_picked;
  autopilot_line_empty(&a);
  a.points = copy;
  a.count = r.count;
  a.time_a = ta;
  a.time_b = T;
  a.last_picked = last_picked;
  a.id = ++game_state.line_serial;
}

void empty_recording(growable_array *r) { r->count = 0; }

// Slows a finished computer rider's remaining path so it rolls out.
void roll_out(bike_record *bike) {
  int32_t n = bike->path.count;
  int32_t from = (int32_t)std::floor(autopilot_path_position(bike));
  if (from < 0)
    from = 0;
  autopilot_point *pt = (autopilot_point *)bike->path.data;
  for (int32_t k = from; k < n; k++)
    pt[k].speed *= 0.25f + 0.75f * (float)(n - k) / (float)(n - from);
}

}  // namespace

int32_t autopilot_count_failure(bike_record *bike, int32_t position) {
  int32_t s = autopilot_section_index(position);
  int32_t *picked = &bike->autopilot.picked_ids[((s % 4) + 4) % 4];
  int32_t id = *picked;
  *picked = 0;
  autopilot_line *lines = autopilot_section_lines(s);
  if (!lines)
    return L;
  for (int32_t i = 0; i < L; i++)
    if (lines[i].id == id) {
      lines[i].failures++;
      return i;
    }
  return L;
}

void race_checkpoint_progress(bike_record *bike) {
  game_state_record &g = game_state;
  if (!bike || g.checkpoint_count <= 0 || bike->finished)
    return;
  int32_t count = bike->checkpoints_passed;
  int computer = bike->autopilot.personality != 0;

  if (g.current_tic % AUTOPILOT_SAMPLE_TICS == 0 && !computer) {
    const dReal *o = dBodyGetPosition(bike->bodies[BIKE_FRAME]), *v = dBodyGetLinearVel(bike->bodies[BIKE_FRAME]);
    float speed = (float)std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(bike->front_contact.depth > 0) && !(bike->rear_contact.depth > 0))
      speed = -speed;
    autopilot_point sample = {(float)o[0], (float)o[1], (float)o[2], speed, bike_lean_angle(bike)};
    arr_append(&bike->recordings[parity(autopilot_section_index(count))], &sample);
  }

  if (bike->stopped == 1) {
    bike->stopped = 2;
    if (computer) {
      autopilot_count_failure(bike, count);
      int32_t last = race_checkpoint_tick(bike, count - 1);
      if (last >= 0 && g.current_tic - last < 128)
        autopilot_count_failure(bike, count - 1);
      clear_picked(bike);
    }
  }

  int32_t j = 0;
  int32_t a = reached_position(bike, count, &j);
  if (a < 0)
    return;
  if (bike->stopped != 0)
    bike->spoiled_bits |= 1 << parity(autopilot_section_index(count));
  count = a;
  // A bike simulated here is checked after this tic's world step, before
  // the clock moves on, so its crossing is logged at the present tic. A
  // replayed bike shows at tic t the pose its race reached at the end of
  // tic t - 1 (the recording packs it after the clock moved on); logging
  // it at t - 1 puts the crossing on the tic the race itself timed.
  int32_t at = bike->simulated || g.current_tic <= 0 ? g.current_tic : g.current_tic - 1;
  race_section_log(bike, a, at);

  int32_t entry = lap_list_entry(a);
  if (entry >= 0 && entry < TIMED_GATE_FLAG) {
    int32_t b[3];
    recent_boundaries(a, b);
    int32_t section = autopilot_section_index(a);
    int table = g.line_sections != nullptr;
    if (computer) {
      if (section > 0 && table)
        judge_run(bike, section, b);
    } else if (j == 0) {
      if (section > 0 && table && logged_through(bike, b[0], b[2]))
        learn_section(bike, section, b);
      // The section now entered records into the recording just offered.
      int32_t next = parity(autopilot_section_index(a + 1));
      empty_recording(&bike->recordings[next]);
      bike->spoiled_bits &= ~(1 << next);
    } else {
      empty_recording(&bike->recordings[0]);
      empty_recording(&bike->recordings[1]);
    }
  }
  count = a + 1;
  bike->checkpoints_passed = count;

  int32_t lf = g.first_lap_length, ln = g.normal_lap_length;
  if (ln > 0 && count - lf >= 0 && (count - lf) % ln == 0 && !bike->finished) {
    int32_t laps = g.final_lap;
    int64_t last = laps > 0 ? (int64_t)lf + (int64_t)ln * (laps - 1) - 1 : 0;
    int32_t leader = g.running_count > 0 ? g.running_order[0].passed : 0;
    int32_t done = (count - lf) / ln + 1;
    if (!(last >= leader && done < laps)) {
      bike->finished = 1;
      if (computer && bike->path.count > 0)
        roll_out(bike);
    }
  }
  if (checkpoint_results_hook)
    checkpoint_results_hook();
  bike->stopped = 0;
}
