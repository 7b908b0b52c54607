// Text drawing with the text font (render/font.h). The pen starts at the
// current model-view origin and one line is 1 unit high: callers translate
// and scale before drawing. A string is one batch of quads.
//
// Colour escapes: ESC "[" numbers separated by ";" and "m". 0 (or none)
// returns to the caller's colour, 1 brightens, 22 ends brightening, 30-37
// pick a colour of the escape table (bright with 1), 40-47 the same for
// shadows only. Blank, tab (next multiple of eight blanks), carriage
// return and line feed (next line down) move the pen.
// Main thread only.
#pragma once

#include <cstdint>

enum {
  TEXT_COLOR_INDEX = 15,     // escape colour index; its bit 8 is also bold
  TEXT_BOLD = 8,
  TEXT_CALLER_COLOR = 16,    // draw in the caller's colour
  TEXT_BACKGROUND = 32,      // take background codes (40-47) instead
  TEXT_FLAGS_PLAIN = 16,
  TEXT_FLAGS_SHADOW = 48,
};

// The 16 colours of the escape table (red, green, blue).
extern const float TEXT_ESCAPE_COLORS[16][3];

// Draws the text with explicit flags; nothing while the text font has no
// texture. Leaves blending on (source alpha, one minus source alpha).
void text_draw_flags(float red, float green, float blue, float alpha, const char *text, int32_t flags);
// The wrappers below skip a text that is empty or only white space.
void text_draw(float red, float green, float blue, float alpha, const char *text);
void text_draw_white(const char *text);
// A drop shadow at (1/16, -1/16) in black at half alpha, then the text.
void text_draw_shadowed(float red, float green, float blue, float alpha, const char *text);
void text_draw_shadowed_grey(const char *text);
// Centred between two x positions (line-height units).
void text_draw_centered(float red, float green, float blue, float alpha, float left, float right, const char *text);
void text_draw_centered_shadowed(float red, float green, float blue, float alpha, float left, float right,
                                 const char *text);
// Shadowed, ending at x.
void text_draw_right_shadowed(float red, float green, float blue, float alpha, float x, const char *text);

// Many texts drawn as one primitive (a table's cells): text_batch_begin
// takes the font's state once, each text_batch_centered adds a text
// centred between left and right on the line whose foot lies y units above
// the origin (no matrix change), and text_batch_end draws them all with the
// model-view matrix then current. Nothing else is drawn in between.
void text_batch_begin();
void text_batch_centered(float red, float green, float blue, float alpha, float left, float right, float y,
                         const char *text);
void text_batch_end();

// Width of the widest line in line heights; escape sequences skipped.
float text_width(const char *text);
// The flags after the escape sequence at text (an ESC); unchanged unless
// it is a complete ESC "[" ... "m" sequence.
int32_t text_parse_sgr(int32_t flags, const char *text);
