// Building one texture choice list over the default data's file index, as
// start-up does four times and the bike setup screen on every bike change.
// Goal: under 2 ms a list.
#include "core/file_index.h"
#include "core/paths.h"
#include "frontend/texture_lists.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void BM_TextureChoiceListBuild(benchmark::State &state) {
  std::string user = "/tmp/torvale-bench-textures-" + std::to_string(getpid());
  setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
  setenv("XDG_DATA_HOME", user.c_str(), 1);
  search_folders_free();
  file_index_free();
  file_index_build();
  growable_array files = {}, names = {};
  const char *const prefixes[] = {"rider_body-", "rider_head-", "wheels-", "yz250fv2014-"};
  int n = 0;
  for (auto _ : state) {
    texture_choice_list_build(&files, &names, prefixes[n++ & 3]);
    benchmark::DoNotOptimize(names.count);
  }
  state.counters["index_names"] = file_index_count();
  arr_free(&files);
  arr_free(&names);
  file_index_free();
  search_folders_free();
}
BENCHMARK(BM_TextureChoiceListBuild)->Unit(benchmark::kMicrosecond);

}  // namespace
