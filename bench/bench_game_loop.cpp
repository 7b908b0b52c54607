// The track load and the frame loop in a game window on the default data:
// a full load of the default track (every file read again; goal below 1 s),
// the same track raced again offline (the kept track), and one pass of the
// frame loop under "--warp" (no wait for the clock: the loop's own cost of
// a drawn frame and 100 tics) on the title view (nothing to race) and on
// the loaded track (its one computer rider of a 5-lap race); the start-up race (one computer rider in gate 1, 1000
// laps) raced by the loop under "--warp" against the same stretch of the
// same race run by race_tic alone, so the gap between their tic rates is the
// loop's own cost.
#include "bench_gl_window.h"
#include "core/app.h"
#include "core/file_index.h"
#include "core/paths.h"
#include "state/settings.h"
#include "game/frame_loop.h"
#include "state/game_state.h"
#include "game/loading.h"
#include "game/race_tic.h"
#include "state/run_options.h"
#include "game/track_list.h"
#include "game/track_load.h"
#include "game/world.h"
#include "platform/velk.h"
#include "render/gl.h"
#include "render/gl_shaders.h"
#include "terrain/terrain.h"
#include "terrain/terrain_gl.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

terrain_record bench_terrain;
int32_t grid[MAX_SLOTS] = {2};

// The window, the GL layer, the file index and the track list, made once;
// null when no window can be made here.
velk_context *game_setup() {
  static velk_context *ctx;
  static int tried;
  if (tried)
    return ctx;
  tried = 1;
  velk_context *c = bench::game_window_open("Torvale game loop bench", 640, 480, &bench_terrain);
  if (!c)
    return nullptr;
  ctx = c;
  return ctx;
}

void BM_TrackLoadDefault(benchmark::State &state) {
  if (!game_setup()) {
    state.SkipWithError("no game window");
    return;
  }
  for (auto _ : state) {
    track_reload_pending = 1;
    track_load(grid, 0, 0, 0, 5, 0);
    if (!game_state.track_folder) {
      state.SkipWithError("the default track did not load");
      return;
    }
  }
}
BENCHMARK(BM_TrackLoadDefault)->Unit(benchmark::kMillisecond);

void BM_TrackLoadSameTrack(benchmark::State &state) {
  if (!game_setup()) {
    state.SkipWithError("no game window");
    return;
  }
  track_load(grid, 0, 0, 0, 5, 0);
  int loads = track_file_loads;
  for (auto _ : state)
    track_load(grid, 0, 0, 0, 5, 0);
  if (track_file_loads != loads)
    state.SkipWithError("the track was loaded again");
}
BENCHMARK(BM_TrackLoadSameTrack)->Unit(benchmark::kMillisecond);

void frame_passes(benchmark::State &state, velk_context *ctx) {
  int32_t warp = start_options.warp;
  start_options.warp = 1;
  frame_loop_start();
  int64_t tics = frame_tics_run;
  for (auto _ : state)
    if (!frame_loop_pass(ctx)) {
      state.SkipWithError("the loop ended");
      break;
    }
  state.counters["race_tics_per_pass"] = benchmark::Counter((double)(frame_tics_run - tics) / state.iterations());
  start_options.warp = warp;
}

void BM_FrameLoopPassTitle(benchmark::State &state) {
  velk_context *ctx = game_setup();
  if (!ctx) {
    state.SkipWithError("no game window");
    return;
  }
  if (game_state.track_folder)
    track_free();
  frame_passes(state, ctx);
}
BENCHMARK(BM_FrameLoopPassTitle)->Unit(benchmark::kMillisecond);

void BM_FrameLoopPassEmptyTrack(benchmark::State &state) {
  velk_context *ctx = game_setup();
  if (!ctx) {
    state.SkipWithError("no game window");
    return;
  }
  track_load(grid, 0, 0, 0, 5, 0);
  frame_passes(state, ctx);
}
BENCHMARK(BM_FrameLoopPassEmptyTrack)->Unit(benchmark::kMillisecond);

// Passes of the start-up race timed: the gate drop (13 to 15 s) and about
// 16 s of riding after it.
enum { START_UP_RACE_PASSES = 40 };

void BM_WarpStartUpRace(benchmark::State &state) {
  velk_context *ctx = game_setup();
  if (!ctx) {
    state.SkipWithError("no game window");
    return;
  }
  track_load(grid, 0, 0, 0, 1000, 0);
  int64_t tics = frame_tics_run;
  frame_passes(state, ctx);
  state.counters["tics_per_second"] = benchmark::Counter((double)(frame_tics_run - tics), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WarpStartUpRace)->Iterations(START_UP_RACE_PASSES)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_HeadlessStartUpRaceTic(benchmark::State &state) {
  if (!game_setup()) {
    state.SkipWithError("no game window");
    return;
  }
  track_load(grid, 0, 0, 0, 1000, 0);
  for (auto _ : state)
    for (int i = 0; i < WARP_TICS; i++)
      race_tic();
  state.counters["tics_per_second"] =
      benchmark::Counter((double)state.iterations() * (double)WARP_TICS, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessStartUpRaceTic)->Iterations(START_UP_RACE_PASSES)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
