// The benchmarks' GL windows: a window with the programs built, an
// offscreen frame with depth to draw into, and the game window with the
// default data's file index and track list (what the frame loop and the
// scene renderer run on). Each returns null / 0 where no display is.
#pragma once

#include "bike/bike_load.h"
#include "core/app.h"
#include "core/file_index.h"
#include "core/paths.h"
#include "state/settings.h"
#include "state/game_state.h"
#include "game/loading.h"
#include "game/options.h"
#include "game/track_list.h"
#include "game/world.h"
#include "platform/velk.h"
#include "render/gl.h"
#include "render/gl_shaders.h"
#include "terrain/terrain.h"
#include "terrain/terrain_gl.h"

#include <cmath>
#include <cstdlib>

namespace bench {

// A GL 3.1 core window of w x h with the GL layer and its programs.
inline velk_context *gl_window(const char *title, int w, int h) {
  velk_set_gl_version(3, 1, VELK_GL_CORE);
  velk_context *c = velk_create_gl_window(title, w, h, 32, 0, 24, 0, 0);
  if (!c)
    return nullptr;
  gl_init(c);
  if (!gl_version_sufficient() || !gl_build_shaders())
    return nullptr;
  return c;
}

// A 1025-point grid of spacing 1 with rolling heights (within 12 feet of
// 0) and the default terrain settings, no GL; null when memory runs out.
inline terrain_record *rolling_grid() {
  terrain_record *made = (terrain_record *)calloc(1, sizeof(terrain_record));
  if (!made || !terrain_grid_create(made, 9, 1.0f))
    return nullptr;
  made->settings = terrain_settings_defaults();
  int n = made->side;
  for (int iz = 0; iz < n; iz++)
    for (int ix = 0; ix < n; ix++)
      made->heights[(size_t)iz * n + ix] = 12.0f * std::sin(ix * 0.013f) * std::cos(iz * 0.017f);
  return made;
}

// A frame of w x h (RGBA8 colour, 24-bit depth), left bound; 1 when the
// frame buffer is complete.
inline int offscreen_frame(int w, int h, GLuint *fbo, GLuint *colour, GLuint *depth) {
  qzglGenTextures(1, colour);
  qzglBindTexture(GL_TEXTURE_2D, *colour);
  qzglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  qzglGenTextures(1, depth);
  qzglBindTexture(GL_TEXTURE_2D, *depth);
  qzglTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  qzglBindTexture(GL_TEXTURE_2D, 0);
  qzglGenFramebuffers(1, fbo);
  qzglBindFramebuffer(GL_FRAMEBUFFER, *fbo);
  qzglFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *colour, 0);
  qzglFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, *depth, 0);
  return qzglCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// The view matrix m (column-major) of a level camera at eye looking along
// dir (any length, not straight up or down), with its unit side s, up u
// and forward f in world space.
inline void look_along(const float eye[3], const float dir[3], float m[16], float s[3], float u[3], float f[3]) {
  float fl = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  for (int k = 0; k < 3; k++)
    f[k] = dir[k] / fl;
  float sl = std::sqrt(f[2] * f[2] + f[0] * f[0]);
  s[0] = -f[2] / sl, s[1] = 0, s[2] = f[0] / sl;
  u[0] = s[1] * f[2] - s[2] * f[1], u[1] = s[2] * f[0] - s[0] * f[2], u[2] = s[0] * f[1] - s[1] * f[0];
  const float v[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, 0, 0, 0, 1};
  for (int k = 0; k < 16; k++)
    m[k] = v[k];
  m[12] = -(s[0] * eye[0] + s[1] * eye[1] + s[2] * eye[2]);
  m[13] = -(u[0] * eye[0] + u[1] * eye[1] + u[2] * eye[2]);
  m[14] = f[0] * eye[0] + f[1] * eye[1] + f[2] * eye[2];
}

// The game window (logging to nowhere) with the run options of the default
// settings, bike art on, the game data's file index,
// the loading screen, the track list with "rabbithill" chosen and the
// physics world; terrain becomes the game's terrain. Null when no window
// can be made or the track is missing.
inline velk_context *game_window_open(const char *title, int w, int h, terrain_record *terrain) {
  setenv("VELK_LOGFILE", "/dev/null", 1);
  // The run options of the default settings, as the game starts with them
  // (ground detail, sub-mesh, ground texture size, model detail...).
  options_derive_from_settings();
  options_apply_to_renderer();
  velk_context *c = gl_window(title, w, h);
  if (!c)
    return nullptr;
  app_set_window(c);
  game_window = c;
  // Bikes made from here on load their models and textures.
  bike_art_enable();
  setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
  search_folders_free();
  file_index_build();
  loading_screen_start();
  terrain_gl_steps_install();
  if (!track_scan() || track_list_find("rabbithill") < 0)
    return nullptr;
  setting_track.index = track_list_find("rabbithill");
  game_state.terrain = terrain;
  terrain->settings = terrain_settings_defaults();
  world_create();
  return c;
}

}  // namespace bench
