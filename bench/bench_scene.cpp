// One view of the default track drawn by the scene renderer at 640x480 and
// 1024x768: the start straight from a chase-camera height with 8 computer
// riders in the gates, 2000 dirt particles in the air ahead and the
// track's billboards and statues, the ground texture settled first, all at
// the default settings. frame_ms and fps time whole frames; the stage
// counters (the "reportstutter" stages, in milliseconds) come from further
// frames in which every stage ends with a GL finish. Goal: 60 frames per
// second or more at 640x480 on llvmpipe. Needs an X display (scripts/bench).
//
// A software driver sets up every triangle on the calling thread and
// rasterizes on its own threads, so three more counters tell where a whole
// frame goes and hold still on a busy host where the wall time does not:
// main_cpu_ms (this thread's CPU time per frame), other_cpu_ms (every
// other thread's, the rasterizers on llvmpipe) and finish_ms (the wait in
// the closing finish, for whatever the driver had not drawn yet).
#include "bench_gl_window.h"
#include "bike/bike.h"
#include "bike/bike_presence.h"
#include "core/app.h"
#include "core/file_index.h"
#include "core/paths.h"
#include "state/settings.h"
#include "game/billboard.h"
#include "state/game_state.h"
#include "game/loading.h"
#include "game/overlay.h"
#include "game/scene_render.h"
#include "game/track_list.h"
#include "game/track_load.h"
#include "game/world.h"
#include "platform/velk.h"
#include "render/gl.h"
#include "render/gl_shaders.h"
#include "terrain/terrain.h"
#include "terrain/terrain_gl.h"
#include "terrain/terrain_pyramid.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

terrain_record scene_terrain;

double cpu_seconds(clockid_t clock) {
  timespec t;
  return clock_gettime(clock, &t) == 0 ? (double)t.tv_sec + 1e-9 * (double)t.tv_nsec : 0.0;
}

// The game window with the default track loaded: the window another
// benchmark made, or a new one. Null when none can be made here.
velk_context *scene_setup() {
  static velk_context *ctx;
  static int tried;
  if (tried)
    return ctx;
  tried = 1;
  // A track another benchmark loaded (headless, into its own terrain) has
  // nothing made for this window: free it while its names are still
  // valid (the track scan below replaces the list they point into).
  int foreign = game_state.track_folder != nullptr;
  if (foreign)
    track_free();
  velk_context *c = game_window;
  if (!c) {
    c = bench::game_window_open("Torvale scene bench", 1024, 768, &scene_terrain);
    if (!c)
      return nullptr;
  }
  if (foreign) {
    game_state.terrain = &scene_terrain;
    scene_terrain.settings = terrain_settings_defaults();
  }
  if (!game_state.track_folder) {
    int32_t grid[MAX_SLOTS] = {2};
    track_load(grid, 0, 0, 0, 5, 0);
    if (!game_state.track_folder)
      return nullptr;
  }
  // Eight computer riders in the first gates.
  for (int i = 0; i < 8 && i < game_state.gate_count; i++) {
    if (game_state.bikes[i])
      continue;
    bike_record *b = bike_create("cr125", i, 1, "20", nullptr, nullptr, nullptr, nullptr);
    if (!b)
      break;
    const float *p = game_state.gate_positions[i];
    bike_rotate(b, 0, 1, 0, game_state.gate_angles[i]);
    bike_translate(b, p[0], terrain_height_at(game_state.terrain, p[0], p[2]) + 1.5f, p[2]);
    game_state.bikes[i] = b;
    game_state.slot_status[i] = SLOT_COMPUTER;
  }
  ctx = c;
  return ctx;
}

// The camera 10 feet behind and 5 above the first gate, looking along it,
// and 2000 particles scattered in the air in front of it.
void scene_camera(float eye[3], float rotation[9]) {
  const float *g = game_state.gate_positions[0];
  float a = game_state.gate_angles[0];
  // The gate's forward direction; the camera trails it.
  float f[3] = {-std::sin(a), 0, -std::cos(a)};
  eye[0] = g[0] - 10 * f[0];
  eye[2] = g[2] - 10 * f[2];
  eye[1] = terrain_height_at(game_state.terrain, eye[0], eye[2]) + 6;
  float back[3] = {-f[0], 0.3f, -f[2]};
  float n = std::sqrt(back[0] * back[0] + back[1] * back[1] + back[2] * back[2]);
  for (float &v : back)
    v /= n;
  float right[3] = {back[2], 0, -back[0]};
  float r = std::sqrt(right[0] * right[0] + right[2] * right[2]);
  right[0] /= r, right[2] /= r;
  float up[3] = {back[1] * right[2] - back[2] * right[1], back[2] * right[0] - back[0] * right[2],
                 back[0] * right[1] - back[1] * right[0]};
  for (int i = 0; i < 3; i++) {
    rotation[3 * i + 0] = right[i];
    rotation[3 * i + 1] = up[i];
    rotation[3 * i + 2] = back[i];
  }
  static int scattered;
  if (scattered)
    return;
  scattered = 1;
  uint32_t s = 7;
  auto next = [&] { return (float)((s = s * 1664525u + 1013904223u) >> 8) / 16777216.0f; };
  for (int i = 0; i < ROOST_POOL_SIZE; i++) {
    float d = 5 + 60 * next(), side = (next() - 0.5f) * 30;
    float x = g[0] + f[0] * d - f[2] * side, z = g[2] + f[2] * d + f[0] * side;
    billboard_add(x, 0.2f + 3 * next(), z, 0.3f + 0.5f * next(), 1, "#6b4a2e#@colors/white.png");
  }
}

// Makes the drawable width x height, or at least that large (the view then
// takes the window's lower-left corner, which costs the same per pixel); 0
// when the window stays smaller.
int scene_window_size(velk_context *ctx, int width, int height) {
  velk_request_mode(ctx, width, height, 0);
  int w = 0, h = 0;
  for (int i = 0; i < 100; i++) {
    uint32_t code;
    int pressed;
    while (velk_next_event(ctx, &code, &pressed)) {
    }
    velk_frame_info *frame = velk_begin_frame(ctx);
    if (frame) {
      w = frame->width, h = frame->height;
      velk_swap(ctx);
      if (w == width && h == height)
        return 1;
    }
    velk_sleep(0, 10000);
  }
  return w >= width && h >= height;
}

void BM_SceneFrame(benchmark::State &state) {
  velk_context *ctx = scene_setup();
  if (!ctx) {
    state.SkipWithError("no game window with the default track");
    return;
  }
  int width = (int)state.range(0), height = (int)state.range(1);
  if (!scene_window_size(ctx, width, height)) {
    state.SkipWithError("the window did not take the size");
    return;
  }
  game_state.window_width = width;
  game_state.window_height = height;
  float eye[3], rotation[9];
  scene_camera(eye, rotation);
  for (int i = 0; i < 3; i++)
    scene_terrain.camera_pos[i] = eye[i];
  // The ground texture levels are built a step a frame: run the steps
  // until every level is done (no job at the render slot), so the frames
  // below draw the settled ground and build none of it.
  for (int i = 0; i < 20000; i++) {
    terrain_lod_refresh(game_state.terrain);
    terrain_texture_update(game_state.terrain);
    if (i >= 16 && game_state.terrain->pyr_current == TERRAIN_PYRAMID_TARGET)
      break;
  }
  // Whole frames as the game draws them (no finish between the stages)
  // give the frame time and the frame rate.
  double total = 0, finishing = 0, main_cpu = 0, all_cpu = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    velk_frame_info *frame = velk_begin_frame(ctx);
    if (!frame)
      continue;
    double thread0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID), process0 = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    auto start = std::chrono::steady_clock::now();
    scene_render(eye, rotation, 90, -1);
    auto submitted = std::chrono::steady_clock::now();
    qzglFinish();
    auto end = std::chrono::steady_clock::now();
    total += std::chrono::duration<double>(end - start).count();
    finishing += std::chrono::duration<double>(end - submitted).count();
    main_cpu += cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - thread0;
    all_cpu += cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
    frames++;
    velk_swap(ctx);
  }
  // Then frames with a finish after every stage, for the time by stage.
  // The finishes stop the driver overlapping the stages, so these add up
  // to more than frame_ms.
  for (double &s : scene_stage_seconds)
    s = 0;
  scene_stage_timing = 1;
  int timed = 0;
  for (int i = 0; i < 30; i++) {
    if (!velk_begin_frame(ctx))
      continue;
    scene_render(eye, rotation, 90, -1);
    qzglFinish();
    timed++;
    velk_swap(ctx);
  }
  scene_stage_timing = 0;
  if (timed > 0)
    for (int i = 0; i < SCENE_STAGE_COUNT; i++)
      state.counters[scene_stage_names[i]] = scene_stage_seconds[i] * 1000 / timed;
  if (frames > 0) {
    state.counters["frame_ms"] = total * 1000 / frames;
    state.counters["fps"] = frames / total;
    state.counters["finish_ms"] = finishing * 1000 / frames;
    state.counters["main_cpu_ms"] = main_cpu * 1000 / frames;
    state.counters["other_cpu_ms"] = (all_cpu - main_cpu) * 1000 / frames;
    state.counters["billboards"] = render_stats.billboards;
    state.counters["ground_triangles"] = render_stats.ground_polygons;
    state.counters["model_triangles"] = render_counters.polygons;
    state.counters["models"] = render_counters.models_drawn;
  }
}
BENCHMARK(BM_SceneFrame)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
