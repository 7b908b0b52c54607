// Track editor costs on a 1025-point grid of spacing 1, "Zoom" 1 in a
// 512-pixel-high frame and "Radius" 128 (R = 128 feet), with a GL context
// for the height uploads. Idle-host goals: one 60 Hz frame of stroke (two
// editor_frame tics with the cursor moving 4 feet a tic, then the upload
// of every dirty block) under 4 ms for Raise, Smooth at "Strength" 3 and
// Gradient Linear Paint, under 16 ms for Smudge at 3 and Smooth at 5; an
// undo with the next frame's re-upload of all 64 blocks under 30 ms; the
// snapshot at a release under 5 ms.
#include "bench_gl_window.h"
#include "editor/editor_brush.h"
#include "editor/editor_gradient.h"
#include "editor/editor_settings.h"
#include "editor/editor_state.h"
#include "render/gl.h"
#include "state/game_state.h"
#include "terrain/terrain.h"
#include "terrain/terrain_gl.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace {

const int FRAME_H = 512, FRAME_W = 512;

// The window, the grid with its heights texture and a started editor.
// Made once; null without a display.
terrain_record *editor_terrain() {
  static terrain_record *t;
  static int tried;
  if (tried)
    return t;
  tried = 1;
  if (!bench::gl_window("Torvale editor bench", 320, 240))
    return nullptr;
  terrain_record *made = bench::rolling_grid();
  if (!made)
    return nullptr;
  terrain_gl_heights_ready(made);
  game_state.window_width = FRAME_W;
  game_state.window_height = FRAME_H;
  game_state.track_folder = nullptr;
  editor_zoom.value = 1.0;
  editor_radius.value = 128.0;
  editor_focus.value = 0.5;
  editor_start(made);
  t = made;
  return t;
}

// Uploads every dirty block, as the editor view's unbudgeted refresh does,
// and waits for the GL.
void upload_dirty(terrain_record *t) {
  int b = terrain_block_count(t);
  terrain_height_texture_update(t, b * b);
  qzglFinish();
}

void BM_EditorStrokeFrame(benchmark::State &state) {
  terrain_record *t = editor_terrain();
  if (!t) {
    state.SkipWithError("no OpenGL window");
    return;
  }
  int mode = (int)state.range(0);
  editor_set_mode(mode);
  editor_strength.value = (double)state.range(1);
  editor_submode.index = EDITOR_SUBMODE_ASSIGN;
  if (mode == EDITOR_MODE_LINEAR_PAINT && !gradient_current()) {
    gradient_new();
    editor_gradient *g = gradient_current();
    g->x1 = 0;
    g->z1 = 0;
    g->x2 = 1024;
    g->z2 = 1024;
    profile_point *p = (profile_point *)g->points.data;
    p[1].distance = 1448.0f;
    p[1].height = 30.0f;
  }
  // The cursor crosses the middle of the grid 4 feet (4 pixels) a tic.
  int x = 64;
  game_state.mouse_x = x;
  game_state.mouse_y = FRAME_H / 2;
  editor_left_press_view();
  for (auto _ : state) {
    for (int tic = 0; tic < 2; tic++) {
      x = x >= FRAME_W - 64 ? 64 : x + 4;
      game_state.mouse_x = x;
      editor_frame();
    }
    upload_dirty(t);
  }
  editor_left_release();
  upload_dirty(t);
  const char *labels[] = {"Raise, goal < 4 ms", "", "Smooth, goal < 4 ms at 3, < 16 ms at 5", "Smudge, goal < 16 ms",
                          "", "Gradient Linear Paint, goal < 4 ms"};
  state.SetLabel(labels[mode]);
}
BENCHMARK(BM_EditorStrokeFrame)
    ->Args({EDITOR_MODE_RAISE, 3})
    ->Args({EDITOR_MODE_SMOOTH, 3})
    ->Args({EDITOR_MODE_LINEAR_PAINT, 3})
    ->Args({EDITOR_MODE_SMUDGE, 3})
    ->Args({EDITOR_MODE_SMOOTH, 5})
    ->Unit(benchmark::kMillisecond);

// Undo after a stroke over the whole grid, and the next frame's re-upload
// of all 64 blocks.
void BM_EditorUndo(benchmark::State &state) {
  terrain_record *t = editor_terrain();
  if (!t) {
    state.SkipWithError("no OpenGL window");
    return;
  }
  editor_set_mode(EDITOR_MODE_RAISE);
  editor_strength.value = 0.0;
  int n = t->side;
  for (auto _ : state) {
    state.PauseTiming();
    // The whole grid raised by one foot and released (its snapshot taken).
    editor_brush_stroke(0, 0.5f * n, (float)n, 0.5f * n, (float)n, (float)n, 1.0f);
    editor_left_release();
    editor_state.snapshot_pending = 1;
    editor_undo_snapshot();
    upload_dirty(t);
    state.ResumeTiming();
    editor_undo();
    upload_dirty(t);
  }
  state.SetLabel("goal < 30 ms");
}
BENCHMARK(BM_EditorUndo)->Unit(benchmark::kMillisecond);

void BM_EditorSnapshot(benchmark::State &state) {
  terrain_record *t = editor_terrain();
  if (!t) {
    state.SkipWithError("no OpenGL window");
    return;
  }
  for (auto _ : state) {
    editor_state.snapshot_pending = 1;
    editor_undo_snapshot();
    benchmark::DoNotOptimize(editor_state.stroke_base[0]);
  }
  state.SetLabel("goal < 5 ms");
}
BENCHMARK(BM_EditorSnapshot)->Unit(benchmark::kMillisecond);

}  // namespace
