// Crossing log and lap rules.
#include "bike/bike_laps.h"

#include "bike/bike.h"
#include "state/game_state.h"

// Takes a 64-bit index so that the sums from lap_end arrive unnarrowed. An index outside the log
// answers -1, the same value race_section_log pads with, so callers make one test for both.
static int32_t entry(const bike_record *bike, int64_t i) {
  if (i < 0 || i >= bike->crossing_tics.count || !bike->crossing_tics.data)
    return -1;
  return ((const int32_t *)bike->crossing_tics.data)[i];
}

int32_t race_checkpoint_tick(const bike_record *bike, int32_t i) { return entry(bike, i); }
int32_t race_checkpoints_passed(const bike_record *bike) { return bike->checkpoints_passed; }

int64_t race_log_limit() {
  int64_t f = game_state.first_lap_length > 0 ? game_state.first_lap_length : 0;
  int64_t n = game_state.normal_lap_length > 0 ? game_state.normal_lap_length : 0;
  int64_t limit;
  if (game_state.race_tics > 0) {
    // A timed race (its laps may be 0, and its last lap is decided only
    // when the time is up): while the clock runs a rider crosses at most
    // one line a tic, then the extra laps and the lap in progress follow.
    int64_t extra = game_state.race_laps > 0 ? game_state.race_laps : 0;
    limit = (int64_t)game_state.race_tics + f + n * (extra + 2);
  } else {
    // With F = 12, N = 10 and a final lap of 5 the limit is 12 + 10 * 7 = 82. Lap 5 ends at index
    // 51, so the log has room for three more laps of lines.
    int64_t laps = game_state.final_lap > 0 ? game_state.final_lap : 0;
    limit = f + n * (laps + 2);
  }
  return limit < (int64_t)RACE_LOG_MAX ? limit : (int64_t)RACE_LOG_MAX;
}

void race_section_log(bike_record *bike, int32_t i, int32_t tic) {
  if (i < 0 || i >= race_log_limit())
    return;
  growable_array *log = &bike->crossing_tics;
  // The appends and the write below handle the data as 32-bit tics, so the element size must match
  // first.
  if (log->elem_size != (int32_t)sizeof(int32_t))
    return;  // a record with no log (not built by bike_load)
  const int32_t none = -1;
  // With 3 entries and i = 5 this adds entries 3, 4 and 5 as -1; 3 and 4 then stay "not recorded".
  // A failed append must leave the loop, or it would never end.
  while (log->count <= i)
    if (!arr_append(log, &none))
      break;
  if (i < log->count)
    ((int32_t *)log->data)[i] = tic;
}

void race_set_checkpoints_passed(bike_record *bike, int32_t n) {
  // Compared before checkpoints_passed is overwritten below, while it still holds the old count.
  if (n < bike->checkpoints_passed)
    bike->finished = 0;
  if (n < 0)
    n = 0;
  // Only ever shortens the log. A higher count adds no entries, so indices passed but not logged
  // read as -1 through entry().
  if (bike->crossing_tics.count > n)
    bike->crossing_tics.count = n;
  bike->checkpoints_passed = n;
  bike->stopped = 0;
}

int32_t race_laps_completed(const bike_record *bike) {
  int32_t f = game_state.first_lap_length, n = game_state.normal_lap_length;
  if (game_state.checkpoint_count == 0 || n == 0)
    return 0;
  int32_t passed = bike->checkpoints_passed;
  // With F = 12 and N = 10, 11 passed gives 0 laps, 12 gives 1, 31 gives 2 and 32 gives 3.
  return passed >= f ? (passed - f) / n + 1 : 0;
}

int32_t race_lap_position(const bike_record *bike) {
  int32_t f = game_state.first_lap_length, n = game_state.normal_lap_length;
  if (game_state.checkpoint_count == 0)
    return 0;
  int32_t passed = bike->checkpoints_passed;
  // The bike stands at 1, not 0, just after a lap line: with F = 12 and N = 10, 12 passed gives 1,
  // 21 gives 10 and 22 gives 1 again.
  if (n != 0 && passed >= f)
    return (passed - f) % n + 1;
  return passed;
}

// Timing index at which lap k (k >= 1) ends.
static int64_t lap_end(int64_t k) {
  // Timing indices start at 0, hence the final - 1: with F = 12 and N = 10 lap 1 ends at 11 and
  // lap 2 at 21.
  return (int64_t)game_state.first_lap_length + (int64_t)game_state.normal_lap_length * (k - 1) - 1;
}

float race_lap_time(const bike_record *bike, int32_t n) {
  int32_t f = game_state.first_lap_length, len = game_state.normal_lap_length;
  if (game_state.checkpoint_count == 0)
    return 0;
  int32_t passed = bike->checkpoints_passed;
  if (len != 0 && passed >= f) {
    int32_t completed = (passed - f) / len + 1;
    if (n < 0)
      n = completed;
    if (n > completed)
      return 0;
  } else if (n != 0) {
    return 0;
  }
  if (n < 1)
    return 0;
  // A lap starts where the one before it ended. Lap 1 has no such line in the log, so it counts
  // from the gate drop.
  int32_t start = n == 1 ? game_state.gate_drop_tic : entry(bike, lap_end(n - 1));
  int32_t end = entry(bike, lap_end(n));
  if (start == -1 || end == -1)
    return 0;
  // A second is 128 tics: crossings at 1000 and 4840 make a lap of 30 seconds.
  return (float)(end - start) / 128.0f;
}

int race_bike_finished(bike_record *bike) {
  if (game_state.checkpoint_count == 0)
    return 0;
  if (bike->finished)
    return 1;
  if (game_state.running_count <= 0)
    return 0;
  int32_t leader_slot = game_state.running_order[0].slot;
  const bike_record *leader =
      leader_slot >= 0 && leader_slot < MAX_SLOTS ? game_state.bikes[leader_slot] : nullptr;
  if (!leader)
    return 0;
  int64_t f = game_state.first_lap_length, n = game_state.normal_lap_length;
  int64_t k = game_state.final_lap;
  int64_t j = 0;
  int32_t leader_passed = game_state.running_order[0].passed;
  if (k > 0) {
    // The leader must have passed index j itself, which takes a count of at least j + 1. With
    // final_lap 0, j stays 0, the first crossing.
    j = lap_end(k);
    if (j < 0 || j >= leader_passed)
      return 0;
  } else if (leader_passed <= 0) {
    return 0;
  }
  int32_t finish = entry(leader, j);
  if (finish == -1)
    return 0;
  int64_t passed = bike->checkpoints_passed;
  // The last lap line this bike crossed: with F = 12, N = 10 and 35 passed it is 11 + 10 * 2 = 31,
  // the end of lap 3. Before the first lap line, index 0 is used.
  int64_t line = (n != 0 && passed >= f) ? f - 1 + n * ((passed - f) / n) : 0;
  // An unrecorded crossing reads -1, which is below a finish tic of 0 or more, so such a bike does
  // not count as finished.
  int32_t last = entry(bike, line);
  if (finish <= last) {
    bike->finished = 1;
    return 1;
  }
  return 0;
}
