/*
 * Turns a field of view into the tangents of its half angles, keeps them in game_state and builds
 * the GL frustum from the same two numbers, so hand projection against view_tan_x and view_tan_y
 * matches the drawn picture.
 */
#include "game/scene.h"

#include "state/game_state.h"
#include "render/gl.h"
#include "render/gl_queue.h"

#include <cmath>

void scene_view_extents(int width, int height, float fov, float *tan_x, float *tan_y) {
  double t = tan(fov * M_PI / 360.0);
  if (height <= 0 || width <= 0) {
    *tan_x = *tan_y = (float)t;
    return;
  }
  // With t = 1, 1600 x 800 gives tan_y 0.75 and tan_x 1.5.
  if ((double)width / height > 4.0 / 3.0) {
    *tan_y = (float)(0.75 * t);
    *tan_x = (float)(width * (0.75 * t) / height);
  } else {
    *tan_x = (float)t;
    *tan_y = (float)(height * t / width);
  }
}

void scene_set_projection(int width, int height, float fov) {
  qzglViewport(0, 0, width, height);
  float tx, ty;
  scene_view_extents(width, height, fov, &tx, &ty);
  game_state.view_tan_x = tx;
  game_state.view_tan_y = ty;
  double n = lighting.near_plane;
  qzglMatrixMode(GL_PROJECTION);
  qzglLoadIdentity();
  qzglFrustum(-tx * n, tx * n, -ty * n, ty * n, n, lighting.far_plane);
  qzglMatrixMode(GL_MODELVIEW);
  qzglLoadIdentity();
}
