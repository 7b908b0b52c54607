// Bitmap fonts, their sheets and the software number renderer (see font.h).
#include "render/font.h"

#include "core/console.h"
#include "core/mem.h"
#include "core/text.h"
#include "render/gl.h"
#include "render/image_mip.h"
#include "render/image_raster.h"
#include "render/tex_upload.h"

#include <cstring>

// Turns glyph sheets with marker pixels into lookup tables and blends digits from them into images
// in memory. A sheet is first cut into cells, then its markers are wiped and then its smaller mip
// levels are built; the order matters, because the cutting needs the markers and the smaller
// levels must not contain them. The text font ends up as a GL texture, while the two number fonts
// keep their pixels for font_render_pixels. tex_render_number draws into a mip chain of its own,
// recolours it and uploads it. The global font records are shared, so loading has to come before
// drawing.
font_record font_text, font_numbers, font_numbers_condensed;

// The order is that of the cells in the sheet: font_layout hands out one cell per character in
// this sequence.
const char FONT_TEXT_CHARACTERS[] =
    "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
const char FONT_NUMBER_CHARACTERS[] = "0123456789";

// The advance of a byte without a cell, in line heights.
static const float NO_CELL_ADVANCE = 2.0f / 3.0f;

// ---------------------------------------------------------------- sheets

static uint32_t pixel_at(const uint8_t *rgba, int32_t width, int32_t x, int32_t y) {
  // Copying the four bytes into one integer needs no alignment, and byte order is irrelevant
  // because the value is only tested for equality.
  uint32_t value;
  memcpy(&value, rgba + 4 * ((size_t)y * (size_t)width + (size_t)x), 4);
  return value;
}

// First x after `after` (up to width - 1) whose pixel in row y is the
// marker, else width.
static int32_t next_column_marker(const uint8_t *rgba, int32_t width, int32_t y, int32_t after, uint32_t marker) {
  for (int32_t x = after + 1; x < width; x++)
    if (pixel_at(rgba, width, x, y) == marker)
      return x;
  return width;
}

// First y after `after` (up to height - 1) whose column-0 pixel is the
// marker, else height.
static int32_t next_row_marker(const uint8_t *rgba, int32_t width, int32_t height, int32_t after, uint32_t marker) {
  for (int32_t y = after + 1; y < height; y++)
    if (pixel_at(rgba, width, 0, y) == marker)
      return y;
  return height;
}

// The picture pointer is dropped without being freed, so the owner has to free it first, as
// font_free_all does. Zeroed boxes become cells of size zero, which measure as nothing and draw
// nothing in software.
void font_clear(font_record *font) {
  memset(font, 0, sizeof *font);
  for (int i = 0; i < 256; i++)
    font->advances[i] = NO_CELL_ADVANCE;
}

// Example: a 32x16 sheet with markers at x = 0, 10 and 20 in row 0 gives the first character the
// cell 0 to 10, so uR = 10/32 = 0.3125 and its advance is 10/16 = 0.625. The second gets 10 to 20.
// The next search returns 32, the width, so a third character starts over at the first cell.
int font_layout(font_record *font, const uint8_t *rgba, int32_t width, int32_t height, const char *characters) {
  if (!rgba || width <= 0 || height <= 0)
    return 0;
  uint32_t marker = pixel_at(rgba, width, 0, 0);
  float inv_w = 1.0f / (float)width, inv_h = 1.0f / (float)height;
  int32_t top = 0, bottom = next_row_marker(rgba, width, height, 0, marker);
  int32_t left = 0, right = next_column_marker(rgba, width, 0, 0, marker);
  // The list is read as unsigned bytes, so a character above 127 still indexes the tables from 0
  // to 255.
  for (const unsigned char *c = (const unsigned char *)characters; *c; c++) {
    if (right == width) {
      // This row of cells is used up; after the last row the cells of the
      // first row are taken again.
      top = bottom == height ? 0 : bottom;
      // Both searches start from the new top, which is why it is set first. The old bottom is
      // needed to find that top and may be overwritten only afterwards.
      right = next_column_marker(rgba, width, top, 0, marker);
      bottom = next_row_marker(rgba, width, height, top, marker);
      left = 0;
    }
    float *box = font->boxes[*c];
    box[0] = (float)left * inv_w;
    box[1] = (float)top * inv_h;
    box[2] = (float)right * inv_w;
    box[3] = (float)bottom * inv_h;
    // The division is never by zero: the row search starts below top, so bottom is at least top +
    // 1.
    font->advances[*c] = (float)(right - left) / (float)(bottom - top);
    left = right;
    right = next_column_marker(rgba, width, top, right, marker);
  }
  // Has to follow the loop, which sets the hyphen's advance. The number lists have no hyphen, so
  // there the blank keeps the 2/3 that font_clear gave both.
  font->advances[FONT_BLANK] = font->advances[FONT_HYPHEN];
  return 1;
}

void font_clear_markers(uint8_t *rgba, int32_t width, int32_t height) {
  if (!rgba || width <= 0 || height <= 0)
    return;
  static const uint8_t clear[4] = {255, 255, 255, 0};
  // Taken as a copy before the loop, because pixel (0, 0) is itself overwritten in row 0 while
  // later rows are still compared with its old colour.
  uint32_t marker = pixel_at(rgba, width, 0, 0);
  for (int32_t y = 0; y < height; y++) {
    if (y > 0 && pixel_at(rgba, width, 0, y) != marker)
      continue;
    // Column 0 last: it tells the later rows of this row nothing, but in
    // row 0 it is the marker colour itself.
    for (int32_t x = width - 1; x >= 0; x--)
      if (pixel_at(rgba, width, x, y) == marker)
        memcpy(rgba + 4 * ((size_t)y * (size_t)width + (size_t)x), clear, 4);
  }
}

int font_open(font_record *font, const char *name, const char *characters) {
  font_clear(font);
  uint8_t *pixels = nullptr;
  int32_t width = 0, height = 0;
  if (!img_load_rgba(name, &pixels, &width, &height)) {
    char text[600];
    string_format(text, sizeof text, "Can't open font '%.512s'", name);
    console_print(text);
    return 0;
  }
  font_open_picture(font, pixels, width, height, characters);
  return 1;
}

// Cells are stored as fractions of the picture, so its size is kept too, for cell_of to turn them
// back into pixels. A picture already in the record is not freed here, nor are old cells reset;
// font_open clears the record first.
void font_open_picture(font_record *font, uint8_t *pixels, int32_t width, int32_t height, const char *characters) {
  font_layout(font, pixels, width, height, characters);
  font_clear_markers(pixels, width, height);
  img_build_mips_rgba(pixels, width, height);
  font->pixels = pixels;
  font->width = width;
  font->height = height;
}

void font_load_all() {
  if (font_open(&font_text, "@font.png", FONT_TEXT_CHARACTERS)) {
    font_text.texture = tex_upload_mips(font_text.pixels, font_text.width, font_text.height, 4);
    mem_free(font_text.pixels);
    // Nulled because font_free_all later frees whatever this pointer holds.
    font_text.pixels = nullptr;
  }
  font_open(&font_numbers, "@numbers.png", FONT_NUMBER_CHARACTERS);
  font_open(&font_numbers_condensed, "@numbers-condensed.png", FONT_NUMBER_CHARACTERS);
}

// Clearing comes last in each round, since it erases the texture name and the pointer that the two
// releases need. It also lets a second call find nothing left to release.
void font_free_all() {
  font_record *fonts[3] = {&font_text, &font_numbers, &font_numbers_condensed};
  for (font_record *font : fonts) {
    if (font->texture)
      qzglDeleteTextures(1, &font->texture);
    mem_free(font->pixels);
    font_clear(font);
  }
}

// ---------------------------------------------------------------- software text

// A glyph's cell in sheet pixels. The products are taken in single
// precision like the texture coordinates they come from.
struct cell_rect {
  int32_t x0, y0, x1, y1;
};

// The casts drop any fraction. One cell's right edge and the next cell's left edge come from the
// same value, so they are cut alike and the cells neither overlap nor leave a gap.
static cell_rect cell_of(const font_record *font, unsigned char c) {
  const float *box = font->boxes[c];
  float w = (float)font->width, h = (float)font->height;
  return {(int32_t)(box[0] * w), (int32_t)(box[1] * h), (int32_t)(box[2] * w), (int32_t)(box[3] * h)};
}

// The "[" is stepped over first because it lies between "@" and "~" itself and would end the
// sequence at once. For ESC "[31mA" the digits are passed, "m" ends the sequence and the result
// points at "A".
const char *font_skip_escape(const char *esc) {
  const unsigned char *p = (const unsigned char *)esc + 1;
  if (*p == '[')
    p++;
  while (*p && !(*p >= '@' && *p <= '~'))
    p++;
  return *p ? (const char *)p + 1 : nullptr;
}

void font_measure_pixels(const font_record *font, const char *text, int32_t *width, int32_t *height) {
  *width = *height = 0;
  for (const char *p = text; *p; p++) {
    if (*p == 27) {
      p = font_skip_escape(p);
      // The byte after the sequence is measured in this same round. At the end of the text the
      // loop must stop here, or its increment would step past the terminating zero.
      if (!p || !*p)
        break;
    }
    cell_rect r = cell_of(font, (unsigned char)*p);
    *width += r.x1 - r.x0;
    if (r.y1 - r.y0 > *height)
      *height = r.y1 - r.y0;
  }
}

// Cuts the fraction and does not clamp, so the callers' colours and alpha have to stay within 0 to
// 1.
static uint8_t channel(float value) { return (uint8_t)(int32_t)value; }

static void blend_glyph(uint8_t *pixels, int32_t width, int32_t height, const font_record *font, cell_rect r,
                        int32_t pen_x, int32_t pen_y, const float *color, float alpha) {
  // Clipped twice, against the sheet here and against the target through dy and dx, so a pen
  // position outside the buffer is allowed.
  for (int32_t sy = r.y0 < 0 ? 0 : r.y0; sy < r.y1 && sy < font->height; sy++) {
    int32_t dy = pen_y + sy - r.y0;
    if (dy < 0 || dy >= height)
      continue;
    for (int32_t sx = r.x0 < 0 ? 0 : r.x0; sx < r.x1 && sx < font->width; sx++) {
      int32_t dx = pen_x + sx - r.x0;
      if (dx < 0 || dx >= width)
        continue;
      const uint8_t *s = font->pixels + 4 * ((size_t)sy * (size_t)font->width + (size_t)sx);
      uint8_t *d = pixels + 4 * ((size_t)dy * (size_t)width + (size_t)dx);
      // Coverage of this pixel: sheet alpha 255 with alpha 0.5 gives e = 0.5, and white over black
      // then becomes 127.5, stored as 127.
      float e = ((float)s[3] * alpha) / 255.0f;
      for (int k = 0; k < 3; k++)
        d[k] = channel(255.0f * ((float)s[k] / 255.0f * color[k] * e + (float)d[k] / 255.0f * (1 - e)));
      // Alpha is weighted by itself, as usual source-alpha blending does on all four channels: e =
      // 0.5 over an empty pixel gives 255 * 0.25 = 63.75, stored as 63.
      d[3] = channel(255.0f * ((float)d[3] / 255.0f * (1 - e) + e * e));
    }
  }
}

void font_render_pixels(uint8_t *pixels, int32_t width, int32_t height, float red, float green, float blue,
                        float alpha, const char *text) {
  if (!font_numbers.pixels)
    return;
  const font_record *font = &font_numbers;
  int32_t text_w, text_h;
  font_measure_pixels(font, text, &text_w, &text_h);
  // In whole numbers: a width of 128 allows 144 pixels of text, and 145 picks the condensed font,
  // whose size is then measured afresh for the centring.
  if ((width * 9) / 8 < text_w && font_numbers_condensed.pixels) {
    font = &font_numbers_condensed;
    font_measure_pixels(font, text, &text_w, &text_h);
  }
  const float color[3] = {red, green, blue};
  // Text wider than the buffer starts at a negative position: width 64 and text 70 give 32 - 35 =
  // -3, and blend_glyph drops the columns outside.
  int32_t pen_x = width / 2 - text_w / 2, pen_y = height / 2 - text_h / 2;
  for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
    cell_rect r = cell_of(font, *p);
    blend_glyph(pixels, width, height, font, r, pen_x, pen_y, color, alpha);
    pen_x += r.x1 - r.x0;
  }
}

uint32_t tex_render_number(const char *text, int32_t width, int32_t height, const uint8_t *first_color,
                           const uint8_t *second_color) {
  // The upper limit also keeps w * h, computed in 32 bits below, at 16777216 or less.
  if (width < 1 || width > 4096 || height < 1 || height > 4096)
    return 0;
  uint8_t *chain = (uint8_t *)mem_alloc_or_die((size_t)img_mip_chain_bytes(width, height, 4));
  size_t count = (size_t)width * (size_t)height;
  // The ground is white with alpha 0, so half-covered glyph edges mix with white instead of
  // darkening.
  for (size_t i = 0; i < count; i++) {
    uint8_t *p = chain + 4 * i;
    p[0] = p[1] = p[2] = 255;
    p[3] = 0;
  }
  font_render_pixels(chain, width, height, 1, 1, 1, 1, text);
  for (size_t i = 0; i < count; i++) {
    uint8_t *p = chain + 4 * i;
    for (int k = 0; k < 3; k++) {
      float c1 = first_color[k], c2 = second_color[k];
      // Blends from the second colour at 0 to the first at 255: with 200 and 40, a grey of 128
      // gives 40 + 160 * 128 / 255 = 120.3, stored as 120. Done before the smaller levels exist,
      // so they inherit the final colours.
      p[k] = (uint8_t)(int32_t)(c2 + (c1 - c2) * (float)p[k] / 255.0f);
    }
  }
  // Every level, down to 1x1, gets a transparent ring, so that clamped
  // sampling past the plate's edge never smears the number outwards.
  uint8_t *level = chain;
  int32_t w = width, h = height;
  for (;;) {
    // The next level is made before this one's ring is cut, so the rings do not add up from level
    // to level. At 1x1 there is no next level.
    if (w * h > 1)
      img_mip_level_rgba(level, w, h, 0);
    static const uint8_t clear[4] = {255, 255, 255, 0};
    for (int32_t y = 0; y < h; y++)
      for (int32_t x = 0; x < w; x++)
        if (y == 0 || y == h - 1 || x == 0 || x == w - 1)
          memcpy(level + 4 * ((size_t)y * (size_t)w + (size_t)x), clear, 4);
    if (w * h <= 1)
      break;
    // Has to use the old size, before it is halved. A 64x16 plate goes through 32x8, 16x4, 8x2,
    // 4x1 and 2x1 to 1x1; levels two pixels or less across are all ring.
    level += 4 * (size_t)w * (size_t)h;
    w = w / 2 > 1 ? w / 2 : 1;
    h = h / 2 > 1 ? h / 2 : 1;
  }
  uint32_t id = tex_upload_mips(chain, width, height, 4);
  mem_free(chain);
  return id;
}
