// The editor view, saving and tile painting on the default track in the
// game window (software renderer under Xvfb), idle-host goals:
// editor_draw of a 640 x 480 frame with a ground-texture stage due at
// each of its eight updates, 30 frames a second (under 33 ms);
// editor_save of a 1025-point grid with 1,000 decals, 1,000 statues and
// 1,000 billboards under 0.5 s; a tile stroke at "Radius" 128 with its
// texture upload under 1 ms. Saves go to a scratch user folder.
#include "bench_gl_window.h"
#include "editor/editor_brush.h"
#include "editor/editor_draw.h"
#include "editor/editor_objects.h"
#include "editor/editor_save.h"
#include "editor/editor_settings.h"
#include "editor/editor_state.h"
#include "game/billboard.h"
#include "game/statue.h"
#include "game/track_load.h"
#include "game/scene.h"
#include "render/gl_queue.h"
#include "terrain/terrain_pyramid.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

terrain_record view_terrain;

// The game window with the default track loaded and the editor started on
// its terrain; null without a display. Each benchmark ends with
// editor_view_done, so the benchmarks after these find no track of ours.
velk_context *editor_view_window() {
  static velk_context *ctx;
  static int tried;
  if (!tried) {
    tried = 1;
    // Saves land in a scratch user folder, never the user's own.
    static char home[] = "/tmp/torvale_bench_editor_XXXXXX";
    if (!mkdtemp(home))
      return nullptr;
    setenv("XDG_DATA_HOME", home, 1);
    if (game_state.track_folder)
      track_free();
    ctx = game_window ? game_window : bench::game_window_open("Torvale editor view bench", 640, 480, &view_terrain);
  }
  if (!ctx)
    return nullptr;
  if (!game_state.track_folder) {
    game_state.terrain = &view_terrain;
    view_terrain.settings = terrain_settings_defaults();
    int32_t grid[MAX_SLOTS] = {2};
    track_load(grid, 0, 0, 0, 5, 0);
    if (!game_state.track_folder)
      return nullptr;
  }
  editor_start(game_state.terrain);
  game_state.window_width = 640;
  game_state.window_height = 480;
  scene_set_projection(640, 480, 90.0f);
  return ctx;
}

void editor_view_done() {
  editor_free();
  if (game_state.track_folder)
    track_free();
}

void BM_EditorDraw(benchmark::State &state) {
  if (!editor_view_window()) {
    state.SkipWithError("no OpenGL window or no default track");
    return;
  }
  GLuint fbo, colour, depth;
  if (!bench::offscreen_frame(640, 480, &fbo, &colour, &depth)) {
    state.SkipWithError("no frame buffer");
    return;
  }
  terrain_record *t = editor_state.terrain;
  editor_settings_reset();
  editor_state.mode = EDITOR_MODE_RAISE;
  game_state.mouse_x = 400;
  game_state.mouse_y = 240;
  for (auto _ : state) {
    // Every level stale: each of the frame's eight updates has work.
    terrain_texture_invalidate(t, 0, 0, t->side - 1, t->side - 1);
    editor_draw();
    qzglFinish();
  }
  qzglBindFramebuffer(GL_FRAMEBUFFER, 0);
  qzglDeleteFramebuffers(1, &fbo);
  qzglDeleteTextures(1, &colour);
  qzglDeleteTextures(1, &depth);
  editor_view_done();
  state.SetLabel("goal < 33 ms (30 frames a second)");
}
BENCHMARK(BM_EditorDraw)->Unit(benchmark::kMillisecond);

void BM_EditorTileStroke(benchmark::State &state) {
  if (!editor_view_window()) {
    state.SkipWithError("no OpenGL window or no default track");
    return;
  }
  terrain_record *t = editor_state.terrain;
  editor_settings_reset();
  editor_radius.value = 128.0;
  editor_view_values v = editor_view_values_now();
  int tile = 0;
  for (auto _ : state) {
    int32_t rect[4];
    tile = (tile + 1) % (t->tile_count > 0 ? t->tile_count : 1);
    if (tile_paint_segment(500, 500, 520, 510, v.radius, tile, rect))
      terrain_tilemap_upload(t, rect[0], rect[1], rect[2], rect[3]);
    qzglFinish();
  }
  editor_view_done();
  state.SetLabel("goal < 1 ms");
}
BENCHMARK(BM_EditorTileStroke)->Unit(benchmark::kMicrosecond);

// A 1025-point grid with 1,000 decals, statues and billboards added to
// the default track's.
terrain_record *save_terrain() {
  static terrain_record *t;
  if (t)
    return t;
  terrain_record *made = bench::rolling_grid();
  if (!made)
    return nullptr;
  for (int i = 0; i < 1000; i++) {
    decal d = {};
    d.x = (float)(i % 40) * 25.0f;
    d.z = (float)(i / 40) * 40.0f;
    d.size = 2.0f;
    d.aspect = 3.0f;
    d.cosine = 1.0f;
    decal_insert(made, &d, made->decal_list.count);
  }
  for (int i = 0; i < 1000; i++) {
    statue_add((float)(i % 40) * 25.0f, 0, (float)(i / 40) * 40.0f + 10, 0.1f * i, nullptr, nullptr, nullptr);
    billboard_add((float)(i % 40) * 25.0f + 5, 1, (float)(i / 40) * 40.0f, 4, 1, nullptr);
  }
  t = made;
  return t;
}

void BM_EditorSave(benchmark::State &state) {
  if (!editor_view_window()) {
    state.SkipWithError("no OpenGL window or no default track");
    return;
  }
  terrain_record *t = save_terrain();
  if (!t) {
    state.SkipWithError("no memory for the grid");
    return;
  }
  editor_start(t);
  for (auto _ : state) {
    t->dirty_flags = EDITOR_CHANGED_ALL;
    editor_save();
  }
  if (std::string(editor_state.status) != "Saved!")
    state.SkipWithError("the save failed");
  editor_view_done();
  // The saved files would stand in for the default track's next load.
  std::filesystem::remove_all(std::string(getenv("XDG_DATA_HOME")) + "/Torvale/rabbithill");
  state.SetLabel("goal < 500 ms");
}
BENCHMARK(BM_EditorSave)->Unit(benchmark::kMillisecond);

}  // namespace
