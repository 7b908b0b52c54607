// The widget toolkit drawing the rows of the New Race screen at 1024x768:
// two buttons, three choices and two sliders in the panel, then the 40
// gate choices of the gate panel (47 items), against an empty frame.
// main_cpu_ms is this thread's CPU time per frame (queueing the rows and
// replaying them into the driver, which sets up every quad here on
// llvmpipe); frame_ms the wall time to a finished frame. Goal for the
// whole New Race screen: at most 1 ms of main-thread CPU. Needs an X
// display (scripts/bench).
//
// On llvmpipe most of main_cpu_ms goes to the texture changes: every box
// binds the white texture and every text the font's, and each change
// between them costs the driver some 25 us; a row that draws its boxes
// before its texts changes twice.
#include "bench_gl_window.h"
#include "frontend/widget.h"
#include "render/font.h"
#include "render/gl_queue.h"
#include "state/settings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

const int W = 1024, H = 768;

double cpu_seconds(clockid_t clock) {
  timespec t;
  return clock_gettime(clock, &t) == 0 ? (double)t.tv_sec + 1e-9 * (double)t.tv_nsec : 0.0;
}

velk_context *widget_window() {
  static velk_context *ctx;
  static int tried;
  if (tried)
    return ctx;
  tried = 1;
  setenv("VELK_LOGFILE", "/dev/null", 1);
  ctx = bench::gl_window("widgets", W, H);
  if (!ctx)
    return nullptr;
  app_set_window(ctx);
  setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
  search_folders_free();
  file_index_build();
  font_load_all();
  return ctx;
}

const char *const gate_kinds[] = {"Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"};
char gate_labels[40][16];
widget_choice gates[40];
widget_button back = {"Back to Main Menu", {}}, start = {"Start", {}};

// The rows as the New Race screen lays them out, item 3 selected.
void draw_rows() {
  const float step = 1.375f;
  float origin[2], scale[2];
  menu_begin_panel(32, 0, -1.125f, origin, scale);
  const widget_colour_pair &label = widget_palette[WIDGET_LABEL];
  widget_draw_title("New Race", &label.text, &label.box, 15, 0);
  menu_advance(origin, scale, 0, -2);
  widget_draw_button(&back, 0, origin, scale, 15, 0);
  menu_advance(origin, scale, 0, -step);
  const widget_colour_pair &green = widget_palette[WIDGET_GREEN];
  widget_draw_button_colored(&start, origin, scale, 15, 0, &green.text, &green.box);
  menu_advance(origin, scale, 15.5f, step);
  widget_choice *choices[] = {&setting_track, &setting_record, &setting_skill};
  int item = 2;
  for (widget_choice *c : choices) {
    widget_draw_choice(c, item++ == 3, origin, scale, 27.17f, 0, 0.375f);
    menu_advance(origin, scale, 0, -step);
  }
  for (widget_slider *s : {&setting_minutes, &setting_laps}) {
    widget_draw_slider(s, 0, origin, scale, 27.17f, 0, 0.375f);
    menu_advance(origin, scale, 0, -step);
  }
  menu_end();
  menu_begin_panel(42, 4.667f, -13.5f, origin, scale);
  for (int column = 0; column < 2; column++) {
    for (int i = 0; i < 20; i++) {
      widget_draw_choice(&gates[column * 20 + i], 0, origin, scale, 18.67f, 0, 0.33f);
      menu_advance(origin, scale, 0, -step);
    }
    menu_advance(origin, scale, 28, 20 * step);
  }
  menu_end();
}

void frames(benchmark::State &state, void (*draw)()) {
  velk_context *ctx = widget_window();
  if (!ctx) {
    state.SkipWithError("no GL window");
    return;
  }
  // The track list as a scan of the default data leaves it.
  static const char *const tracks[] = {"Rabbit Hill"};
  setting_track.names = tracks;
  setting_track.count = 1;
  for (int i = 0; i < 40; i++) {
    snprintf(gate_labels[i], sizeof gate_labels[i], "Gate %d", i + 1);
    gates[i] = {gate_labels[i], gate_kinds, 5, i == 19 ? 1 : 0, {}};
  }
  double total = 0, main_cpu = 0;
  int64_t count = 0;
  for (auto _ : state) {
    velk_frame_info *frame = velk_begin_frame(ctx);
    if (!frame)
      continue;
    double cpu0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    auto t0 = std::chrono::steady_clock::now();
    game_state.window_width = W;
    game_state.window_height = H;
    game_state.view_tan_x = 1;
    game_state.view_tan_y = 0.75f;
    gl_use_program(1);
    qzglMatrixMode(GL_MODELVIEW);
    qzglLoadIdentity();
    qzglDisable(GL_DEPTH_TEST);
    qzglClear(GL_COLOR_BUFFER_BIT);
    if (draw)
      draw();
    qzglFlush();
    main_cpu += cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    qzglFinish();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    count++;
    velk_swap(ctx);
  }
  if (count > 0) {
    state.counters["main_cpu_ms"] = main_cpu * 1000 / count;
    state.counters["frame_ms"] = total * 1000 / count;
  }
}

void BM_WidgetRowsNewRace(benchmark::State &state) { frames(state, draw_rows); }
void BM_WidgetEmptyFrame(benchmark::State &state) { frames(state, nullptr); }

}  // namespace

BENCHMARK(BM_WidgetEmptyFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_WidgetRowsNewRace)->Unit(benchmark::kMillisecond)->MinTime(1.0);
