/*
 * Draws blended flat rectangles and sets up a model-view frame measured in text lines. Each
 * menu_begin_lines needs a matching menu_end, which pops the matrix it pushed.
 */
#include "game/screen_frame.h"

#include "render/gl.h"
#include "render/gl_queue.h"
#include "render/imm.h"
#include "state/game_state.h"

void widget_fill_rects(float r, float g, float b, float a, const float (*rects)[4], int n) {
  qzglBindTexture(GL_TEXTURE_2D, gl_white_texture);
  qzglEnable(GL_BLEND);
  qzglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  imm_begin(GL_QUADS);
  imm_color(r, g, b, a);
  // Counter-clockwise for a quad given top edge first (y0 above y1), so
  // back-face culling keeps it.
  for (int i = 0; i < n; i++) {
    const float *q = rects[i];
    imm_vertex2(q[0], q[1]);
    imm_vertex2(q[0], q[3]);
    imm_vertex2(q[2], q[3]);
    imm_vertex2(q[2], q[1]);
  }
  imm_end();
  qzglDisable(GL_BLEND);
}

void widget_fill_rect(float r, float g, float b, float a, float x0, float y0, float x1, float y1) {
  const float rect[1][4] = {{x0, y0, x1, y1}};
  widget_fill_rects(r, g, b, a, rect, 1);
}

void menu_begin_lines(int n) {
  float tx = game_state.view_tan_x, ty = game_state.view_tan_y;
  // At z = -1 the window is 2 * ty high: ty 0.5 with 20 lines gives a = 0.05 and an origin at y
  // 0.45. A count of zero or less is taken as one line.
  float a = 2 * ty / (n > 0 ? n : 1);
  qzglPushMatrix();
  qzglLoadIdentity();
  qzglTranslatef(-tx, ty - a, -1);
  qzglScalef(a, a, a);
}

void menu_end() { qzglPopMatrix(); }
