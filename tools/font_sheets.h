// The default fonts of the game data: the text font "font.png" (cells for
// "!" to "~") and the digit fonts "numbers.png" and "numbers-condensed.png"
// (cells for "0" to "9"), drawn from designs held in the builder and laid
// out as marker-pixel sheets. Deterministic: no time stamps, no randomness.
#pragma once

#include <cstdint>
#include <vector>

// The sheets as RGBA pixels (rows top first); 1, or 0 when a design is
// missing a character.
int font_sheet_text_rgba(std::vector<uint8_t> *rgba, int *width, int *height);
int font_sheet_numbers_rgba(std::vector<uint8_t> *rgba, int *width, int *height);
int font_sheet_numbers_condensed_rgba(std::vector<uint8_t> *rgba, int *width, int *height);


// The text font's design grid: 5 x 9 cells a character, row 0 on top.
enum { FONT_DESIGN_W = 5, FONT_DESIGN_H = 9 };
// 1 where character c ("!" to "~") has ink at (x, y) of its design grid;
// 0 elsewhere, outside the grid and for any other character.
int font_design_ink(char c, int x, int y);
