// Mip-chain layout, the two filters, power-of-two reduction and atlases.
#include "render/image_mip.h"

#include "core/mem.h"
#include "image_fixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

// A chain block from mem_alloc holding the given level 0.
static uint8_t *chain_from(const std::vector<uint8_t> &level0, int w, int h, int ch) {
  uint8_t *block = (uint8_t *)mem_alloc(img_mip_chain_bytes(w, h, ch));
  memcpy(block, level0.data(), level0.size());
  return block;
}

static std::vector<uint8_t> pattern(int w, int h, int ch, int seed) {
  std::vector<uint8_t> v((size_t)w * h * ch);
  uint32_t x = (uint32_t)seed * 2654435761u + 1;
  for (auto &b : v) {
    x = x * 1103515245u + 12345u;
    b = (uint8_t)(x >> 16);
  }
  return v;
}

TEST(MipLayout, ChainSizes) {
  struct { int w, h, ch; size_t bytes; } cases[] = {
      {5, 3, 3, (15 + 2 + 1) * 3},
      {256, 64, 4, (16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 2 + 1) * 4},
      {1, 1, 4, 4},
      {0, 0, 3, 3},  // at most one pixel: exactly channels bytes
      {1, 8, 1, 8 + 4 + 2 + 1},
      // The largest accepted image: needs 64-bit arithmetic.
      {16384, 16384, 4, 1431655764},
  };
  for (auto &c : cases) EXPECT_EQ(img_mip_chain_bytes(c.w, c.h, c.ch), c.bytes) << c.w << "x" << c.h;

  int w = 256, h = 64, levels = 1;
  while (w * h > 1) {
    img_mip_next_size(&w, &h);
    levels++;
  }
  EXPECT_EQ(levels, 9);
}

TEST(MipLayout, SizeLimits) {
  struct { int w, h, ch, ok; } cases[] = {
      {1, 1, 3, 1}, {16384, 16384, 4, 1}, {16385, 1, 3, 0}, {1, 16385, 3, 0},
      {0, 5, 3, 0}, {5, -1, 3, 0},        {4, 4, 0, 0},     {4, 4, 5, 0},
  };
  for (auto &c : cases) EXPECT_EQ(img_size_ok(c.w, c.h, c.ch), c.ok) << c.w << "x" << c.h << "x" << c.ch;
  int before = console_lines.write_index;
  EXPECT_EQ(img_mip_alloc(20000, 4, 4), nullptr);
  EXPECT_EQ(console_since(before), "Image size 20000x4 out of range\n");
}

TEST(MipFilters, BoxIgnoresOddRowAndColumn) {
  // 5x3 RGB: level 1 is 2x1 from the top-left 2x2 blocks only.
  std::vector<uint8_t> px(5 * 3 * 3, 255);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 4; x++)
      for (int c = 0; c < 3; c++) px[(y * 5 + x) * 3 + c] = (uint8_t)(x * 10 + y * 3 + c);
  uint8_t *block = chain_from(px, 5, 3, 3);
  img_build_mips_rgb(block, 5, 3);
  const uint8_t *l1 = block + 15 * 3, *l2 = l1 + 2 * 3;
  for (int c = 0; c < 3; c++) {
    // (0 + 10 + 3 + 13 + 4c) >> 2, (20 + 30 + 23 + 33 + 4c) >> 2
    EXPECT_EQ(l1[c], (26 + 4 * c) >> 2);
    EXPECT_EQ(l1[3 + c], (106 + 4 * c) >> 2);
    EXPECT_EQ(l2[c], (l1[c] + l1[3 + c]) >> 1);  // 2x1 -> 1x1 is a line
  }
  mem_free(block);
}

TEST(MipFilters, GenericBoxOnOneChannelColumn) {
  std::vector<uint8_t> px = {10, 20, 30, 41, 7};
  uint8_t *block = chain_from(px, 1, 5, 1);
  img_build_mips(block, 1, 5, 1);
  EXPECT_EQ(block[5], 15);
  EXPECT_EQ(block[6], 35);
  EXPECT_EQ(block[7], 25);
  mem_free(block);
}

TEST(MipFilters, AlphaWeightedBlocks) {
  struct { uint8_t a[4]; int flags; uint8_t rgba[4]; } cases[] = {
      // Fully transparent: plain average colour, alpha 0.
      {{0, 0, 0, 0}, 0, {(10 + 20 + 30 + 41) >> 2, (100 + 0 + 0 + 0) >> 2, 63, 0}},
      // Opaque: the weighted formula is the plain average (truncated).
      {{255, 255, 255, 255}, 0, {25, 25, 63, 255}},
      // One opaque pixel: its colour, alpha max with the flag, mean without.
      {{255, 0, 0, 0}, IMG_MIP_MAX_ALPHA, {10, 100, 0, 255}},
      {{255, 0, 0, 0}, 0, {10, 100, 0, 63}},
      // Weights 1:3 between pixels 0 and 1.
      {{64, 192, 0, 0}, 0, {(10 * 64 + 20 * 192) / 256, (100 * 64) / 256, (0 + 255 * 192) / 256, 64}},
  };
  for (auto &c : cases) {
    std::vector<uint8_t> px = {10, 100, 0, c.a[0], 20, 0, 255, c.a[1], 30, 0, 0, c.a[2], 41, 0, 0, c.a[3]};
    uint8_t *block = chain_from(px, 2, 2, 4);
    img_mip_level_rgba(block, 2, 2, c.flags);
    for (int i = 0; i < 4; i++) EXPECT_EQ(block[16 + i], c.rgba[i]) << "alphas " << (int)c.a[0] << " channel " << i;
    mem_free(block);
  }
}

TEST(MipFilters, AlphaWeightedLine) {
  // 4x1 RGBA: pairs; then the 2x1 level into 1x1.
  std::vector<uint8_t> px = {200, 0, 0, 0, 100, 50, 0, 128, 0, 0, 0, 255, 255, 255, 255, 255};
  uint8_t *block = chain_from(px, 4, 1, 4);
  img_build_mips_rgba(block, 4, 1);
  const uint8_t *l1 = block + 16;
  EXPECT_EQ(l1[0], 100);  // only the second pixel has weight
  EXPECT_EQ(l1[1], 50);
  EXPECT_EQ(l1[3], 64);  // 128 >> 1
  EXPECT_EQ(l1[4], 127);
  EXPECT_EQ(l1[7], 255);
  const uint8_t *l2 = l1 + 8;
  EXPECT_EQ(l2[0], (100 * 64 + 127 * 255) / (64 + 255));
  EXPECT_EQ(l2[3], (64 + 255) >> 1);
  // The flag takes the larger alpha.
  memcpy(block, px.data(), 16);
  img_mip_level_rgba2x1(block, 4, IMG_MIP_MAX_ALPHA);
  EXPECT_EQ(block[16 + 3], 128);
  mem_free(block);
}

TEST(MipFilters, OnePixelImageIsLeftAlone) {
  uint8_t px[8] = {1, 2, 3, 4, 9, 9, 9, 9};
  img_build_mips(px, 1, 1, 4);
  img_mip_level_rgba(px, 1, 1, 0);
  img_mip_level_rgb(px, 1, 1);
  EXPECT_EQ(px[4], 9);
  EXPECT_EQ(px[0], 1);
}

TEST(MipReduce, PowerOfTwoAndDrops) {
  struct { int w, h, limit, drop, ew, eh; } cases[] = {
      {300, 200, INT_MAX, 0, 256, 128},
      {256, 100, INT_MAX, 0, 256, 64},
      {1024, 1024, 262144, 0, 512, 512},
      {128, 128, INT_MAX, 5, 128, 128},  // 16384 pixels: never dropped
      {1024, 256, INT_MAX, 2, 256, 64},
      {1024, 1024, 1000, 0, 128, 128},   // the limit stops at the 16384-pixel floor
      {1, 1, 0, 3, 1, 1},
  };
  for (auto &c : cases) {
    uint8_t *block = chain_from(pattern(c.w, c.h, 3, 1), c.w, c.h, 3);
    img_build_mips(block, c.w, c.h, 3);
    int w = c.w, h = c.h;
    ASSERT_TRUE(img_reduce_pow2(&block, &w, &h, 3, c.limit, c.drop));
    EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
    mem_free(block);
  }
}

TEST(MipReduce, DroppedChainIsTheOldLowerLevels) {
  std::vector<uint8_t> px = pattern(512, 256, 4, 7);
  uint8_t *ref = chain_from(px, 512, 256, 4);
  img_build_mips(ref, 512, 256, 4);
  uint8_t *block = chain_from(px, 512, 256, 4);
  img_build_mips(block, 512, 256, 4);
  int w = 512, h = 256;
  ASSERT_TRUE(img_reduce_pow2(&block, &w, &h, 4, INT_MAX, 2));
  ASSERT_EQ(w, 128);
  ASSERT_EQ(h, 64);
  size_t skip = (size_t)(512 * 256 + 256 * 128) * 4;
  EXPECT_EQ(memcmp(block, ref + skip, img_mip_chain_bytes(128, 64, 4)), 0);
  mem_free(block);
  mem_free(ref);
}

TEST(MipReduce, NearestSampleResampling) {
  // 3x1 -> 2x1 takes columns 0 and 1 (x * 3 / 2); 5x1 -> 4x1 columns 0, 1, 2, 3.
  std::vector<uint8_t> px = {10, 20, 30, 40, 50};
  uint8_t *block = chain_from(px, 5, 1, 1);
  int w = 5, h = 1;
  ASSERT_TRUE(img_reduce_pow2(&block, &w, &h, 1, INT_MAX, 0));
  ASSERT_EQ(w, 4);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 4 + 2 + 1), (std::vector<uint8_t>{10, 20, 30, 40, 15, 35, 25}));
  mem_free(block);
  uint8_t out[4];
  const uint8_t in[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // 3x3 grey
  img_resample_nearest(in, 3, 3, 1, out, 2, 2);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{1, 2, 4, 5}));
}

// An atlas whose level k is filled with the value 10 + k, laid out as the
// unpacker walks it (level 0 on top, 1 below it on the left, the rest in the
// column at W/2).
static std::vector<uint8_t> atlas(int w, int h0, int ch) {
  int h = h0 * 3 / 2;
  std::vector<uint8_t> px((size_t)w * h * ch, 0);
  int x = 0, y = 0, lw = w, lh = h0, level = 0;
  for (;;) {
    for (int r = 0; r < lh; r++)
      for (int c = 0; c < lw; c++)
        for (int k = 0; k < ch; k++) px[(((size_t)(y + r) * w) + x + c) * ch + k] = (uint8_t)(10 + level);
    if (lw == 1 && lh == 1) break;
    if (y + lh >= h)
      x += lw;
    else
      y += lh;
    img_mip_next_size(&lw, &lh);
    level++;
  }
  return px;
}

TEST(MipAtlas, UnpacksLevelsFromTheirPlaces) {
  for (int ch : {3, 4}) {
    std::vector<uint8_t> px = atlas(64, 64, ch);
    uint8_t *block = chain_from(px, 64, 96, ch);
    int w = 64, h = 96;
    int before = console_lines.write_index;
    ASSERT_TRUE(img_unpack_mip_atlas("atlas.png", &block, &w, &h, ch, 0));
    EXPECT_EQ(console_lines.write_index, before);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    int lw = 64, lh = 64, level = 0;
    const uint8_t *p = block;
    for (;;) {
      size_t n = (size_t)lw * lh * ch;
      for (size_t i = 0; i < n; i++) ASSERT_EQ(p[i], 10 + level) << "level " << level;
      p += n;
      if (lw * lh == 1) break;
      img_mip_next_size(&lw, &lh);
      level++;
    }
    EXPECT_EQ(level, 6);
    mem_free(block);
  }
}

TEST(MipAtlas, InvalidAtlasIsAnOrdinaryImage) {
  struct { int w, h; } cases[] = {
      {64, 100},  // 2H is not 3 x floor(2H / 3)
      {1, 6},     // valid height, but its levels would run off the right edge
      {8, 1},
  };
  for (auto &c : cases) {
    std::vector<uint8_t> px = pattern(c.w, c.h, 4, c.w);
    uint8_t *block = chain_from(px, c.w, c.h, 4);
    uint8_t *ref = chain_from(px, c.w, c.h, 4);
    img_build_mips_flags(ref, c.w, c.h, 4, IMG_MIP_MAX_ALPHA);
    int w = c.w, h = c.h;
    ASSERT_TRUE(img_unpack_mip_atlas("bad.png", &block, &w, &h, 4, IMG_MIP_MAX_ALPHA));
    EXPECT_EQ(last_console_line(), "Warning: Invalid height for custom MIP map in 'bad.png'");
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(memcmp(block, ref, img_mip_chain_bytes(c.w, c.h, 4)), 0) << c.w << "x" << c.h;
    mem_free(block);
    mem_free(ref);
  }
}
