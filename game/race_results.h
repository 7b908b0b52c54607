// Standings: the running order (who leads, by how much), the penalised
// results order, the results file "@results.txt" written once everyone who
// counts has finished, the gap between two rows and the race-length text.
// The work runs on a race_field, a snapshot of every slot's timing taken
// from the bikes, so tests and benchmarks drive it without a physics
// world. Main thread only.
#pragma once

#include "state/game_state.h"
#include "game/race_rules.h"

#include <cstddef>
#include <cstdint>

// What the standings read of the riders, slot by slot.
struct race_field {
  race_log logs[MAX_SLOTS];
  uint8_t present[MAX_SLOTS];  // the slot holds a bike
  const char *numbers[MAX_SLOTS];  // rider number text
  const char *models[MAX_SLOTS];   // bike model id
  // The rider's own finish (it may set the bike's sticky finished flag);
  // read only after the running order has its new leader.
  int (*finished)(int32_t slot);
  // For a replayed rider who has not finished: 1 while its recording still
  // has states within 10 s of the current tic (it may still finish). Null:
  // no replayed rider can finish any more.
  int (*replay_live)(int32_t slot);
};

// The order with the cut penalties applied (running_count rows), and the
// race-finished flag: 1 once the final results were made, 0 after a load.
extern running_order_entry results_order[MAX_SLOTS];
extern int32_t results_final;

// 1 when row a goes before row b: more checkpoints passed, then the
// earlier tic, then the lower slot. The key is total.
int race_order_precedes(const running_order_entry &a, const running_order_entry &b);
// Heap sort of count rows by that key, best first.
void race_order_sort(running_order_entry *rows, int32_t count);
// One row {slot, passed, tic of index passed - 1 (0 when none)} per present
// slot, in slot order; the number of rows.
int32_t race_order_rows(const race_field *field, running_order_entry *rows);

// The standings step: rebuilds and sorts the running order, decides the
// race length, and once every rider who counts has finished makes
// results_order (penalties applied), writes "@results.txt" dated date
// (seconds since 1970) when the winner has finished, sets results_final
// and scores the points series. 1 when the final results were made.
int results_update_field(const race_field *field, int64_t date);

// ---------------------------------------------------------------- live race

struct bike_record;

// The field of the live race: every slot's bike from game_state, its
// crossing log (borrowed), number, model and finish (race_bike_finished).
// A replayed rider may still finish while its state history holds states
// up to 10 s old.
void race_field_from_bikes(race_field *field);
// The crossing log of a live bike (borrowed from it); an empty log for
// null.
race_log race_log_of(const bike_record *bike);
// results_update_field on the live race, dated now. 1 when the final
// results were made.
int results_update();
// The finished flag when set, else results_update(); called after every
// checkpoint advance of any bike. Returns results_final afterwards.
int results_update_unless_final();
// Cut penalty in tics of a live bike against the current running order.
int32_t race_cut_penalty(const bike_record *bike);
// race_time_gap on the live race.
int32_t race_time_gap_live(const running_order_entry *order, int32_t count, int32_t a, int32_t b);

// Penalised row of a rider: a penalty longer than its best lap costs whole
// laps (normal_lap_length checkpoints each) first, the rest is added to its
// tic. best_lap_tics <= 0 puts the whole penalty on the tic.
running_order_entry results_penalised(running_order_entry row, int32_t penalty, int32_t best_lap_tics);
// Best lap number among laps 2..L of the rider (0 when L < 2), by the lap
// times of its log.
int32_t results_best_lap(const race_log &log);
// Lap time of lap (1 = from the gate drop) in seconds from a log; 0 when
// the lap is not complete or a crossing is missing; a negative lap means the
// last completed one.
float race_log_lap_time(const race_log &log, int32_t lap);

// Writes the results of the finished rows of order to the "@" name (or
// path) through name + ".tmp" renamed into place; 1 on success, 0 (nothing
// replaced) when the file cannot be written.
int results_write(const char *name, const race_field *field, const running_order_entry *order, int32_t count,
                  int64_t date);

// Gap in tics of row b behind row a of order (count rows): with equal
// passed counts the tic difference, else the difference of their crossing
// tics at the last index both passed (0 when either is missing). 0 for
// fewer than 2 rows or a row outside the order.
int32_t race_time_gap(const race_field *field, const running_order_entry *order, int32_t count, int32_t a,
                      int32_t b);
// The race length for display: "%d laps", "%d minutes" or
// "%d minutes + %d laps" (minutes rounded to nearest).
void race_length_text(char *buffer, size_t size);
