// Animated textures: ".seq" loading and its refusals, playback by tic,
// start and stop, the script canvas with its clipping and compositing, and
// freeing with the registry.
#include "tex_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

static std::vector<uint8_t> flat_rgba(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> px;
  for (int i = 0; i < w * h; i++) px.insert(px.end(), {r, g, b, a});
  return px;
}

// An inline Z7 frame as a ".seq" file holds it.
static std::string z7_frame(const std::vector<uint8_t> &px, int w, int h) { return fixture_z_bytes(px, w, h, 4); }

static std::string seq_header(int length, int frames, int tics, int loop, const std::vector<int> &sequence) {
  std::string s = "ANIM1\n" + std::to_string(length) + " " + std::to_string(frames) + " " + std::to_string(tics) + " " +
                  std::to_string(loop) + "\n";
  for (int v : sequence) s += std::to_string(v) + " ";
  return s + "\n";
}

static std::vector<uint8_t> pixel_of(const std::vector<uint8_t> &rgba, int w, int x, int y) {
  return std::vector<uint8_t>(rgba.begin() + (y * w + x) * 4, rgba.begin() + (y * w + x) * 4 + 4);
}

class TexAnim : public TexFixture {
 protected:
  // Two 4x4 frames, red and blue, played 0 1 1 0 at 8 tics per step.
  GLuint load_red_blue(int loop) {
    data_file("flag.seq", seq_header(4, 2, 8, loop, {0, 1, 1, 0}) + z7_frame(flat_rgba(4, 4, 255, 0, 0, 255), 4, 4) +
                              z7_frame(flat_rgba(4, 4, 0, 0, 255, 255), 4, 4));
    return tex_load("@flag.seq");
  }
  std::vector<uint8_t> shown(GLuint id, int level = 0, int side = 4) {
    std::vector<uint8_t> px = read_level(id, level, side >> level, side >> level);
    return px.empty() ? px : pixel_of(px, side >> level, 0, 0);
  }
};

static const std::vector<uint8_t> RED = {255, 0, 0, 255}, BLUE = {0, 0, 255, 255};

TEST_P(TexAnim, FramesByTic) {
  GLuint id = load_red_blue(1);
  ASSERT_NE(id, 0u);
  texture_anim *anim = tex_anim_find(id);
  ASSERT_NE(anim, nullptr);
  EXPECT_STREQ(tex_name(id), "@flag.seq");
  struct { int tic, frame; } looped[] = {{0, 0}, {7, 0}, {8, 1}, {23, 1}, {24, 0}, {31, 0}, {32, 0}, {40, 1}, {56, 0}};
  for (auto &c : looped) EXPECT_EQ(tex_anim_frame_at(anim, c.tic), c.frame) << c.tic;
  anim->loop = 0;
  for (int tic : {24, 31, 32, 40, 1000000}) EXPECT_EQ(tex_anim_frame_at(anim, tic), 0) << tic;
  EXPECT_EQ(tex_anim_frame_at(anim, 8), 1);
  anim->loop = 1;
  anim->start_tic = 100;
  EXPECT_EQ(tex_anim_frame_at(anim, 50), 0);  // before its start: the first entry
  EXPECT_EQ(tex_anim_frame_at(anim, 108), 1);
}

TEST_P(TexAnim, AnimateSendsEveryLevel) {
  GLuint id = load_red_blue(1);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(shown(id), RED);
  tex_animate(8);
  EXPECT_EQ(shown(id), BLUE);
  EXPECT_EQ(shown(id, 2), BLUE);  // down to 1x1
  tex_animate(-5);               // negative tics do nothing
  EXPECT_EQ(shown(id), BLUE);
  tex_animate(24);
  EXPECT_EQ(shown(id), RED);
  // Stopped: keeps its frame; started again: counts from its new start.
  tex_anim_stop(id);
  tex_animate(8);
  EXPECT_EQ(shown(id), RED);
  tex_anim_start(id, 100);
  tex_animate(107);
  EXPECT_EQ(shown(id), RED);
  tex_animate(108);
  EXPECT_EQ(shown(id), BLUE);
  tex_anim_stop(999999);  // no such animation: nothing
  tex_anim_start(999999, 0);
  EXPECT_EQ(qzglGetError(), (GLenum)GL_NO_ERROR);
}

TEST_P(TexAnim, PngFramesAndReduction) {
  // PNG frames named on their lines (white space trimmed), reduced above
  // the pixel limit like any frame.
  data_file("f0.png", fixture_png_bytes(fixture_png_rgb(256, 256, 4, flat_rgba(256, 256, 9, 8, 7, 255))));
  data_file("f1.png", fixture_png_bytes(fixture_png_rgb(256, 256, 4, flat_rgba(256, 256, 1, 2, 3, 255))));
  data_file("big.seq", seq_header(2, 2, 1, 1, {1, 0}) + "PNG   @f0.png  \r\nPNG @f1.png\n");
  tex_settings.anim_pixel_limit = 16384;
  tex_settings.reduction_level = 3;  // animations ignore the texture-detail setting
  GLuint id = tex_load("@big.seq");
  ASSERT_NE(id, 0u);
  texture_anim *anim = tex_anim_find(id);
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->frames[0].width, 128);
  EXPECT_EQ(anim->frames[1].height, 128);
  EXPECT_EQ(tex_bytes_total, (int64_t)img_mip_chain_bytes(128, 128, 4));
  EXPECT_EQ(shown(id, 0, 128), (std::vector<uint8_t>{1, 2, 3, 255}));  // the first sequence entry
}

TEST_P(TexAnim, RefusedFiles) {
  data_file("ok.png", fixture_png_bytes(fixture_png_rgb(4, 4, 3, std::vector<uint8_t>(48, 1))));
  const std::string red = z7_frame(flat_rgba(4, 4, 255, 0, 0, 255), 4, 4);
  const std::string z6 = fixture_z_bytes(std::vector<uint8_t>(48, 3), 4, 4, 3);
  struct { const char *name; std::string text; const char *message; } cases[] = {
      {"inline Z6", seq_header(1, 1, 8, 1, {0}) + z6, "Error reading .seq frame 0\n"},
      {"unknown frame", seq_header(2, 2, 8, 1, {0, 1}) + red + "GIF x\n", "Error reading .seq frame 1\n"},
      {"no tics per step", seq_header(1, 1, 0, 1, {0}) + red, "Error reading .seq frame 0\n"},
      {"negative tics", seq_header(1, 1, -8, 1, {0}) + red, "Error reading .seq frame 0\n"},
      {"entry past the frames", seq_header(2, 1, 8, 1, {0, 5}) + red, "Error reading .seq frame 5\n"},
      {"negative entry", seq_header(1, 1, 8, 1, {-1}) + red, "Error reading .seq frame -1\n"},
      {"huge sequence", "ANIM1 2000000000 1 8 1 0 0 0", "Error reading .seq frame 0\n"},
      {"huge frame count", "ANIM1 1 1000000 8 1 0", "Error reading .seq frame 0\n"},
      {"empty sequence", seq_header(0, 1, 8, 1, {}) + red, ""},
      {"short header", "ANIM1 4 2", ""},
      {"short sequence", "ANIM1 3 1 8 1 0 0", ""},
      {"no frame token", seq_header(1, 1, 8, 1, {0}), ""},
      {"PNG line missing", seq_header(1, 1, 8, 1, {0}) + "PNG", "EOF while reading .seq\n"},
      {"PNG file missing", seq_header(1, 1, 8, 1, {0}) + "PNG @nope.png\n", "Can't read @nope.png\n"},
      {"Z7 without height", seq_header(1, 1, 8, 1, {0}) + "Z7 4", ""},
      {"Z7 too large", seq_header(1, 1, 8, 1, {0}) + "Z7 20000 4\n", "Image size 20000x4 out of range\n"},
      {"size mismatch", seq_header(2, 2, 8, 1, {0, 1}) + red + z7_frame(flat_rgba(2, 2, 1, 1, 1, 1), 2, 2),
       "Width/height mismatch reading .seq\n"},
      {"depth mismatch", seq_header(2, 2, 8, 1, {0, 1}) + red + "PNG @ok.png\n", "Depth mismatch reading .seq\n"},
  };
  for (auto &c : cases) {
    data_file("bad.seq", c.text);
    tex_flush(0);  // a new file under the name that failed before
    int before = console_lines.write_index;
    EXPECT_EQ(tex_load("@bad.seq"), 0u) << c.name;
    EXPECT_EQ(console_since(before), c.message) << c.name;
    EXPECT_EQ(tex_anim_count(), 0) << c.name;
    EXPECT_EQ(tex_entry_count(), 0) << c.name;
  }
}

// ---------------------------------------------------------------- canvas

class TexCanvas : public TexAnim {
 protected:
  static const int CW = 64, CH = 32;  // the canvas frames
  GLuint id = 0;
  std::vector<uint8_t> frame0, frame1;
  // Frame 0: each pixel's red is its column, green its row, alpha 255.
  // Frame 1: alpha 128 on the left half with green 100 + column, fully
  // transparent on the right.
  void SetUp() override {
    TexAnim::SetUp();
    if (HasFatalFailure()) return;
    for (int y = 0; y < CH; y++)
      for (int x = 0; x < CW; x++) {
        frame0.insert(frame0.end(), {(uint8_t)x, (uint8_t)y, 50, 255});
        frame1.insert(frame1.end(), {200, (uint8_t)(x < CW / 2 ? 100 + x : 100), 0, (uint8_t)(x < CW / 2 ? 128 : 0)});
      }
    data_file("canvas.seq", seq_header(1, 2, 8, 1, {0}) + z7_frame(frame0, CW, CH) + z7_frame(frame1, CW, CH));
    id = tex_load("@canvas.seq");
    ASSERT_NE(id, 0u);
  }
  const uint8_t *canvas() { return tex_anim_find(id)->canvas; }
  std::vector<uint8_t> at(int x, int y) { return std::vector<uint8_t>(canvas() + (y * CW + x) * 4, canvas() + (y * CW + x) * 4 + 4); }
};

TEST_P(TexCanvas, NeedsAnAnimationAndABeginning) {
  EXPECT_EQ(tex_paste_custom_frame(id, 0, 0, 0, 0, 0, 1, 1), 0);  // no canvas yet
  EXPECT_EQ(tex_end_custom_frame(id), 0);
  EXPECT_EQ(tex_begin_custom_frame(id + 1000), 0);
  ASSERT_EQ(tex_begin_custom_frame(id), 1);
  EXPECT_EQ(at(5, 5), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(tex_paste_custom_frame(id, 2, 0, 0, 0, 0, 1, 1), 0);  // frame out of range
  EXPECT_EQ(tex_paste_custom_frame(id, -1, 0, 0, 0, 0, 1, 1), 0);
  // Nothing left after clipping, and values a script may pass.
  struct { float sx, sy, dx, dy, w, h; } nothing[] = {
      {1, 0, 0, 0, 1, 1},   {0, 0, 1, 0, 1, 1},  {0, 0, 0, 0, 0, 1},        {0, 0, -1.5f, 0, 1, 1},
      {0, 0, 0, 0, -1, 1},  {NAN, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 1e30f, -1e30f}, {-1e30f, 0, 0, 0, 1, 1},
  };
  for (auto &c : nothing) EXPECT_EQ(tex_paste_custom_frame(id, 0, c.sx, c.sy, c.dx, c.dy, c.w, c.h), 0);
  EXPECT_EQ(at(5, 5), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_P(TexCanvas, PastesWholeAndClippedRectangles) {
  ASSERT_EQ(tex_begin_custom_frame(id), 1);
  ASSERT_EQ(tex_paste_custom_frame(id, 0, 0, 0, 0, 0, 1, 1), 1);
  EXPECT_EQ(std::vector<uint8_t>(canvas(), canvas() + CW * CH * 4), frame0);
  // A destination x of -0.25 puts frame columns 16..63 at canvas 0..47.
  ASSERT_EQ(tex_begin_custom_frame(id), 1);
  ASSERT_EQ(tex_paste_custom_frame(id, 0, 0, 0, -0.25f, 0, 1, 1), 1);
  EXPECT_EQ(at(0, 3), (std::vector<uint8_t>{16, 3, 50, 255}));
  EXPECT_EQ(at(47, 3), (std::vector<uint8_t>{63, 3, 50, 255}));
  EXPECT_EQ(at(48, 3), (std::vector<uint8_t>{0, 0, 0, 0}));
  // A quarter-size block from (0.5, 0.5) to (0.25, 0) with positions rounded:
  // 0.5 x 64 = 32, 0.5 x 32 = 16.
  ASSERT_EQ(tex_begin_custom_frame(id), 1);
  ASSERT_EQ(tex_paste_custom_frame(id, 0, 0.5f, 0.5f, 0.25f, 0, 0.25f, 0.25f), 1);
  EXPECT_EQ(at(16, 0), (std::vector<uint8_t>{32, 16, 50, 255}));
  EXPECT_EQ(at(31, 7), (std::vector<uint8_t>{47, 23, 50, 255}));
  EXPECT_EQ(at(32, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(at(16, 8), (std::vector<uint8_t>{0, 0, 0, 0}));
  // A negative source moves the destination along instead.
  ASSERT_EQ(tex_begin_custom_frame(id), 1);
  ASSERT_EQ(tex_paste_custom_frame(id, 0, 0, -0.5f, 0, 0, 1, 1), 1);
  EXPECT_EQ(at(9, 16), (std::vector<uint8_t>{9, 0, 50, 255}));
  EXPECT_EQ(at(9, 15), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_P(TexCanvas, CompositesByAlpha) {
  ASSERT_EQ(tex_begin_custom_frame(id), 1);
  // Left quarter of the canvas opaque (frame 0), the rest transparent.
  ASSERT_EQ(tex_paste_custom_frame(id, 0, 0, 0, 0, 0, 0.25f, 1), 1);
  // Frame 1 over everything: alpha 128 on its left half, 0 on the right.
  ASSERT_EQ(tex_paste_custom_frame(id, 1, 0, 0, 0, 0, 1, 1), 1);
  // Over opaque: (s I + d (255 - I)) / 255, alpha stays 255.
  EXPECT_EQ(at(10, 4), (std::vector<uint8_t>{(200 * 128 + 10 * 127) / 255, (110 * 128 + 4 * 127) / 255,
                                             (0 * 128 + 50 * 127) / 255, 255}));
  // Over transparent: copied unchanged.
  EXPECT_EQ(at(20, 4), (std::vector<uint8_t>{200, 120, 0, 128}));
  // Transparent source over transparent canvas: copied (alpha 0 either way).
  EXPECT_EQ(at(40, 4), (std::vector<uint8_t>{200, 100, 0, 0}));
  // Frame 1's columns 0..15 at x 48..63 copy (the canvas there is
  // transparent); its columns 16..31 over them mix alpha 128 over 128.
  ASSERT_EQ(tex_paste_custom_frame(id, 1, 0, 0, 0.75f, 0, 0.25f, 1), 1);
  EXPECT_EQ(at(50, 4), (std::vector<uint8_t>{200, 102, 0, 128}));
  ASSERT_EQ(tex_paste_custom_frame(id, 1, 0.25f, 0, 0.75f, 0, 0.25f, 1), 1);
  const int I = 128, J = 128, N = J * (255 - I) + 255 * I;
  EXPECT_EQ(at(50, 4), (std::vector<uint8_t>{(uint8_t)((255 * 200 * I + 200 * J * (255 - I)) / N),
                                             (uint8_t)((255 * 118 * I + 102 * J * (255 - I)) / N), 0,
                                             (uint8_t)(I + J * (255 - I) / 255)}));
  // A transparent source over a partly transparent pixel leaves it.
  ASSERT_EQ(tex_paste_custom_frame(id, 1, 0.75f, 0, 0.75f, 0, 0.25f, 1), 1);
  EXPECT_EQ(at(50, 4)[3], (uint8_t)(I + J * (255 - I) / 255));
}

TEST_P(TexCanvas, EndUploadsWithoutChangingTheFrame) {
  ASSERT_EQ(tex_begin_custom_frame(id), 1);
  ASSERT_EQ(tex_paste_custom_frame(id, 0, 0.5f, 0, 0, 0, 0.5f, 1), 1);
  ASSERT_EQ(tex_end_custom_frame(id), 1);
  std::vector<uint8_t> level0 = read_level(id, 0, CW, CH);
  EXPECT_EQ(pixel_of(level0, CW, 0, 2), (std::vector<uint8_t>{32, 2, 50, 255}));
  EXPECT_EQ(pixel_of(level0, CW, 40, 2), (std::vector<uint8_t>{0, 0, 0, 0}));
  // The smaller levels are built from the canvas too.
  std::vector<uint8_t> chain(canvas(), canvas() + img_mip_chain_bytes(CW, CH, 4));
  EXPECT_EQ(read_level(id, 1, CW / 2, CH / 2), level_rgba(chain.data(), CW, CH, 4, 1));
  EXPECT_EQ(tex_anim_find(id)->current, 0);
}

TEST_P(TexAnim, FlushedWithItsTexture) {
  tex_generation = 1;
  GLuint id = load_red_blue(1);
  ASSERT_NE(id, 0u);
  ASSERT_EQ(tex_anim_count(), 1);
  tex_generation = 2;
  tex_settings.verbose = 1;
  int before = console_lines.write_index;
  tex_flush(0);
  EXPECT_EQ(console_since(before),
            "deleting tid " + std::to_string(id) + " (@flag.seq)\ndeleting anim 0 for tid " + std::to_string(id) + "\n");
  EXPECT_EQ(tex_anim_count(), 0);
  EXPECT_EQ(tex_anim_find(id), nullptr);
  tex_animate(8);  // nothing left to animate
  EXPECT_EQ(tex_begin_custom_frame(id), 0);
}

GL_FIXTURE_KINDS(TexAnim);
GL_FIXTURE_KINDS(TexCanvas);
