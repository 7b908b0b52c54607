// The whole race tic on the default track as loaded for a race (statues,
// timing, expert lines), headless, through race_tic, timed mid-race from
// 20 s after the gate drop: 20, 40 and 160 computer riders (the race's
// grid seats at most 80 from the computer riders' table; the rest are made
// here the same way), and a full field of 160 as 80 computer riders and
// 80 replayed riders, each replaying the state of a computer rider as a
// demo would feed it (fed outside the timing). Inside each timed tic the
// bare world step is timed too, so both figures come from the same tics.
// Counters: ms per tic, times real time (a tic is 7.8125 ms), µs per
// rider per tic, the bare world step's ms per tic and the whole tic over
// it. The race's random stream has a fixed seed.
#include "bench_bike_world.h"
#include "bike/autopilot_drive.h"
#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_frame.h"
#include "core/file_index.h"
#include "core/paths.h"
#include "state/settings.h"
#include "state/game_state.h"
#include "game/history.h"
#include "game/race_grid.h"
#include "game/race_tic.h"
#include "game/track_list.h"
#include "game/track_load.h"
#include "game/world.h"
#include "terrain/terrain.h"

#include "bench_race_setup.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

terrain_record race_terrain;

// The game data, the track list and the world, once; 0 when the default
// track is not there.
int race_setup() {
  static int ready = -1;
  if (ready < 0)
    ready = bench_race_setup(&race_terrain, "race");
  return ready;
}

// A race of `computer` computer riders on the first places and `replayed`
// replayed riders on the places after them, the gates dropping after 0.5 s.
int start_race(int computer, int replayed) {
  int32_t grid[MAX_SLOTS] = {};
  for (int i = 0; i < computer && i < MAX_SLOTS; i++)
    grid[i] = GRID_COMPUTER;
  // A fixed seed: every run times the same race, so builds compare.
  track_load_seed = 4711;
  track_load(grid, 0, 0, 0, 1000, 2);
  track_load_seed = 0;
  if (!game_state.track_folder)
    return 0;
  float extent = (float)race_terrain.side * race_terrain.spacing;
  for (int k = 0; k < computer + replayed && k < MAX_SLOTS; k++) {
    if (game_state.bikes[k])
      continue;  // seated by the grid
    int32_t status = k < computer ? SLOT_COMPUTER : SLOT_REPLAYED;
    bike_record *b = bike_create("cr125", k, status == SLOT_COMPUTER, "1", nullptr, nullptr, nullptr, nullptr);
    if (!b)
      return 0;
    float x, z, heading;
    race_grid_place(k, extent, &x, &z, &heading);
    race_grid_set_down(b, x, race_grid_ground(&race_terrain, x, z), z, heading, bike_collide);
    race_grid_ready_slot(b, status);
    game_state.bikes[k] = b;
    game_state.slot_status[k] = status;
    if (status == SLOT_COMPUTER)
      autopilot_set_personality(b, "ferro");
  }
  dJointGroupEmpty(game_state.contact_group);
  game_state.gate_drop_tic = 64;
  return 1;
}

const double tic_ms = 1000.0 / 128;

// The replayed riders' next states, as demo playback brings them every
// 4th tic: replayed slot k follows computer slot k - computer.
void feed_replayed(int computer, int replayed) {
  if (game_state.current_tic % 4 != 0)
    return;
  for (int k = computer; k < computer + replayed && k < MAX_SLOTS; k++) {
    const bike_record *source = game_state.bikes[k - computer];
    if (!source || !game_state.bikes[k])
      continue;
    bike_state_frame frame;
    bike_pack_frame(source, &frame);
    add_state_to_history(k, &frame, game_state.current_tic);
  }
}

// Args: computer riders, replayed riders.
void BM_RaceTic(benchmark::State &state) {
  if (!race_setup() || !start_race((int)state.range(0), (int)state.range(1))) {
    state.SkipWithError("no default track");
    return;
  }
  int computer = (int)state.range(0), replayed = (int)state.range(1);
  // The start and the first 20 s after the drop, untimed: the field has
  // spread out along the first lap by then.
  while (game_state.current_tic < game_state.gate_drop_tic + 20 * 128) {
    feed_replayed(computer, replayed);
    race_tic();
  }
  race_world_step = bench::timed_world_step;
  bench::world_step_seconds = 0;
  double total = 0;
  int64_t tics = 0;
  for (auto _ : state) {
    feed_replayed(computer, replayed);
    auto t0 = std::chrono::steady_clock::now();
    race_tic();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    tics++;
  }
  race_world_step = dWorldStep;
  double world = bench::world_step_seconds;
  double per_tic = total * 1000 / (double)tics;
  state.counters["ms_per_tic"] = per_tic;
  state.counters["realtime_x"] = tic_ms / per_tic;
  state.counters["us_per_rider"] = per_tic * 1000 / (computer + replayed);
  state.counters["world_ms"] = world * 1000 / (double)tics;
  state.counters["x_bare"] = world > 0 ? total / world : 0;
  track_free_bikes();
}
BENCHMARK(BM_RaceTic)
    ->ArgNames({"computer", "replayed"})
    ->Args({20, 0})
    ->Args({40, 0})
    ->Args({160, 0})
    ->Args({80, 80})
    ->Iterations(640)
    ->Unit(benchmark::kMillisecond);

}  // namespace
