// The series standings screen recomputes its whole table every frame:
// main-thread CPU time of menu_draw_series_standings (and running the GL
// queue it fills) for a series of 159 competitors and 40 one-moto events,
// all run, which is 5 blocks of 8 rounds and 800 rows. Goal: at most 1 ms
// a frame (the frame and buttons alone, without a series, for comparison).
// Needs an X display (the bench script provides one).
#include "bench/bench_gl_window.h"

#include "frontend/menu.h"
#include "frontend/menu_series.h"
#include "game/scene.h"
#include "render/font.h"
#include "render/gl_queue.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

namespace {

const int W = 1024, H = 768;

double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// 159 competitors numbered from 20; in event e entrant i finishes
// (i + 7 e) mod 160th, so the order changes from round to round.
void fill_series(series *s, std::vector<series_event> *events) {
  *s = {};
  s->title = "Bench Cup";
  s->competitor_count = SERIES_MAX_COMPETITORS;
  for (int32_t i = 0; i < SERIES_MAX_COMPETITORS; i++)
    s->competitor_numbers[i] = 20 + i;
  events->assign(40, series_event{});
  for (int32_t e = 0; e < 40; e++) {
    series_event &ev = (*events)[e];
    ev.title = "Round";
    for (int32_t p = 0; p < SERIES_FILE_POINTS; p++)
      ev.series_points[p] = SERIES_FILE_POINTS - p;
    for (int32_t i = 0; i < MAX_SLOTS; i++)
      ev.positions[i] = ev.places[i] = (i + 7 * e) % MAX_SLOTS;
  }
  s->events = events->data();
  s->event_count = 40;
  s->events_done = 40;
}

void BM_SeriesStandings(benchmark::State &state) {
  setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
  static velk_context *ctx = bench::gl_window("Torvale standings bench", W, H);
  if (!ctx) {
    state.SkipWithError("no GL window");
    return;
  }
  app_set_window(ctx);
  file_index_build();
  font_load_all();
  game_state.window_width = W;
  game_state.window_height = H;
  static series s;
  static std::vector<series_event> events;
  fill_series(&s, &events);
  // Argument 0: no series, so the frame and its four buttons alone.
  series_list = state.range(0) ? &s : nullptr;
  series_count = state.range(0) ? 1 : 0;
  series_selected = 0;
  menu_selection = 0;
  for (auto _ : state) {
    if (!velk_begin_frame(ctx)) {
      state.SkipWithError("no frame");
      break;
    }
    scene_set_projection(W, H, 110);
    gl_use_program(GL_SLOT_UNLIT);
    qzglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    double start = cpu_seconds();
    menu_draw_series_standings();
    gl_queue_run();
    state.SetIterationTime(cpu_seconds() - start);
    velk_swap(ctx);
  }
  series_list = nullptr;
  series_count = 0;
}
BENCHMARK(BM_SeriesStandings)->ArgName("series")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
