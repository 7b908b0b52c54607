// Bitmap fonts: a font is a picture whose cells, found through marker
// pixels, hold the glyphs of a character list. The text font ("@font.png",
// "!" to "~") is drawn through OpenGL (render/text.h); the two number fonts
// ("@numbers.png", "@numbers-condensed.png", "0" to "9") stay in memory and
// are rendered in software into rider number plates. Main thread only.
//
// Sheet layout: pixel (0, 0) gives the marker colour (all four bytes
// compared). In column 0 a marker pixel marks the top row of a row of
// cells, which reaches down to the next one (or the bottom edge). In that
// top row, markers at x = 1 and beyond mark the edges between cells: the
// first cell spans from column 0 to the first marker, each further cell
// from one marker to the next; the part after the last marker is no cell.
// Cells take the characters of the list row after row.
#pragma once

#include <cstdint>

struct font_record {
  uint32_t texture;   // GL texture name; 0 for the number fonts and failures
  uint8_t *pixels;    // RGBA mip chain (owned), kept by the number fonts
  int32_t width, height;
  // Per byte value: the glyph's cell as texture coordinates uL, vT, uR, vB
  // (v grows downwards in the picture); all 0 without a cell.
  float boxes[256][4];
  // Per byte value: cell width over cell height (line-height units); 2/3
  // without a cell. The blank always advances like "-".
  float advances[256];
};

extern font_record font_text, font_numbers, font_numbers_condensed;

// The blank, which takes the advance of the hyphen.
enum { FONT_BLANK = 32, FONT_HYPHEN = 45 };

// The characters of the text font, "!" (33) to "~" (126), and of the
// number fonts.
extern const char FONT_TEXT_CHARACTERS[];
extern const char FONT_NUMBER_CHARACTERS[];

// ---------------------------------------------------------------- loading

// Loads the three fonts; a missing sheet shows "Can't open font '%.512s'"
// and leaves its font empty (text then draws nothing). Called once after
// the window and the file index exist.
void font_load_all();
// Deletes the text font's texture and frees every kept picture.
void font_free_all();
// Loads one sheet into the record (its picture kept, no texture made);
// 1, or 0 with the record cleared after the message above.
int font_open(font_record *font, const char *name, const char *characters);
// The same from an RGBA mip-chain block of width x height already in memory
// (level 0 set), which the record takes over.
void font_open_picture(font_record *font, uint8_t *pixels, int32_t width, int32_t height, const char *characters);
// Empties the record: no texture, no picture, no cells, advances 2/3.
void font_clear(font_record *font);
// Finds the cells of an RGBA picture of width x height (4 bytes a pixel,
// rows top first) for the characters and fills boxes and advances; the
// picture is only read. 0 (record untouched) for an empty picture.
int font_layout(font_record *font, const uint8_t *rgba, int32_t width, int32_t height, const char *characters);
// Makes the marker pixels of the picture transparent white: every pixel of
// the marker colour in row 0 and in the top rows of the rows of cells.
void font_clear_markers(uint8_t *rgba, int32_t width, int32_t height);

// ---------------------------------------------------------------- software text

// Past the escape sequence at esc (an ESC): the ESC, a "[" right after it
// and every byte up to and including the first of "@" to "~"; null when
// the text ends inside it. The byte after a sequence is never taken as the
// start of another.
const char *font_skip_escape(const char *esc);

// Pixel size of the text in the font: the cells' widths summed, the
// tallest cell; escape sequences skipped.
void font_measure_pixels(const font_record *font, const char *text, int32_t *width, int32_t *height);
// Renders the text centred into an RGBA buffer (width x height) with the
// number font, or the condensed one when the text is wider than 9/8 of the
// buffer; colour components 0 to 1. Nothing while the number font is
// empty.
void font_render_pixels(uint8_t *pixels, int32_t width, int32_t height, float red, float green, float blue,
                        float alpha, const char *text);
// A new texture holding the text as a rider number plate: where the sheet
// is white the first colour, where black the second (R, G, B bytes each),
// transparent around, with a transparent ring around every mip level.
// 0 for a size outside 1..4096.
uint32_t tex_render_number(const char *text, int32_t width, int32_t height, const uint8_t *first_color,
                           const uint8_t *second_color);
