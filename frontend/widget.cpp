#include "frontend/widget.h"

#include "core/text.h"
#include "game/game_state.h"
#include "render/gl.h"
#include "render/gl_queue.h"
#include "render/imm.h"

#include <cstring>

int widget_choice_select(widget_choice *choice, const char *text) {
  if (!choice->names)
    return 0;
  for (int32_t i = 0; i < choice->count; i++)
    if (choice->names[i] && !strcmp(choice->names[i], text)) {
      choice->index = i;
      return 1;
    }
  return 0;
}

int widget_slider_set_text(widget_slider *slider, const char *text) {
  float value;
  if (string_scan(text, "%f", &value) != 1)
    return 0;
  double v = value;
  // A NaN compares false both ways; it must not slip past the clamp.
  if (!(v >= slider->min))
    v = slider->min;
  if (v > slider->max)
    v = slider->max;
  slider->value = v;
  return 1;
}

int widget_text_set(widget_text *text, const char *s) {
  int32_t n = 0;
  while (n < text->capacity && s[n]) {
    text->buffer[n] = s[n];
    n++;
  }
  memset(text->buffer + n, 0, (size_t)(text->capacity + 1 - n));
  return 1;
}

void widget_fill_rect(float r, float g, float b, float a, float x0, float y0, float x1, float y1) {
  qzglBindTexture(GL_TEXTURE_2D, gl_white_texture);
  imm_begin(GL_QUADS);
  imm_color(r, g, b, a);
  imm_vertex2(x0, y0);
  imm_vertex2(x1, y0);
  imm_vertex2(x1, y1);
  imm_vertex2(x0, y1);
  imm_end();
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
