// The terrain file readers on bytes held in memory: header checks, inline
// samples, the heights image's crop and repeat, shadow maps, short and
// out-of-range tile maps, and decal entries cut short.
#include "core/console.h"
#include "core/mem.h"
#include "core/ripemd160.h"
#include "core/stream.h"
#include "terrain/terrain_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Each test hands a byte string to one terrain reader through a memory stream, then checks the
// return value, the output and, where it matters, the next unread byte, which shows where the
// reader stopped. Refusals and warnings are recognised by the newest line of the console, which
// all tests share. Tests that must tell a fresh message from a leftover one print "-" first. No
// files on disk are involved.
std::string newest_console_line() {
  // The write index is the slot to be filled next, so the newest line is one before it. Adding the
  // count first keeps the index from going negative when the ring has just wrapped to 0.
  return console_lines.lines[(console_lines.write_index + CONSOLE_LINE_COUNT - 1) % CONSOLE_LINE_COUNT];
}

// Members are initialised in declaration order, so bytes must stay ahead of s, which is opened on
// its data. Don't copy one: both copies would close the same stream.
struct memory_stream {
  std::string bytes;
  stream *s;
  explicit memory_stream(std::string b) : bytes(std::move(b)), s(stream_open_memory(bytes.data(), bytes.size())) {}
  ~memory_stream() { stream_close(s); }
};

struct header_case {
  const char *text;
  int accepted;
};

// A grid has N = 2^(bits + 1) + 1 points a side, so bits 14 gives N = 32769 and 2 N N =
// 2147614722, above the signed 32-bit limit of 2147483647.
TEST(TerrainFiles, HeaderIsCheckedBeforeAnythingIsSized) {
  const header_case cases[] = {
      {"7 2 -10 50", 1},
      {"1 1 0 0", 1},            // smallest grid, flat
      {"12 1024 0 1", 1},        // largest grid and spacing
      {"5 0.015625 0 1", 1},     // finest spacing: 1/64
      {"0 2 0 1", 0},            // no grid
      {"13 2 0 1", 0},           // heights texture past the usual GL limit
      {"14 2 0 1", 0},           // 2 N N overflows 32 bits
      {"16 2 0 1", 0},
      {"-3 2 0 1", 0},
      {"5 0.0078125 0 1", 0},    // 1/128: the ground levels' doubling runs away
      {"5 0 0 1", 0},
      {"5 -2 0 1", 0},
      {"5 1025 0 1", 0},
      {"5 nan 0 1", 0},
      {"5 inf 0 1", 0},
      {"5 2 nan 1", 0},
      {"5 2 0 nan", 0},
      {"5 2 -inf 1", 0},
      {"5 2 0 inf", 0},
      {"5 2 10 -10", 0},         // max below min
      {"5 2 -3e38 3e38", 0},     // the float span overflows
      {"7 2 -10", 0},            // three numbers
      {"seven 2 -10 50", 0},
      {"", 0},
  };
  for (const header_case &c : cases) {
    memory_stream m(c.text);
    terrain_hf_header h = {99, 99, 99, 99};
    // Without this marker, the message of the previous refused case would pass for this one's, and
    // an accepted case could not be shown to print nothing.
    console_print("-");
    int ok = terrain_header_read(m.s, &h);
    EXPECT_EQ(ok, c.accepted) << c.text;
    if (c.accepted) {
      EXPECT_EQ(newest_console_line(), "-") << c.text;
    } else {
      EXPECT_EQ(newest_console_line(), "Bad height field parameters") << c.text;
      EXPECT_EQ(h.bits, 99) << "a refused header leaves the output alone: " << c.text;
    }
  }
}

// The reader must stop exactly at the body's first byte, because inline samples are raw binary
// introduced by ':'.
TEST(TerrainFiles, HeaderBlankEatsWhiteSpaceBeforeTheBody) {
  memory_stream m("7 2 -10 50 \n\t :rest");
  terrain_hf_header h;
  ASSERT_EQ(terrain_header_read(m.s, &h), 1);
  EXPECT_EQ(h.bits, 7);
  EXPECT_EQ(h.spacing, 2.0f);
  EXPECT_EQ(h.height_min, -10.0f);
  EXPECT_EQ(h.height_max, 50.0f);
  EXPECT_EQ(stream_getc(m.s), ':');
}

TEST(TerrainFiles, InlineSamplesGiveExactEndsAndFeedTheDigest) {
  const int n = 5;
  std::vector<uint16_t> samples(n * n);
  // Steps of 2731 spread the samples over the 16-bit range; only the last one wraps, 24 * 2731 =
  // 65544 becoming 8.
  for (int i = 0; i < n * n; i++)
    samples[(size_t)i] = (uint16_t)(i * 2731 % 65536);
  samples[3] = 0;
  samples[7] = 65535;
  std::string body;
  for (uint16_t s : samples) {
    // Samples are stored low byte first: 2731 (0x0AAB) becomes AB 0A.
    body += (char)(s & 255);
    body += (char)(s >> 8);
  }
  memory_stream m(body + "tail");
  std::vector<float> heights((size_t)n * n, -1);
  // The digest covers the sample bytes as stored, not the heights made from them. The reader only
  // updates the context; finishing it is left to the caller.
  ripemd160_context got, want;
  ripemd160_init(&got);
  ripemd160_init(&want);
  ripemd160_update(&want, body.data(), body.size());
  ripemd160_final(&want);
  ASSERT_EQ(terrain_samples_read(m.s, n, -10, 50, heights.data(), &got), 1);
  ripemd160_final(&got);
  EXPECT_EQ(0, memcmp(got.digest, want.digest, RIPEMD160_DIGEST_BYTES));
  EXPECT_EQ(heights[3], -10.0f);
  EXPECT_EQ(heights[7], 50.0f);
  // The comparison is exact, so the expected value is worked out in double and narrowed once, at
  // the end.
  for (int i = 0; i < n * n; i++)
    EXPECT_EQ(heights[(size_t)i], (float)(-10.0 + 60.0 * samples[(size_t)i] / 65535.0)) << i;
  EXPECT_EQ(stream_getc(m.s), 't');
}

// A 5 x 5 grid needs 50 bytes and gets 49. The digest is optional, so null is passed.
TEST(TerrainFiles, InlineSamplesCutShortAreRefused) {
  memory_stream m(std::string(2 * 25 - 1, '\x10'));
  std::vector<float> heights(25);
  EXPECT_EQ(terrain_samples_read(m.s, 5, 0, 1, heights.data(), nullptr), 0);
  EXPECT_EQ(newest_console_line(), "Height samples end early");
}

TEST(TerrainFiles, ImageSamplesRepeatTheLastColumnAndCropRows) {
  // 200 x 300 image for a 257-point grid: columns past 199 repeat column
  // 199, rows past 256 are never read.
  const int w = 200, h = 300, n = 257;
  std::vector<uint16_t> image((size_t)w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      image[(size_t)y * w + x] = (uint16_t)(y * 211 + x);
  std::vector<float> heights((size_t)n * n);
  // With limits 0 and 65535 a height equals its sample, so each result names the pixel it came
  // from.
  terrain_samples_from_image(image.data(), w, h, n, 0, 65535, heights.data(), nullptr);
  for (int z : {0, 1, 100, 255, 256})
    for (int x : {0, 1, 198, 199, 200, 256}) {
      int col = x < w ? x : w - 1;
      EXPECT_EQ(heights[(size_t)z * n + x], (float)(z * 211 + col)) << x << "," << z;
    }
}

TEST(TerrainFiles, ShadowsMustMatchTheGridAndAreComplemented) {
  auto pgm = [](int w, int h) {
    std::string p = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int i = 0; i < w * h; i++)
      p += (char)(i % 251);
    return p;
  };
  {
    memory_stream m(pgm(9, 9));
    uint8_t *shadows = nullptr;
    ASSERT_EQ(terrain_shadows_read(m.s, 9, &shadows), 1);
    // Shadows are stored as 255 minus the file's value, so 0 means fully lit and pixel 10 becomes
    // 245.
    for (int i = 0; i < 81; i++)
      EXPECT_EQ(shadows[i], 255 - i % 251) << i;
    // On success the array belongs to the caller.
    mem_free(shadows);
  }
  for (auto size : {std::pair<int, int>{8, 9}, {9, 8}, {256, 256}}) {
    memory_stream m(pgm(size.first, size.second));
    // A junk non-null pointer proves that a refusal clears the output; it must never be read or
    // freed.
    uint8_t *shadows = (uint8_t *)1;
    EXPECT_EQ(terrain_shadows_read(m.s, size.first == 256 ? 257 : 9, &shadows), 0);
    EXPECT_EQ(shadows, nullptr);
  }
  memory_stream bad("P5\n9 9\n255\nshort");
  uint8_t *shadows = nullptr;
  console_print("-");
  EXPECT_EQ(terrain_shadows_read(bad.s, 9, &shadows), 0);
  EXPECT_EQ(newest_console_line(), "Error reading shadows");
}

TEST(TerrainFiles, TileMapIsClampedAndAShortOneZeroFilled) {
  // bits 2: 16 bytes.
  std::string bytes = {0, 1, 2, 3, 4, 9, (char)255, 3, 0, 1, 2, 3, 5, 6, 7, 8};
  // The length is both the number of bytes supplied and the expected return value. With 4 tiles
  // the highest index is 3, so 4, 9 and 255 all become 3; bytes count as unsigned.
  struct tile_case {
    int length, tile_count;
    std::vector<int> expected;
  } cases[] = {
      {16, 4, {0, 1, 2, 3, 3, 3, 3, 3, 0, 1, 2, 3, 3, 3, 3, 3}},
      {16, 0, {0, 1, 2, 3, 4, 9, 255, 3, 0, 1, 2, 3, 5, 6, 7, 8}},  // no tiles: nothing to clamp to
      {16, 256, {0, 1, 2, 3, 4, 9, 255, 3, 0, 1, 2, 3, 5, 6, 7, 8}},
      {6, 4, {0, 1, 2, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const tile_case &c : cases) {
    memory_stream m(bytes.substr(0, (size_t)c.length));
    // The 0xAA fill shows that the missing tail is really written as zeros, not just left alone.
    std::vector<uint8_t> map(16, 0xAA);
    console_print("-");
    EXPECT_EQ(terrain_tilemap_read(m.s, "@t/tilemap", 2, c.tile_count, map.data()), c.length);
    for (int i = 0; i < 16; i++)
      EXPECT_EQ(map[(size_t)i], c.expected[(size_t)i]) << "length " << c.length << " byte " << i;
    if (c.length < 16)
      EXPECT_EQ(newest_console_line(),
                "Tile map '@t/tilemap' is short: " + std::to_string(c.length) + " of 16 bytes");
    else
      EXPECT_EQ(newest_console_line(), "-");
  }
}

TEST(TerrainFiles, DecalEntriesStopAtTheFirstCutShort) {
  // The second entry has blanks inside its brackets and none after them, and both are accepted.
  // Each scan carries on where the last one stopped.
  memory_stream m("[10 20] 0.5 1 2 mud.png\n[ 1.5 -2 ]0 3 4 @t/arrow.png\n[5 6] 1 2 3\n");
  terrain_decal_entry e;
  ASSERT_EQ(terrain_decal_scan(m.s, &e), 1);
  EXPECT_EQ(e.x, 10.0f);
  EXPECT_EQ(e.z, 20.0f);
  EXPECT_EQ(e.angle, 0.5f);
  EXPECT_EQ(e.size, 1.0f);
  EXPECT_EQ(e.aspect, 2.0f);
  EXPECT_STREQ(e.texture, "mud.png");
  ASSERT_EQ(terrain_decal_scan(m.s, &e), 1);
  EXPECT_EQ(e.x, 1.5f);
  EXPECT_EQ(e.z, -2.0f);
  EXPECT_STREQ(e.texture, "@t/arrow.png");
  // The third entry ends before its name.
  EXPECT_EQ(terrain_decal_scan(m.s, &e), 0);
  // Here the aspect is missing too, so the scan fails among the numbers rather than at the name.
  memory_stream numbers_cut("[5 6] 1 2");
  EXPECT_EQ(terrain_decal_scan(numbers_cut.s, &e), 0);
  memory_stream no_bracket("5 6 1 2 3 a.png");
  EXPECT_EQ(terrain_decal_scan(no_bracket.s, &e), 0);
}

TEST(TerrainFiles, DecalNamesLongerThanTheBufferAreCut) {
  std::string name(2000, 'n');
  memory_stream m("[1 2] 3 4 5 " + name + "\n");
  terrain_decal_entry e;
  ASSERT_EQ(terrain_decal_scan(m.s, &e), 1);
  // 1023 characters and the terminator are what fits.
  EXPECT_EQ(strlen(e.texture), 1023u);
}

}  // namespace
