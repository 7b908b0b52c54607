// The menus' cost on the main thread: CPU time of one frame at 1024x768
// with the main menu or the new-race screen (47 items and the gate panel)
// drawn, beside an empty frame. The goal for the new-race screen is at
// most 1 ms more than the empty frame. Needs an X display (the bench
// script provides one).
#include "bench/bench_gl_window.h"

#include "frontend/menu.h"
#include "game/scene.h"
#include "render/font.h"
#include "render/gl_queue.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

const int W = 1024, H = 768;

velk_context *menu_window() {
  static velk_context *ctx;
  static int tried;
  if (!tried) {
    tried = 1;
    setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
    ctx = bench::gl_window("Torvale menu bench", W, H);
    if (ctx) {
      app_set_window(ctx);
      file_index_build();
      font_load_all();
      game_state.window_width = W;
      game_state.window_height = H;
    }
  }
  return ctx;
}

double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// Frames with menu_screen = screen (-1: nothing over the cleared frame).
void BM_MenuFrame(benchmark::State &state) {
  velk_context *ctx = menu_window();
  if (!ctx) {
    state.SkipWithError("no GL window");
    return;
  }
  menu_screen = (int32_t)state.range(0);
  menu_selection = 3;
  for (auto _ : state) {
    double start = thread_seconds();
    if (!velk_begin_frame(ctx)) {
      state.SkipWithError("no frame");
      break;
    }
    scene_set_projection(W, H, 110);
    gl_use_program(GL_SLOT_UNLIT);
    qzglClearColor(0, 0, 0, 1);
    qzglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    menu_draw();
    velk_swap(ctx);
    state.SetIterationTime(thread_seconds() - start);
  }
  menu_screen = -1;
}
BENCHMARK(BM_MenuFrame)
    ->ArgName("screen")
    ->Arg(-1)
    ->Arg(MENU_SCREEN_MAIN)
    ->Arg(MENU_SCREEN_NEW_RACE)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

}  // namespace
