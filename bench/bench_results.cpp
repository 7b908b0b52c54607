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

struct finish_field {
  std::vector<std::vector<int32_t>> tics = std::vector<std::vector<int32_t>>(RIDERS);
  race_field field = {};
  finish_field() {
    game_state_record &g = game_state;
    g.first_lap_length = 10;
    g.normal_lap_length = 99;  // 10 + 10 x 99 = 1000 timing indices
    g.gate_drop_tic = 1000;
    g.race_tics = 0;
    g.race_laps = g.final_lap = 10;
    g.halfway_lap = 5;
    g.current_tic = 1000000;
    static char track[] = "rabbithill";
    g.track_folder = track;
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
      g.slot_status[slot] = SLOT_COMPUTER;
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
