// Loading the default track's terrain headless (goal: under 1 s): the
// height image, shadows, tiles with the track's own "tileinfo", tile map
// and decals from the game data archives, without the GL steps.
#include "core/file_index.h"
#include "core/paths.h"
#include "terrain/terrain.h"
#include "terrain/terrain_load.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An empty user folder, so the track's own files come from its archive.
std::string user_folder() {
  static std::string root;
  if (!root.empty())
    return root;
  char pattern[] = "/tmp/torvale-bench-track-XXXXXX";
  if (mkdtemp(pattern))
    root = pattern;
  return root;
}

void BM_TerrainLoadDefaultTrack(benchmark::State &state) {
  setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
  setenv("XDG_DATA_HOME", user_folder().c_str(), 1);
  search_folders_free();
  file_index_free();
  file_index_build();
  terrain_record *t = (terrain_record *)calloc(1, sizeof(terrain_record));
  int loaded = 0;
  for (auto _ : state)
    loaded += terrain_load(t, "@rabbithill");
  state.counters["loaded"] = benchmark::Counter(loaded, benchmark::Counter::kAvgIterations);
  state.counters["side"] = t->side;
  terrain_free(t);
  free(t);
  file_index_free();
  search_folders_free();
}
BENCHMARK(BM_TerrainLoadDefaultTrack)->Unit(benchmark::kMillisecond);

}  // namespace
