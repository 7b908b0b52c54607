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

