// Hand-drawn mip atlases ("[mip_custom]") and the chain operations every
// texture goes through. An atlas of any size either unpacks into exactly
// the levels the atlas rule places, or is kept as an ordinary image whose
// chain is built; power-of-two reduction then gives the sizes its rule
// gives. Every chain handed back is read whole.
//
// Input: width, height, a flags byte (channels, "[mip_max_alpha]"), pixel
// limit and drop count for the reduction, then level-0 pixel bytes
// (repeated to fill the level).
#include "core/mem.h"
#include "fuzz/fuzz_images.h"
#include "render/image_mip.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The atlas rule: level 0 in the top two thirds, each later level below
// the one before it, or right of it once the atlas bottom is reached.
// Empty when the height is not 3/2 of a level or a level leaves the atlas.
std::vector<uint8_t> unpack_reference(const uint8_t *atlas, int w, int h, int channels) {
  std::vector<uint8_t> out;
  int h0 = 2 * h / 3;
  if (2 * h != 3 * h0)
    return out;
  int x = 0, y = 0, lw = w, lh = h0;
  for (;;) {
    if (x + lw > w || y + lh > h)
      return std::vector<uint8_t>();
    for (int r = 0; r < lh; r++) {
      const uint8_t *row = atlas + ((size_t)(y + r) * w + x) * channels;
      out.insert(out.end(), row, row + (size_t)lw * channels);
    }
    if (lw == 1 && lh == 1)
      return out;
    if (y + lh >= h)
      x += lw;
    else
      y += lh;
    lw = lw > 1 ? lw / 2 : 1;
    lh = lh > 1 ? lh / 2 : 1;
  }
}

int pow2_not_above(int v) {
  int p = 1;
  while (p * 2 <= v)
    p *= 2;
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5)
    return 0;
  // Up to 256 x 256: big enough for levels to be dropped.
  int w = 1 + data[0], h = 1 + data[1];
  int channels = data[2] & 1 ? 4 : 3;
  int flags = data[2] & 2 ? IMG_MIP_MAX_ALPHA : 0;
  int pixel_limit = data[3] * 64;
  int drop = data[4] % 12 - 1;
  const uint8_t *fill = data + 5;
  size_t fill_size = size - 5;

  uint8_t *pixels = img_mip_alloc(w, h, channels);
  if (!pixels)
    abort();
  size_t level0 = (size_t)w * h * channels;
  if (!fill_size) {
    memset(pixels, 0x5a, level0);
  } else {
    for (size_t at = 0; at < level0; at += fill_size)
      memcpy(pixels + at, fill, level0 - at < fill_size ? level0 - at : fill_size);
  }
  std::vector<uint8_t> atlas(pixels, pixels + level0);
  std::vector<uint8_t> want = unpack_reference(atlas.data(), w, h, channels);

  int uw = w, uh = h;
  if (!img_unpack_mip_atlas("fuzz", &pixels, &uw, &uh, channels, flags))
    abort();
  if (uw != w)
    abort();
  if (!want.empty()) {
    if (uh != 2 * h / 3 || want.size() != img_mip_chain_bytes(uw, uh, channels) ||
        memcmp(pixels, want.data(), want.size()))
      abort();
  } else if (uh != h || memcmp(pixels, atlas.data(), level0)) {
    abort();  // kept as it was, with its chain built
  }
  fuzz_check_chain(pixels, uw, uh, channels);

  // Power-of-two sides, then whole levels dropped by the rule.
  int rw = uw, rh = uh;
  if (!img_reduce_pow2(&pixels, &rw, &rh, channels, pixel_limit, drop))
    abort();
  int ew = pow2_not_above(uw), eh = pow2_not_above(uh);
  for (int d = drop;;) {
    int64_t n = (int64_t)ew * eh;
    if (d <= 0 && n <= pixel_limit)
      break;
    d--;
    if (n <= 16384)
      break;
    ew = ew > 1 ? ew / 2 : 1;
    eh = eh > 1 ? eh / 2 : 1;
  }
  if (rw != ew || rh != eh)
    abort();
  fuzz_check_chain(pixels, rw, rh, channels);
  mem_free(pixels);
  return 0;
}
