// Helpers shared by the image harnesses.
#pragma once

#include "core/stream.h"
#include "render/image_mip.h"
#include "render/image_raster.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_ASAN 1
#endif
#ifdef FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#endif

// Images of at most this many pixels are decoded; a larger size that the
// readers would accept (sides up to IMG_MAX_SIDE) costs seconds and a
// gigabyte per run, so such inputs are skipped, not fed. Sizes out of
// range are always fed: refusing them is what the readers must do.
// Samples written as text (P2, P3) cost two pattern reads each: a lower
// bound for those.
const int64_t FUZZ_IMAGE_PIXELS_MAX = 1 << 14;
const int64_t FUZZ_TEXT_PIXELS_MAX = 1 << 8;

inline bool fuzz_image_too_large(int64_t width, int64_t height, bool text_samples = false) {
  return width >= 1 && height >= 1 && width <= IMG_MAX_SIDE && height <= IMG_MAX_SIDE &&
         width * height > (text_samples ? FUZZ_TEXT_PIXELS_MAX : FUZZ_IMAGE_PIXELS_MAX);
}

// Whether any raster header anywhere in the input ("Z6", "Z7", "P2", "P3",
// "P5" or "P6" followed by two header numbers, as inside ".seq" files and
// texture files) asks for a legal size beyond FUZZ_IMAGE_PIXELS_MAX.
inline bool fuzz_claims_large_image(const uint8_t *data, size_t size) {
  for (size_t i = 0; i + 2 < size; i++) {
    if (!((data[i] == 'Z' && (data[i + 1] == '6' || data[i + 1] == '7')) ||
          (data[i] == 'P' && data[i + 1] >= '2' && data[i + 1] <= '6')))
      continue;
    // The token as the readers take it: "%15s" may run on past a NUL byte
    // that ends it as a string.
    stream *s = stream_open_memory(data + i, size - i);
    if (!s)
      abort();
    char token[16];
    bool large = false;
    if (stream_scanf(s, "%15s", token) == 1 && strlen(token) == 2) {
      int w = img_header_number(s);
      int h = img_header_number(s);
      large = fuzz_image_too_large(w, h, token[0] == 'P' && (token[1] == '2' || token[1] == '3'));
    }
    stream_close(s);
    if (large)
      return true;
  }
  return false;
}

// Checks that all of a block is addressable (without the address sanitizer
// nothing is checked).
inline void fuzz_check_block(const void *block, size_t bytes) {
#ifdef FUZZ_ASAN
  if (__asan_region_is_poisoned(const_cast<void *>(block), bytes))
    abort();
#else
  (void)block;
  (void)bytes;
#endif
}

// A chain of that size lies wholly inside its block.
inline void fuzz_check_chain(const uint8_t *pixels, int width, int height, int channels) {
  if (!pixels || !img_size_ok(width, height, channels))
    abort();
  fuzz_check_block(pixels, img_mip_chain_bytes(width, height, channels));
}
