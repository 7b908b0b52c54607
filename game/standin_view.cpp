#include "game/standin_view.h"

#include "game/game_state.h"
#include "game/script_host.h"
#include "render/gl.h"
#include "render/gl_defs.h"
#include "terrain/terrain.h"
#include "terrain/terrain_draw.h"
#include "terrain/terrain_pyramid.h"

#include <cmath>

void standin_view_camera(const terrain_record *t, float eye[3], float target[3]) {
  // The default track's start straight runs east from about a quarter of
  // the way in, near the far edge; other tracks get the same framing.
  float k = t->extent / 1024.0f;
  eye[0] = 250 * k;
  eye[2] = 935 * k;
  target[0] = 430 * k;
  target[2] = 880 * k;
  eye[1] = terrain_height_at(t, eye[0], eye[2]) + 28;
  target[1] = terrain_height_at(t, target[0], target[2]);
}

void standin_view_draw() {
  terrain_record *t = game_state.terrain;
  qzglClearColor(0.55f, 0.7f, 0.9f, 1);
  qzglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!t || !t->heights)
    return;
  float eye[3], target[3];
  standin_view_camera(t, eye, target);
  float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  float fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  for (float &v : f)
    v /= fl;
  // Right = forward x up, true up = right x forward.
  float s[3] = {-f[2], 0, f[0]};
  float sl = std::sqrt(s[0] * s[0] + s[2] * s[2]);
  s[0] /= sl;
  s[2] /= sl;
  float u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
  float m[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, 0, 0, 0, 1};
  m[12] = -(s[0] * eye[0] + s[1] * eye[1] + s[2] * eye[2]);
  m[13] = -(u[0] * eye[0] + u[1] * eye[1] + u[2] * eye[2]);
  m[14] = f[0] * eye[0] + f[1] * eye[1] + f[2] * eye[2];
  qzglMatrixMode(GL_MODELVIEW);
  qzglLoadMatrixf(m);
  // The camera the listener and model detail use, as the scene will keep it.
  view_camera &c = game_state.camera;
  for (int i = 0; i < 3; i++) {
    c.position[i] = eye[i];
    c.rotation[i * 3 + 0] = s[i];
    c.rotation[i * 3 + 1] = u[i];
    c.rotation[i * 3 + 2] = -f[i];
    t->camera_pos[i] = eye[i];
    t->camera_dir[i] = f[i];
    game_state.camera_velocity[i] = 0;
  }
  // The sun in eye space.
  const float *sun = lighting.sun_vector;
  float sun_length = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
  float light[3] = {(s[0] * sun[0] + s[1] * sun[1] + s[2] * sun[2]) / sun_length,
                    (u[0] * sun[0] + u[1] * sun[1] + u[2] * sun[2]) / sun_length,
                    -(f[0] * sun[0] + f[1] * sun[1] + f[2] * sun[2]) / sun_length};
  gl_use_program(GL_SLOT_TERRAIN);
  gl_set_light_position(light);
  const float no_fog[3] = {0, 0, 0};
  gl_set_fog_color(no_fog);
  gl_set_fog_density(0);
  gl_use_program(GL_SLOT_UNLIT);
  terrain_texture_update(t);
  qzglEnable(GL_DEPTH_TEST);
  qzglDepthFunc(GL_LEQUAL);
  terrain_draw_mesh(t);
  qzglDisable(GL_DEPTH_TEST);
  gl_use_program(GL_SLOT_UNLIT);
  script_frame();
}
