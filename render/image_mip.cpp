// Mip chains: layout, the box and alpha-weighted filters, power-of-two
// resampling, level dropping and hand-drawn atlases.
#include "render/image_mip.h"

#include "core/console.h"
#include "core/mem.h"

#include <cstdio>
#include <cstring>

// A level of at most this many pixels is never dropped by img_reduce_pow2:
// 128x128 is small enough that keeping it costs nothing.
static const int64_t KEEP_LEVEL_PIXELS = 16384;

// At the limits a level has 16384 x 16384 = 2^28 pixels, or 2^30 bytes with four channels, so for
// sizes that pass here the plain int product width * height in the line filters cannot overflow.
int img_size_ok(int width, int height, int channels) {
  return width >= 1 && width <= IMG_MAX_SIDE && height >= 1 && height <= IMG_MAX_SIDE && channels >= 1 &&
         channels <= 4;
}

// Halves round down, so 5x3 steps to 2x1 and then 1x1. 1x1 steps to itself, so a caller's loop has
// to test for the last level on its own.
void img_mip_next_size(int *width, int *height) {
  *width = *width / 2 > 1 ? *width / 2 : 1;
  *height = *height / 2 > 1 ? *height / 2 : 1;
}

size_t img_mip_chain_bytes(int width, int height, int channels) {
  if (channels < 1) channels = 1;
  if (width < 1 || height < 1 || (int64_t)width * height < 2) return (size_t)channels;
  uint64_t pixels = 0;
  // The level is added before the end test so that the final 1x1 counts too: 4x2 with 3 channels
  // gives 8 + 2 + 1 = 11 pixels, 33 bytes.
  for (;;) {
    pixels += (uint64_t)width * (uint64_t)height;
    if ((int64_t)width * height <= 1) break;
    img_mip_next_size(&width, &height);
  }
  return (size_t)(pixels * (uint64_t)channels);
}

int img_size_check(int width, int height, int channels) {
  if (img_size_ok(width, height, channels)) return 1;
  char text[96];
  snprintf(text, sizeof text, "Image size %dx%d out of range", width, height);
  console_print(text);
  return 0;
}

uint8_t *img_mip_alloc(int width, int height, int channels) {
  if (!img_size_check(width, height, channels)) return nullptr;
  uint8_t *block = (uint8_t *)mem_alloc(img_mip_chain_bytes(width, height, channels));
  if (!block) {
    char text[96];
    snprintf(text, sizeof text, "Out of memory for a %dx%d image", width, height);
    console_print(text);
  }
  return block;
}

// ---------------------------------------------------------------- filters

static void box_line(uint8_t *pixels, int length, int channels) {
  uint8_t *out = pixels + (size_t)length * channels;
  // An odd last pixel has no partner and is left out: a length of 5 gives two outputs, from pixels
  // 0 to 3.
  for (int i = 0; i < length / 2; i++) {
    const uint8_t *p = pixels + (size_t)2 * i * channels;
    for (int c = 0; c < channels; c++) out[(size_t)i * channels + c] = (uint8_t)((p[c] + p[channels + c]) >> 1);
  }
}

void img_mip_level_box(uint8_t *pixels, int width, int height, int channels) {
  if ((int64_t)width * height < 2) return;
  if (width == 1 || height == 1) {
    // With one side equal to 1 the pixels lie next to each other in memory whichever side it is,
    // so a column and a row take the same path.
    box_line(pixels, width * height, channels);
    return;
  }
  size_t row = (size_t)width * channels;
  uint8_t *out = pixels + row * height;
  // Both sides are at least 2 here. An odd last column or row adds nothing to the result: 5x3
  // gives 2x1, and column 4 and row 2 are not read.
  int ow = width / 2, oh = height / 2;
  for (int y = 0; y < oh; y++) {
    const uint8_t *r0 = pixels + row * (2 * y);
    const uint8_t *r1 = r0 + row;
    uint8_t *o = out + (size_t)y * ow * channels;
    for (int x = 0; x < ow; x++) {
      const uint8_t *a = r0 + (size_t)2 * x * channels, *b = r1 + (size_t)2 * x * channels;
      for (int c = 0; c < channels; c++)
        o[(size_t)x * channels + c] = (uint8_t)((a[c] + a[channels + c] + b[c] + b[channels + c]) >> 2);
    }
  }
}

void img_mip_level_rgb(uint8_t *pixels, int width, int height) { img_mip_level_box(pixels, width, height, 3); }

// Colour of n pixels weighted by their alphas; with all alphas 0 the plain
// average, so fully transparent regions keep a sensible colour.
static inline void rgba_mix(const uint8_t *const *p, int n, int flags, uint8_t *out) {
  int sum = 0, top = 0;
  for (int i = 0; i < n; i++) {
    sum += p[i][3];
    if (p[i][3] > top) top = p[i][3];
  }
  // The shift stands for a division by n, so n must be 2 or 4.
  int shift = n == 4 ? 2 : 1;
  for (int c = 0; c < 3; c++) {
    int v = 0;
    // The weighting keeps the colour of transparent pixels from bleeding in: 200 at alpha 255
    // beside 0 at alpha 0 stays 200, where a plain average would give 100. The test also keeps the
    // division from meeting a zero sum.
    if (sum > 0) {
      for (int i = 0; i < n; i++) v += p[i][c] * p[i][3];
      v /= sum;
    } else {
      for (int i = 0; i < n; i++) v += p[i][c];
      v >>= shift;
    }
    out[c] = (uint8_t)v;
  }
  // Alphas 255, 0, 0, 0 give 63 as an average, or 255 with the flag, which keeps thin opaque
  // details from fading in small levels. The flag leaves the colour weights alone.
  out[3] = (uint8_t)((flags & IMG_MIP_MAX_ALPHA) ? top : sum >> shift);
}

void img_mip_level_rgba2x1(uint8_t *pixels, int length, int flags) {
  uint8_t *out = pixels + (size_t)length * 4;
  for (int i = 0; i < length / 2; i++) {
    const uint8_t *p[2] = {pixels + (size_t)8 * i, pixels + (size_t)8 * i + 4};
    rgba_mix(p, 2, flags, out + (size_t)4 * i);
  }
}

void img_mip_level_rgba(uint8_t *pixels, int width, int height, int flags) {
  if ((int64_t)width * height < 2) return;
  if (width == 1 || height == 1) {
    img_mip_level_rgba2x1(pixels, width * height, flags);
    return;
  }
  size_t row = (size_t)width * 4;
  uint8_t *out = pixels + row * height;
  int ow = width / 2, oh = height / 2;
  for (int y = 0; y < oh; y++) {
    const uint8_t *r0 = pixels + row * (2 * y);
    const uint8_t *r1 = r0 + row;
    for (int x = 0; x < ow; x++) {
      const uint8_t *p[4] = {r0 + 8 * x, r0 + 8 * x + 4, r1 + 8 * x, r1 + 8 * x + 4};
      rgba_mix(p, 4, flags, out + ((size_t)y * ow + x) * 4);
    }
  }
}

void img_build_mips_flags(uint8_t *pixels, int width, int height, int channels, int flags) {
  // Each pass filters the level written by the pass before, so the block must have room for the
  // whole chain and level 0 must be filled first.
  while ((int64_t)width * height > 1) {
    if (channels == 4)
      img_mip_level_rgba(pixels, width, height, flags);
    else
      img_mip_level_box(pixels, width, height, channels);
    // Steps over the source level to the one just written; this needs the old sizes, so it comes
    // before they are halved.
    pixels += (size_t)width * height * channels;
    img_mip_next_size(&width, &height);
  }
}

void img_build_mips(uint8_t *pixels, int width, int height, int channels) {
  img_build_mips_flags(pixels, width, height, channels, 0);
}

void img_build_mips_rgb(uint8_t *pixels, int width, int height) { img_build_mips_flags(pixels, width, height, 3, 0); }

void img_build_mips_rgba(uint8_t *pixels, int width, int height) { img_build_mips_flags(pixels, width, height, 4, 0); }

// ---------------------------------------------------------------- resampling

void img_resample_nearest(const uint8_t *src, int width, int height, int channels, uint8_t *dst, int new_width,
                          int new_height) {
  for (int y = 0; y < new_height; y++) {
    // Rounding down keeps the index below height: going from 6 rows to 4 takes rows 0, 1, 3 and 4.
    // The product is formed in 64 bits before the division.
    const uint8_t *srow = src + (size_t)((int64_t)y * height / new_height) * width * channels;
    uint8_t *drow = dst + (size_t)y * new_width * channels;
    for (int x = 0; x < new_width; x++)
      memcpy(drow + (size_t)x * channels, srow + (size_t)((int64_t)x * width / new_width) * channels,
             (size_t)channels);
  }
}

// For 100 this gives 64. Comparing with n / 2 keeps p from being doubled past n, so it cannot
// overflow.
static int pow2_not_above(int n) {
  int p = 1;
  while (p <= n / 2) p *= 2;
  return p;
}

int img_reduce_pow2(uint8_t **pixels, int *width, int *height, int channels, int pixel_limit, int drop_count) {
  int w = *width, h = *height;
  // n & (n - 1) is zero just for powers of two (12 & 11 is 8). When both sides pass, the chain
  // already in the block is used as it is, so the caller must have built it.
  if ((w & (w - 1)) | (h & (h - 1))) {
    int nw = pow2_not_above(w), nh = pow2_not_above(h);
    uint8_t *block = img_mip_alloc(nw, nh, channels);
    if (!block) return 0;
    img_resample_nearest(*pixels, w, h, channels, block, nw, nh);
    mem_free(*pixels);
    // Resampling fills level 0 alone, and the dropping below copies finished smaller levels, so
    // they have to be built first.
    img_build_mips(block, nw, nh, channels);
    *pixels = block;
    *width = w = nw;
    *height = h = nh;
  }
  size_t offset = 0;
  int dropped = 0;
  // With 1024x1024, a pixel_limit of 65536 and a drop_count of 1, the first level goes by count,
  // 512x512 goes by size, and 256x256 meets the limit and stays.
  for (;;) {
    int64_t n = (int64_t)w * h;
    if (drop_count <= 0 && n <= pixel_limit) break;
    drop_count--;
    // This floor outranks both the count and the limit, and it also ends the loop for a limit that
    // no level could meet.
    if (n <= KEEP_LEVEL_PIXELS) break;
    offset += (size_t)n * channels;
    img_mip_next_size(&w, &h);
    dropped++;
  }
  if (!dropped) return 1;
  // The levels that remain are one unbroken tail of the old chain, so a single copy moves them
  // all.
  size_t bytes = img_mip_chain_bytes(w, h, channels);
  uint8_t *block = (uint8_t *)mem_alloc(bytes);
  if (!block) return 0;
  memcpy(block, *pixels + offset, bytes);
  mem_free(*pixels);
  *pixels = block;
  *width = w;
  *height = h;
  return 1;
}

// ---------------------------------------------------------------- atlases

// Walks the atlas levels as the unpacker does; with dst set copies them
// into a chain of width x level0_height. 0 when a level would leave the
// atlas (narrow or odd-sized atlases run off their right edge).
static int atlas_walk(const uint8_t *atlas, int width, int height, int level0_height, int channels, uint8_t *dst) {
  int x = 0, y = 0, lw = width, lh = level0_height;
  for (;;) {
    if ((int64_t)x + lw > width || (int64_t)y + lh > height) return 0;
    if (dst) {
      for (int r = 0; r < lh; r++) {
        memcpy(dst, atlas + (((size_t)(y + r) * width) + x) * channels, (size_t)lw * channels);
        dst += (size_t)lw * channels;
      }
    }
    if (lw == 1 && lh == 1) return 1;
    // A level that reaches the bottom edge sends the next one to its right, otherwise the next
    // goes below. In an 8x12 atlas the levels sit at (0,0), (0,8), (4,8) and (4,10).
    if (y + lh >= height)
      x += lw;
    else
      y += lh;
    img_mip_next_size(&lw, &lh);
  }
}

int img_unpack_mip_atlas(const char *name, uint8_t **pixels, int *width, int *height, int channels, int flags) {
  int w = *width, h = *height;
  int h0 = (int)((int64_t)2 * h / 3);
  // A height of 12 gives 8 and passes; 10 gives 6 and fails, since 20 is not 18. The walk with a
  // null dst tests the layout without touching pixels, before anything is allocated.
  if ((int64_t)2 * h != (int64_t)3 * h0 || !atlas_walk(*pixels, w, h, h0, channels, nullptr)) {
    char text[1024];
    snprintf(text, sizeof text, "Warning: Invalid height for custom MIP map in '%.950s'", name ? name : "");
    console_print(text);
    // The chain is built in place at the full atlas height, so the caller's block must already
    // have room for a chain of that size.
    img_build_mips_flags(*pixels, w, h, channels, flags);
    return 1;
  }
  uint8_t *block = img_mip_alloc(w, h0, channels);
  if (!block) {
    img_build_mips_flags(*pixels, w, h, channels, flags);
    return 0;
  }
  // The result can be ignored because the same sizes passed the dry walk above. The old block is
  // freed only after this copy has read it.
  atlas_walk(*pixels, w, h, h0, channels, block);
  mem_free(*pixels);
  *pixels = block;
  *height = h0;
  return 1;
}
