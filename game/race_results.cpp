// The running order, the results order, "@results.txt", gaps and the
// race-length text.
#include "game/race_results.h"

#include "game/net_hooks.h"
#include "state/run_options.h"

#include "bike/autopilot_progress.h"
#include "bike/bike.h"
#include "bike/bike_info.h"
#include "bike/bike_laps.h"
#include "core/stream.h"
#include "core/text.h"
#include "game/demo_play.h"
#include "game/history.h"
#include "game/series.h"

#include <cstdio>
#include <cstring>
#include <ctime>

// Keeps the standings while the race runs and settles the results at its end. results_update
// borrows the bikes' crossing logs into a race_field, and results_update_field sorts the running
// order and decides the race length from it. Once every rider who counts has finished, it adds the
// cutting penalties, sorts results_order, writes the file, sets results_final and scores the
// series. The checkpoint hook starts this after a crossing until the results are final. The time
// gaps and the penalty of a single bike read the same field, refilled for each call.
running_order_entry results_order[MAX_SLOTS];
// While this is 1 the checkpoint hook leaves the results alone, so the file is not rewritten and
// the series is not scored again.
int32_t results_final;

// The bikes' checkpoint progress asks for the standings after every
// crossing through this hook: the bike library cannot call into the game.
[[maybe_unused]] static const int checkpoint_hook_set = (checkpoint_results_hook = results_update_unless_final, 1);

// Strict and without ties, since slots differ: the heap sort, which does not keep equal rows in
// order, still gives the same result each time.
int race_order_precedes(const running_order_entry &a, const running_order_entry &b) {
  if (a.passed != b.passed)
    return a.passed > b.passed;
  if (a.tic != b.tic)
    return a.tic < b.tic;
  return a.slot < b.slot;
}

// Keeps the worst row of each sub-heap on top, so the finished array runs
// best first.
static void order_sift_down(running_order_entry *rows, int32_t count, int32_t at) {
  for (;;) {
    int32_t child = 2 * at + 1;
    if (child >= count)
      return;
    // Chooses the worse of the two children: when the left one precedes the right, the right is
    // worse.
    if (child + 1 < count && race_order_precedes(rows[child], rows[child + 1]))
      child++;
    // Stops once the row is no better than its worse child, as the heap rule then holds again.
    if (!race_order_precedes(rows[at], rows[child]))
      return;
    running_order_entry t = rows[at];
    rows[at] = rows[child];
    rows[child] = t;
    at = child;
  }
}

// Heap sort in place. Each round moves the worst remaining row from the top to the end: checkpoint
// counts 3, 5, 4 become 4, 5, 3 and then 5, 4, 3.
void race_order_sort(running_order_entry *rows, int32_t count) {
  for (int32_t i = count / 2 - 1; i >= 0; i--)
    order_sift_down(rows, count, i);
  for (int32_t end = count - 1; end > 0; end--) {
    running_order_entry t = rows[0];
    rows[0] = rows[end];
    rows[end] = t;
    order_sift_down(rows, end, 0);
  }
}

int32_t race_order_rows(const race_field *field, running_order_entry *rows) {
  int32_t n = 0;
  for (int32_t slot = 0; slot < MAX_SLOTS; slot++) {
    if (!field->present[slot])
      continue;
    const race_log &log = field->logs[slot];
    // The tic of the last crossing. A rider with none yet gets 0, so such riders line up by slot.
    int32_t tic = log.passed > 0 ? race_log_tic(log, log.passed - 1) : 0;
    rows[n++] = running_order_entry{slot, log.passed, tic};
  }
  return n;
}

// Time of one lap in seconds, a negative lap meaning the last one completed. 0 means there is no
// time, so callers must not take it for a fast lap.
float race_log_lap_time(const race_log &log, int32_t lap) {
  int32_t first = game_state.first_lap_length, normal = game_state.normal_lap_length;
  int32_t completed = race_laps_for(log.passed);
  if (normal == 0 || log.passed < first)
    return 0;
  if (lap < 0)
    lap = completed;
  if (lap < 1 || lap > completed)
    return 0;
  // Lap 1 runs from the gate drop, a later lap from the crossing that ended the one before. A tic
  // of -1 marks a time that was not recorded.
  int32_t start = lap == 1 ? game_state.gate_drop_tic : race_log_tic(log, race_lap_end_index(lap - 1));
  int32_t end = race_log_tic(log, race_lap_end_index(lap));
  if (start == -1 || end == -1)
    return 0;
  return (float)((end - start) * tic_seconds);
}

// Lap 1 is never chosen, so a rider needs two completed laps to have a best one. Equal times keep
// the earlier lap.
int32_t results_best_lap(const race_log &log) {
  int32_t laps = race_laps_for(log.passed);
  if (laps < 2)
    return 0;
  int32_t best = 2;
  for (int32_t k = 3; k <= laps; k++) {
    float tb = race_log_lap_time(log, best), tk = race_log_lap_time(log, k);
    // A lap without a time gives way to the next one whatever that holds: with lap 2 untimed, lap
    // 3 at 95 s and lap 4 at 93 s, the choice goes 2, 3, 4.
    if (tb == 0)
      best = k;
    else if (tk != 0 && tk < tb)
      best = k;
  }
  return best;
}

running_order_entry results_penalised(running_order_entry row, int32_t penalty, int32_t best_lap_tics) {
  int32_t first = game_state.first_lap_length, normal = game_state.normal_lap_length;
  // Whole laps go first: each costs the best lap's length off the penalty.
  if (best_lap_tics > 0 && normal > 0 && penalty > best_lap_tics)
    while (first < row.passed) {
      row.passed -= normal;
      penalty -= best_lap_tics;
      if (best_lap_tics >= penalty)
        break;
    }
  row.tic += penalty;
  return row;
}

// ---------------------------------------------------------------- file

// "%3d:%02d.%03d" of a time in milliseconds.
static int print_time(stream *s, int32_t ms) {
  // 83456 ms prints as "  1:23.456": 1 minute, 83 - 60 = 23 seconds and 456 ms.
  return stream_printf(s, "%3d:%02d.%03d", ms / 60000, ms / 1000 - 60 * (ms / 60000), ms % 1000);
}

// Lap group of a timing index: the first lap, then one group per lap.
static int32_t lap_group(int32_t i) {
  int32_t first = game_state.first_lap_length, normal = game_state.normal_lap_length;
  if (normal == 0 || i < first)
    return 0;
  // With a first lap of 12 and later laps of 10, indices 0 to 11 are group 0 and 12 to 21 are
  // group 1.
  return (i - first) / normal + 1;
}

// Carries the arguments of results_write through the untyped context of the file writer.
struct results_job {
  const race_field *field;
  const running_order_entry *order;
  int32_t count;
  int64_t date;
};

static int write_results_to(stream *s, void *context) {
  const results_job &job = *(const results_job *)context;
  const race_field *field = job.field;
  const running_order_entry *order = job.order;
  int32_t count = job.count;
  const game_state_record &g = game_state;
  stream_printf(s, "Time=%.2f|Laps=%d|Track=%s|Date=%lld\r\n", g.race_tics * tic_seconds, g.race_laps,
                g.track_folder ? g.track_folder : "", (long long)job.date);
  stream_printf(s, "%4s | %12s | %4s | %10s | %4s | %10s\r\n", "No.", "Bike", "Laps", "Total Time", "BLap",
                "Best Time");
  // Marks the riders listed in the table, so that the second pass writes timing blocks for just
  // these riders and in the same order.
  uint8_t finished[MAX_SLOTS] = {};
  for (int32_t r = 0; r < count; r++) {
    int32_t slot = order[r].slot;
    if (slot < 0 || slot >= MAX_SLOTS || !field->present[slot] || !field->finished(slot))
      continue;
    finished[slot] = 1;
    const race_log &log = field->logs[slot];
    // Laps and total time come from the row, penalty included, while the best lap and the timings
    // below come from the untouched log.
    int32_t laps = g.normal_lap_length != 0 ? race_laps_for(order[r].passed) : 0;
    int32_t total = (int32_t)(1000 * (float)((order[r].tic - g.gate_drop_tic) * tic_seconds));
    stream_printf(s, "%4s | %12s | %4d | ", field->numbers[slot] ? field->numbers[slot] : "",
                  field->models[slot] ? field->models[slot] : "", laps);
    print_time(s, total);
    int32_t best = results_best_lap(log);
    stream_printf(s, " | %4d | ", best);
    // Without a best lap the number is 0, for which the lap time is 0 too, so the column shows
    // zero time.
    print_time(s, (int32_t)(1000 * race_log_lap_time(log, best)));
    stream_puts(s, "\r\n");
  }
  for (int32_t r = 0; r < count; r++) {
    int32_t slot = order[r].slot;
    if (slot < 0 || slot >= MAX_SLOTS || !finished[slot])
      continue;
    const race_log &log = field->logs[slot];
    stream_printf(s, "\r\n%d\r\n", log.passed);
    for (int32_t i = 0; i < log.passed; i++) {
      int32_t t = race_log_tic(log, i);
      if (t == -1)
        stream_printf(s, "%8d", -1);
      else
        stream_printf(s, "%8.3f", (t - g.gate_drop_tic) * tic_seconds);
      // A space joins crossings of the same lap and a line break ends each lap, as well as the
      // rider's last crossing.
      int more = i + 1 < log.passed && lap_group(i + 1) == lap_group(i);
      stream_puts(s, more ? " " : "\r\n");
    }
  }
  return 1;
}

int results_write(const char *name, const race_field *field, const running_order_entry *order, int32_t count,
                  int64_t date) {
  results_job job = {field, order, count, date};
  return stream_save_replacing(name, write_results_to, &job);
}

// ---------------------------------------------------------------- update

// 1 when every rider who counts has finished (offline rules: a local or a
// computer rider always counts; a replayed one while its recording runs;
// online the own rider and any rider heard from within the last second).
static int everyone_finished(const race_field *field) {
  // Walks game_state.running_order, so that must be rebuilt first. An empty order counts as
  // finished.
  const game_state_record &g = game_state;
  for (int32_t r = 0; r < g.running_count; r++) {
    int32_t slot = g.running_order[r].slot;
    if (field->finished(slot))
      continue;
    if (connect_host) {
      // Online a rider counts while the server still sends its states; a
      // watching client's own bike never does.
      if (g.slot_status[slot] == SLOT_LOCAL && grid_position == NO_SLOT)
        continue;
      // The tics are subtracted unsigned and then read as signed, so a state stamped ahead of the
      // current tic gives a negative age and still counts as recent.
      if (slot == own_slot || (int32_t)((uint32_t)g.current_tic - slot_last_tic[slot]) * tic_seconds < 1)
        return 0;
      continue;
    }
    if (g.slot_status[slot] != SLOT_REPLAYED)
      return 0;
    // Without a replay_live function, replayed riders hold nothing up.
    if (field->replay_live && field->replay_live(slot))
      return 0;
  }
  return 1;
}

int results_update_field(const race_field *field, int64_t date) {
  game_state_record &g = game_state;
  // The order matters: the sort needs the fresh rows, and the race length is decided from the
  // sorted order, on every update and not only at the end.
  g.running_count = race_order_rows(field, g.running_order);
  race_order_sort(g.running_order, g.running_count);
  race_length_decide(field->logs, g.running_order, g.running_count);
  if (!everyone_finished(field))
    return 0;

  static int32_t penalties[MAX_SLOTS];
  // A client only watching a server's race leaves its own bike out.
  int watching = connect_host && grid_position == NO_SLOT;
  race_cut_penalties(field->logs, g.running_order, g.running_count, watching, penalties);
  // Built anew from the logs, so the penalties change only results_order and the running order
  // keeps the crossings as ridden.
  int32_t count = race_order_rows(field, results_order);
  for (int32_t r = 0; r < count; r++) {
    const race_log &log = field->logs[results_order[r].slot];
    int32_t best = results_best_lap(log);
    int32_t best_tics = 0;
    // The best lap's length in whole tics, taken from the crossings and not from the rounded time.
    // Being at least lap 2, it always has a lap before it to start from.
    if (best >= 2) {
      int32_t end = race_log_tic(log, race_lap_end_index(best));
      int32_t start = race_log_tic(log, race_lap_end_index(best - 1));
      best_tics = end == -1 || start == -1 ? 0 : end - start;
    }
    results_order[r] = results_penalised(results_order[r], penalties[results_order[r].slot], best_tics);
  }
  // Penalties can change places, so the rows are sorted a second time.
  race_order_sort(results_order, count);
  // No file is written when the leading rider has not finished, as when a recording ends early,
  // but the results become final all the same.
  if (count > 0 && field->finished(results_order[0].slot))
    results_write("@results.txt", field, results_order, count, date);
  results_final = 1;
  series_score_race_field(field);
  return 1;
}

// ---------------------------------------------------------------- display

int32_t race_time_gap(const race_field *field, const running_order_entry *order, int32_t count, int32_t a,
                      int32_t b) {
  if (count < 2 || a < 0 || b < 0 || a >= count || b >= count)
    return 0;
  const running_order_entry &ra = order[a], &rb = order[b];
  // On the same checkpoint count the rows' own tics are compared, so penalties in a results order
  // count. The gap is positive when b is behind a.
  if (ra.passed == rb.passed)
    return rb.tic - ra.tic;
  if (ra.slot < 0 || ra.slot >= MAX_SLOTS || rb.slot < 0 || rb.slot >= MAX_SLOTS)
    return 0;
  // Otherwise both are timed at the last checkpoint they have both passed: with 12 and 10 passed
  // that is index 9.
  int32_t k = (ra.passed < rb.passed ? ra.passed : rb.passed) - 1;
  int32_t ta = race_log_tic(field->logs[ra.slot], k), tb = race_log_tic(field->logs[rb.slot], k);
  if (ta <= 0 || tb <= 0)
    return 0;
  return tb - ta;
}

void race_length_text(char *buffer, size_t size) {
  const game_state_record &g = game_state;
  if (g.race_tics < 1) {
    string_format(buffer, size, "%d laps", g.race_laps);
    return;
  }
  // Adding 0.5 rounds to the nearest minute, so 90 seconds read as 2 minutes.
  int32_t minutes = (int32_t)(g.race_tics * tic_seconds / 60 + 0.5);
  if (g.race_laps < 1)
    string_format(buffer, size, "%d minutes", minutes);
  else
    string_format(buffer, size, "%d minutes + %d laps", minutes, g.race_laps);
}

// ---------------------------------------------------------------- live race

static int live_finished(int32_t slot) {
  // An empty slot or one out of range counts as not finished.
  bike_record *bike = slot >= 0 && slot < MAX_SLOTS ? game_state.bikes[slot] : nullptr;
  return bike && race_bike_finished(bike);
}

// A replayed rider may still finish while its recording has states up to
// 10 s before now.
static int live_replay(int32_t slot) {
  if (demo_play_over())
    return 0;  // the demo's riders who have not finished never will
  int32_t lower, upper;
  if (!history_find_bracket(slot, game_state.current_tic, &lower, &upper))
    return 0;
  // Added in 64 bits so that the sum cannot overflow near the end of the tic range.
  return (int64_t)game_state.current_tic <= (int64_t)state_histories[slot].tics[upper] + (int32_t)(10 / tic_seconds);
}

// The log points into the bike's own crossing array, so it must not be kept past the bike or a
// change to that array.
race_log race_log_of(const bike_record *bike) {
  if (!bike)
    return race_log{0, nullptr, 0};
  return race_log{race_checkpoints_passed(bike), (const int32_t *)bike->crossing_tics.data, bike->crossing_tics.count};
}

void race_field_from_bikes(race_field *field) {
  for (int32_t slot = 0; slot < MAX_SLOTS; slot++) {
    const bike_record *bike = game_state.bikes[slot];
    field->present[slot] = bike != nullptr;
    if (!bike) {
      // Cleared explicitly because the field is reused and could still point at the log of a bike
      // that has gone.
      field->logs[slot] = race_log{0, nullptr, 0};
      field->numbers[slot] = field->models[slot] = nullptr;
      continue;
    }
    field->logs[slot] = race_log_of(bike);
    field->numbers[slot] = bike_number(bike);
    const bike_info *info = bike_info_of(bike);
    field->models[slot] = info ? info->id : "";
  }
  field->finished = live_finished;
  field->replay_live = live_replay;
}

// One field for the whole program: it only borrows the bikes' logs, so it
// is refilled before each use.
static race_field live_field;

int results_update() {
  race_field_from_bikes(&live_field);
  return results_update_field(&live_field, (int64_t)time(nullptr));
}

int results_update_unless_final() {
  // Returns the flag as it stands after the update, so the crossing that completes the race
  // already yields 1.
  if (!results_final)
    results_update();
  return results_final;
}

int32_t race_cut_penalty(const bike_record *bike) {
  if (!bike)
    return 0;
  race_field_from_bikes(&live_field);
  const game_state_record &g = game_state;
  // Uses the running order as the last update left it; only the logs are fresh.
  return race_cut_penalty_of(live_field.logs, g.running_order, g.running_count, bike->slot, 0);
}

int32_t race_time_gap_live(const running_order_entry *order, int32_t count, int32_t a, int32_t b) {
  race_field_from_bikes(&live_field);
  return race_time_gap(&live_field, order, count, a, b);
}
