// Font sheets are pictures anyone can replace: whatever their markers,
// every cell found lies inside the sheet, no advance is negative, and
// clearing the markers stays inside the picture. The first two bytes give
// the width and height (1 to 64), the rest the pixels (zero-padded).
#include "render/font.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  int width = data[0] % 64 + 1, height = data[1] % 64 + 1;
  std::vector<uint8_t> rgba((size_t)width * height * 4, 0);
  memcpy(rgba.data(), data + 2, size - 2 < rgba.size() ? size - 2 : rgba.size());
  font_record font;
  font_clear(&font);
  if (!font_layout(&font, rgba.data(), width, height, FONT_TEXT_CHARACTERS))
    abort();
  for (const char *c = FONT_TEXT_CHARACTERS; *c; c++) {
    const float *box = font.boxes[(unsigned char)*c];
    if (!(box[0] >= 0 && box[0] < box[2] && box[2] <= 1 && box[1] >= 0 && box[1] < box[3] && box[3] <= 1))
      abort();
    if (!(font.advances[(unsigned char)*c] > 0))
      abort();
  }
  font_clear_markers(rgba.data(), width, height);
  return 0;
}
