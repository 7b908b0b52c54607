// Text drawing with colour escapes (see text.h).
#include "render/text.h"

#include "render/font.h"
#include "render/gl.h"
#include "render/imm.h"

#include <cmath>
#include <cstdlib>

// Draws text as one textured quad per visible character, each line one unit high, with colours
// that escape sequences inside the text can change. The single-string functions skip blank text,
// shift the matrix for alignment or shadow, and hand over to text_draw_flags, which opens a quads
// primitive, emits the glyphs and closes it. A batch instead keeps one primitive open over many
// strings and places them by coordinates, because the matrix cannot change inside a primitive. It
// must be begun before strings are added and ended before other drawing.
const float TEXT_ESCAPE_COLORS[16][3] = {
    {0, 0, 0},       {0.75f, 0, 0},    {0, 0.75f, 0},    {0.75f, 0.75f, 0},
    {0, 0, 0.75f},   {0.75f, 0, 0.75f}, {0, 0.75f, 0.75f}, {0.75f, 0.75f, 0.75f},
    {0, 0, 0},       {1, 0, 0},        {0, 1, 0},        {1, 1, 0},
    {0, 0, 1},       {1, 0, 1},        {0, 1, 1},        {1, 1, 1},
};

enum { SGR_MAX_NUMBERS = 64 };

int32_t text_parse_sgr(int32_t flags, const char *text) {
  if (text[0] != 27 || text[1] != '[')
    return flags;
  long numbers[SGR_MAX_NUMBERS];
  int count = 0;
  const char *p = text + 2;
  // Stops at the first place without a number or when the array is full. The scan below still
  // finds the end of the sequence, and numbers beyond the limit are dropped.
  while (count < SGR_MAX_NUMBERS) {
    char *end;
    long n = strtol(p, &end, 10);
    if (end == p)
      break;
    numbers[count++] = n;
    p = end;
    if (*p != ';')
      break;
    p++;
  }
  // Only sequences ending in m set colours; any other final letter, or text that ends first,
  // returns the flags unchanged.
  while (*p && !(*p >= '@' && *p <= '~'))
    p++;
  if (*p != 'm')
    return flags;
  // A bare ESC[m acts like code 0.
  if (count == 0)
    return TEXT_FLAGS_PLAIN;
  // Codes apply from left to right. A colour code replaces every flag except bold, so with the
  // background flag clear, 1;31 leaves colour 1 with bold and ends the caller's colour.
  for (int i = 0; i < count; i++) {
    long n = numbers[i];
    if (n == 0)
      flags = TEXT_FLAGS_PLAIN;
    else if (n == 1)
      flags |= TEXT_BOLD;
    else if (n == 22)
      flags &= ~TEXT_BOLD;
    else if (n >= 30 && n <= 37 && !(flags & TEXT_BACKGROUND))
      flags = (int32_t)(n - 30) | (flags & TEXT_BOLD);
    else if (n >= 40 && n <= 47 && (flags & TEXT_BACKGROUND))
      flags = (int32_t)(n - 40) | (flags & TEXT_BOLD);
  }
  return flags;
}

// The next tab stop strictly beyond x: a multiple of eight blanks.
static float tab_stop(float x, float blank) {
  // With a blank of 0.5 the stops are 4 apart: x 3 goes to 4, and x 4 goes on to 8.
  return (float)((floor((double)x * 0.125 / blank) + 1) * ((double)blank * 8));
}

// Measures the widest line. It has to advance exactly as text_glyphs does, or aligned text would
// be misplaced.
float text_width(const char *text) {
  const font_record *font = &font_text;
  float x = 0, widest = 0;
  for (const char *p = text; *p; p++) {
    if (*p == 27) {
      // Goes on with the character behind the escape in this same pass; null or the terminator
      // ends the text.
      p = font_skip_escape(p);
      if (!p || !*p)
        break;
    }
    // Plain char may be signed, and bytes above 127 would then index before the table.
    unsigned char c = (unsigned char)*p;
    if (c == '\t')
      x = tab_stop(x, font->advances[FONT_BLANK]);
    else if (c == '\n' || c == '\r')
      x = 0;
    else
      x += font->advances[c];
    if (x > widest)
      widest = x;
  }
  return widest;
}

static void glyph_color(int32_t flags, const float *caller, float *out) {
  // Colours set by codes come from the table. The caller's colour is used as given, or when bold
  // raised by 0.25 up to 1: 0.5 becomes 0.75 and 0.9 becomes 1.
  if (!(flags & TEXT_CALLER_COLOR)) {
    const float *entry = TEXT_ESCAPE_COLORS[flags & TEXT_COLOR_INDEX];
    out[0] = entry[0], out[1] = entry[1], out[2] = entry[2];
  } else if (flags & TEXT_BOLD) {
    for (int k = 0; k < 3; k++)
      out[k] = caller[k] + 0.25f < 1 ? caller[k] + 0.25f : 1;
  } else {
    out[0] = caller[0], out[1] = caller[1], out[2] = caller[2];
  }
  // Escapes never change the transparency.
  out[3] = caller[3];
}

// The font's texture and blending, and one quads primitive open.
static void text_primitive_begin(const font_record *font) {
  // Program, blending and texture are set before the primitive opens, since OpenGL does not allow
  // such changes inside one.
  gl_use_program(GL_SLOT_UNLIT);
  qzglEnable(GL_BLEND);
  qzglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  qzglBindTexture(GL_TEXTURE_2D, font->texture);
  imm_begin(GL_QUADS);
  imm_in_primitive = 1;
}

static void text_primitive_end() {
  imm_in_primitive = 0;
  imm_end();
}

// The glyph quads of the text with the pen starting at (x, y).
static void text_glyphs(const font_record *font, const float caller[4], const char *text, int32_t flags, float x,
                        float y) {
  float left = x;
  for (const char *p = text; *p; p++) {
    if (*p == 27) {
      // Parsed before p moves past the escape. The flags last until the end of this string only.
      flags = text_parse_sgr(flags, p);
      p = font_skip_escape(p);
      if (!p || !*p)
        break;
    }
    unsigned char c = (unsigned char)*p;
    if (c == ' ') {
      x += font->advances[FONT_BLANK];
    } else if (c == '\r') {
      x = left;
    } else if (c == '\n') {
      x = left;
      y -= 1;
    } else if (c == '\t') {
      // Stops are counted from the line's left edge, matching text_width, which starts at 0.
      x = left + tab_stop(x - left, font->advances[FONT_BLANK]);
    } else {
      float color[4];
      glyph_color(flags, caller, color);
      const float *box = font->boxes[c];
      float advance = font->advances[c];
      imm_color(color[0], color[1], color[2], color[3]);
      imm_texcoord(box[0], box[1]);
      // Corners run from top left down and around counterclockwise, with y + 1 as the top.
      imm_vertex2(x, y + 1);
      imm_texcoord(box[0], box[3]);
      imm_vertex2(x, y);
      imm_texcoord(box[2], box[3]);
      imm_vertex2(x + advance, y);
      imm_texcoord(box[2], box[1]);
      imm_vertex2(x + advance, y + 1);
      x += advance;
    }
  }
}

void text_draw_flags(float red, float green, float blue, float alpha, const char *text, int32_t flags) {
  const font_record *font = &font_text;
  if (!font->texture)
    return;
  text_primitive_begin(font);
  const float caller[4] = {red, green, blue, alpha};
  text_glyphs(font, caller, text, flags, 0, 0);
  text_primitive_end();
}

static int text_batch_open;

void text_batch_begin() {
  // Without a font texture the batch stays closed, and the other two batch calls then do nothing.
  text_batch_open = font_text.texture != 0;
  if (text_batch_open)
    text_primitive_begin(&font_text);
}

void text_batch_centered(float red, float green, float blue, float alpha, float left, float right, float y,
                         const char *text) {
  if (!text_batch_open)
    return;
  const float caller[4] = {red, green, blue, alpha};
  // A width of 4 between 0 and 10 starts at 3; wider text overhangs both sides equally. Only the
  // widest line is centred, the others share its left edge.
  text_glyphs(&font_text, caller, text, TEXT_FLAGS_PLAIN, left + (right - left - text_width(text)) * 0.5f, y);
}

void text_batch_end() {
  if (text_batch_open)
    text_primitive_end();
  text_batch_open = 0;
}

// Nothing to draw: empty, only white space, or no text font.
static int nothing_to_draw(const char *text) {
  if (!font_text.texture)
    return 1;
  // An escape sequence counts as something to draw, even if only blanks follow it.
  for (const char *p = text; *p; p++)
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != '\v' && *p != '\f')
      return 0;
  return 1;
}

void text_draw(float red, float green, float blue, float alpha, const char *text) {
  if (nothing_to_draw(text))
    return;
  text_draw_flags(red, green, blue, alpha, text, TEXT_FLAGS_PLAIN);
}

void text_draw_white(const char *text) { text_draw(1, 1, 1, 1, text); }

void text_draw_shadowed(float red, float green, float blue, float alpha, const char *text) {
  if (nothing_to_draw(text))
    return;
  // The shadow is drawn first so that the text covers it, a sixteenth right and down at half the
  // alpha. The matrix is restored before the text itself is drawn.
  qzglPushMatrix();
  qzglTranslatef(1.0f / 16, -1.0f / 16, 0);
  // Foreground codes leave the shadow black until a code 0 ends them.
  text_draw_flags(0, 0, 0, alpha / 2, text, TEXT_FLAGS_SHADOW);
  qzglPopMatrix();
  text_draw_flags(red, green, blue, alpha, text, TEXT_FLAGS_PLAIN);
}

void text_draw_shadowed_grey(const char *text) { text_draw_shadowed(0.75f, 0.75f, 0.75f, 1, text); }

void text_draw_centered(float red, float green, float blue, float alpha, float left, float right, const char *text) {
  if (nothing_to_draw(text))
    return;
  qzglPushMatrix();
  qzglTranslatef(left + (right - left - text_width(text)) * 0.5f, 0, 0);
  text_draw_flags(red, green, blue, alpha, text, TEXT_FLAGS_PLAIN);
  qzglPopMatrix();
}

void text_draw_centered_shadowed(float red, float green, float blue, float alpha, float left, float right,
                                 const char *text) {
  if (nothing_to_draw(text))
    return;
  qzglPushMatrix();
  qzglTranslatef(left + (right - left - text_width(text)) * 0.5f, 0, 0);
  // Pushes the matrix again for its shadow, so the stack needs room for two levels here.
  text_draw_shadowed(red, green, blue, alpha, text);
  qzglPopMatrix();
}

void text_draw_right_shadowed(float red, float green, float blue, float alpha, float x, const char *text) {
  if (nothing_to_draw(text))
    return;
  qzglPushMatrix();
  // The widest line ends at x; shorter lines start at the same left edge and end before it.
  qzglTranslatef(x - text_width(text), 0, 0);
  text_draw_shadowed(red, green, blue, alpha, text);
  qzglPopMatrix();
}
