#include "game/splash.h"

#include "game/screen_frame.h"
#include "state/game_state.h"
#include "game/version.h"
#include "render/gl.h"
#include "render/gl_queue.h"
#include "render/imm.h"
#include "render/text.h"

void splash_draw(const char *message) {
  float tx = game_state.view_tan_x, ty = game_state.view_tan_y;
  gl_use_program(1);
  qzglMatrixMode(GL_MODELVIEW);
  qzglLoadIdentity();
  qzglDisable(GL_DEPTH_TEST);
  qzglDisable(GL_BLEND);
  qzglPushMatrix();
  qzglTranslatef(0, 0, -1);
  widget_fill_rect(0, 0, 0, 1, -tx, ty, tx, -ty);
  // 2:1 over the full height: a view wider than that shows the whole
  // picture between black bands, a narrower one cuts its sides. (Filling
  // the width of a wide view would cut the picture's top and bottom.)
  float half_h = ty;
  float half_w = 2 * ty;
  if (title_texture) {
    qzglBindTexture(GL_TEXTURE_2D, (GLuint)title_texture);
    imm_begin(GL_QUADS);
    imm_color(1, 1, 1, 1);
    imm_texcoord(0, 1);
    imm_vertex2(-half_w, -half_h);
    imm_texcoord(1, 1);
    imm_vertex2(half_w, -half_h);
    imm_texcoord(1, 0);
    imm_vertex2(half_w, half_h);
    imm_texcoord(0, 0);
    imm_vertex2(-half_w, half_h);
    imm_end();
  } else {
    // No title picture in the data: the name in its place.
    float size = half_h / 3;
    qzglPushMatrix();
    qzglTranslatef(0, -size / 2, 0);
    qzglScalef(size, size, 1);
    text_draw_centered_shadowed(1.0f, 0.8f, 0.2f, 1, -tx / size, tx / size, "Torvale");
    qzglPopMatrix();
  }
  qzglPopMatrix();
  if (message && message[0]) {
    // 25 lines to the window height, the message on the first.
    float line = 2 * ty / 25;
    qzglPushMatrix();
    qzglLoadIdentity();
    qzglTranslatef(-tx, ty - line, -1);
    qzglScalef(line, line, 1);
    text_draw(1, 1, 1, 1, message);
    qzglPopMatrix();
  }
  splash_draw_build_text();
}

void splash_draw_build_text() {
  float tx = game_state.view_tan_x, ty = game_state.view_tan_y;
  qzglPushMatrix();
  qzglLoadIdentity();
  qzglTranslatef(tx, -ty, -1);
  // A text line is 1/32 of the window height.
  qzglScalef(ty / 16, ty / 16, 1);
  text_draw_right_shadowed(0.75f, 0.75f, 0.75f, 1, 0, torvale_version());
  qzglPopMatrix();
}
