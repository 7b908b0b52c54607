// The default fonts of the game data, drawn here: the text font (the 94
// characters "!" to "~") and the two digit fonts of the rider number
// plates, laid out as marker-pixel sheets.
//
// Glyphs are designed on a small grid ("#" ink, "." none) and written in
// bands: a line naming the characters, one every GLYPH_W + 1 columns, then
// the glyph rows side by side with one blank between glyphs.
#include "tools/font_sheets.h"

#include <cstring>
#include <vector>

// ---------------------------------------------------------------- designs

// Text glyphs: 5 wide, 9 high. Capitals and ascenders fill rows 0 to 6
// (row 6 sits on the baseline), the x-height is rows 2 to 6 and
// descenders take rows 7 and 8.
static const int TEXT_GLYPH_W = 5, TEXT_GLYPH_H = 9;
static const char TEXT_GLYPHS[] = R"(
!     "     #     $     %     &     '     (
..#.. .#.#. .#.#. ..#.. ##... .##.. ..#.. ...#.
..#.. .#.#. .#.#. .#### ##..# #..#. ..#.. ..#..
..#.. .#.#. ##### #.#.. ...#. #.#.. .#... .#...
..#.. ..... .#.#. .###. ..#.. .#... ..... .#...
..#.. ..... ##### ..#.# .#... #.#.# ..... .#...
..... ..... .#.#. ####. #..## #..#. ..... ..#..
..#.. ..... .#.#. ..#.. ...## .##.# ..... ...#.
..... ..... ..... ..... ..... ..... ..... .....
..... ..... ..... ..... ..... ..... ..... .....

)     *     +     ,     -     .     /     0
.#... ..... ..... ..... ..... ..... ....# .###.
..#.. ..#.. ..#.. ..... ..... ..... ....# #...#
...#. #.#.# ..#.. ..... ..... ..... ...#. #..##
...#. .###. ##### ..... ##### ..... ..#.. #.#.#
...#. #.#.# ..#.. ..... ..... ..... .#... ##..#
..#.. ..#.. ..#.. ..##. ..... .##.. #.... #...#
.#... ..... ..... ..##. ..... .##.. #.... .###.
..... ..... ..... ...#. ..... ..... ..... .....
..... ..... ..... ..#.. ..... ..... ..... .....

1     2     3     4     5     6     7     8
..#.. .###. ##### ...#. ##### ..##. ##### .###.
.##.. #...# ...#. ..##. #.... .#... ....# #...#
..#.. ....# ..#.. .#.#. ####. #.... ...#. #...#
..#.. ...#. ...#. #..#. ....# ####. ..#.. .###.
..#.. ..#.. ....# ##### ....# #...# .#... #...#
..#.. .#... #...# ...#. #...# #...# .#... #...#
.###. ##### .###. ...#. .###. .###. .#... .###.
..... ..... ..... ..... ..... ..... ..... .....
..... ..... ..... ..... ..... ..... ..... .....

9     :     ;     <     =     >     ?     @
.###. ..... ..... ...#. ..... .#... .###. .###.
#...# .##.. .##.. ..#.. ..... ..#.. #...# #...#
#...# .##.. .##.. .#... ##### ...#. ....# ....#
.#### ..... ..... #.... ..... ....# ...#. .##.#
....# .##.. .##.. .#... ##### ...#. ..#.. #.#.#
...#. .##.. .##.. ..#.. ..... ..#.. ..... #.#.#
.##.. ..... ..#.. ...#. ..... .#... ..#.. .###.
..... ..... .#... ..... ..... ..... ..... .....
..... ..... ..... ..... ..... ..... ..... .....

A     B     C     D     E     F     G     H
.###. ####. .###. ###.. ##### ##### .###. #...#
#...# #...# #...# #..#. #.... #.... #...# #...#
#...# #...# #.... #...# #.... #.... #.... #...#
##### ####. #.... #...# ####. ####. #.### #####
#...# #...# #.... #...# #.... #.... #...# #...#
#...# #...# #...# #..#. #.... #.... #...# #...#
#...# ####. .###. ###.. ##### #.... .#### #...#
..... ..... ..... ..... ..... ..... ..... .....
..... ..... ..... ..... ..... ..... ..... .....

I     J     K     L     M     N     O     P
.###. ..### #...# #.... #...# #...# .###. ####.
..#.. ...#. #..#. #.... ##.## #...# #...# #...#
..#.. ...#. #.#.. #.... #.#.# ##..# #...# #...#
..#.. ...#. ##... #.... #.#.# #.#.# #...# ####.
..#.. ...#. #.#.. #.... #...# #..## #...# #....
..#.. #..#. #..#. #.... #...# #...# #...# #....
.###. .##.. #...# ##### #...# #...# .###. #....
..... ..... ..... ..... ..... ..... ..... .....
..... ..... ..... ..... ..... ..... ..... .....

Q     R     S     T     U     V     W     X
.###. ####. .#### ##### #...# #...# #...# #...#
#...# #...# #.... ..#.. #...# #...# #...# #...#
#...# #...# #.... ..#.. #...# #...# #...# .#.#.
#...# ####. .###. ..#.. #...# #...# #.#.# ..#..
#.#.# #.#.. ....# ..#.. #...# #...# #.#.# .#.#.
#..#. #..#. ....# ..#.. #...# .#.#. #.#.# #...#
.##.# #...# ####. ..#.. .###. ..#.. .#.#. #...#
..... ..... ..... ..... ..... ..... ..... .....
..... ..... ..... ..... ..... ..... ..... .....

Y     Z     [     \     ]     ^     _     `
#...# ##### .###. #.... .###. ..#.. ..... .#...
#...# ....# .#... #.... ...#. .#.#. ..... ..#..
.#.#. ...#. .#... .#... ...#. #...# ..... ...#.
..#.. ..#.. .#... ..#.. ...#. ..... ..... .....
..#.. .#... .#... ...#. ...#. ..... ..... .....
..#.. #.... .#... ....# ...#. ..... ..... .....
..#.. ##### .###. ....# .###. ..... ..... .....
..... ..... ..... ..... ..... ..... ##### .....
..... ..... ..... ..... ..... ..... ..... .....

a     b     c     d     e     f     g     h
..... #.... ..... ....# ..... ..##. ..... #....
..... #.... ..... ....# ..... .#..# ..... #....
.###. #.##. .###. .##.# .###. .#... .#### #.##.
....# ##..# #.... #..## #...# ###.. #...# ##..#
.#### #...# #.... #...# ##### .#... #...# #...#
#...# #...# #...# #...# #.... .#... #...# #...#
.#### ####. .###. .#### .###. .#... .#### #...#
..... ..... ..... ..... ..... ..... ....# .....
..... ..... ..... ..... ..... ..... .###. .....

i     j     k     l     m     n     o     p
..#.. ...#. #.... .##.. ..... ..... ..... .....
..... ..... #.... ..#.. ..... ..... ..... .....
.##.. ..##. #..#. ..#.. ##.#. #.##. .###. ####.
..#.. ...#. #.#.. ..#.. #.#.# ##..# #...# #...#
..#.. ...#. ##... ..#.. #.#.# #...# #...# #...#
..#.. ...#. #.#.. ..#.. #.#.# #...# #...# #...#
.###. ...#. #..#. .###. #.#.# #...# .###. ####.
..... #..#. ..... ..... ..... ..... ..... #....
..... .##.. ..... ..... ..... ..... ..... #....

q     r     s     t     u     v     w     x
..... ..... ..... .#... ..... ..... ..... .....
..... ..... ..... .#... ..... ..... ..... .....
.#### #.##. .#### ###.. #...# #...# #...# #...#
#...# ##..# #.... .#... #...# #...# #...# .#.#.
#...# #.... .###. .#... #...# #...# #.#.# ..#..
#...# #.... ....# .#..# #..## .#.#. #.#.# .#.#.
.#### #.... ####. ..##. .##.# ..#.. .#.#. #...#
....# ..... ..... ..... ..... ..... ..... .....
....# ..... ..... ..... ..... ..... ..... .....

y     z     {     |     }     ~
..... ..... ...## ..#.. ##... .....
..... ..... ..#.. ..#.. ..#.. .....
#...# ##### ..#.. ..#.. ..#.. .#...
#...# ...#. ##... ..#.. ...## #.#.#
#...# ..#.. ..#.. ..#.. ..#.. ...#.
#...# .#... ..#.. ..#.. ..#.. .....
.#### ##### ...## ..#.. ##... .....
....# ..... ..... ..#.. ..... .....
.###. ..... ..... ..... ..... .....)";

// Digits of the number plates: 7 wide, 11 high, strokes two units thick.
static const int DIGIT_GLYPH_W = 7, DIGIT_GLYPH_H = 11;
static const char DIGIT_GLYPHS[] = R"(
0       1       2       3       4
.#####. ...##.. .#####. .#####. ....##.
##...## ..###.. ##...## ##...## ...###.
##...## .####.. .....## .....## ..####.
##...## ...##.. .....## .....## .##.##.
##...## ...##.. ....##. ..####. ##..##.
##...## ...##.. ...##.. .....## ##..##.
##...## ...##.. ..##... .....## #######
##...## ...##.. .##.... .....## ....##.
##...## ...##.. ##..... .....## ....##.
##...## ...##.. ##..... ##...## ....##.
.#####. .###### ####### .#####. ....##.

5       6       7       8       9
####### ..####. ####### .#####. .#####.
##..... .##.... .....## ##...## ##...##
##..... ##..... .....## ##...## ##...##
######. ##..... ....##. ##...## ##...##
.....## ######. ....##. .#####. ##...##
.....## ##...## ...##.. ##...## .######
.....## ##...## ...##.. ##...## .....##
.....## ##...## ..##... ##...## .....##
.....## ##...## ..##... ##...## .....##
##...## ##...## ..##... ##...## ....##.
.#####. .#####. ..##... .#####. .####..)";

// ---------------------------------------------------------------- design lookup

// The glyph rows of character c in a band text: a pointer to its first
// design row (rows follow each other a band line apart) and that distance;
// 0 when the text has no such character.
struct glyph_ref {
  const char *top;
  size_t line_length;
};

static int find_glyph(const char *bands, int glyph_w, int glyph_h, char c, glyph_ref *out) {
  const char *line = bands;
  while (*line) {
    if (*line == '\n') {
      line++;
      continue;
    }
    const char *end = strchr(line, '\n');
    size_t length = end ? (size_t)(end - line) : strlen(line);
    // A band: its name line, then glyph_h rows of equal length.
    for (size_t x = 0; x < length; x += (size_t)glyph_w + 1) {
      if (line[x] != c)
        continue;
      const char *top = line + length + 1;
      size_t row_length = strchr(top, '\n') ? (size_t)(strchr(top, '\n') - top) : strlen(top);
      out->top = top + x;
      out->line_length = row_length + 1;
      return 1;
    }
    line += length;
    for (int r = 0; r <= glyph_h && *line; r++) {
      const char *next = strchr(line, '\n');
      line = next ? next + 1 : line + strlen(line);
    }
  }
  return 0;
}

static int glyph_ink(const glyph_ref &g, int x, int y) { return g.top[(size_t)y * g.line_length + (size_t)x] == '#'; }

int font_design_ink(char c, int x, int y) {
  glyph_ref g;
  if (x < 0 || y < 0 || x >= TEXT_GLYPH_W || y >= TEXT_GLYPH_H || c <= ' ' || c > '~' ||
      !find_glyph(TEXT_GLYPHS, TEXT_GLYPH_W, TEXT_GLYPH_H, c, &g))
    return 0;
  return glyph_ink(g, x, y);
}

// ---------------------------------------------------------------- sheets

// Marker pixels: a colour no glyph pixel has.
static const uint8_t MARKER[4] = {255, 0, 255, 255};

struct sheet {
  int width, height;
  std::vector<uint8_t> rgba;  // transparent white to start with
};

static void sheet_init(sheet *s, int width, int height) {
  s->width = width;
  s->height = height;
  s->rgba.assign((size_t)width * (size_t)height * 4, 255);
  for (size_t i = 3; i < s->rgba.size(); i += 4)
    s->rgba[i] = 0;
}

static uint8_t *sheet_pixel(sheet *s, int x, int y) { return &s->rgba[4 * ((size_t)y * (size_t)s->width + (size_t)x)]; }

static void put_marker(sheet *s, int x, int y) { memcpy(sheet_pixel(s, x, y), MARKER, 4); }

// Markers of one row of cells of equal width starting at top: its row
// marker in column 0 and an edge marker after each cell, the last one
// included, so that the rest of the row is no cell.
static void mark_row(sheet *s, int top, int cell_w, int cells) {
  put_marker(s, 0, top);
  for (int k = 1; k <= cells; k++)
    put_marker(s, k * cell_w, top);
}

// Text sheet: cells of 7 x 12 design units (the glyph one unit in from the
// left and two down, leaving room for the markers and the line gap) drawn
// at 4 pixels a unit, 16 cells a row.
static const int TEXT_SCALE = 4, TEXT_CELL_W = 7 * TEXT_SCALE, TEXT_CELL_H = 12 * TEXT_SCALE;
static const int TEXT_PER_ROW = 16, TEXT_ROWS = 6;
static const int TEXT_SHEET_W = 512, TEXT_SHEET_H = TEXT_ROWS * TEXT_CELL_H;

int font_sheet_text_rgba(std::vector<uint8_t> *rgba, int *width, int *height) {
  sheet s;
  sheet_init(&s, TEXT_SHEET_W, TEXT_SHEET_H);
  for (int i = 0; i < 94; i++) {
    char c = (char)(33 + i);
    glyph_ref g;
    if (!find_glyph(TEXT_GLYPHS, TEXT_GLYPH_W, TEXT_GLYPH_H, c, &g))
      return 0;
    int cell_x = (i % TEXT_PER_ROW) * TEXT_CELL_W, cell_y = (i / TEXT_PER_ROW) * TEXT_CELL_H;
    for (int gy = 0; gy < TEXT_GLYPH_H; gy++)
      for (int gx = 0; gx < TEXT_GLYPH_W; gx++) {
        if (!glyph_ink(g, gx, gy))
          continue;
        for (int py = 0; py < TEXT_SCALE; py++)
          for (int px = 0; px < TEXT_SCALE; px++) {
            uint8_t *p = sheet_pixel(&s, cell_x + (gx + 1) * TEXT_SCALE + px, cell_y + (gy + 2) * TEXT_SCALE + py);
            p[3] = 255;
          }
      }
  }
  for (int r = 0; r < TEXT_ROWS; r++) {
    int cells = 94 - r * TEXT_PER_ROW < TEXT_PER_ROW ? 94 - r * TEXT_PER_ROW : TEXT_PER_ROW;
    mark_row(&s, r * TEXT_CELL_H, TEXT_CELL_W, cells);
  }
  *rgba = s.rgba;
  *width = s.width;
  *height = s.height;
  return 1;
}

// Number sheets: one row of ten cells as tall as the 128-pixel plate, so
// the plate renderer's vertical centring is the cell's own. Each digit is
// its design scaled up, its corners rounded by a 5 x 5 box filter, black,
// inside a white outline OUTLINE pixels wide: the plate renderer turns the
// white into the plate colour and the black into the number colour.
static const int NUMBER_SHEET_W = 512, NUMBER_SHEET_H = 128;
static const int NUMBER_SCALE_Y = 5, OUTLINE = 3;

static int number_sheet(int scale_x, std::vector<uint8_t> *rgba, int *width, int *height) {
  int glyph_w = DIGIT_GLYPH_W * scale_x, glyph_h = DIGIT_GLYPH_H * NUMBER_SCALE_Y;
  // The outline on both sides and one pixel between neighbours.
  int cell_w = glyph_w + 2 * OUTLINE + 1;
  int glyph_top = (NUMBER_SHEET_H - glyph_h) / 2;
  sheet s;
  sheet_init(&s, NUMBER_SHEET_W, NUMBER_SHEET_H);
  // Working planes of one cell with a margin for the filter and outline.
  int pad = OUTLINE + 2, plane_w = glyph_w + 2 * pad, plane_h = glyph_h + 2 * pad;
  std::vector<int> ink((size_t)plane_w * (size_t)plane_h), cover((size_t)plane_w * (size_t)plane_h);
  for (int i = 0; i < 10; i++) {
    glyph_ref g;
    if (!find_glyph(DIGIT_GLYPHS, DIGIT_GLYPH_W, DIGIT_GLYPH_H, (char)('0' + i), &g))
      return 0;
    for (int y = 0; y < plane_h; y++)
      for (int x = 0; x < plane_w; x++) {
        int gx = x - pad, gy = y - pad;
        int inside = gx >= 0 && gy >= 0 && gx < glyph_w && gy < glyph_h;
        ink[(size_t)y * plane_w + x] = inside && glyph_ink(g, gx / scale_x, gy / NUMBER_SCALE_Y);
      }
    // Coverage 0..255 from the share of ink around the pixel: 8 of 25 or
    // fewer is none, 17 or more is full, so straight edges stay where
    // they are and corners round off.
    for (int y = 0; y < plane_h; y++)
      for (int x = 0; x < plane_w; x++) {
        int sum = 0;
        for (int dy = -2; dy <= 2; dy++)
          for (int dx = -2; dx <= 2; dx++) {
            int sx = x + dx, sy = y + dy;
            if (sx >= 0 && sy >= 0 && sx < plane_w && sy < plane_h)
              sum += ink[(size_t)sy * plane_w + sx];
          }
        int c = (sum - 8) * 255 / 9;
        cover[(size_t)y * plane_w + x] = c < 0 ? 0 : c > 255 ? 255 : c;
      }
    int cell_x = i * cell_w;
    for (int y = 0; y < plane_h; y++)
      for (int x = 0; x < plane_w; x++) {
        // The outline: the largest coverage within OUTLINE pixels.
        int outline = 0;
        for (int dy = -OUTLINE; dy <= OUTLINE; dy++)
          for (int dx = -OUTLINE; dx <= OUTLINE; dx++) {
            int sx = x + dx, sy = y + dy;
            if (dx * dx + dy * dy > OUTLINE * OUTLINE || sx < 0 || sy < 0 || sx >= plane_w || sy >= plane_h)
              continue;
            int c = cover[(size_t)sy * plane_w + sx];
            if (c > outline)
              outline = c;
          }
        int sheet_x = cell_x + OUTLINE + x - pad, sheet_y = glyph_top + y - pad;
        if (outline == 0 || sheet_x < cell_x || sheet_x >= cell_x + cell_w || sheet_y < 1 || sheet_y >= NUMBER_SHEET_H)
          continue;
        uint8_t *p = sheet_pixel(&s, sheet_x, sheet_y);
        uint8_t grey = (uint8_t)(255 - cover[(size_t)y * plane_w + x]);
        p[0] = p[1] = p[2] = grey;
        p[3] = (uint8_t)outline;
      }
  }
  mark_row(&s, 0, cell_w, 10);
  *rgba = s.rgba;
  *width = s.width;
  *height = s.height;
  return 1;
}

int font_sheet_numbers_rgba(std::vector<uint8_t> *rgba, int *width, int *height) {
  return number_sheet(5, rgba, width, height);
}

int font_sheet_numbers_condensed_rgba(std::vector<uint8_t> *rgba, int *width, int *height) {
  return number_sheet(3, rgba, width, height);
}
