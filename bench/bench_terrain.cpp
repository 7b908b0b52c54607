// The height field's point queries and its bump, on a 1025-point grid of
// rolling ground: per call of terrain_height_at and terrain_normal_at at
// scattered positions, and one terrain_bump of radius 4 ft.
#include "terrain/terrain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A zeroed record with rolling heights; made once (the record is large).
terrain_record *bench_terrain() {
  static terrain_record *t = [] {
    terrain_record *r = (terrain_record *)calloc(1, sizeof(terrain_record));
    if (!r || !terrain_grid_create(r, 9, 2.0f))
      abort();
    for (int iz = 0; iz < r->side; iz++)
      for (int ix = 0; ix < r->side; ix++)
        r->heights[(size_t)iz * r->side + ix] = 10.0f * std::sin(ix * 0.05f) * std::cos(iz * 0.037f);
    r->height_min = -10.0f;
    r->height_max = 10.0f;
    return r;
  }();
  return t;
}

// 4096 positions spread over the terrain by an integer hash.
const std::vector<float> &bench_positions() {
  static std::vector<float> p = [] {
    std::vector<float> v(8192);
    uint32_t x = 12345;
    float extent = bench_terrain()->extent;
    for (float &f : v) {
      x = x * 1664525u + 1013904223u;
      f = (float)(x >> 8) * (1.0f / 16777216.0f) * extent;
    }
    return v;
  }();
  return p;
}

void BM_TerrainHeightAt(benchmark::State &state) {
  const terrain_record *t = bench_terrain();
  const std::vector<float> &p = bench_positions();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(terrain_height_at(t, p[i], p[i + 1]));
    i = (i + 2) & 8191;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TerrainHeightAt);

void BM_TerrainNormalAt(benchmark::State &state) {
  const terrain_record *t = bench_terrain();
  const std::vector<float> &p = bench_positions();
  size_t i = 0;
  float n[3];
  for (auto _ : state) {
    terrain_normal_at(t, p[i], p[i + 1], n);
    benchmark::DoNotOptimize(n);
    i = (i + 2) & 8191;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TerrainNormalAt);

// A bump of radius 4 ft (2 cells at this spacing) and its undo, so the
// heights stay where they were.
void BM_TerrainBumpRadius4(benchmark::State &state) {
  terrain_record *t = bench_terrain();
  const std::vector<float> &p = bench_positions();
  size_t i = 0;
  float sign = 1.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(terrain_bump(t, p[i], p[i + 1], 4.0f, 0.01f * sign));
    sign = -sign;
    if (sign > 0)
      i = (i + 2) & 8191;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TerrainBumpRadius4);

}  // namespace
