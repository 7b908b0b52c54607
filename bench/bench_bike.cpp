// Bike creation speed: building and freeing a headless cr125 (shapes from
// the game data's cache, seven bodies with their composite masses, six
// joints, arrays, default setup and reset), as a track load does for every
// rider; goal: well under 1 ms a bike, so a full grid of 160 loads in a
// blink.
#include "bike/bike.h"

#include "core/file_index.h"
#include "core/paths.h"
#include "state/game_state.h"
#include "terrain/sphere_set.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

void BM_bike_create_free(benchmark::State &state) {
  std::string user = "/tmp/torvale_bench_bike_" + std::to_string(getpid());
  std::filesystem::create_directories(user);
  setenv("XDG_DATA_HOME", user.c_str(), 1);
  setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
  search_folders_free();
  file_index_build();
  dInitODE2(0);
  game_state.world = dWorldCreate();
  bike_art = nullptr;
  bike_record *first = bike_create("cr125", 0, 1, "7", nullptr, nullptr, nullptr, nullptr);
  if (!first || !first->frame_shape) {
    state.SkipWithError("no cr125 or no shapes in the game data");
  } else {
    bike_free(first);
    for (auto _ : state) {
      bike_record *b = bike_create("cr125", 0, 1, "7", nullptr, nullptr, nullptr, nullptr);
      benchmark::DoNotOptimize(b);
      bike_free(b);
    }
  }
  dWorldDestroy(game_state.world);
  game_state.world = nullptr;
  sphere_set_free_all();
  file_index_free();
  std::error_code error;
  std::filesystem::remove_all(user, error);
}
BENCHMARK(BM_bike_create_free);

}  // namespace
