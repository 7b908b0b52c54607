// bike_draw per bike: cr125s of the default data with their riders, all
// parts, the skinned rider, helmet, plates and the reflection pass, drawn
// into an offscreen frame and finished each iteration, so the time holds
// the CPU posing and the GPU work. Needs an X display (the bench script
// provides one).
#include "bench_gl_window.h"
#include "bike/bike.h"
#include "bike/bike_draw.h"
#include "bike/bike_load.h"
#include "core/file_index.h"
#include "core/paths.h"
#include "state/game_state.h"
#include "platform/velk.h"
#include "render/gl.h"
#include "render/gl_shaders.h"
#include "render/model.h"
#include "render/tex.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace {

const int FW = 640, FH = 480;
const int BIKES = 16;  // a 4 x 4 grid, 8 feet apart

struct draw_scene {
  velk_context *ctx;
  GLuint fbo, colour, depth;
  bike_record *bikes[BIKES];
};

draw_scene *scene() {
  static draw_scene s;
  static int tried;
  if (tried)
    return s.ctx ? &s : nullptr;
  tried = 1;
  velk_context *ctx = bench::gl_window("Torvale bike bench", 320, 240);
  if (!ctx)
    return nullptr;
  setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
  search_folders_free();
  file_index_build();
  dInitODE2(0);
  game_state.world = dWorldCreate();
  bike_records_init();
  bike_art_enable();
  model_settings.reflections = 1;
  model_light = {{0.42f, 0.45f, 0.52f}, {0.1f, 0.1f, 0.1f}, {1.0f, 0.95f, 0.86f}};
  for (int i = 0; i < BIKES; i++) {
    s.bikes[i] = bike_create("cr125", i, 1, "42", nullptr, nullptr, nullptr, nullptr);
    if (!s.bikes[i])
      return nullptr;
    for (int b = 0; b < BIKE_BODY_COUNT; b++) {
      const dReal *p = dBodyGetPosition(s.bikes[i]->bodies[b]);
      dBodySetPosition(s.bikes[i]->bodies[b], p[0] + (i % 4) * 8.0 - 12, p[1], p[2] + (i / 4) * 8.0 - 12);
    }
  }
  if (!bench::offscreen_frame(FW, FH, &s.fbo, &s.colour, &s.depth))
    return nullptr;
  qzglViewport(0, 0, FW, FH);
  // Looking down the grid from behind and above, as a chase view would.
  const float eye[3] = {14, 22, 30};
  const float dir[3] = {-eye[0], 3 - eye[1], -eye[2]};
  float m[16], sd[3], u[3], f[3];
  bench::look_along(eye, dir, m, sd, u, f);
  qzglMatrixMode(GL_PROJECTION);
  qzglLoadIdentity();
  qzglFrustum(-0.5 * FW / FH, 0.5 * FW / FH, -0.5, 0.5, 1, 1000);
  qzglMatrixMode(GL_MODELVIEW);
  qzglLoadMatrixf(m);
  for (int k = 0; k < 3; k++)
    model_camera_position[k] = eye[k];
  gl_use_program(GL_SLOT_NORM_SPEC_LIT);
  const float light[3] = {0, 0.6f, 0.8f}, no_fog[3] = {0, 0, 0};
  gl_set_light_position(light);
  gl_set_fog_color(no_fog);
  gl_set_fog_density(0);
  const float env[9] = {sd[0], u[0], -f[0], sd[1], u[1], -f[1], sd[2], u[2], -f[2]};
  gl_set_envmat(env);
  qzglEnable(GL_DEPTH_TEST);
  qzglDepthFunc(GL_LEQUAL);
  // The driver compiles its shader variants on the first draws: once
  // here, outside the timing.
  for (bike_record *b : s.bikes)
    bike_draw(b, BIKE_VIEW_OUTSIDE, eye);
  qzglFinish();
  s.ctx = ctx;
  return &s;
}

void BM_BikeDraw(benchmark::State &state) {
  draw_scene *s = scene();
  if (!s) {
    state.SkipWithError("no OpenGL window or no game data");
    return;
  }
  const float eye[3] = {14, 22, 30};
  for (auto _ : state) {
    qzglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (bike_record *b : s->bikes)
      bike_draw(b, BIKE_VIEW_OUTSIDE, eye);
    qzglFinish();
  }
  state.SetItemsProcessed(state.iterations() * BIKES);
  state.counters["us_per_bike"] =
      benchmark::Counter((double)BIKES * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_BikeDraw)->Unit(benchmark::kMillisecond);

}  // namespace
