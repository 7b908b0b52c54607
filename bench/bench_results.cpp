// Standings speed at the finish: results_update_field over 160 riders who
// each passed 1,000 checkpoints (ten laps), a quarter of them with missed
// stretches, so the cut penalties (riders^2 x checkpoints) are all worked
// out and the results file is written; and the cut penalties alone.
#include "game/race_results.h"
#include "game/series.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

enum { RIDERS = 160, CHECKPOINTS = 1000 };

// The race this field finished, set into game_state for one benchmark run
// and taken out again afterwards: the benchmarks after these ones in the
// same process must not find a track named that was never loaded.
struct finish_race_state {
  game_state_record &g = game_state;
  int32_t first, normal, drop, tics, laps, final_lap, halfway, now;
  char *folder;
  int32_t status[MAX_SLOTS];
  finish_race_state()
      : first(g.first_lap_length), normal(g.normal_lap_length), drop(g.gate_drop_tic), tics(g.race_tics),
        laps(g.race_laps), final_lap(g.final_lap), halfway(g.halfway_lap), now(g.current_tic), folder(g.track_folder) {
    for (int32_t i = 0; i < MAX_SLOTS; i++)
      status[i] = g.slot_status[i];
    g.first_lap_length = 10;
    g.normal_lap_length = 99;  // 10 + 10 x 99 = 1000 timing indices
    g.gate_drop_tic = 1000;
    g.race_tics = 0;
    g.race_laps = g.final_lap = 10;
    g.halfway_lap = 5;
    g.current_tic = 1000000;
    static char track[] = "rabbithill";
    g.track_folder = track;
    for (int32_t slot = 0; slot < RIDERS; slot++)
      g.slot_status[slot] = SLOT_COMPUTER;
  }
  ~finish_race_state() {
    g.first_lap_length = first, g.normal_lap_length = normal, g.gate_drop_tic = drop, g.race_tics = tics;
    g.race_laps = laps, g.final_lap = final_lap, g.halfway_lap = halfway, g.current_tic = now;
    g.track_folder = folder;
    for (int32_t i = 0; i < MAX_SLOTS; i++)
      g.slot_status[i] = status[i];
  }
};

struct finish_field {
  std::vector<std::vector<int32_t>> tics = std::vector<std::vector<int32_t>>(RIDERS);
  race_field field = {};
  finish_field() {
    uint32_t hash = 12345;
    for (int32_t slot = 0; slot < RIDERS; slot++) {
      std::vector<int32_t> &log = tics[slot];
      int32_t t = 1000;
      for (int32_t i = 0; i < CHECKPOINTS; i++) {
        hash = hash * 1664525u + 1013904223u;
        t += 100 + (int32_t)(hash >> 25);  // 100 to 227 tics a checkpoint
        // Every fourth rider skips two checkpoints in every 40.
        log.push_back(slot % 4 == 3 && i % 40 >= 20 && i % 40 < 22 ? -1 : t);
      }
      field.logs[slot] = race_log{CHECKPOINTS, log.data(), CHECKPOINTS};
      field.present[slot] = 1;
      field.numbers[slot] = "20";
      field.models[slot] = "cr125";
    }
    field.finished = [](int32_t) { return 1; };
  }
};

// The results file goes to a scratch user folder, never the player's.
void scratch_user_folder() {
  static int done = 0;
  if (done++)
    return;
  char pattern[] = "/tmp/torvale-bench-results-XXXXXX";
  if (mkdtemp(pattern))
    setenv("XDG_DATA_HOME", pattern, 1);
}

void BM_ResultsUpdateAtTheFinish(benchmark::State &state) {
  scratch_user_folder();
  finish_race_state race;
  static finish_field f;
  series_racing = -1;
  for (auto _ : state) {
    results_final = 0;
    benchmark::DoNotOptimize(results_update_field(&f.field, 0));
  }
  state.SetItemsProcessed(state.iterations() * RIDERS);
}
BENCHMARK(BM_ResultsUpdateAtTheFinish)->Unit(benchmark::kMillisecond);

void BM_CutPenaltiesOfTheField(benchmark::State &state) {
  finish_race_state race;
  static finish_field f;
  running_order_entry order[RIDERS];
  int32_t count = race_order_rows(&f.field, order);
  int32_t penalties[MAX_SLOTS];
  for (auto _ : state) {
    race_cut_penalties(f.field.logs, order, count, 0, penalties);
    benchmark::DoNotOptimize(penalties[3]);
  }
  state.SetItemsProcessed(state.iterations() * RIDERS);
}
BENCHMARK(BM_CutPenaltiesOfTheField)->Unit(benchmark::kMillisecond);

}  // namespace
