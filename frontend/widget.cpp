// The widget toolkit: panel transforms, widget drawing, hit tests and the
// widgets' key handling.
#include "frontend/widget.h"

#include "core/text.h"
#include "render/gl.h"
#include "render/gl_queue.h"
#include "render/imm.h"
#include "render/text.h"
#include "state/game_state.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <strings.h>

const widget_colour_pair widget_palette[WIDGET_PALETTE_COUNT] = {
    {{0.5f, 0.5f, 0.5f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}},  // normal
    {{0.9f, 0.9f, 0.9f, 0.8f}, {0, 0, 0, 1}},               // selected
    {{0, 0, 0, 0.25f}, {0.9f, 0.9f, 0.9f, 1}},              // label
    {{0.2f, 0.2f, 0.2f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}},  // state on
    {{0.3f, 0.3f, 0.3f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}},  // state off
    {{0, 1, 0, 0.3f}, {0.9f, 0.9f, 0.9f, 0.8f}},            // green
    {{0, 1, 0, 0.8f}, {0.9f, 0.9f, 0.9f, 1}},               // bright green
    {{0, 1, 0, 0.5f}, {0.9f, 0.9f, 0.9f, 1}},               // half green
};
const widget_colour widget_red = {1, 0, 0, 0.5f};
const widget_colour widget_black = {0, 0, 0, 1};
const widget_colour widget_dark_grey = {0.2f, 0.2f, 0.2f, 0.5f};

widget_choice *typeahead_target;
char typeahead_text[WIDGET_TYPEAHEAD_CHARS + 1];

static const float B = WIDGET_BORDER;

// Grace beyond either end of a slider's bar that still reaches the end
// value, pixels.
static const int SLIDER_GRACE = 15;

static int is_menu_key(int key, int which) { return key > 255 && key == menu_keys[which]; }

static const widget_colour_pair &pair_for(int selected) {
  return widget_palette[selected ? WIDGET_SELECTED : WIDGET_NORMAL];
}

// ---------------------------------------------------------------- transforms

void widget_rect_clear(widget_rect *rect) { *rect = {-1, -1, -1, -1}; }

void menu_begin_panel(float units, float x, float y, float origin_out[2], float scale_out[2]) {
  float tx = game_state.view_tan_x, ty = game_state.view_tan_y;
  float W = (float)game_state.window_width, H = (float)game_state.window_height;
  float s;
  qzglPushMatrix();
  qzglLoadIdentity();
  if (tx > 4.0f / 3.0f * ty) {
    // Wider than 4:3: the panel fills the height, black bands either side.
    qzglTranslatef(-4.0f / 3.0f * ty, ty, -1);
    s = 2 * ty / units;
    origin_out[0] = x + units / (2 * ty) * (tx - 4.0f / 3.0f * ty);
    origin_out[1] = y;
    scale_out[0] = H / units;
    scale_out[1] = -H / units;
  } else {
    // Taller: the panel fills the width and sits in the middle.
    qzglTranslatef(-tx, 0.75f * tx, -1);
    s = 1.5f * tx / units;
    origin_out[0] = x;
    origin_out[1] = y + 2.0f / 3.0f * units / tx * (0.75f * tx - ty);
    scale_out[0] = 0.75f * W / units;
    scale_out[1] = -0.75f * W / units;
  }
  qzglScalef(s, s, s);
  qzglTranslatef(x, y, 0);
}

void menu_advance(float origin[2], const float scale[2], float dx, float dy) {
  (void)scale;
  qzglTranslatef(dx, dy, 0);
  origin[0] += dx;
  origin[1] += dy;
}

void widget_row_rect(widget_rect *rect, const float origin[2], const float scale[2], float width) {
  rect->x0 = (int32_t)(origin[0] * scale[0]);
  rect->y0 = (int32_t)((origin[1] + 1) * scale[1]);
  rect->x1 = (int32_t)((origin[0] + width) * scale[0]);
  rect->y1 = (int32_t)(origin[1] * scale[1]);
}

// ---------------------------------------------------------------- drawing

void widget_fill_rect_colour(const widget_colour *colour, float x0, float y0, float x1, float y1) {
  widget_fill_rect(colour->r, colour->g, colour->b, colour->a, x0, y0, x1, y1);
}

void widget_draw_frame(const widget_colour *colour, float x0, float y0, float x1, float y1) {
  // Top, bottom, left and right strips, then the whole box.
  const float quads[5][4] = {{x0 - B, y0 + B, x1 + B, y0},
                             {x0 - B, y1, x1 + B, y1 - B},
                             {x0 - B, y0, x0, y1},
                             {x1, y0, x1 + B, y1},
                             {x0 - B, y0 + B, x1 + B, y1 - B}};
  widget_fill_rects(colour->r, colour->g, colour->b, colour->a, quads, 5);
}

// Text drawn dx units right of the drawing origin.
static void text_at(float dx, const widget_colour *colour, const char *text) {
  qzglPushMatrix();
  qzglTranslatef(dx, 0, 0);
  text_draw(colour->r, colour->g, colour->b, colour->a, text);
  qzglPopMatrix();
}

// A framed box from x (units) w wide holding text placed by align.
static void boxed_text(float x, float w, float tw, float align, const widget_colour *box,
                       const widget_colour *colour, const char *text) {
  widget_draw_frame(box, x, 1, x + w, 0);
  text_at(x + (w - tw) * align, colour, text);
}

// One box of a widget row with the text inside it, or a plain quad.
struct row_part {
  float x, w;                 // left edge and width, units
  const widget_colour *box;   // box (or quad) colour
  int plain;                  // 1: a flat quad, no frame and no text
  const char *text;           // null or "": no text
  float tx, tw;               // the text's left edge and width
  const widget_colour *colour;
};

static row_part framed(float x, float w, float tw, float align, const widget_colour *box, const widget_colour *colour,
                       const char *text) {
  return {x, w, box, 0, text, x + (w - tw) * align, tw, colour};
}

// Draws the parts as the row's steps give them. Each change between the
// white texture of the boxes and the font's costs the driver more than a
// box (on llvmpipe most of a menu's frame), so the boxes go first and the
// texts after them whenever no text overlaps a box drawn after it in that
// order: the picture is then the same.
static void draw_parts(const row_part *parts, int n) {
  int boxes_first = 1;
  for (int i = 0; i < n && boxes_first; i++) {
    if (!parts[i].text || !parts[i].text[0])
      continue;
    for (int j = i + 1; j < n; j++) {
      float b = parts[j].plain ? 0 : B;
      float left = parts[j].x - b, right = parts[j].x + parts[j].w + b;
      if (parts[i].tx < right && parts[i].tx + parts[i].tw > left)
        boxes_first = 0;
    }
  }
  for (int i = 0; i < n; i++) {
    const row_part &p = parts[i];
    if (p.plain)
      widget_fill_rect_colour(p.box, p.x, 1, p.x + p.w, 0);
    else
      widget_draw_frame(p.box, p.x, 1, p.x + p.w, 0);
    if (!boxes_first && p.text)
      text_at(p.tx, p.colour, p.text);
  }
  if (boxes_first)
    for (int i = 0; i < n; i++)
      if (parts[i].text)
        text_at(parts[i].tx, parts[i].colour, parts[i].text);
}

void widget_draw_title(const char *text, const widget_colour *text_colour, const widget_colour *box_colour,
                       float min_width, float align) {
  float tw = text_width(text);
  boxed_text(0, fmaxf(min_width, tw), tw, align, box_colour, text_colour, text);
}

void widget_draw_button_colored(widget_button *button, const float origin[2], const float scale[2], float width,
                                float align, const widget_colour *text_colour, const widget_colour *box_colour) {
  const char *label = button->label ? button->label : "";
  widget_row_rect(&button->rect, origin, scale, width);
  float tw = text_width(label);
  boxed_text(0, fmaxf(width, tw), tw, align, box_colour, text_colour, label);
}

void widget_draw_button(widget_button *button, int selected, const float origin[2], const float scale[2],
                        float width, float align) {
  const widget_colour_pair &p = pair_for(selected);
  widget_draw_button_colored(button, origin, scale, width, align, &p.text, &p.box);
}

void widget_draw_button_state(widget_button *button, int selected, const float origin[2], const float scale[2],
                              float width, float align, int state) {
  int role = selected ? WIDGET_SELECTED : (state & 1) ? WIDGET_STATE_ON : WIDGET_STATE_OFF;
  const widget_colour_pair &p = widget_palette[role];
  widget_draw_button_colored(button, origin, scale, width, align, &p.text, &p.box);
}

// The label box of a row: at least width_before wide (split of the row
// less room for what follows), the label aligned inside.
static row_part label_part(const char *label, float width_before, float align) {
  if (!label)
    label = "";
  float lw = text_width(label);
  const widget_colour_pair &p = widget_palette[WIDGET_LABEL];
  return framed(0, fmaxf(width_before, lw), lw, align, &p.box, &p.text, label);
}

// The shown value of a choice: the chosen name, the typed letters marked
// red where they occur in it. Empty for a choice without entries.
static void choice_value_text(const widget_choice *choice, char *out, size_t size) {
  out[0] = 0;
  if (!choice->names || choice->index < 0 || choice->index >= choice->count || !choice->names[choice->index])
    return;
  char name[1024];
  string_format(name, sizeof name, "%s", choice->names[choice->index]);
  const char *at = nullptr;
  if (choice == typeahead_target && typeahead_text[0])
    at = widget_typeahead_find(name);
  if (!at) {
    string_format(out, size, "%s", name);
    return;
  }
  size_t n = strlen(typeahead_text);
  string_format(out, size, "%.*s\033[31m%s\033[0m%s", (int)(at - name), name, typeahead_text, at + n);
}

void widget_draw_choice(widget_choice *choice, int selected, const float origin[2], const float scale[2],
                        float width, float align, float split) {
  widget_row_rect(&choice->rect, origin, scale, width);
  static char shown[1024 + 2 * WIDGET_TYPEAHEAD_CHARS + 16];
  choice_value_text(choice, shown, sizeof shown);
  float vw = text_width(shown);
  const widget_colour_pair &p = pair_for(selected);
  const row_part parts[] = {
      label_part(choice->label, split * width - B, align),
      framed(split * width + B, fmaxf((1 - split) * width - B, vw), vw, align, &p.box, &p.text, shown)};
  draw_parts(parts, 2);
}

// Clamp to [lo, hi] in single precision; a NaN value lands on lo.
static float clamp_float(float v, float lo, float hi) {
  if (!(v >= lo))
    v = lo;
  if (v > hi)
    v = hi;
  return v;
}

void widget_draw_slider(widget_slider *slider, int selected, const float origin[2], const float scale[2],
                        float width, float align, float split) {
  char text[WIDGET_VALUE_CHARS];
  widget_format_value(text, slider->max > 1000 ? slider->max : 1000);
  float column = text_width(text);
  widget_format_value(text, slider->value);
  float vw = text_width(text);
  widget_row_rect(&slider->rect, origin, scale, width);
  float start = split * width + B;
  slider->bar_x0 = (int32_t)((origin[0] + start) * scale[0]);
  slider->bar_x1 = (int32_t)((origin[0] + width) * scale[0]);
  // No range (a one-tile track's tile slider) shows an empty bar.
  float t = 0;
  if (slider->max > slider->min)
    t = clamp_float((float)((slider->value - slider->min) / (slider->max - slider->min)), 0, 1);
  const widget_colour_pair &label = widget_palette[WIDGET_LABEL];
  const widget_colour_pair &p = pair_for(selected);
  row_part parts[4] = {
      label_part(slider->label, split * width - column - 3 * B, align),
      // The value, right-aligned in its column.
      framed(split * width - column - B, fmaxf(column, vw), vw, 1, &label.box, &label.text, text),
      {start, width - start, &p.box, 0, nullptr, 0, 0, nullptr},
      // The bar filled to the value's place in the range.
      {start, t * (width - start), &p.text, 1, nullptr, 0, 0, nullptr}};
  draw_parts(parts, t > 0 ? 4 : 3);
}

void widget_draw_text_field(widget_text *text, int selected, const float origin[2], const float scale[2],
                            float width, float align, float split) {
  widget_row_rect(&text->rect, origin, scale, width);
  const widget_colour_pair &p = pair_for(selected);
  float x = split * width + B;
  const row_part parts[] = {label_part(text->label, split * width - B, align),
                            {x, (1 - split) * width - B, &p.box, 0, nullptr, 0, 0, nullptr}};
  draw_parts(parts, 2);
  qzglPushMatrix();
  qzglTranslatef(x, 0, 0);
  if (selected)
    widget_draw_cursor(text, 0.5f, 0.5f, 0.5f, text->cursor);
  if (text->buffer)
    text_draw(p.text.r, p.text.g, p.text.b, p.text.a, text->buffer);
  qzglPopMatrix();
}

void widget_draw_cursor(const widget_text *text, float r, float g, float b, int position) {
  if (!text->buffer || position < 0)
    return;
  int length = (int)strnlen(text->buffer, (size_t)text->capacity + 1);
  if (position > length)
    return;
  char before[1024];
  string_format(before, sizeof before, "%.*s", position, text->buffer);
  char at[2] = {position < length ? text->buffer[position] : ' ', 0};
  float a = text_width(before), c = text_width(at);
  qzglDisable(GL_BLEND);
  qzglBindTexture(GL_TEXTURE_2D, gl_white_texture);
  imm_begin(GL_QUADS);
  imm_color(r, g, b, 1);
  imm_vertex2(a, 0);
  imm_vertex2(a + c, 0);
  imm_vertex2(a + c, 1);
  imm_vertex2(a, 1);
  imm_end();
}

// ---------------------------------------------------------------- input

int widget_rect_hit(const widget_rect *rect) {
  int32_t x = game_state.mouse_x, y = game_state.mouse_y;
  return rect->x0 < x && x < rect->x1 && rect->y0 < y && y < rect->y1;
}

int widget_hit_index(const widget_rect *const *list) {
  if (!list)
    return -1;
  for (int i = 0; list[i]; i++)
    if (widget_rect_hit(list[i]))
      return i;
  return -1;
}

int widget_activated(const widget_button *button, int key) {
  if (key == ' ' || is_menu_key(key, MENU_KEY_ENTER) || is_menu_key(key, MENU_KEY_KEYPAD_ENTER))
    return 1;
  return is_menu_key(key, MENU_KEY_CURSOR_LEFT) && widget_rect_hit(&button->rect);
}

// 1 when entry i's name holds the typed letters.
static int entry_matches(const widget_choice *choice, int32_t i) {
  const char *name = choice->names[i];
  return name && widget_typeahead_find(name) != nullptr;
}

// The first entry from start (inclusive, wrapping) holding the typed
// letters, or -1.
static int32_t next_match(const widget_choice *choice, int32_t start) {
  for (int32_t k = 0; k < choice->count; k++) {
    int32_t i = (start + k) % choice->count;
    if (entry_matches(choice, i))
      return i;
  }
  return -1;
}

// Below 0 to the last entry, at the count or beyond to the first.
static void wrap_index(widget_choice *choice) {
  if (choice->index < 0)
    choice->index = choice->count - 1;
  else if (choice->index >= choice->count)
    choice->index = 0;
}

void widget_choice_key(widget_choice *choice, int key) {
  // Nothing to choose from yet (the track list before the scan).
  if (!choice->names || choice->count <= 0)
    return;
  if (choice != typeahead_target) {
    typeahead_target = choice;
    typeahead_text[0] = 0;
  }
  // An index left outside a list rebuilt shorter wraps as a step would.
  wrap_index(choice);
  if (key == 8) {
    typeahead_text[0] = 0;
    return;
  }
  if (key == 9) {
    int32_t next = (choice->index + 1) % choice->count;
    int32_t found = next_match(choice, next);
    choice->index = found >= 0 ? found : next;
    return;
  }
  if (key >= 0 && key < 256 && isprint(key)) {
    size_t n = strlen(typeahead_text);
    if (n >= WIDGET_TYPEAHEAD_CHARS)
      return;
    typeahead_text[n] = (char)key;
    typeahead_text[n + 1] = 0;
    int32_t found = next_match(choice, choice->index);
    if (found >= 0)
      choice->index = found;
    else
      typeahead_text[n] = 0;
    return;
  }
  if (is_menu_key(key, MENU_KEY_ENTER) || is_menu_key(key, MENU_KEY_KEYPAD_ENTER) ||
      is_menu_key(key, MENU_KEY_RIGHT) || (is_menu_key(key, MENU_KEY_CURSOR_LEFT) && widget_rect_hit(&choice->rect))) {
    typeahead_text[0] = 0;
    choice->index++;
  } else if (is_menu_key(key, MENU_KEY_LEFT)) {
    typeahead_text[0] = 0;
    choice->index--;
  }
  wrap_index(choice);
}

void widget_slider_key(widget_slider *slider, int key) {
  float lo = (float)slider->min, hi = (float)slider->max;
  if (is_menu_key(key, MENU_KEY_LEFT)) {
    slider->value = clamp_float((float)slider->value - (float)slider->step, lo, hi);
    return;
  }
  if (is_menu_key(key, MENU_KEY_RIGHT)) {
    slider->value = clamp_float((float)slider->value + (float)slider->step, lo, hi);
    return;
  }
  if (!(key == WIDGET_DRAG || is_menu_key(key, MENU_KEY_CURSOR_LEFT)) || !widget_rect_hit(&slider->rect))
    return;
  // No range or no bar to measure against: a click means nothing.
  if (!(slider->max > slider->min) || slider->bar_x1 <= slider->bar_x0)
    return;
  int32_t x = game_state.mouse_x;
  if (x < slider->bar_x0 - SLIDER_GRACE || x > slider->bar_x1 + SLIDER_GRACE)
    return;
  double t = (double)(x - slider->bar_x0) / (slider->bar_x1 - slider->bar_x0);
  double span = slider->max - slider->min;
  double v = slider->min + span * t;
  if (slider->step > 0)
    v = std::floor(span * t / slider->step + 0.5) * slider->step + slider->min;
  if (!(v >= slider->min))
    v = slider->min;
  if (v > slider->max)
    v = slider->max;
  slider->value = v;
}

void widget_text_key(widget_text *text, int key) {
  char *buf = text->buffer;
  int32_t capacity = text->capacity;
  if (!buf || capacity <= 0)
    return;
  // The terminator every operation keeps at the capacity bounds the text.
  buf[capacity] = 0;
  int32_t length = (int32_t)strlen(buf);
  // A cursor left beyond a text shortened since keeps the text whole.
  if (text->cursor < 0)
    text->cursor = 0;
  if (text->cursor > length)
    text->cursor = length;
  int32_t c = text->cursor;
  if (is_menu_key(key, MENU_KEY_LEFT)) {
    text->cursor = c > 0 ? c - 1 : 0;
    return;
  }
  if (is_menu_key(key, MENU_KEY_RIGHT)) {
    text->cursor = c < length ? c + 1 : length;
    return;
  }
  if (key == 8) {
    if (c > 0) {
      memmove(buf + c - 1, buf + c, (size_t)(capacity + 1 - c));
      buf[capacity] = 0;
      text->cursor = c - 1;
    }
    return;
  }
  if (key == 127) {
    if (buf[c]) {
      memmove(buf + c, buf + c + 1, (size_t)(capacity - c));
      buf[capacity] = 0;
    }
    return;
  }
  if (key < 0 || key > 255 || !isprint(key) || c >= capacity)
    return;
  if (text->insert == 1) {
    // The last character of a full text falls off the end.
    memmove(buf + c + 1, buf + c, (size_t)(capacity - 1 - c));
    buf[capacity] = 0;
  }
  buf[c] = (char)key;
  text->cursor = c + 1;
}

// ---------------------------------------------------------------- values

void widget_format_value(char *buffer, double value) { string_format(buffer, WIDGET_VALUE_CHARS, "%.2f", value); }

int widget_parse_value(const char *text, double *out) {
  float value;
  if (string_scan(text, "%f", &value) != 1)
    return 0;
  *out = value;
  return 1;
}

const char *widget_typeahead_find(const char *text) {
  size_t n = strlen(typeahead_text), length = strlen(text);
  if (n > length)
    return nullptr;
  for (size_t i = length - n + 1; i-- > 0;)
    if (strncasecmp(text + i, typeahead_text, n) == 0)
      return text + i;
  return nullptr;
}
