// Contact and erosion speed: the full tyre test against one triangle
// (goal: at least 2 million tests a second), the deepest-contact scan of a
// wheel over bumpy ground (goal: at most 5 us a call), and erosion
// processing with the default tile's three bumps of about 4 ft (goal: at
// least 50,000 events a second), including the drain of a full queue.
#include "terrain/contact_geometry.h"
#include "terrain/erode_queue.h"
#include "terrain/ground_contact.h"
#include "terrain/terrain.h"

#include "core/stream.h"
#include "state/game_state.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

terrain_record ground;

// Turns a 32-bit draw into a fraction of the range by dividing by 2^32: a draw of 2147483648 gives
// 0.5, so the range 10 to 240 yields 125.
float uniform(std::mt19937 &rng, float a, float b) { return a + (b - a) * (float)(rng() / 4294967296.0); }

// A bumpy 256-ft field of 2-ft cells with the default tile.
void make_ground() {
  static int made = 0;
  // The library may call a benchmark several times while it looks for an iteration count, so later
  // calls return here once the grid exists.
  if (made)
    return;
  made = terrain_grid_create(&ground, 6, 2.0f);
  static const char tiles[] = "addtile\n";
  stream *s = stream_open_memory(tiles, sizeof tiles - 1);
  tile_texture_names names;
  memset(&names, 0, sizeof names);
  tileinfo_read(&ground, s, nullptr, &names);
  tile_texture_names_free(&names);
  stream_close(s);
  std::mt19937 rng(1);
  // Both height arrays get the same value, so the field starts with current and loaded ground
  // equal. The fixed seed repeats the same bumps in each run.
  for (int i = 0; i < ground.side * ground.side; i++)
    ground.heights[i] = ground.heights_loaded[i] = uniform(rng, 0, 0.6f);
  game_state.terrain = &ground;
}

void BM_torus_triangle_contact(benchmark::State &state) {
  std::mt19937 rng(2);
  struct pose {
    float hub[3], axle[3], tri[9];
  };
  std::vector<pose> poses(1024);
  for (pose &p : poses) {
    float t[9] = {0, uniform(rng, -0.3f, 0.3f), 0, 0, uniform(rng, -0.3f, 0.3f), 2, 2, uniform(rng, -0.3f, 0.3f), 0};
    memcpy(p.tri, t, sizeof t);
    // The tyre reaches 0.833 + 0.333 = 1.166 from its hub, so with hubs 0.3 to 1.3 high the low
    // ones cut into the triangle and the highest can miss it.
    float h[3] = {uniform(rng, -0.5f, 2.5f), uniform(rng, 0.3f, 1.3f), uniform(rng, -0.5f, 2.5f)};
    float a[3] = {uniform(rng, -1, 1), uniform(rng, -0.3f, 0.3f), uniform(rng, -1, 1)};
    memcpy(p.hub, h, sizeof h);
    memcpy(p.axle, a, sizeof a);
  }
  size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index only because there are 1024 poses, a power of two; change both
    // together.
    const pose &p = poses[i++ & 1023];
    float point[3], normal[3];
    benchmark::DoNotOptimize(torus_triangle_contact(p.hub, p.axle, 0.833f, 0.333f, p.tri, point, normal));
  }
  state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_torus_triangle_contact);

void BM_wheel_terrain_deepest(benchmark::State &state) {
  make_ground();
  // A function static, so ODE is initialised once however often the benchmark is called, and
  // before its first world is made.
  static int ode = dInitODE2(0);
  (void)ode;
  dWorldID world = dWorldCreate();
  bike_wheel_contact wheel;
  memset(&wheel, 0, sizeof wheel);
  wheel.body = dBodyCreate(world);
  wheel.axle[0] = 1;
  wheel.major_radius = 0.833f;
  wheel.minor_radius = 0.333f;
  std::mt19937 rng(3);
  std::vector<float> spots(3 * 256);
  for (size_t k = 0; k < spots.size(); k += 3) {
    // Staying at least 10 ft inside the edges of the 256-ft field keeps the whole wheel over the
    // grid.
    spots[k] = uniform(rng, 10, 240);
    spots[k + 1] = uniform(rng, 0.9f, 1.4f);
    spots[k + 2] = uniform(rng, 10, 240);
  }
  size_t i = 0;
  for (auto _ : state) {
    const float *s = &spots[3 * (i++ & 255)];
    dBodySetPosition(wheel.body, s[0], s[1], s[2]);
    float point[3], normal[3], depth;
    benchmark::DoNotOptimize(wheel_terrain_deepest(&ground, &wheel, point, normal, &depth));
  }
  state.SetItemsProcessed((int64_t)state.iterations());
  dWorldDestroy(world);
}
BENCHMARK(BM_wheel_terrain_deepest);

// Events spread over the field, forces of every direction.
void fill_queue(int n) {
  std::mt19937 rng(4);
  erode_queue_reset();
  for (int i = 0; i < n; i++) {
    erode_event e = {uniform(rng, 10, 240), uniform(rng, 10, 240), uniform(rng, -1, 1), uniform(rng, -1, 1), 3};
    // Written behind the last waiting event, wrapping at the end of the ring. Nothing here checks
    // for room, so n must not exceed ERODE_QUEUE_SIZE.
    erode_queue.events[(erode_queue.head + erode_queue.count) % ERODE_QUEUE_SIZE] = e;
    erode_queue.count++;
  }
}

void BM_erode_process(benchmark::State &state) {
  make_ground();
  int64_t events = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fill_queue(1000);
    state.ResumeTiming();
    // One call may take only part of the queue, so calls repeat until it is empty, and the drop in
    // count tells how many events each handled.
    while (erode_queue.count > 0) {
      int before = erode_queue.count;
      erode_process(nullptr, 10.0f);
      events += before - erode_queue.count;
    }
  }
  state.SetItemsProcessed(events);
}
BENCHMARK(BM_erode_process);

void BM_erode_drain_full_queue(benchmark::State &state) {
  make_ground();
  int64_t events = 0, frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fill_queue(ERODE_QUEUE_SIZE);
    state.ResumeTiming();
    while (erode_queue.count > 0) {
      int before = erode_queue.count;
      erode_process(nullptr, 10.0f);
      events += before - erode_queue.count;
      frames++;
    }
  }
  state.SetItemsProcessed(events);
  // Mean number of erode_process calls that empty a full queue: 30 calls over 3 iterations would
  // show 10.
  state.counters["frames"] = benchmark::Counter((double)frames / (double)state.iterations());
}
BENCHMARK(BM_erode_drain_full_queue)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
