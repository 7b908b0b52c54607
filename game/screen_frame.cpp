#include "game/screen_frame.h"

#include "render/gl.h"
#include "render/gl_queue.h"
#include "render/imm.h"
#include "state/game_state.h"

void widget_fill_rect(float r, float g, float b, float a, float x0, float y0, float x1, float y1) {
  qzglBindTexture(GL_TEXTURE_2D, gl_white_texture);
  qzglEnable(GL_BLEND);
  qzglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  imm_begin(GL_QUADS);
  imm_color(r, g, b, a);
  // Counter-clockwise for a quad given top edge first (y0 above y1), so
  // back-face culling keeps it.
  imm_vertex2(x0, y0);
  imm_vertex2(x0, y1);
  imm_vertex2(x1, y1);
  imm_vertex2(x1, y0);
  imm_end();
  qzglDisable(GL_BLEND);
}

void menu_begin_lines(int n) {
  float tx = game_state.view_tan_x, ty = game_state.view_tan_y;
  float a = 2 * ty / (n > 0 ? n : 1);
  qzglPushMatrix();
  qzglLoadIdentity();
  qzglTranslatef(-tx, ty - a, -1);
  qzglScalef(a, a, a);
}

void menu_end() { qzglPopMatrix(); }
