// Font sheets are pictures anyone can replace, their cells found through
// marker pixels. Whatever their markers, every character gets a non-empty
// cell inside the sheet and a positive advance, clearing the markers
// changes marker pixels only, and rendering number plates with the sheet
// as the number fonts stays inside its buffers.
//
// Input: width - 1 and height - 1 (modulo 128), a byte choosing the character list and the
// plate size, up to 8 bytes of plate text (up to a NUL), then the sheet's
// RGBA bytes (repeated to fill it).
#include "core/mem.h"
#include "fuzz/fuzz_gl.h"
#include "fuzz/fuzz_images.h"
#include "render/font.h"
#include "render/image_mip.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The sheet made into a number font as font_open makes one from a file.
void open_numbers(font_record *font, const uint8_t *rgba, int w, int h, const char *characters) {
  font_clear(font);
  uint8_t *pixels = img_mip_alloc(w, h, 4);
  if (!pixels)
    abort();
  memcpy(pixels, rgba, (size_t)w * h * 4);
  font_open_picture(font, pixels, w, h, characters);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_gl::install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 12)
    return 0;
  int w = 1 + data[0] % 128, h = 1 + data[1] % 128;
  int choice = data[2];
  std::string text((const char *)data + 3, strnlen((const char *)data + 3, 8));
  const uint8_t *fill = data + 11;
  size_t fill_size = size - 11;
  std::vector<uint8_t> sheet((size_t)w * h * 4);
  for (size_t at = 0; at < sheet.size(); at += fill_size)
    memcpy(sheet.data() + at, fill, sheet.size() - at < fill_size ? sheet.size() - at : fill_size);

  const char *characters = choice & 1 ? FONT_TEXT_CHARACTERS : FONT_NUMBER_CHARACTERS;
  font_record layout;
  font_clear(&layout);
  font_layout(&layout, sheet.data(), w, h, characters);
  // Every character of the list has a non-empty cell inside the sheet.
  for (const char *c = characters; *c; c++) {
    const float *box = layout.boxes[(unsigned char)*c];
    if (!(box[0] >= 0 && box[0] < box[2] && box[2] <= 1 && box[1] >= 0 && box[1] < box[3] && box[3] <= 1))
      abort();
    if (!(layout.advances[(unsigned char)*c] > 0))
      abort();
  }
  for (int c = 0; c < 256; c++)
    if (!std::isfinite(layout.advances[c]) || layout.advances[c] < 0)
      abort();

  // Only pixels of the marker colour change, and only to clear white.
  std::vector<uint8_t> cleared = sheet;
  font_clear_markers(cleared.data(), w, h);
  for (size_t i = 0; i < sheet.size(); i += 4)
    if (memcmp(&sheet[i], &cleared[i], 4) &&
        (memcmp(&sheet[i], &sheet[0], 4) || memcmp(&cleared[i], "\xff\xff\xff\x00", 4)))
      abort();

  // The sheet as both number fonts, rendering a plate.
  open_numbers(&font_numbers, sheet.data(), w, h, FONT_NUMBER_CHARACTERS);
  open_numbers(&font_numbers_condensed, sheet.data(), w, h, choice & 2 ? FONT_NUMBER_CHARACTERS : characters);
  int32_t tw = 0, th = 0;
  font_measure_pixels(&font_numbers, text.c_str(), &tw, &th);
  int pw = 1 + (choice >> 2 & 7) * 9, ph = 1 + (choice >> 5) * 5;
  const uint8_t first[3] = {255, 0, 0}, second[3] = {0, 0, 255};
  uint32_t id = tex_render_number(text.c_str(), pw, ph, first, second);
  if (id)
    qzglDeleteTextures(1, &id);
  mem_free(font_numbers.pixels);
  mem_free(font_numbers_condensed.pixels);
  font_clear(&font_numbers);
  font_clear(&font_numbers_condensed);
  if (fuzz_gl::live_count())
    abort();
  return 0;
}
