// PPM, PGM and Z6/Z7: headers with comments and CRLF, sample scaling, the
// Z predictor, refusals, and the PNG-first loaders.
#include "render/image_raster.h"

#include "core/mem.h"
#include "core/stream.h"
#include "image_fixtures.h"
#include "render/image_mip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct decoded {
  int ok = 0, w = -7, h = -7;
  std::vector<uint8_t> level0;  // empty unless ok
  std::vector<uint8_t> chain;
};

static decoded take(int ok, uint8_t *pixels, int w, int h, int ch, int chain) {
  decoded d;
  d.ok = ok;
  d.w = w;
  d.h = h;
  if (ok) {
    d.level0.assign(pixels, pixels + (size_t)w * h * ch);
    if (chain) d.chain.assign(pixels, pixels + img_mip_chain_bytes(w, h, ch));
    mem_free(pixels);
  }
  return d;
}

// Decodes bytes held in memory: the token is read first, as loaders do.
static decoded decode(const std::string &bytes, int channels) {
  stream *s = stream_open_memory(bytes.data(), bytes.size());
  uint8_t *px = nullptr;
  int w = -7, h = -7;
  int ok = img_read_raster(s, channels, &px, &w, &h);
  stream_close(s);
  return take(ok, px, w, h, channels, 1);
}

static decoded decode_pgm(const std::string &bytes) {
  stream *s = stream_open_memory(bytes.data(), bytes.size());
  uint8_t *px = nullptr;
  int w = -7, h = -7;
  int ok = img_read_pgm(s, &px, &w, &h);
  stream_close(s);
  return take(ok, px, w, h, 1, 0);
}

static std::vector<uint8_t> bytes_of(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }

TEST(RasterPpm, AsciiWithCommentsAndCrlf) {
  decoded d = decode("P3\r\n# made by hand\r\n2 # width\r\n#height next\r\n1\r\n# maxval\r\n255\r\n"
                     "1 2 3 # a comment between samples\r\n 250 251 252\r\n",
                     3);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.w, 2);
  EXPECT_EQ(d.h, 1);
  EXPECT_EQ(d.level0, bytes_of({1, 2, 3, 250, 251, 252}));
  // The chain is filled: 2x1 -> 1x1.
  EXPECT_EQ(std::vector<uint8_t>(d.chain.begin() + 6, d.chain.end()), bytes_of({125, 126, 127}));
}

TEST(RasterPpm, SampleScaling) {
  // Raw: floor(b * 255 / maxval) in 8 bits, so 15 -> 255, 7 -> 119, 16 wraps.
  decoded raw = decode(std::string("P6\n# c\n3 1\n15\n") + std::string("\x0f\x07\x00\x10\x01\x02\x03\x04\x05", 9), 3);
  ASSERT_TRUE(raw.ok);
  EXPECT_EQ(raw.level0, bytes_of({255, 119, 0, (16 * 255 / 15) & 255, 17, 34, 51, 68, 85}));
  // ASCII: an unreadable sample is -1 -> -255 / maxval, truncated, in 8 bits.
  decoded ascii = decode("P3 1 1 255 7 x", 3);
  ASSERT_TRUE(ascii.ok);
  EXPECT_EQ(ascii.level0, bytes_of({7, 255, 255}));
  decoded big = decode("P3 1 1 65535 65535 32768 4000000000", 3);  // no 32-bit overflow in v * 255
  ASSERT_TRUE(big.ok);
  EXPECT_EQ(big.level0[0], 255);
  EXPECT_EQ(big.level0[1], 127);
}

TEST(RasterPgm, RawAndAscii) {
  decoded raw = decode_pgm(std::string("P5\r\n#shadows\r\n2 2\r\n255\n") + "\x01\x02\xfe\xff");
  ASSERT_TRUE(raw.ok);
  EXPECT_EQ(raw.w, 2);
  EXPECT_EQ(raw.level0, bytes_of({1, 2, 254, 255}));
  decoded ascii = decode_pgm("P2\n# grey\n3 1\n# maxval\n4\n0 2 4\n");
  ASSERT_TRUE(ascii.ok);
  EXPECT_EQ(ascii.level0, bytes_of({0, 127, 255}));
  // A file that ends early: the samples past its end are unreadable, each
  // -255 / maxval in 8 bits, the same as one unreadable word in the middle.
  decoded short_file = decode_pgm("P2 3 2 5 5 1");
  ASSERT_TRUE(short_file.ok);
  EXPECT_EQ(short_file.level0, bytes_of({255, 51, 205, 205, 205, 205}));
  // A large grid of them (the fuzzer's 63-byte shadows file claimed 2.5 M
  // samples and took half a minute): every sample is filled.
  decoded large = decode_pgm("P2 2000 1000 255 9");
  ASSERT_TRUE(large.ok);
  ASSERT_EQ(large.level0.size(), 2000000u);
  EXPECT_EQ(large.level0[0], 9);
  EXPECT_EQ(large.level0[1], 255);
  EXPECT_EQ(large.level0[1999999], 255);
}

TEST(RasterZ, ExamplesFromTheFormat) {
  decoded flat = decode(std::string("Z6\n2 2\n") + std::string("\x0a\x14\x1e\0\0\0\0\0\0\0\0\0", 12), 3);
  ASSERT_TRUE(flat.ok);
  EXPECT_EQ(flat.level0, bytes_of({10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30}));
  decoded one = decode(std::string("Z7 1 1\n") + "\x0c\x22\x38\x4e", 4);
  ASSERT_TRUE(one.ok);
  EXPECT_EQ(one.level0, bytes_of({12, 34, 56, 78}));
  decoded row = decode(std::string("Z6\n3 1\n") + std::string("\x64\0\0\x05\0\0\xfb\0\0", 9), 3);
  ASSERT_TRUE(row.ok);
  EXPECT_EQ(row.level0, bytes_of({100, 0, 0, 105, 0, 0, 100, 0, 0}));
}

TEST(RasterZ, PredictorRoundTripAndChannelConversion) {
  const int w = 7, h = 5;
  std::vector<uint8_t> px(w * h * 4);
  for (size_t i = 0; i < px.size(); i++) px[i] = (uint8_t)(i * 37 % 251 + (i % 3) * 80);
  decoded rgba = decode(fixture_z_bytes(px, w, h, 4), 4);
  ASSERT_TRUE(rgba.ok);
  EXPECT_EQ(rgba.level0, px);
  // The same Z7 read as RGB keeps R, G, B exactly.
  decoded rgb = decode(fixture_z_bytes(px, w, h, 4), 3);
  ASSERT_TRUE(rgb.ok);
  for (int i = 0; i < w * h; i++)
    for (int c = 0; c < 3; c++) ASSERT_EQ(rgb.level0[i * 3 + c], px[i * 4 + c]);
  // A Z6 read as RGBA is opaque.
  std::vector<uint8_t> px3(w * h * 3);
  for (int i = 0; i < w * h; i++)
    for (int c = 0; c < 3; c++) px3[i * 3 + c] = px[i * 4 + c];
  decoded opaque = decode(fixture_z_bytes(px3, w, h, 3), 4);
  ASSERT_TRUE(opaque.ok);
  for (int i = 0; i < w * h; i++) {
    for (int c = 0; c < 3; c++) ASSERT_EQ(opaque.level0[i * 4 + c], px3[i * 3 + c]);
    ASSERT_EQ(opaque.level0[i * 4 + 3], 255);
  }
  // Level 1 is the alpha-weighted filter of level 0.
  std::vector<uint8_t> ref(img_mip_chain_bytes(w, h, 4));
  memcpy(ref.data(), px.data(), px.size());
  img_build_mips(ref.data(), w, h, 4);
  EXPECT_EQ(rgba.chain, ref);
}

TEST(RasterZ, OnlyOneByteAfterTheHeight) {
  // "\r\n" after the height: the "\n" (10) is the first stored byte.
  decoded d = decode(std::string("Z6\n1 1\r\n") + "\x05\x06", 3);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.level0, bytes_of({10, 5, 6}));
}

TEST(RasterZ, ShortBodyReadsAs255) {
  decoded d = decode(std::string("Z6\n2 1\n") + "\x10\x20", 3);
  ASSERT_TRUE(d.ok);
  // Missing stored bytes are 255, added to the prediction like any other.
  EXPECT_EQ(d.level0, bytes_of({16, 32, 255, 15, 31, 254}));
}

TEST(RasterRefusals, BadHeadersAndTruncation) {
  struct { const char *name; std::string bytes; const char *message; } cases[] = {
      {"ppm maxval missing", "P6 2 2", ""},
      {"ppm negative width", "P3 -2 2 255 1 2 3", "Image size -2x2 out of range\n"},
      {"ppm maxval 0", "P3 1 1 0 1 2 3", "Image maxval 0 out of range\n"},
      {"ppm zero height", "P6 4 0 255\n", "Image size 4x0 out of range\n"},
      {"ppm too wide", "P6 16385 1 255\n", "Image size 16385x1 out of range\n"},
      {"ppm huge", "P6 2000000000 2000000000 255\n", "Image size 2000000000x2000000000 out of range\n"},
      {"ppm short raw body", "P6 2 2 255\n\x01\x02\x03", "Image data ends early\n"},
      {"z6 no height", "Z6 5", ""},
      {"z7 negative", "Z7 -1 4\n", ""},
      {"z7 too tall", "Z7 1 16385\n", "Image size 1x16385 out of range\n"},
      {"z6 zero", "Z6 0 3\n", "Image size 0x3 out of range\n"},
      {"unknown token", "P4 1 1\n\x01", ""},
      {"empty", "", ""},
  };
  for (auto &c : cases) {
    int before = console_lines.write_index;
    decoded d = decode(c.bytes, 3);
    EXPECT_FALSE(d.ok) << c.name;
    EXPECT_EQ(d.w, -7) << c.name;  // outputs untouched
    EXPECT_EQ(console_since(before), c.message) << c.name;
  }
  struct { std::string bytes; const char *message; } pgm[] = {
      {"", ""},
      {"P5 2 2", ""},
      {"P2 1 1 0 1", "Image maxval 0 out of range\n"},
      {"P5 3 3 255\n\x01", "Image data ends early\n"},
      {"P5 16385 16385 255\n", "Image size 16385x16385 out of range\n"},
  };
  for (auto &c : pgm) {
    int before = console_lines.write_index;
    decoded d = decode_pgm(c.bytes);
    EXPECT_FALSE(d.ok) << c.bytes;
    EXPECT_EQ(console_since(before), c.message) << c.bytes;
  }
}

TEST(RasterLoaders, PngFirstThenTokenFormats) {
  image_dir dir;
  // A 2x1 RGBA PNG loaded as RGB loses its alpha; as RGBA keeps it.
  fixture::write_file(dir / "a.png", fixture_png_bytes(fixture_png_rgb(2, 1, 4, {1, 2, 3, 4, 5, 6, 7, 8})));
  fixture::write_file(dir / "b.ppm", "P3 1 1 255 9 8 7\n");
  fixture::write_file(dir / "c.z7", std::string("Z7 1 1\n") + "\x0c\x22\x38\x4e");
  fixture::write_file(dir / "d.txt", "hello world\n");
  struct { const char *file; int channels; std::vector<uint8_t> level0; } cases[] = {
      {"a.png", 3, {1, 2, 3, 5, 6, 7}},
      {"a.png", 4, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"b.ppm", 3, {9, 8, 7}},
      {"b.ppm", 4, {9, 8, 7, 255}},
      {"c.z7", 3, {12, 34, 56}},
      {"c.z7", 4, {12, 34, 56, 78}},
  };
  for (auto &c : cases) {
    uint8_t *px;
    int w, h;
    std::string path = dir / c.file;
    int ok = c.channels == 3 ? img_load_rgb(path.c_str(), &px, &w, &h) : img_load_rgba(path.c_str(), &px, &w, &h);
    decoded d = take(ok, px, w, h, c.channels, 1);
    ASSERT_TRUE(d.ok) << c.file;
    EXPECT_EQ(d.level0, c.level0) << c.file << " as " << c.channels;
    if (w == 2) {
      EXPECT_EQ(d.chain.size(), (size_t)3 * c.channels);
    }
  }
  uint8_t *px;
  int w, h;
  EXPECT_FALSE(img_load_rgb((dir / "d.txt").c_str(), &px, &w, &h));
  EXPECT_FALSE(img_load_rgba((dir / "missing.png").c_str(), &px, &w, &h));
}
