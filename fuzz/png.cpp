// PNG textures and height images from shared tracks, read from memory
// through the same path as files: as an RGB or RGBA chain with its info
// text (grey, palette, tRNS, 16-bit, interlaced and "[mip_custom]" atlases
// included), or as 16-bit grey samples. A read either refuses the file or
// hands out a chain of exactly its sizes and a terminated info text.
//
// Input: the first byte picks the reading (bit 0: 16-bit grey) and whether
// the chunk checksums are set right first (bit 1), so the fuzzer's changes
// reach past libpng's checks; the rest is the file.
#include "core/mem.h"
#include "core/stream.h"
#include "fuzz/fuzz_images.h"
#include "render/image_png.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace {

uint32_t be32(const uint8_t *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// Recomputes the checksum of every whole chunk after the signature.
void fix_crcs(std::vector<uint8_t> &png) {
  size_t at = 8;
  while (at + 12 <= png.size()) {
    uint32_t length = be32(&png[at]);
    if (length > png.size() - at - 12)
      break;
    uint32_t crc = (uint32_t)crc32(0, &png[at + 4], (uInt)length + 4);
    uint8_t *out = &png[at + 8 + length];
    for (int i = 0; i < 4; i++)
      out[i] = (uint8_t)(crc >> (24 - 8 * i));
    at += 12 + (size_t)length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  int mode = data[0];
  std::vector<uint8_t> png(data + 1, data + size);
  if (mode & 2)
    fix_crcs(png);
  // The sizes libpng will find in the header chunk.
  if (png.size() >= 24 && fuzz_image_too_large(be32(&png[16]), be32(&png[20])))
    return 0;

  if (mode & 1) {
    stream *s = stream_open_memory(png.data(), png.size());
    uint16_t *samples = nullptr;
    int w = 0, h = 0;
    if (s && img_parse_png_grey16(s, &samples, &w, &h)) {
      if (!img_size_ok(w, h, 1))
        abort();
      fuzz_check_block(samples, (size_t)w * h * 2);
      mem_free(samples);
    }
    stream_close(s);
    return 0;
  }

  uint8_t *pixels = nullptr;
  int w = 0, h = 0, channels = 0;
  char *info = nullptr;
  if (!img_decode_png(png.data(), png.size(), "fuzz.png", &pixels, &w, &h, &channels, &info))
    return 0;
  if (channels != 3 && channels != 4)
    abort();
  fuzz_check_chain(pixels, w, h, channels);
  volatile size_t text_length = info ? strlen(info) : 0;  // terminated
  (void)text_length;
  mem_free(pixels);
  mem_free(info);
  return 0;
}
