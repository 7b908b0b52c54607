// PNG reading and writing: colour types, info text and its tags, 16-bit
// grey, bottom-row-first writing, deterministic output, and refusals of
// truncated and oversize files.
#include "render/image_png.h"

#include "core/mem.h"
#include "core/stream.h"
#include "image_fixtures.h"
#include "render/image_mip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// These tests drive the PNG reader and writer end to end. A fixture describes an image, is encoded
// to bytes, goes in through the memory decoder or through a file in an image_dir, and comes back
// for comparison as plain vectors. Both colour read helpers end in keep, which copies the block
// and frees it, so tests using png_result release nothing themselves, while the 16-bit grey tests
// free their own samples. The level0 vector covers the full-size picture and chain the whole mip
// chain; both stay empty when ok is 0.
struct png_result {
  int ok = 0, w = 0, h = 0, ch = 0;
  std::vector<uint8_t> level0, chain;
  std::string info;
  bool has_info = false;
};

// Takes ownership of px and info when ok is set: both are copied, then freed. A failed read
// returns before either is touched, so px may still be null then.
static png_result keep(int ok, uint8_t *px, int w, int h, int ch, char *info) {
  png_result r;
  r.ok = ok;
  if (!ok) return r;
  r.w = w;
  r.h = h;
  r.ch = ch;
  r.level0.assign(px, px + (size_t)w * h * ch);
  // The reader must hand back a block with room for every mip level, not just the picture: a 2x2
  // RGBA image gives 16 + 4 = 20 bytes here.
  r.chain.assign(px, px + img_mip_chain_bytes(w, h, ch));
  // Kept apart from the string so that a null info can be told from an empty text.
  r.has_info = info != nullptr;
  if (info) r.info = info;
  mem_free(px);
  mem_free(info);
  return r;
}

static png_result read_file(const std::string &path) {
  uint8_t *px = nullptr;
  int w = 0, h = 0, ch = 0;
  char *info = nullptr;
  int ok = img_read_png(path.c_str(), &px, &w, &h, &ch, &info);
  return keep(ok, px, w, h, ch, info);
}

static png_result read_bytes(const std::string &bytes) {
  uint8_t *px = nullptr;
  int w = 0, h = 0, ch = 0;
  char *info = nullptr;
  int ok = img_decode_png(bytes.data(), bytes.size(), "memory.png", &px, &w, &h, &ch, &info);
  return keep(ok, px, w, h, ch, info);
}

static std::vector<uint8_t> bytes_of(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }

TEST(PngRead, ColourTypesBecomeRgbOrRgba) {
  // Rows hold the bytes as stored in the file, and fields left unset keep the fixture's defaults,
  // one 8-bit RGB pixel. In the 1-bit case 0xA0 is 1010 0000, so its top three bits give white,
  // black, white. In the grey tRNS case the value 6 is the transparent one, so that pixel gets
  // alpha 0 and the image gains a fourth channel.
  struct { const char *name; png_fixture f; int ch; std::vector<uint8_t> level0; } cases[] = {
      {"grey 8", [] { png_fixture f; f.width = 2; f.colour_type = PNG_COLOR_TYPE_GRAY; f.rows = {0x80, 0x11}; return f; }(),
       3, {0x80, 0x80, 0x80, 0x11, 0x11, 0x11}},
      {"grey 1-bit", [] { png_fixture f; f.width = 3; f.colour_type = PNG_COLOR_TYPE_GRAY; f.bit_depth = 1; f.rows = {0xA0}; return f; }(),
       3, {255, 255, 255, 0, 0, 0, 255, 255, 255}},
      {"grey alpha", [] { png_fixture f; f.colour_type = PNG_COLOR_TYPE_GRAY_ALPHA; f.rows = {9, 200}; return f; }(),
       4, {9, 9, 9, 200}},
      {"grey tRNS", [] { png_fixture f; f.width = 2; f.colour_type = PNG_COLOR_TYPE_GRAY; f.rows = {5, 6}; f.trns_grey = 6; return f; }(),
       4, {5, 5, 5, 255, 6, 6, 6, 0}},
      {"palette tRNS", [] {
         // The rows are palette indices, so entry 1 comes out first. Only entry 0 has a listed
         // alpha, 77; entries past the end of that list are opaque.
         png_fixture f; f.width = 2; f.colour_type = PNG_COLOR_TYPE_PALETTE; f.rows = {1, 0};
         f.palette = {{10, 20, 30}, {40, 50, 60}}; f.trns_alpha = {77}; return f; }(),
       4, {40, 50, 60, 255, 10, 20, 30, 77}},
      {"palette", [] {
         png_fixture f; f.colour_type = PNG_COLOR_TYPE_PALETTE; f.rows = {0}; f.palette = {{1, 2, 3}}; return f; }(),
       3, {1, 2, 3}},
      {"rgb 16", [] { png_fixture f; f.bit_depth = 16; f.rows = {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x00}; return f; }(),
       3, {0x12, 0xAB, 0xFF}},
      {"rgba interlaced", [] {
         // Interlacing changes only the order inside the file, so the decoded pixels must equal
         // the input order.
         png_fixture f = fixture_png_rgb(3, 2, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
         f.interlace = PNG_INTERLACE_ADAM7; return f; }(),
       4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
  };
  for (auto &c : cases) {
    std::string bytes = fixture_png_bytes(c.f);
    // Stops here if the fixture could not be encoded, so that this is not mistaken for a decoder
    // failure.
    ASSERT_FALSE(bytes.empty()) << c.name;
    png_result r = read_bytes(bytes);
    ASSERT_TRUE(r.ok) << c.name;
    EXPECT_EQ(r.ch, c.ch) << c.name;
    EXPECT_EQ(r.level0, c.level0) << c.name;
    EXPECT_FALSE(r.has_info) << c.name;
  }
}

TEST(PngRead, InfoTextFromChunksAndSideFile) {
  image_dir dir;
  png_fixture f = fixture_png_rgb(1, 1, 3, {1, 2, 3});
  f.texts = {"A"};
  f.end_texts = {"C"};
  fixture::write_file(dir / "t.png", fixture_png_bytes(f));
  // The side file's name is the full image name plus .info; the .png stays in it.
  fixture::write_file(dir / "t.png.info", "B");
  png_result r = read_file(dir / "t.png");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.info, "ACB");  // chunks before the data, after it, then the side file
  fixture::write_file(dir / "plain.png", fixture_png_bytes(fixture_png_rgb(1, 1, 3, {1, 2, 3})));
  png_result none = read_file(dir / "plain.png");
  ASSERT_TRUE(none.ok);
  EXPECT_FALSE(none.has_info);
}

TEST(PngRead, MaxAlphaTagFromChunkOrSideFile) {
  // A 2x2 block with one opaque pixel: alpha 255 with the tag, 63 without.
  std::vector<uint8_t> px = {200, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  image_dir dir;
  png_fixture tagged = fixture_png_rgb(2, 2, 4, px);
  // The tag sits between other characters, so it has to be found inside the text and not only as
  // the whole of it.
  tagged.texts = {"x[mip_max_alpha]y"};
  fixture::write_file(dir / "chunk.png", fixture_png_bytes(tagged));
  fixture::write_file(dir / "side.png", fixture_png_bytes(fixture_png_rgb(2, 2, 4, px)));
  fixture::write_file(dir / "side.png.info", "[compress] [mip_max_alpha]\n");
  fixture::write_file(dir / "none.png", fixture_png_bytes(fixture_png_rgb(2, 2, 4, px)));
  for (const char *name : {"chunk.png", "side.png"}) {
    png_result r = read_file(dir / name);
    ASSERT_TRUE(r.ok);
    // Level 0 takes 2 * 2 * 4 = 16 bytes, so offset 16 is the red of the single level 1 pixel and
    // 19 its alpha.
    EXPECT_EQ(r.chain[16 + 3], 255) << name;
    // Colour is weighted by alpha, so the three transparent pixels add nothing and red stays 200
    // instead of falling to 50.
    EXPECT_EQ(r.chain[16 + 0], 200) << name;
  }
  png_result plain = read_file(dir / "none.png");
  EXPECT_EQ(plain.chain[16 + 3], 63);
  EXPECT_EQ(img_mip_flags_from_info("[mip_custom][mip_max_alpha]"), IMG_MIP_CUSTOM | IMG_MIP_MAX_ALPHA);
  // Null text yields no flags, so an image without info needs no special case.
  EXPECT_EQ(img_mip_flags_from_info(nullptr), 0);
}

TEST(PngRead, CustomMipTagUnpacksAnAtlas) {
  // 4x6 atlas: level 0 (4x4) is 10, level 1 (2x2) at (0,4) is 20, level 2
  // (1x1) at (2,4) is 30; the rest is filler that must not appear.
  std::vector<uint8_t> px(4 * 6 * 3, 99);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++)
      for (int c = 0; c < 3; c++) px[(y * 4 + x) * 3 + c] = 10;
  for (int y = 4; y < 6; y++)
    for (int x = 0; x < 2; x++)
      for (int c = 0; c < 3; c++) px[(y * 4 + x) * 3 + c] = 20;
  for (int c = 0; c < 3; c++) px[(4 * 4 + 2) * 3 + c] = 30;
  png_fixture f = fixture_png_rgb(4, 6, 3, px);
  f.texts = {"[mip_custom]"};
  png_result r = read_bytes(fixture_png_bytes(f));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.w, 4);
  EXPECT_EQ(r.h, 4);
  // The full chain is 48 + 12 + 3 = 63 bytes. Filtering level 0 would give 10 at every level, so
  // the 20 and 30 prove that the lower levels came from the atlas.
  std::vector<uint8_t> want(16 * 3, 10);
  want.insert(want.end(), 4 * 3, 20);
  want.insert(want.end(), 3, 30);
  EXPECT_EQ(r.chain, want);
}

TEST(PngRead, RefusesBadFilesCleanly) {
  png_fixture f = fixture_png_rgb(4, 4, 4, std::vector<uint8_t>(64, 7));
  std::string good = fixture_png_bytes(f);
  std::string wide = good, tall = good, zero = good;
  // 16385 is one past the largest accepted side.
  fixture_png_set_size(&wide, 16385, 4);
  fixture_png_set_size(&tall, 4, 100000);
  fixture_png_set_size(&zero, 0, 4);
  std::string no_sig = good;
  no_sig[1] = 'Q';
  size_t idat = fixture_png_chunk(good, "IDAT");
  // A cut inside a text chunk after the image data: every pixel was read,
  // and libpng would spin on stale bytes if a short read went unreported.
  png_fixture texted = f;
  texted.end_texts = {"a comment long enough to be cut in the middle"};
  std::string late = fixture_png_bytes(texted);
  // A chunk ends with a 4-byte checksum, so cutting 20 bytes before IEND removes that and the last
  // 16 bytes of the text.
  late.resize(fixture_png_chunk(late, "IEND") - 20);
  // The offset of IDAT points at its length field: adding 12 keeps the length, the type and four
  // data bytes. The end chunk is 12 bytes long, so the cut before it leaves all the image data in
  // place.
  struct { const char *name; std::string bytes; } cases[] = {
      {"no signature", no_sig},
      {"signature only", good.substr(0, 8)},
      {"cut in the header", good.substr(0, 20)},
      {"cut in the data", good.substr(0, idat + 12)},
      {"cut before the end chunk", good.substr(0, good.size() - 12)},
      {"cut in a late text chunk", late},
      {"too wide", wide},
      {"too tall", tall},
      {"zero width", zero},
      {"empty", ""},
  };
  for (auto &c : cases) EXPECT_FALSE(read_bytes(c.bytes).ok) << c.name;
  // The undamaged file must decode, or the refusals above would prove nothing.
  EXPECT_TRUE(read_bytes(good).ok);
  image_dir dir;
  EXPECT_FALSE(read_file(dir / "missing.png").ok);
}

// libpng allocates a text chunk whole at the length the file claims; a
// chunk beyond the ceiling never reaches memory, so a few bytes cannot ask
// for gigabytes and a huge comment does not become the info text.
TEST(PngRead, TextChunksBeyondTheCeilingAreNotRead) {
  png_fixture f = fixture_png_rgb(2, 2, 3, std::vector<uint8_t>(12, 9));
  f.texts = {"[mip_max_alpha]" + std::string(9 << 20, 'x')};
  png_result big = read_bytes(fixture_png_bytes(f));
  // Either outcome passes: the file is refused, or it is read with less than 1 MiB of info text.
  EXPECT_TRUE(!big.ok || big.info.size() < (1u << 20));
  f.texts = {"small tag"};
  std::string small = fixture_png_bytes(f);
  EXPECT_EQ(read_bytes(small).info, "small tag");
  // The same text chunk claiming 2 GB, with nothing behind it.
  size_t text = fixture_png_chunk(small, "tEXt");
  // The explicit length 15 is needed because the literal contains zero bytes, which would
  // otherwise end the string after its first byte. It covers 4 bytes of length, 4 of type and the
  // 7 of the keyword.
  std::string claim = small.substr(0, text) + std::string("\x7f\x00\x00\x00tEXtComment", 15);
  EXPECT_FALSE(read_bytes(claim).ok);
}

TEST(PngGrey16, SamplesFromEveryColourType) {
  image_dir dir;
  // An 8-bit value v widens to v * 257, so 0x80 becomes 0x8080 and 255 reaches 0xFFFF exactly. The
  // rgba case is white with alpha 0 and must stay white.
  struct { const char *name; png_fixture f; std::vector<uint16_t> samples; } cases[] = {
      {"grey 8", [] { png_fixture f; f.width = 2; f.colour_type = PNG_COLOR_TYPE_GRAY; f.rows = {0x80, 0x01}; return f; }(),
       {0x8080, 0x0101}},
      {"grey 16", [] { png_fixture f; f.width = 2; f.colour_type = PNG_COLOR_TYPE_GRAY; f.bit_depth = 16;
                        // PNG stores 16-bit samples high byte first.
                        f.rows = {0x12, 0x34, 0xFE, 0xDC}; return f; }(),
       {0x1234, 0xFEDC}},
      {"rgb grey pixels", [] { png_fixture f; f.rows = {50, 50, 50}; return f; }(), {50 * 257}},
      {"rgba", [] { png_fixture f = fixture_png_rgb(1, 1, 4, {255, 255, 255, 0}); return f; }(), {0xFFFF}},
      {"palette", [] { png_fixture f; f.colour_type = PNG_COLOR_TYPE_PALETTE; f.rows = {0}; f.palette = {{0, 0, 0}}; return f; }(),
       {0}},
      // Its transparency expands the palette to RGBA: the alpha must go too.
      {"palette tRNS", [] {
         png_fixture f; f.width = 2; f.colour_type = PNG_COLOR_TYPE_PALETTE; f.rows = {1, 0};
         f.palette = {{0x40, 0x40, 0x40}, {0x90, 0x90, 0x90}}; f.trns_alpha = {0}; return f; }(),
       {0x9090, 0x4040}},
      {"grey alpha 16", [] { png_fixture f; f.colour_type = PNG_COLOR_TYPE_GRAY_ALPHA; f.bit_depth = 16;
                              // The alpha here is 0, yet the grey is kept: alpha is dropped, not
                              // multiplied in.
                              f.rows = {0x12, 0x34, 0, 0}; return f; }(),
       {0x1234}},
  };
  for (auto &c : cases) {
    std::string path = dir / "g.png";
    fixture::write_file(path, fixture_png_bytes(c.f));
    uint16_t *s = nullptr;
    int w = 0, h = 0;
    ASSERT_TRUE(img_read_png_grey16(path.c_str(), &s, &w, &h)) << c.name;
    ASSERT_EQ((size_t)w * h, c.samples.size()) << c.name;
    EXPECT_EQ(std::vector<uint16_t>(s, s + w * h), c.samples) << c.name;
    mem_free(s);
  }
  // A colour pixel becomes a grey between its channels.
  png_fixture red;
  red.rows = {255, 0, 0};
  fixture::write_file(dir / "red.png", fixture_png_bytes(red));
  uint16_t *s;
  int w, h;
  ASSERT_TRUE(img_read_png_grey16((dir / "red.png").c_str(), &s, &w, &h));
  // The wide bounds leave the exact channel weights open; an equal third, 0x5555, would pass.
  EXPECT_GT(s[0], 0x2000);
  EXPECT_LT(s[0], 0x8000);
  mem_free(s);
}

TEST(PngWrite, Grey16RoundTripsExactly) {
  image_dir dir;
  const int w = 5, h = 3;
  std::vector<uint16_t> samples(w * h);
  // The largest value is 14 * 4099 + 1 = 57387, so nothing wraps and all samples differ. Their
  // high and low bytes differ as well, so a byte swap would show.
  for (int i = 0; i < w * h; i++) samples[i] = (uint16_t)(i * 4099 + 1);
  std::string path = dir / "height.png";
  ASSERT_TRUE(img_write_png_grey16(path.c_str(), samples.data(), w, h));
  uint16_t *back;
  int bw, bh;
  ASSERT_TRUE(img_read_png_grey16(path.c_str(), &back, &bw, &bh));
  EXPECT_EQ(bw, w);
  EXPECT_EQ(bh, h);
  EXPECT_EQ(std::vector<uint16_t>(back, back + w * h), samples);
  mem_free(back);
}

TEST(PngWrite, RgbIsStoredBottomRowFirst) {
  image_dir dir;
  // Memory row 0 (as OpenGL reads it back) is the bottom of the picture.
  const uint8_t bottom_first[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::string path = dir / "shot.png";
  ASSERT_TRUE(img_write_png_rgb(path.c_str(), bottom_first, 2, 2));
  // The reader returns the top row first, so the two rows come back exchanged.
  png_result r = read_file(path);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.ch, 3);
  EXPECT_EQ(r.level0, bytes_of({7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
}

TEST(PngWrite, AFullDiskIsAFailure) {
  std::vector<uint8_t> px(64 * 64 * 3, 7);
  // On Linux /dev/full opens normally but fails writes with a no-space error, so the writer has to
  // notice errors after the open.
  EXPECT_FALSE(img_write_png_rgb("/dev/full", px.data(), 64, 64));
}

TEST(PngWrite, SameImageSameBytesAndNoTimeChunk) {
  image_dir dir;
  std::vector<uint8_t> px(16 * 16 * 3);
  for (size_t i = 0; i < px.size(); i++) px[i] = (uint8_t)(i * 7);
  ASSERT_TRUE(img_write_png_rgb((dir / "a.png").c_str(), px.data(), 16, 16));
  ASSERT_TRUE(img_write_png_rgb((dir / "b.png").c_str(), px.data(), 16, 16));
  std::string a = fixture::read_file(dir / "a.png"), b = fixture::read_file(dir / "b.png");
  EXPECT_EQ(a, b);
  // Two files written within the same second could match even with a time chunk, so its absence is
  // checked separately.
  EXPECT_EQ(fixture_png_chunk(a, "tIME"), std::string::npos);
  EXPECT_FALSE(img_write_png_rgb((dir / "a.png/x.png").c_str(), px.data(), 16, 16));  // a file is no folder
  // Null pixels and a zero width must be reported as failures too.
  EXPECT_FALSE(img_write_png_rgb((dir / "y.png").c_str(), nullptr, 16, 16));
  EXPECT_FALSE(img_write_png_rgb((dir / "z.png").c_str(), px.data(), 0, 16));
}
