// Terrain drawing on a real context of each kind under Xvfb: a terrain
// record built in memory with every GL object a load makes (heights,
// shadow and tile-map textures, patch meshes, pyramid levels, decal
// buffers), a frame of its own with a depth texture to draw into, a camera
// from eye and target, and the frame written as a PNG into the test
// output folder.
#pragma once

#include "load_fixture.h"
#include "render/tex_fixture.h"

#include "core/mem.h"
#include "state/game_state.h"
#include "render/image_png.h"
#include "terrain/terrain.h"
#include "terrain/terrain_draw.h"
#include "terrain/terrain_gl.h"
#include "terrain/terrain_load.h"
#include "terrain/terrain_lod.h"
#include "terrain/terrain_pyramid.h"
#include "terrain/terrain_treadmark.h"

#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

// Where the tests leave the frames they draw, for anyone to look at.
inline std::string terrain_output_dir() {
  std::string dir = std::string(TORVALE_BUILD_DIR) + "/test_output";
  mkdir(dir.c_str(), 0777);
  dir += "/terrain";
  mkdir(dir.c_str(), 0777);
  return dir + "/";
}

inline terrain_settings default_terrain_settings() {
  terrain_settings s = {};
  s.mesh_shift = 4;
  s.level_mask = 5;
  s.level_side = 256;
  s.tiles_per_step = 16;
  s.ground_mipmaps = 0;
  s.treadmark_limit = 100000;
  s.patch_mode = 1;
  s.wireframe = 0;
  s.verbose = 0;
  s.lod_tolerance = 0.0025f;
  return s;
}

// Rough ground: rolling hills with a spike at every 37th point, so that
// levels of detail meet along many seams.
inline float rough_height(int ix, int iz) {
  uint32_t h = (uint32_t)ix * 73856093u ^ (uint32_t)iz * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  float spike = h % 37 == 0 ? (float)(h >> 24) / 16.0f : 0.0f;
  return 8.0f * std::sin((float)ix * 0.09f) * std::cos((float)iz * 0.06f) + spike;
}

class TerrainGL : public TexFixture {
 protected:
  int FW = 512, FH = 512;
  GLuint frame_colour = 0, frame_depth = 0, frame_fbo = 0;

  void SetUp() override {
    TexFixture::SetUp();
    if (HasFatalFailure())
      return;
    terrain_load_steps = {};
    lighting.ambient[0] = lighting.ambient[1] = lighting.ambient[2] = 0.6f;
    lighting.sun_color[0] = lighting.sun_color[1] = lighting.sun_color[2] = 0.4f;
  }

  void TearDown() override {
    terrain_load_steps = {};
    // Let the driver's threads finish their work before the window goes.
    if (ctx)
      qzglFinish();
    if (frame_fbo) {
      qzglDeleteFramebuffers(1, &frame_fbo);
      qzglDeleteTextures(1, &frame_colour);
      qzglDeleteTextures(1, &frame_depth);
    }
    TexFixture::TearDown();
  }

  // A frame of w x h with a depth texture, bound and cleared.
  void make_frame(int w, int h) {
    FW = w;
    FH = h;
    make_depth_frame(w, h, &frame_fbo, &frame_colour, &frame_depth);
    bind_frame();
  }

  void bind_frame() {
    qzglBindFramebuffer(GL_FRAMEBUFFER, frame_fbo);
    qzglViewport(0, 0, FW, FH);
  }

  void clear_frame(float r, float g, float b) {
    bind_frame();
    qzglClearColor(r, g, b, 1);
    qzglDepthMask(GL_TRUE);
    qzglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // The frame as RGBA, rows bottom first, and as a PNG in the output
  // folder under name (the writer takes rows bottom first); "_es" is added
  // on an ES context.
  std::vector<uint8_t> read_frame(const std::string &name) {
    bind_frame();
    std::vector<uint8_t> px((size_t)FW * FH * 4);
    qzglPixelStorei(GL_PACK_ALIGNMENT, 1);
    qzglReadPixels(0, 0, FW, FH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    if (!name.empty()) {
      std::vector<uint8_t> rgb((size_t)FW * FH * 3);
      for (int y = 0; y < FH; y++)
        for (int x = 0; x < FW; x++)
          memcpy(&rgb[((size_t)y * FW + x) * 3], &px[((size_t)y * FW + x) * 4], 3);
      EXPECT_TRUE(img_write_png_rgb((terrain_output_dir() + name + (es() ? "_es" : "") + ".png").c_str(), rgb.data(), FW, FH));
    }
    return px;
  }

  // Perspective from eye toward target (vertical field of view in
  // degrees); sets the terrain's camera and the light direction in eye
  // space from the lighting record's sun.
  void camera(terrain_record *t, const float eye[3], const float target[3], float fov = 60) {
    float m[16], s[3], u[3], f[3];
    look_at(eye, target, m, s, u, f);
    double near_plane = 1, top = near_plane * std::tan(fov * M_PI / 360), right = top * FW / FH;
    qzglMatrixMode(GL_PROJECTION);
    qzglLoadIdentity();
    qzglFrustum(-right, right, -top, top, near_plane, 5000);
    qzglMatrixMode(GL_MODELVIEW);
    qzglLoadMatrixf(m);
    for (int i = 0; i < 3; i++) {
      t->camera_pos[i] = eye[i];
      t->camera_dir[i] = f[i];
    }
    float sun[3] = {lighting.sun_vector[0], lighting.sun_vector[1], lighting.sun_vector[2]};
    float sun_length = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    for (float &v : sun)
      v /= sun_length;
    float light[3] = {s[0] * sun[0] + s[1] * sun[1] + s[2] * sun[2], u[0] * sun[0] + u[1] * sun[1] + u[2] * sun[2],
                      -(f[0] * sun[0] + f[1] * sun[1] + f[2] * sun[2])};
    gl_use_program(GL_SLOT_TERRAIN);
    gl_set_light_position(light);
    float fog[3] = {0, 0, 0};
    gl_set_fog_color(fog);
    gl_set_fog_density(0);
    gl_use_program(GL_SLOT_UNLIT);
  }

  // A terrain of bits and spacing with the heights of fill, shadows all
  // lit, tile_count tiles whose atlas comes from names (null: white), the
  // tile map of tile_at (row, column), and every GL object of a load.
  load_fixture::terrain_ptr build(int bits, float spacing, terrain_settings settings,
                                  const std::function<float(int, int)> &fill, int tile_count = 1,
                                  const tile_texture_names *names = nullptr,
                                  const std::function<int(int, int)> &tile_at = nullptr) {
    terrain_load_steps.release = terrain_gl_release;
    load_fixture::terrain_ptr t = load_fixture::terrain_new();
    t->settings = settings;
    EXPECT_TRUE(terrain_grid_create(t.get(), bits, spacing));
    int n = t->side;
    float lo = 1e30f, hi = -1e30f;
    for (int iz = 0; iz < n; iz++)
      for (int ix = 0; ix < n; ix++) {
        float h = fill(ix, iz);
        t->heights[(size_t)iz * n + ix] = h;
        lo = std::fmin(lo, h);
        hi = std::fmax(hi, h);
      }
    memcpy(t->heights_loaded, t->heights, (size_t)n * n * sizeof(float));
    t->height_min = lo;
    t->height_max = hi;
    t->lod_tolerance = settings.lod_tolerance;
    int64_t nodes = terrain_lod_nodes(bits);
    t->lod_thresholds = (float *)mem_calloc((size_t)nodes, sizeof(float));
    t->lod_thresholds_next = (float *)mem_calloc((size_t)nodes, sizeof(float));
    t->refine_bits = (uint8_t *)mem_calloc((size_t)(nodes + 7) / 8, 1);
    t->shadows = (uint8_t *)mem_calloc((size_t)n * n, 1);
    terrain_lod_reset(t.get());
    t->change_count = 1;
    t->pyr_dims = settings.level_side;
    t->pyr_current = TERRAIN_PYRAMID_TARGET;
    t->camera_cell[0] = t->camera_cell[1] = -1000000;
    terrain_gl_heights_ready(t.get());
    terrain_gl_thresholds(t.get());
    terrain_gl_shadows_ready(t.get());
    t->tile_count = tile_count;
    terrain_tile_atlas(t.get(), names);
    if (tile_at)
      for (int r = 0; r < (1 << bits); r++)
        for (int c = 0; c < (1 << bits); c++)
          t->tile_map[(r << bits) + c] = (uint8_t)tile_at(r, c);
    terrain_gl_tilemap_ready(t.get());
    int32_t coverage[TERRAIN_LOAD_MAX_LEVELS];
    int count = terrain_level_coverages(spacing, n, settings.level_mask, coverage);
    for (int i = 0; i < count; i++) {
      t->pyr_origin[i][0] = n - 1;
      t->pyr_origin[i][1] = 0;
      t->pyr_size[i] = coverage[i];
      t->pyr_flags[i] = 1;
    }
    t->pyr_level_count = count;
    t->pyr_origin[TERRAIN_PYRAMID_TARGET][0] = n - 1;
    t->pyr_size[TERRAIN_PYRAMID_TARGET] = n - 1;
    t->pyr_stage = 1;
    terrain_pyramid_create(t.get());
    decal_gl_create(t.get());
    decal_grid_rebuild(t.get());
    terrain_gl_finished(t.get());
    return t;
  }

  // Runs pyramid updates until every level is painted, the decal cells
  // are built and nothing is left to do.
  void settle(terrain_record *t) {
    for (int i = 0; i < 400; i++) {
      terrain_texture_update(t);
      int busy = t->pyr_current != TERRAIN_PYRAMID_TARGET || t->decal_cell_dirty || t->overlay_pending ||
                 t->overlay_batches.count;
      for (int level = 0; level < t->pyr_level_count && !busy; level++)
        busy = pyramid_level_needs_work(t, level);
      if (!busy)
        break;
    }
    bind_frame();
  }
};
