// Terrain level of detail and drawing costs. Goals: one full unlimited
// threshold pass at bits 10 (N = 2049) within 1 s; one budgeted
// terrain_lod_refresh within 0.5 ms. With an X display (the bench script
// provides one): terrain_draw_mesh frame time and its stat_triangles at
// 1024 x 768 with the default track, and the time of one ground-texture
// pyramid stage.
#include "bench_gl_window.h"
#include "core/file_index.h"
#include "core/mem.h"
#include "core/paths.h"
#include "state/game_state.h"
#include "platform/velk.h"
#include "render/gl.h"
#include "render/gl_shaders.h"
#include "terrain/terrain.h"
#include "terrain/terrain_draw.h"
#include "terrain/terrain_gl.h"
#include "terrain/terrain_load.h"
#include "terrain/terrain_lod.h"
#include "terrain/terrain_pyramid.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A rough grid of bits 10 with both threshold arrays, in patch mode with
// 16 x 16 patches (the default settings). Made once.
terrain_record *rough_terrain() {
  static terrain_record *t;
  if (t)
    return t;
  t = (terrain_record *)calloc(1, sizeof(terrain_record));
  if (!t || !terrain_grid_create(t, 10, 1.0f))
    return nullptr;
  int n = t->side;
  for (int iz = 0; iz < n; iz++)
    for (int ix = 0; ix < n; ix++) {
      uint32_t h = (uint32_t)ix * 73856093u ^ (uint32_t)iz * 19349663u;
      h ^= h >> 13;
      h *= 0x5bd1e995u;
      h ^= h >> 15;
      t->heights[(size_t)iz * n + ix] =
          12.0f * std::sin((float)ix * 0.013f) * std::cos((float)iz * 0.017f) + (float)(h & 255) / 512.0f;
    }
  int64_t nodes = terrain_lod_nodes(10);
  t->lod_thresholds = (float *)mem_calloc((size_t)nodes, sizeof(float));
  t->lod_thresholds_next = (float *)mem_calloc((size_t)nodes, sizeof(float));
  t->refine_bits = (uint8_t *)mem_calloc((size_t)(nodes + 7) / 8, 1);
  t->settings.patch_mode = 1;
  t->settings.mesh_shift = 4;
  t->lod_tolerance = 0.0025f;
  terrain_lod_reset(t);
  return t;
}

void BM_TerrainLodFullPass(benchmark::State &state) {
  terrain_record *t = rough_terrain();
  if (!t) {
    state.SkipWithError("no memory for the terrain");
    return;
  }
  t->settings.patch_mode = (int32_t)state.range(0);
  for (auto _ : state) {
    t->change_count++;
    terrain_lod_errors(t, TERRAIN_LOD_UNLIMITED);
    benchmark::DoNotOptimize(t->lod_thresholds[0]);
  }
  t->settings.patch_mode = 1;
  state.SetLabel(state.range(0) ? "patch mode, goal <= 1 s" : "fan mode");
}
BENCHMARK(BM_TerrainLodFullPass)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One frame's refresh while a pass is under way: 8000 sample visits and
// the dirty-block search (nothing dirty, so no upload and no GL call). A
// new pass starts whenever one completes, so the mean includes the first
// call of each pass, which walks the unscanned small nodes.
void BM_TerrainLodRefresh(benchmark::State &state) {
  terrain_record *t = rough_terrain();
  if (!t) {
    state.SkipWithError("no memory for the terrain");
    return;
  }
  int64_t passes = 0;
  for (auto _ : state) {
    if (t->lod_version >= 0) {
      t->change_count++;
      passes++;
    }
    terrain_lod_refresh(t);
  }
  state.counters["passes"] = (double)passes;
  state.SetLabel("goal <= 0.5 ms");
}
BENCHMARK(BM_TerrainLodRefresh)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- drawing

const int FW = 1024, FH = 768;

// A window, the programs, a 1024 x 768 frame with depth, and the default
// track loaded through its "@" names. Made once; null without a display.
struct track_scene {
  velk_context *ctx;
  terrain_record *terrain;
  GLuint fbo, colour, depth;
};

track_scene *default_track() {
  static track_scene s;
  static int tried;
  if (tried)
    return s.terrain ? &s : nullptr;
  tried = 1;
  s.ctx = bench::gl_window("Torvale terrain bench", 320, 240);
  if (!s.ctx)
    return nullptr;
  setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
  search_folders_free();
  file_index_build();
  terrain_gl_steps_install();
  terrain_record *t = (terrain_record *)calloc(1, sizeof(terrain_record));
  if (!t)
    return nullptr;
  t->settings = {4, 5, 1024, 1, 1, 100000, 1, 0, 0, 0.0025f};
  if (!terrain_load(t, "@rabbithill")) {
    free(t);
    return nullptr;
  }
  s.terrain = t;
  bench::offscreen_frame(FW, FH, &s.fbo, &s.colour, &s.depth);

  // Above the start straight, looking along it; the sun of the track.
  const float sun[3] = {-0.62f, 0.42f, 0.66f}, colour[3] = {1.0f, 0.95f, 0.86f}, ambient[3] = {0.42f, 0.45f, 0.52f};
  float length = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
  for (int i = 0; i < 3; i++) {
    lighting.sun_vector[i] = sun[i] / length;
    lighting.sun_color[i] = colour[i];
    lighting.ambient[i] = ambient[i];
  }
  float eye[3] = {250, terrain_height_at(t, 250, 935) + 28, 935};
  const float dir[3] = {180, terrain_height_at(t, 430, 880) - eye[1], -55};
  float m[16], side[3], u[3], f[3];
  bench::look_along(eye, dir, m, side, u, f);
  qzglMatrixMode(GL_PROJECTION);
  qzglLoadIdentity();
  double top = std::tan(30 * M_PI / 180);
  qzglFrustum(-top * FW / FH, top * FW / FH, -top, top, 1, 5000);
  qzglMatrixMode(GL_MODELVIEW);
  qzglLoadMatrixf(m);
  for (int i = 0; i < 3; i++) {
    t->camera_pos[i] = eye[i];
    t->camera_dir[i] = f[i];
  }
  float light[3] = {side[0] * lighting.sun_vector[0] + side[2] * lighting.sun_vector[2],
                    u[0] * lighting.sun_vector[0] + u[1] * lighting.sun_vector[1] + u[2] * lighting.sun_vector[2],
                    -(f[0] * lighting.sun_vector[0] + f[1] * lighting.sun_vector[1] + f[2] * lighting.sun_vector[2])};
  gl_use_program(GL_SLOT_TERRAIN);
  gl_set_light_position(light);
  gl_use_program(GL_SLOT_UNLIT);
  // Paint every level around the camera before measuring.
  for (int frame = 0; frame < 200 && (frame < 2 || t->pyr_current != TERRAIN_PYRAMID_TARGET); frame++)
    terrain_texture_update(t);
  return &s;
}

void BM_TerrainDrawMesh(benchmark::State &state) {
  track_scene *s = default_track();
  if (!s) {
    state.SkipWithError("no OpenGL window or no default track");
    return;
  }
  terrain_record *t = s->terrain;
  // The thresholds measure deviation by the mode's own triangles.
  auto set_mode = [t](int patch_mode) {
    if (t->settings.patch_mode == patch_mode)
      return;
    t->settings.patch_mode = patch_mode;
    t->change_count++;
    terrain_lod_errors(t, TERRAIN_LOD_UNLIMITED);
  };
  set_mode((int)state.range(0));
  qzglBindFramebuffer(GL_FRAMEBUFFER, s->fbo);
  qzglViewport(0, 0, FW, FH);
  qzglEnable(GL_DEPTH_TEST);
  for (auto _ : state) {
    qzglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    terrain_draw_mesh(t);
    qzglFinish();
  }
  qzglDisable(GL_DEPTH_TEST);
  state.counters["stat_triangles"] = (double)t->stat_triangles;
  state.SetLabel(state.range(0) ? "patch mode, 1024x768" : "fan mode, 1024x768");
  set_mode(1);
}
BENCHMARK(BM_TerrainDrawMesh)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One pyramid stage: the finest level is made due whenever the pyramid is
// idle, so every update runs one stage of a full job (tile base, copies,
// decal tiles, normals, speculars, mipmaps).
void BM_TerrainPyramidStage(benchmark::State &state) {
  track_scene *s = default_track();
  if (!s) {
    state.SkipWithError("no OpenGL window or no default track");
    return;
  }
  terrain_record *t = s->terrain;
  for (auto _ : state) {
    if (t->pyr_current == TERRAIN_PYRAMID_TARGET)
      t->pyr_flags[0] |= PYRAMID_FLAG_DUE;
    terrain_texture_update(t);
    qzglFinish();
  }
  state.SetLabel("level side 1024 texels");
}
BENCHMARK(BM_TerrainPyramidStage)->Unit(benchmark::kMillisecond);

}  // namespace
