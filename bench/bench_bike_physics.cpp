// The physics of the race tic with 1, 10, 40 and 160 cr125s standing or
// riding on the default track, headless: the whole physics step per tic
// (contacts, world step, dynamics steps) beside the bare world step of the
// same islands, single-threaded and with ODE's island threading, and
// whether the threaded step gives bit-identical results over a 60 s ride.
// Then the race tic of computer riders: 1, 10, 40 and 160 of them on the
// expert lines from the grid behind the gates, timed from 20 s after the
// gate drop, the computer control and checkpoint progress of each slot
// inside the tic (a race holds at most 80; 160 is made for the benchmark).
// Counters: ms per tic and times real time (a tic is 7.8125 ms).
#include "bike/autopilot_drive.h"
#include "bike/autopilot_plan.h"
#include "bike/autopilot_progress.h"
#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_controls.h"
#include "bike/bike_presence.h"
#include "bike/bike_step.h"
#include "core/file_index.h"
#include "core/mt19937.h"
#include "core/paths.h"
#include "game/game_state.h"
#include "game/race_grid.h"
#include "game/race_tic.h"
#include "game/racing_lines.h"
#include "game/statue.h"
#include "game/timing_gates.h"
#include "terrain/sphere_set.h"
#include "terrain/terrain.h"
#include "terrain/terrain_load.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

terrain_record *default_track() {
  static terrain_record *track;
  if (track)
    return track;
  static std::string user = "/tmp/torvale-bench-bikes-" + std::to_string(getpid());
  make_parent_dirs((user + "/x").c_str());
  setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
  setenv("XDG_DATA_HOME", user.c_str(), 1);
  search_folders_free();
  file_index_free();
  file_index_build();
  dInitODE2(0);
  track = (terrain_record *)calloc(1, sizeof(terrain_record));
  if (!terrain_load(track, "@rabbithill")) {
    free(track);
    track = nullptr;
  }
  return track;
}

// A world of n bikes on a grid over the track, facing +x, each its own
// island; threads > 0 steps the islands on that many threads.
struct bike_world {
  dThreadingImplementationID threading = nullptr;
  dThreadingThreadPoolID pool = nullptr;
  int count = 0;

  int open(int n, int threads) {
    terrain_record *track = default_track();
    if (!track)
      return 0;
    game_state.terrain = track;
    game_state.world = dWorldCreate();
    dWorldSetGravity(game_state.world, 0, -32, 0);
    game_state.contact_group = dJointGroupCreate(0);
    game_state.current_tic = 0;
    game_state.gate_drop_tic = 0;
    game_slots_reset();
    bike_art = nullptr;
    bike_records_init();
    if (threads > 0) {
      threading = dThreadingAllocateMultiThreadedImplementation();
      pool = dThreadingAllocateThreadPool(threads, 0, dAllocateFlagBasicData, nullptr);
      dThreadingThreadPoolServeMultiThreadedImplementation(pool, threading);
      dWorldSetStepIslandsProcessingMaxThreadCount(game_state.world, threads);
      dWorldSetStepThreadingImplementation(game_state.world, dThreadingImplementationGetFunctions(threading),
                                           threading);
    }
    for (int i = 0; i < n; i++) {
      bike_record *b = bike_create("cr125", i, 1, "1", nullptr, nullptr, nullptr, nullptr);
      if (!b)
        return 0;
      bike_rotate(b, 0, 1, 0, -(float)M_PI / 2);
      float x = 150 + 40 * (i % 16), z = 120 + 50 * (i / 16);
      float ground = -1e9f;
      for (float dx = -4; dx <= 4; dx += 1)
        ground = std::fmax(ground, terrain_height_at(track, x + dx, z));
      bike_translate(b, x, ground + 0.2f, z);
      game_state.bikes[i] = b;
      game_state.slot_status[i] = SLOT_LOCAL;
    }
    count = n;
    return 1;
  }
  // n computer riders on the grid behind the gates, with the default
  // track's timing and expert lines.
  int open_computers(int n, int threads) {
    if (!open(0, threads))
      return 0;
    static char folder[] = "rabbithill";
    game_state.track_folder = folder;
    arr_free(&game_state.statues);
    timing_gates_load("@rabbithill/timing_gates");
    if (game_state.checkpoint_count <= 0)
      return 0;
    racing_lines_alloc();
    if (!racing_lines_load(2))
      return 0;
    autopilot_lap_estimates();
    game_state.start_sequence_tic = 0;
    game_state.gate_drop_tic = 128;
    game_state.final_lap = game_state.race_laps = 1000;
    static const char *const names[] = {"orrin", "halden", "ferro", "tester"};
    for (int i = 0; i < n; i++) {
      bike_record *b = bike_create("cr125", i, 1, "1", nullptr, nullptr, nullptr, nullptr);
      if (!b)
        return 0;
      float x, z, heading;
      race_grid_place(i, game_state.terrain->extent, &x, &z, &heading);
      race_grid_set_down(b, x, race_grid_ground(game_state.terrain, x, z) - 2, z, heading, bike_collide);
      dJointGroupEmpty(game_state.contact_group);
      autopilot_set_personality(b, names[i % 4]);
      game_state.bikes[i] = b;
      game_state.slot_status[i] = SLOT_COMPUTER;
    }
    count = n;
    return 1;
  }
  // The per-slot half of the race tic for computer riders.
  static void computer_steps() {
    for (int32_t slot = 0; slot < MAX_SLOTS; slot++)
      if (bike_record *b = game_state.bikes[slot]) {
        autopilot_tick(b);
        bike_step(b);
        race_checkpoint_progress(b);
      }
  }
  void computer_tic() {
    race_tic_contacts();
    race_tic_world_step();
    computer_steps();
    game_state.current_tic++;
  }
  void close() {
    for (bike_record &b : bike_records)
      bike_free(&b);
    racing_lines_free();
    statues_free();
    game_state.checkpoint_count = 0;
    game_state.first_lap_sections = game_state.normal_lap_sections = 0;
    game_state.track_folder = nullptr;
    game_slots_reset();
    if (threading) {
      dThreadingImplementationShutdownProcessing(threading);
      dThreadingThreadPoolWaitIdleState(pool);
      dThreadingFreeThreadPool(pool);
      dWorldSetStepThreadingImplementation(game_state.world, nullptr, nullptr);
      dThreadingFreeImplementation(threading);
      threading = nullptr;
      pool = nullptr;
    }
    dJointGroupDestroy(game_state.contact_group);
    dWorldDestroy(game_state.world);
    game_state.world = nullptr;
    game_state.contact_group = nullptr;
    game_state.terrain = nullptr;
  }
  // Riding: half throttle, the bars held against the lean (straight on).
  void drive(bool riding) {
    if (!riding)
      return;
    for (int i = 0; i < count; i++) {
      bike_record *b = game_state.bikes[i];
      dVector3 w;
      const dReal *wf = dBodyGetAngularVel(b->bodies[BIKE_FRAME]);
      dBodyVectorFromWorld(b->bodies[BIKE_FRAME], wf[0], wf[1], wf[2], w);
      float lean = bike_lean_angle(b);
      bike_set_steering(b, std::fmax(-1.0f, std::fmin(1.0f, 1.5f * lean + 0.3f * (float)w[2])));
      bike_set_clutch(b, 1);
      bike_set_throttle(b, 0.5f);
    }
  }
  void tic(bool riding) {
    drive(riding);
    race_tic();
  }
};

const double tic_ms = 1000.0 / 128;

// One tic, timed: contacts, the world step, then the per-slot steps; the
// whole tic and, inside it, the bare world step of the same islands add
// to total and world (seconds).
void timed_tic(void (*slot_steps)(), double *total, double *world) {
  auto t0 = std::chrono::steady_clock::now();
  race_tic_contacts();
  auto t1 = std::chrono::steady_clock::now();
  race_tic_world_step();
  auto t2 = std::chrono::steady_clock::now();
  slot_steps();
  game_state.current_tic++;
  auto t3 = std::chrono::steady_clock::now();
  *total += std::chrono::duration<double>(t3 - t0).count();
  *world += std::chrono::duration<double>(t2 - t1).count();
}

void report(benchmark::State &state, double total_s, double world_s, int64_t tics) {
  double per_tic = total_s * 1000 / (double)tics;
  state.counters["ms_per_tic"] = per_tic;
  state.counters["realtime_x"] = tic_ms / per_tic;
  if (world_s > 0) {
    state.counters["world_ms"] = world_s * 1000 / (double)tics;
    state.counters["x_bare"] = total_s / world_s;
  }
}

// Args: bikes, riding (0 standing, 1 riding), threads (0 = one).
void BM_BikePhysicsTic(benchmark::State &state) {
  bike_world w;
  bool riding = state.range(1) != 0;
  if (!w.open((int)state.range(0), (int)state.range(2))) {
    state.SkipWithError("no default track or bikes");
    return;
  }
  for (int t = 0; t < 128; t++)
    w.tic(riding);  // settle on the ground
  double total = 0, world = 0;
  int64_t tics = 0;
  for (auto _ : state) {
    // The whole physics step, and inside it the bare world step of the
    // same islands, timed apart.
    w.drive(riding);
    timed_tic(race_tic_bike_steps, &total, &world);
    tics++;
  }
  report(state, total, world, tics);
  w.close();
}
BENCHMARK(BM_BikePhysicsTic)
    ->ArgNames({"bikes", "riding", "threads"})
    ->ArgsProduct({{1, 10, 40, 160}, {0, 1}, {0}})
    ->Args({40, 1, 4})
    ->Args({160, 0, 4})
    ->Args({160, 1, 4})
    ->Args({160, 1, 8})
    ->Iterations(384)
    ->Unit(benchmark::kMillisecond);

// Args: computer riders, threads (0 = one).
void BM_ComputerRaceTic(benchmark::State &state) {
  bike_world w;
  if (!w.open_computers((int)state.range(0), (int)state.range(1))) {
    state.SkipWithError("no default track, timing, lines or bikes");
    w.close();
    return;
  }
  mt_seed(1);
  // The start and the first 20 s of the race, untimed: the field has
  // spread out along the first lap by then.
  while (game_state.current_tic < game_state.gate_drop_tic + 20 * 128)
    w.computer_tic();
  double total = 0, world = 0;
  int64_t tics = 0;
  for (auto _ : state) {
    timed_tic(bike_world::computer_steps, &total, &world);
    tics++;
  }
  report(state, total, world, tics);
  w.close();
}
BENCHMARK(BM_ComputerRaceTic)
    ->ArgNames({"riders", "threads"})
    ->ArgsProduct({{1, 10, 40, 160}, {0}})
    ->Args({160, 4})
    ->Iterations(640)
    ->Unit(benchmark::kMillisecond);

// Positions, rotations and velocities of every body after a ride of the
// given tics.
std::vector<double> ride_result(int bikes, int threads, int tics) {
  bike_world w;
  std::vector<double> out;
  if (!w.open(bikes, threads))
    return out;
  for (int t = 0; t < tics; t++)
    w.tic(true);
  for (int i = 0; i < bikes; i++)
    for (dBodyID body : game_state.bikes[i]->bodies) {
      const dReal *vs[4] = {dBodyGetPosition(body), dBodyGetQuaternion(body), dBodyGetLinearVel(body),
                            dBodyGetAngularVel(body)};
      for (int k = 0; k < 4; k++)
        out.insert(out.end(), vs[k], vs[k] + (k == 1 ? 4 : 3));
    }
  w.close();
  return out;
}

int same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return !a.empty() && a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// A 60 s ride of 40 bikes single-threaded twice and on 4 threads:
// repeat_identical = 1 when the two single-threaded rides match bit for
// bit, identical = 1 when the threaded one matches them too.
void BM_ThreadedRideIsBitIdentical(benchmark::State &state) {
  int identical = 0, repeat = 0;
  for (auto _ : state) {
    std::vector<double> one = ride_result(40, 0, 60 * 128);
    std::vector<double> again = ride_result(40, 0, 60 * 128);
    std::vector<double> four = ride_result(40, 4, 60 * 128);
    repeat = same_bits(one, again);
    identical = same_bits(one, four);
  }
  state.counters["repeat_identical"] = repeat;
  state.counters["identical"] = identical;
}
BENCHMARK(BM_ThreadedRideIsBitIdentical)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
