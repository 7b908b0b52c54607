// Per-tic cost of the track script's tic callback (goal: well under a
// tenth of the 7.8 ms tic): a script that reads the whole running order
// through the prelude every tic, over a full field of 40 riders, and the
// default track's own script.
#include "core/file_index.h"
#include "core/paths.h"
#include "core/startup.h"
#include "state/game_state.h"
#include "game/script_host.h"
#include "platform/velk.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// A user folder holding the benchmark's script as a track's "frills.js".
std::string script_folder() {
  static std::string root;
  if (!root.empty())
    return root;
  char pattern[] = "/tmp/torvale-bench-script-XXXXXX";
  if (!mkdtemp(pattern))
    return root;
  root = pattern;
  std::string track = root + "/Torvale/benchtrack/";
  make_parent_dirs(track.c_str());
  if (FILE *f = fopen((track + "frills.js").c_str(), "wb")) {
    fputs("var gap = 0;\n"
          "qz.tic_handler = function (seconds) {\n"
          "  var order = qz.get_running_order();\n"
          "  if (order.length > 1) gap = order[0].time - order[order.length - 1].time;\n"
          "};\n",
          f);
    fclose(f);
  }
  return root;
}

void race_of(int riders) {
  game_state.running_count = riders;
  for (int i = 0; i < riders; i++)
    game_state.running_order[i] = {i, 100 - i, 5000 - 3 * i};
  game_state.gate_drop_tic = 1792;
  game_state.current_tic = 2000;
  game_state.playback_delay = 0;
}

void run_tics(benchmark::State &state, const char *script) {
  setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
  setenv("XDG_DATA_HOME", script_folder().c_str(), 1);
  setenv("VELK_LOGFILE", "/dev/null", 1);
  // Benchmarks run before may have indexed another user folder.
  files_shutdown();
  file_index_build();
  race_of(40);
  if (!script_load(script)) {
    state.SkipWithError("script did not load");
    return;
  }
  for (auto _ : state) {
    script_tic();
    game_state.current_tic++;
  }
  if (script_error_text(script_current())[0])
    state.SkipWithError(script_error_text(script_current()));
  script_unload();
  files_shutdown();
}

void BM_ScriptTicRunningOrder(benchmark::State &state) { run_tics(state, "@benchtrack/frills.js"); }
void BM_ScriptTicDefaultTrack(benchmark::State &state) { run_tics(state, "@rabbithill/frills.js"); }

}  // namespace

BENCHMARK(BM_ScriptTicRunningOrder);
BENCHMARK(BM_ScriptTicDefaultTrack);
