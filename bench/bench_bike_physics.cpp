// The physics of the race tic with 1, 10, 40 and 160 cr125s standing or
// riding on the default track, headless: the whole physics step per tic
// (contacts, world step, dynamics steps) beside the bare world step of the
// same islands, single-threaded and with ODE's island threading, and
// whether the threaded step gives bit-identical results over a 60 s ride.
// The race tic of computer riders on the track as a race loads it is
// bench_race_tic.cpp's.
// Counters: ms per tic and times real time (a tic is 7.8125 ms).
#include "bench_bike_world.h"
#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_controls.h"
#include "bike/bike_presence.h"
#include "bike/bike_step.h"
#include "core/file_index.h"
#include "core/paths.h"
#include "state/game_state.h"
#include "game/race_grid.h"
#include "game/race_tic.h"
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

using bench::bike_world;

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
