// State-frame speed: packing and unpacking one frame, and following the
// frames of a full field of 160 remote bikes for one tic (placed, at
// presence 0, the common case of a race seen from one seat).
#include "bench_bike_world.h"
#include "bike/bike.h"
#include "bike/bike_frame.h"
#include "bike/bike_presence.h"
#include "core/file_index.h"
#include "core/paths.h"
#include "state/game_state.h"
#include "terrain/sphere_set.h"
#include "terrain/terrain.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

terrain_record frame_ground;

// n headless bikes spread over a flat 256-ft field. 0 when the game data
// (the part shapes) is missing.
int open_field(int n) {
  static int started = 0;
  if (!started) {
    bench::game_data_folders("frames");
    file_index_build();
    dInitODE2(0);
    if (!terrain_grid_create(&frame_ground, 6, 2.0f))
      return 0;
    started = 1;
  }
  game_state.terrain = &frame_ground;
  game_state.world = dWorldCreate();
  dWorldSetGravity(game_state.world, 0, -32, 0);
  game_state.contact_group = dJointGroupCreate(0);
  bike_art = nullptr;
  bike_records_init();
  for (int i = 0; i < n; i++) {
    bike_record *b = bike_create("cr125", i, 0, "1", nullptr, nullptr, nullptr, nullptr);
    if (!b)
      return 0;
    bike_translate(b, 10 + 15 * (i % 16), 3, 10 + 20 * (i / 16));
  }
  return 1;
}

void close_field() {
  for (bike_record &b : bike_records)
    bike_free(&b);
  dJointGroupDestroy(game_state.contact_group);
  dWorldDestroy(game_state.world);
  game_state.world = nullptr;
}

void BM_pack_frame(benchmark::State &state) {
  if (!open_field(1)) {
    state.SkipWithError("no game data");
    return;
  }
  bike_state_frame f;
  for (auto _ : state) {
    bike_pack_frame(&bike_records[0], &f);
    benchmark::DoNotOptimize(f.bytes[0]);
  }
  close_field();
}
BENCHMARK(BM_pack_frame);

void BM_unpack_frame(benchmark::State &state) {
  if (!open_field(1)) {
    state.SkipWithError("no game data");
    return;
  }
  bike_state_frame f;
  bike_pack_frame(&bike_records[0], &f);
  for (auto _ : state)
    benchmark::DoNotOptimize(bike_unpack_frame(&bike_records[0], f.bytes, sizeof f.bytes, 5));
  close_field();
}
BENCHMARK(BM_unpack_frame);

void BM_apply_frames_160(benchmark::State &state) {
  if (!open_field(BIKE_SLOTS)) {
    state.SkipWithError("no game data");
    return;
  }
  static bike_state_frame prev[BIKE_SLOTS], next[BIKE_SLOTS];
  for (int i = 0; i < BIKE_SLOTS; i++) {
    bike_pack_frame(&bike_records[i], &prev[i]);
    bike_translate(&bike_records[i], 0.1f, 0, -0.2f);
    bike_pack_frame(&bike_records[i], &next[i]);
    bike_set_presence(&bike_records[i], 0);
  }
  for (auto _ : state)
    for (int i = 0; i < BIKE_SLOTS; i++)
      bike_apply_frames(&bike_records[i], next[i].bytes, prev[i].bytes, next[i].bytes, 1, 5);
  state.SetItemsProcessed(state.iterations() * BIKE_SLOTS);
  close_field();
}
BENCHMARK(BM_apply_frames_160);

}  // namespace
