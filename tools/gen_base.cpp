// The base of the game data: the archive's readme, the fallback colour
// and the default fonts.
#include "tools/data_generators.h"
#include "tools/font_sheets.h"

static const char readme[] =
    "Torvale default game data\n"
    "=========================\n"
    "\n"
    "This archive is made by the data builder when the game is built. The\n"
    "game looks for it in its data folder (the folder of the executable, or\n"
    "the folder that QZ_HOME names) and will not start without it.\n"
    "\n"
    "Loose files in the user folder or the data folder take the place of\n"
    "members of the same name here; other .dpk archives whose names sort\n"
    "before this one override it as well.\n";

// The default fonts as RGBA PNGs (tools/font_sheets.h draws them).
static int add_sheet(data_list *list, const char *name, int (*draw)(std::vector<uint8_t> *, int *, int *)) {
  std::vector<uint8_t> pixels;
  int width, height;
  std::string bytes;
  int ok = draw(&pixels, &width, &height) && png_rgba8(&bytes, width, height, pixels);
  return data_add(list, name, bytes, ok);
}

int gen_base(data_list *list) {
  std::string white;
  // The texture an alias file falls back to when its target does not load.
  int ok = data_add(list, "readme.txt", readme) &&
           data_add(list, "colors/white.png", white, png_rgb8(&white, 8, 8, std::vector<uint8_t>(8 * 8 * 3, 255))) &&
           add_sheet(list, "font.png", font_sheet_text_rgba) && add_sheet(list, "numbers.png", font_sheet_numbers_rgba) &&
           add_sheet(list, "numbers-condensed.png", font_sheet_numbers_condensed_rgba);
  return ok;
}
