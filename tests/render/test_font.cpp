// Font sheets and their markers, colour escapes, text measuring, and the
// default fonts drawn under Xvfb: text lights pixels only inside its
// measured box, escapes colour it, shadows and alignment land where they
// should, and rider number plates come out in their two colours.
#include "gl_fixture.h"

#include "core/console.h"
#include "core/file_index.h"
#include "core/mem.h"
#include "render/font.h"
#include "render/image_mip.h"
#include "render/image_png.h"
#include "render/text.h"

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

// ---------------------------------------------------------------- synthetic sheets

const uint8_t MARK[4] = {10, 200, 30, 255};
const uint8_t INK[4] = {255, 255, 255, 255};

struct test_sheet {
  int w, h;
  std::vector<uint8_t> px;
  test_sheet(int width, int height) : w(width), h(height), px((size_t)width * height * 4, 0) {}
  void set(int x, int y, const uint8_t *c) { memcpy(&px[4 * ((size_t)y * w + x)], c, 4); }
  const uint8_t *at(int x, int y) const { return &px[4 * ((size_t)y * w + x)]; }
};

void expect_box(const font_record &f, char c, float l, float t, float r, float b, float advance) {
  const float *box = f.boxes[(unsigned char)c];
  EXPECT_FLOAT_EQ(box[0], l) << c;
  EXPECT_FLOAT_EQ(box[1], t) << c;
  EXPECT_FLOAT_EQ(box[2], r) << c;
  EXPECT_FLOAT_EQ(box[3], b) << c;
  EXPECT_FLOAT_EQ(f.advances[(unsigned char)c], advance) << c;
}

TEST(FontSheet, MarkersSplitRowsAndCells) {
  // Row 0: markers at x = 0, 3 and 7; a second row of cells from y = 4
  // with one edge at x = 5.
  test_sheet s(10, 8);
  s.set(0, 0, MARK);
  s.set(3, 0, MARK);
  s.set(7, 0, MARK);
  s.set(0, 4, MARK);
  s.set(5, 4, MARK);
  s.set(6, 2, MARK);  // inside a cell: no marker
  s.set(2, 5, INK);
  font_record f;
  font_clear(&f);
  ASSERT_TRUE(font_layout(&f, s.px.data(), s.w, s.h, "ab-cde"));
  expect_box(f, 'a', 0, 0, 0.3f, 0.5f, 0.75f);
  expect_box(f, 'b', 0.3f, 0, 0.7f, 0.5f, 1);
  // The part of row 0 after its last marker is no cell: "-" starts the
  // second row, whose only cell ends at x = 5.
  expect_box(f, '-', 0, 0.5f, 0.5f, 1, 1.25f);
  // After the last row the first row is used again.
  expect_box(f, 'c', 0, 0, 0.3f, 0.5f, 0.75f);
  expect_box(f, 'd', 0.3f, 0, 0.7f, 0.5f, 1);
  expect_box(f, 'e', 0, 0.5f, 0.5f, 1, 1.25f);
  EXPECT_FLOAT_EQ(f.advances[' '], 1.25f) << "the blank advances like '-'";
  EXPECT_FLOAT_EQ(f.advances['z'], 2.0f / 3.0f) << "no cell";
  EXPECT_FLOAT_EQ(f.boxes['z'][2], 0);

  font_clear_markers(s.px.data(), s.w, s.h);
  const uint8_t clear[4] = {255, 255, 255, 0};
  for (int x : {0, 3, 7})
    EXPECT_EQ(memcmp(s.at(x, 0), clear, 4), 0) << x;
  EXPECT_EQ(memcmp(s.at(0, 4), clear, 4), 0);
  EXPECT_EQ(memcmp(s.at(5, 4), clear, 4), 0);
  EXPECT_EQ(memcmp(s.at(6, 2), MARK, 4), 0) << "marker colour inside a cell stays";
  EXPECT_EQ(memcmp(s.at(2, 5), INK, 4), 0);
}

TEST(FontSheet, PictureInMemoryIsOpenedLikeAFile) {
  // A sheet already in memory: laid out, markers cleared, levels built and
  // the block kept by the record.
  test_sheet s(4, 2);
  s.set(0, 0, MARK);
  s.set(2, 0, MARK);
  for (int x = 0; x < 4; x++)
    s.set(x, 1, INK);
  uint8_t *chain = img_mip_alloc(4, 2, 4);
  ASSERT_NE(chain, nullptr);
  memcpy(chain, s.px.data(), s.px.size());
  font_record f;
  font_clear(&f);
  font_open_picture(&f, chain, 4, 2, "x");
  EXPECT_EQ(f.pixels, chain);
  EXPECT_EQ(f.width, 4);
  EXPECT_EQ(f.height, 2);
  expect_box(f, 'x', 0, 0, 0.5f, 1, 1);
  const uint8_t clear[4] = {255, 255, 255, 0};
  EXPECT_EQ(memcmp(chain, clear, 4), 0);
  EXPECT_EQ(memcmp(chain + 8, clear, 4), 0);
  // Level 1 (2 x 1) averages the columns: the left pixel of the clear top
  // row and the white bottom row.
  EXPECT_EQ(chain[4 * 8 + 3], 127);
  mem_free(chain);
}

TEST(FontSheet, OddSheets) {
  font_record f;
  font_clear(&f);
  test_sheet empty(0, 0);
  EXPECT_FALSE(font_layout(&f, empty.px.data(), 0, 0, "ab"));
  EXPECT_FALSE(font_layout(&f, nullptr, 4, 4, "ab"));
  // One pixel high: each cell is one line tall.
  test_sheet line(6, 1);
  line.set(0, 0, MARK);
  line.set(2, 0, MARK);
  line.set(5, 0, MARK);
  ASSERT_TRUE(font_layout(&f, line.px.data(), line.w, line.h, "abc"));
  expect_box(f, 'a', 0, 0, 2.0f / 6, 1, 2);
  expect_box(f, 'b', 2.0f / 6, 0, 5.0f / 6, 1, 3);
  expect_box(f, 'c', 0, 0, 2.0f / 6, 1, 2);
  // A sheet of one pixel never divides by zero.
  test_sheet dot(1, 1);
  ASSERT_TRUE(font_layout(&f, dot.px.data(), 1, 1, "0123456789"));
  EXPECT_FLOAT_EQ(f.advances['9'], 1);
  // Number fonts have no "-": the blank keeps the no-cell advance.
  font_clear(&f);
  ASSERT_TRUE(font_layout(&f, line.px.data(), line.w, line.h, "0123456789"));
  EXPECT_FLOAT_EQ(f.advances[' '], 2.0f / 3.0f);
}

// ---------------------------------------------------------------- escapes

TEST(TextEscapes, SgrSequences) {
  struct sgr_case {
    const char *text;
    int32_t before, after;
  } cases[] = {
      {"\033[1;31m", 16, 9},    // bright red
      {"\033[31m", 16, 1},      // red
      {"\033[31;1m", 16, 9},    // bold after the colour
      {"\033[0m", 9, 16},       // back to the caller's colour
      {"\033[m", 9, 16},        // no number: the same
      {"\033[22m", 9, 1},       // bright back to normal
      {"\033[1m", 16, 24},      // bold on the caller's colour
      {"\033[41m", 16, 16},     // a background code in an ordinary draw
      {"\033[41m", 48, 1},      // colours the shadow pass
      {"\033[31m", 48, 48},     // foreground codes leave the shadow alone
      {"\033[0m", 49, 16},      // 0 clears everything but bit 16
      {"\033[1;2J", 16, 16},    // not "m": no effect
      {"\033[31", 16, 16},      // ends inside
      {"\033(31m", 16, 16},     // no "["
      {"x[31m", 16, 16},        // no ESC
      {"\033[99;37m", 16, 7},   // unknown numbers change nothing
      {"\033[1;;31m", 16, 24},  // an empty field ends the numbers
      {"\033[ 31m", 16, 1},     // the number reader skips blanks
  };
  for (const sgr_case &c : cases)
    EXPECT_EQ(text_parse_sgr(c.before, c.text), c.after) << (c.text + 1) << " from " << c.before;
  // Up to 64 numbers are read; the 65th is skipped like any other byte.
  std::string many = "\033[";
  for (int i = 0; i < 64; i++)
    many += "1;";
  EXPECT_EQ(text_parse_sgr(16, (many + "32m").c_str()), 24);
}

// ---------------------------------------------------------------- measuring

TEST(TextWidth, Layouts) {
  font_clear(&font_text);
  font_text.advances['A'] = 0.5f;
  font_text.advances['W'] = 1;
  font_text.advances['-'] = font_text.advances[' '] = 0.25f;  // tab stops every 2
  const float other = 2.0f / 3.0f;
  struct width_case {
    const char *text;
    float width;
  } cases[] = {
      {"", 0},
      {"A", 0.5f},
      {"AW", 1.5f},
      {"A W", 1.75f},
      {"A\tW", 3},                // to the stop at 2
      {"\tA", 2.5f},
      {"AAAA\tA", 4.5f},          // at a stop: one full stop further
      {"W\nAA", 1},               // the longer line
      {"WWW\nA", 3},
      {"AA\rW", 1},
      {"\033[1;31mA", 0.5f},      // escapes skipped
      {"\033[31m", 0},            // only an escape
      {"A\033[0mA\033[1mA", 1.5f},
      {"\033[31", 0},             // ends inside the sequence
      {"A\033", 0.5f},
      // Back to back: the second ESC and its parameters are glyphs.
      {"\033[1m\033[31mA", 5 * other + 0.5f},
      {"\033[1mz", other},
  };
  for (const width_case &c : cases)
    EXPECT_FLOAT_EQ(text_width(c.text), c.width) << c.text;
}

// ---------------------------------------------------------------- default fonts

std::string data_folder() { return "/tmp/torvale_font_test_" + std::to_string(getpid()); }

// The default game data as the game sees it: the built archive in a data
// folder of its own, and an empty user folder.
void use_default_data() {
  std::string folder = data_folder();
  mkdir(folder.c_str(), 0755);
  mkdir((folder + "/user").c_str(), 0755);
  mkdir((folder + "/data").c_str(), 0755);
  std::error_code error;
  ASSERT_TRUE(std::filesystem::copy_file(TORVALE_GAME_DIR "/zzzz.dpk", folder + "/data/zzzz.dpk", error))
      << error.message();
  setenv("XDG_DATA_HOME", (folder + "/user").c_str(), 1);
  setenv("QZ_HOME", (folder + "/data").c_str(), 1);
  ASSERT_NE(file_index_build(), nullptr);
}

void remove_default_data() {
  std::error_code error;
  std::filesystem::remove_all(data_folder(), error);
}

struct lit_box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
};

// Lit pixels of an RGBA image (rows bottom first): any with alpha.
lit_box lit_pixels(const std::vector<GLubyte> &px, int w, int h) {
  lit_box b;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if (px[4 * ((size_t)y * w + x) + 3] > 0) {
        b.count++;
        b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
        b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
      }
  return b;
}

class TextGL : public GLFixture {
 protected:
  void SetUp() override {
    GLFixture::SetUp();
    use_default_data();
    font_load_all();
    ASSERT_NE(font_text.texture, 0u);
    pixel_projection();
  }
  void TearDown() override {
    font_free_all();
    remove_default_data();
    GLFixture::TearDown();
  }

  // Draws at (x, y) with lines `size` pixels high.
  static void draw_at(float x, float y, float size, const char *text, float r = 1, float g = 1, float b = 1) {
    qzglPushMatrix();
    qzglTranslatef(x, y, 0);
    qzglScalef(size, size, 1);
    text_draw(r, g, b, 1, text);
    qzglPopMatrix();
    gl_queue_run();
  }

  int count_colour(const std::vector<GLubyte> &px, rgba want, int tolerance) {
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 4)
      if (abs(px[i] - want.r) <= tolerance && abs(px[i + 1] - want.g) <= tolerance &&
          abs(px[i + 2] - want.b) <= tolerance && px[i + 3] > 0)
        n++;
    return n;
  }
};

TEST_P(TextGL, DefaultFontsLoadWithoutComplaint) {
  std::string log = log_text();
  EXPECT_EQ(log.find("Can't open font"), std::string::npos) << log;
  EXPECT_EQ(font_text.pixels, nullptr) << "the text font's picture goes to the GPU";
  EXPECT_NE(font_numbers.pixels, nullptr);
  EXPECT_NE(font_numbers_condensed.pixels, nullptr);
  EXPECT_EQ(font_numbers.texture, 0u);
  // Every printable character has a cell; a few have the same shape.
  for (int c = 33; c < 127; c++)
    EXPECT_GT(font_text.boxes[c][2], font_text.boxes[c][0]) << (char)c;
  EXPECT_FLOAT_EQ(font_text.advances[' '], font_text.advances['-']);
  EXPECT_FLOAT_EQ(font_text.advances['A'], 28.0f / 48.0f);
}

TEST_P(TextGL, MissingSheetIsReported) {
  font_record f;
  EXPECT_FALSE(font_open(&f, "@no-such-font.png", FONT_TEXT_CHARACTERS));
  EXPECT_NE(log_text().find("Can't open font '@no-such-font.png'"), std::string::npos);
  EXPECT_EQ(f.texture, 0u);
  EXPECT_EQ(f.pixels, nullptr);
  EXPECT_FLOAT_EQ(f.advances['A'], 2.0f / 3.0f);
}

// Lit pixels stay inside the box text_width measures: from the pen to
// the width, from the baseline of the last line to the top of the first.
TEST_P(TextGL, TextStaysInsideItsMeasuredBox) {
  const char *texts[] = {"Hello, World!", "gjpqy_|", "{[(@#$%&)]}", "Tab\tstop", "two\nlines",
                         "\033[1;32mgreen\033[0m plain", "~`^'\"", "iiiiiiii", "WWWW"};
  const float size = 12;
  for (const char *text : texts) {
    qzglClear(GL_COLOR_BUFFER_BIT);
    int lines = 1;
    for (const char *p = text; *p; p++)
      lines += *p == '\n';
    const float x = 3, y = 100;
    draw_at(x, y, size, text);
    lit_box b = lit_pixels(image(), W, H);
    ASSERT_GT(b.count, 10) << text;
    float right = x + size * text_width(text);
    EXPECT_GE(b.x0, (int)x) << text;
    EXPECT_LE(b.x1, (int)ceilf(right)) << text;
    EXPECT_LE(b.y1, (int)(y + size)) << text;
    EXPECT_GE(b.y0, (int)(y - size * (lines - 1))) << text;
  }
}

TEST_P(TextGL, EscapesColourTheText) {
  // Bright red, then the caller's green again.
  draw_at(4, 40, 24, "\033[1;31mII\033[0mII", 0, 1, 0);
  std::vector<GLubyte> px = image();
  int red = count_colour(px, {255, 0, 0, 255}, 2), green = count_colour(px, {0, 255, 0, 255}, 2);
  EXPECT_GT(red, 20);
  EXPECT_GT(green, 20);
  // All red pixels lie left of all green ones.
  int red_max = -1, green_min = W;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const GLubyte *p = &px[4 * ((size_t)y * W + x)];
      if (p[3] == 255 && p[0] > 250 && p[1] < 5)
        red_max = std::max(red_max, x);
      if (p[3] == 255 && p[1] > 250 && p[0] < 5)
        green_min = std::min(green_min, x);
    }
  EXPECT_LT(red_max, green_min);

  // 22 ends bright: table red 0.75; bold on the caller's colour adds 0.25.
  qzglClear(GL_COLOR_BUFFER_BIT);
  draw_at(4, 40, 24, "\033[1;31m\033[22mI", 1, 1, 1);
  // The second ESC is an empty cell, its parameters plain text in red.
  draw_at(4, 80, 24, "\033[1;31mI\033[22mI", 1, 1, 1);
  px = image();
  EXPECT_GT(count_colour(px, {191, 0, 0, 255}, 2), 20);
  qzglClear(GL_COLOR_BUFFER_BIT);
  draw_at(4, 40, 24, "\033[1mI", 0.5f, 0.5f, 0.5f);
  EXPECT_GT(count_colour(image(), {191, 191, 191, 255}, 2), 20);
}

// The shadow shows where the shadowed draw differs from a plain one.
TEST_P(TextGL, ShadowTakesBackgroundCodesOnly) {
  auto draw = [&](const char *text, int shadowed) {
    qzglClear(GL_COLOR_BUFFER_BIT);
    qzglPushMatrix();
    qzglTranslatef(4, 40, 0);
    qzglScalef(32, 32, 1);
    if (shadowed)
      text_draw_shadowed(1, 1, 1, 1, text);
    else
      text_draw(1, 1, 1, 1, text);
    qzglPopMatrix();
    gl_queue_run();
    return image();
  };
  // A background code colours the shadow (table red at half alpha).
  std::vector<GLubyte> plain = draw("\033[41mHI", 0), shadowed = draw("\033[41mHI", 1);
  int red_shadow = 0;
  for (size_t i = 0; i < plain.size(); i += 4)
    if (plain[i] == 0 && plain[i + 1] == 0 && plain[i + 2] == 0 && shadowed[i] > 50 && shadowed[i + 1] < 4)
      red_shadow++;
  EXPECT_GT(red_shadow, 20);
  EXPECT_GT(count_colour(shadowed, {96, 0, 0, 0}, 3), 10);
  // A foreground code colours the text and leaves the shadow black: on
  // black, the two draws look the same.
  plain = draw("\033[31mHI", 0);
  shadowed = draw("\033[31mHI", 1);
  EXPECT_GT(count_colour(plain, {191, 0, 0, 0}, 3), 50);
  int differing = 0;
  for (size_t i = 0; i < plain.size(); i += 4)
    differing += abs(plain[i] - shadowed[i]) > 2 || abs(plain[i + 1] - shadowed[i + 1]) > 2 ||
                 abs(plain[i + 2] - shadowed[i + 2]) > 2;
  EXPECT_EQ(differing, 0);
}

TEST_P(TextGL, CentredAndRightAligned) {
  const float size = 16;
  qzglPushMatrix();
  qzglTranslatef(0, 60, 0);
  qzglScalef(size, size, 1);
  text_draw_centered(1, 1, 1, 1, 0, W / size, "Mid");
  qzglPopMatrix();
  gl_queue_run();
  lit_box b = lit_pixels(image(), W, H);
  ASSERT_GT(b.count, 10);
  // The cells' margins differ by one design unit left and right.
  EXPECT_NEAR((b.x0 + b.x1 + 1) / 2.0, W / 2.0, size / 12 + 1.5);

  qzglClear(GL_COLOR_BUFFER_BIT);
  qzglPushMatrix();
  qzglTranslatef(0, 60, 0);
  qzglScalef(size, size, 1);
  text_draw_right_shadowed(1, 1, 1, 1, 100 / size, "End");
  qzglPopMatrix();
  gl_queue_run();
  b = lit_pixels(image(), W, H);
  ASSERT_GT(b.count, 10);
  EXPECT_LE(b.x1, 100);
  EXPECT_GE(b.x1, 100 - (int)(size * 3 / 12) - 1) << "ends at the cell margin";
  EXPECT_GE(b.x0, 100 - (int)(size * text_width("End")) - 1);

  // Blank texts draw nothing at all.
  qzglClear(GL_COLOR_BUFFER_BIT);
  qzglScalef(size, size, 1);
  text_draw_shadowed(1, 1, 1, 1, " \t\n");
  text_draw(1, 1, 1, 1, "");
  gl_queue_run();
  EXPECT_EQ(lit_pixels(image(), W, H).count, 0);
}

// A screenshot of the default font for eyes to read: written next to the
// build as text_screenshot.png, and every line inside its measured box.
TEST_P(TextGL, Screenshot) {
  const int SW = 640, SH = 200;
  GLuint texture, fbo;
  qzglGenTextures(1, &texture);
  qzglBindTexture(GL_TEXTURE_2D, texture);
  qzglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, SW, SH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  qzglBindTexture(GL_TEXTURE_2D, 0);
  qzglGenFramebuffers(1, &fbo);
  qzglBindFramebuffer(GL_FRAMEBUFFER, fbo);
  qzglFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  ASSERT_EQ(qzglCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
  qzglViewport(0, 0, SW, SH);
  qzglClearColor(0.1f, 0.12f, 0.16f, 1);
  qzglClear(GL_COLOR_BUFFER_BIT);
  qzglMatrixMode(GL_PROJECTION);
  qzglLoadIdentity();
  qzglOrtho(0, SW, 0, SH, -1, 1);
  qzglMatrixMode(GL_MODELVIEW);
  qzglLoadIdentity();
  const char *lines[] = {
      "Torvale  !\"#$%&'()*+,-./0123456789:;<=>?",
      "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`{|}~",
      "the quick brown fox jumps over the lazy dog",
      "\033[1;33mLap 3/5\033[0m  1:23.456  \033[1;32m+0.789\033[0m  \033[31mPenalty\033[0m",
  };
  float y = SH - 34;
  for (const char *line : lines) {
    qzglPushMatrix();
    qzglTranslatef(8, y, 0);
    qzglScalef(24, 24, 1);
    text_draw_shadowed(0.9f, 0.9f, 0.9f, 1, line);
    qzglPopMatrix();
    y -= 34;
  }
  qzglPushMatrix();
  qzglTranslatef(8, 16, 0);
  qzglScalef(14, 14, 1);
  text_draw(0.8f, 0.8f, 0.8f, 1, "small print: lines 14 pixels high, still legible");
  qzglPopMatrix();
  gl_queue_run();
  std::vector<GLubyte> px((size_t)SW * SH * 4);
  qzglPixelStorei(GL_PACK_ALIGNMENT, 1);
  qzglReadPixels(0, 0, SW, SH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  std::vector<uint8_t> rgb((size_t)SW * SH * 3);
  int bright = 0;
  for (size_t i = 0; i < (size_t)SW * SH; i++) {
    memcpy(&rgb[3 * i], &px[4 * i], 3);
    bright += px[4 * i] > 150;
  }
  EXPECT_GT(bright, 2000);
  if (std::string(GetParam().name) == "Core") {
    EXPECT_TRUE(img_write_png_rgb(TORVALE_BUILD_DIR "/text_screenshot.png", rgb.data(), SW, SH));
  }
  // Nothing lit right of the longest line's measured end.
  float widest = 0;
  for (const char *line : lines)
    widest = std::max(widest, 8 + 24 * text_width(line) + 2);
  for (int yy = 0; yy < SH; yy++)
    for (int x = (int)ceilf(widest); x < SW; x++)
      ASSERT_LT(px[4 * ((size_t)yy * SW + x)], 150) << x << "," << yy;
  qzglBindFramebuffer(GL_FRAMEBUFFER, target_fbo);
}

// ---------------------------------------------------------------- number plates

TEST(NumberPlate, RendersCentredAndFallsBackToCondensed) {
  use_default_data();
  ASSERT_TRUE(font_open(&font_numbers, "@numbers.png", FONT_NUMBER_CHARACTERS));
  ASSERT_TRUE(font_open(&font_numbers_condensed, "@numbers-condensed.png", FONT_NUMBER_CHARACTERS));
  auto render = [](const char *text) {
    std::vector<uint8_t> px(128 * 128 * 4);
    for (size_t i = 0; i < px.size(); i += 4)
      px[i] = px[i + 1] = px[i + 2] = 255, px[i + 3] = 0;
    font_render_pixels(px.data(), 128, 128, 1, 1, 1, 1, text);
    return px;
  };
  struct plate_case {
    const char *text;
    int max_width;   // of the lit area
    int clipped;     // touches both sides
  } cases[] = {{"7", 45, 0}, {"42", 86, 0}, {"888", 128, 0}, {"8888", 112, 0}, {"12345", 128, 1}};
  for (const plate_case &c : cases) {
    std::vector<uint8_t> px = render(c.text);
    lit_box b;
    int black = 0;
    for (int y = 0; y < 128; y++)
      for (int x = 0; x < 128; x++) {
        const uint8_t *p = &px[4 * (y * 128 + x)];
        if (p[3] > 0) {
          b.count++;
          b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
          b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
        }
        black += p[3] == 255 && p[0] == 0;
      }
    ASSERT_GT(b.count, 100) << c.text;
    EXPECT_GT(black, 50) << c.text << ": digits are black inside a white outline";
    EXPECT_LE(b.x1 - b.x0 + 1, c.max_width) << c.text;
    EXPECT_NEAR((b.y0 + b.y1) / 2.0, 64, 3) << c.text;
    if (!c.clipped) {
      EXPECT_NEAR((b.x0 + b.x1) / 2.0, 64, 3) << c.text;
    } else {
      EXPECT_EQ(b.x0, 0) << c.text;
      EXPECT_EQ(b.x1, 127) << c.text;
    }
  }
  // Without the condensed font a wide number is clipped in the plain one.
  font_free_all();
  ASSERT_TRUE(font_open(&font_numbers, "@numbers.png", FONT_NUMBER_CHARACTERS));
  std::vector<uint8_t> px = render("8888");
  int left = 127, right = 0;
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++)
      if (px[4 * (y * 128 + x) + 3] > 0)
        left = std::min(left, x), right = std::max(right, x);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 127);
  font_free_all();
  // Without any number font nothing is drawn.
  px = render("8");
  for (size_t i = 3; i < px.size(); i += 4)
    ASSERT_EQ(px[i], 0);
  remove_default_data();
}

TEST_P(TextGL, NumberPlateTextureHasBothColours) {
  const uint8_t first[3] = {255, 255, 0}, second[3] = {0, 0, 128};
  GLuint id = tex_render_number("42", 128, 128, first, second);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(tex_render_number("42", 0, 128, first, second), 0u);
  EXPECT_EQ(tex_render_number("42", 128, 5000, first, second), 0u);
  gl_use_program(GL_SLOT_UNLIT);
  qzglEnable(GL_BLEND);
  qzglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  qzglBindTexture(GL_TEXTURE_2D, id);
  imm_rect(0, 0, W, H, 1, 1, 1);
  gl_queue_run();
  std::vector<GLubyte> px = image();
  EXPECT_GT(count_colour(px, {0, 0, 128, 0}, 2), 300) << "digits in the second colour";
  EXPECT_GT(count_colour(px, {255, 255, 0, 0}, 2), 100) << "outline in the first colour";
  // The transparent ring and the empty sides show the black background.
  for (int i = 0; i < W; i++) {
    ASSERT_EQ(px[4 * (size_t)i], 0) << i;
    ASSERT_EQ(px[4 * ((size_t)64 * W + 0)], 0);
    ASSERT_EQ(px[4 * ((size_t)64 * W + 2)], 0);
  }
  qzglDeleteTextures(1, &id);
}

GL_FIXTURE_KINDS(TextGL);

}  // namespace
