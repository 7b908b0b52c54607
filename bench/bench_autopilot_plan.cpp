// Whole-lap racing-line plan over a full table: 45 lines in each of 64
// sections (32 first-lap, 32 normal-lap), lines on nearby circles so that
// most pairs pass the transition test. Goal: at most 20 ms per plan.
#include "bike/autopilot_plan.h"

#include "core/mem.h"
#include "state/game_state.h"

#include <benchmark/benchmark.h>

#include <cmath>

static void BM_autopilot_plan_lap(benchmark::State &state) {
  const int32_t f = 32, n = 32, cells = f + n, lines = AUTOPILOT_LINES_PER_SECTION, points = 12;
  game_state_record &g = game_state;
  g.first_lap_length = g.first_lap_sections = f;
  g.normal_lap_length = g.normal_lap_sections = n;
  for (int32_t i = 0; i < cells; i++)
    g.lap_gates[i] = i;
  g.line_sections = (autopilot_line *)mem_calloc((size_t)cells * lines, sizeof(autopilot_line));
  for (int32_t c = 0; c < cells; c++)
    for (int32_t j = 0; j < lines; j++) {
      autopilot_line &a = g.line_sections[c * lines + j];
      a.points = (autopilot_point *)mem_alloc(points * sizeof(autopilot_point));
      a.count = points;
      float r = 200.0f + (float)(j % 5);  // five lanes a foot apart
      for (int32_t k = 0; k < points; k++) {
        float t = ((float)c + (float)k / (points - 1)) * 6.2831853f / (float)cells;
        a.points[k] = {r * std::cos(t), 0.0f, r * std::sin(t), 40.0f, 0.0f};
      }
      a.tests = 5 + (c * 7 + j * 3) % 11;
      a.failures = (c + j) % 4;
      a.sum_a = a.tests * (300 + (c * 13 + j * 17) % 97);
      a.id = c * lines + j + 1;
    }
  int32_t ids[64];
  for (auto _ : state) {
    int32_t first = 0, normal = 0;
    autopilot_plan_lap(ids, 0, &first, &normal);
    benchmark::DoNotOptimize(first);
    benchmark::DoNotOptimize(normal);
  }
  for (int32_t i = 0; i < cells * lines; i++)
    autopilot_line_empty(g.line_sections + i);
  mem_free(g.line_sections);
  g.line_sections = nullptr;
  g.first_lap_length = g.first_lap_sections = g.normal_lap_length = g.normal_lap_sections = 0;
}
BENCHMARK(BM_autopilot_plan_lap)->Unit(benchmark::kMillisecond);
