// Texture upload: the border colour rule, the detail test and the choice of
// level (no context needed), then real uploads on core and ES contexts.
#include "tex_fixture.h"

#include <gtest/gtest.h>

#include <vector>

// ---------------------------------------------------------------- border colour

static std::vector<uint8_t> filled(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> px;
  for (int i = 0; i < w * h; i++) px.insert(px.end(), {r, g, b});
  return px;
}

static void put(std::vector<uint8_t> &px, int w, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t *p = &px[(size_t)(y * w + x) * 3];
  p[0] = r;
  p[1] = g;
  p[2] = b;
}

TEST(TexBorder, MostFrequentRedBluePairOfTheEdge) {
  const float k = 1.0f / 7.0f;
  float c[4];
  // Pure white has green bucket 7: nothing takes part.
  std::vector<uint8_t> white = filled(4, 4, 255, 255, 255);
  tex_border_color(white.data(), 4, 4, 3, c);
  EXPECT_EQ(std::vector<float>(c, c + 4), (std::vector<float>{0, 0, 0, 0}));
  // Mostly pure blue edges.
  std::vector<uint8_t> blue = filled(4, 4, 0, 0, 255);
  put(blue, 4, 1, 0, 255, 0, 0);
  tex_border_color(blue.data(), 4, 4, 3, c);
  EXPECT_FLOAT_EQ(c[0], 0);
  EXPECT_FLOAT_EQ(c[2], 1);
  EXPECT_FLOAT_EQ(c[1], 0);
  EXPECT_FLOAT_EQ(c[3], 0);
  // Green 36 is bucket 0, green 37 bucket 1 (excluded); red 110 -> 3.
  std::vector<uint8_t> greenish = filled(3, 3, 110, 36, 0);
  for (int x = 0; x < 3; x++) put(greenish, 3, x, 0, 0, 37, 255);
  tex_border_color(greenish.data(), 3, 3, 3, c);
  EXPECT_FLOAT_EQ(c[0], 3 * k);
  EXPECT_FLOAT_EQ(c[2], 0);
  // Corners count twice: blue corners (8) beat red edge middles (4); counted
  // once they would tie and the tie would go to blue bucket 0 (red).
  std::vector<uint8_t> corners = filled(3, 3, 0, 0, 0);
  for (int x : {0, 2})
    for (int y : {0, 2}) put(corners, 3, x, y, 0, 0, 255);
  put(corners, 3, 1, 0, 255, 0, 0);
  put(corners, 3, 1, 2, 255, 0, 0);
  put(corners, 3, 0, 1, 255, 0, 0);
  put(corners, 3, 2, 1, 255, 0, 0);
  tex_border_color(corners.data(), 3, 3, 3, c);
  EXPECT_FLOAT_EQ(c[2], 1);
  EXPECT_FLOAT_EQ(c[0], 0);
  // Ties go to the lowest blue bucket, then the lowest red bucket.
  std::vector<uint8_t> tie = filled(2, 1, 200, 0, 100);  // (r 5, b 2) x3
  put(tie, 2, 1, 0, 80, 0, 100);                           // (r 2, b 2) x3
  tex_border_color(tie.data(), 2, 1, 3, c);
  EXPECT_FLOAT_EQ(c[0], 2 * k);
  EXPECT_FLOAT_EQ(c[2], 2 * k);
  // Not RGB: transparent black.
  std::vector<uint8_t> rgba(16, 255);
  tex_border_color(rgba.data(), 2, 2, 4, c);
  EXPECT_FLOAT_EQ(c[2], 0);
}

// ---------------------------------------------------------------- level choice

TEST(TexDetail, PredictionWithinFour) {
  std::vector<uint8_t> flat = test_chain(8, 8, 3, 90, 0);
  EXPECT_TRUE(tex_level_has_no_detail(flat.data(), 8, 8, 3));
  // A gentle ramp is predicted by the smaller level.
  std::vector<uint8_t> ramp(img_mip_chain_bytes(32, 4, 1));
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 32; x++) ramp[y * 32 + x] = (uint8_t)(x * 2);
  img_build_mips(ramp.data(), 32, 4, 1);
  EXPECT_TRUE(tex_level_has_no_detail(ramp.data(), 32, 4, 1));
  // One pixel 4 off still passes; 5 off fails.
  for (int off : {4, 5}) {
    std::vector<uint8_t> bump = flat;
    bump[(3 * 8 + 5) * 3 + 1] = (uint8_t)(bump[(3 * 8 + 5) * 3 + 1] + off);
    EXPECT_EQ(tex_level_has_no_detail(bump.data(), 8, 8, 3), off == 4) << off;
  }
  std::vector<uint8_t> noise = test_chain(8, 8, 4, 3);
  EXPECT_FALSE(tex_level_has_no_detail(noise.data(), 8, 8, 4));
}

TEST(TexDetail, LevelChoice) {
  struct { int w, h, noise, reduction, ew, eh, drops; } cases[] = {
      {512, 512, 0, 0, 16, 16, 5},  // levels 512 to 32 pass; 32 <= 33 stops the test
      {256, 256, 1, 1, 128, 128, 0},
      {256, 256, 1, 3, 128, 128, 0},  // 128 is not above 128: no second drop
      {1024, 1024, 1, 2, 256, 256, 0},
      {16, 16, 0, 0, 16, 16, 0},  // small textures skip the test
      {32, 32, 0, 0, 16, 16, 1},
      {64, 8, 0, 0, 16, 2, 2},
      {64, 64, 1, 0, 64, 64, 0},
  };
  for (auto &c : cases) {
    std::vector<uint8_t> chain = test_chain(c.w, c.h, 3, 17, c.noise);
    tex_reduction plan;
    tex_reduce_plan(chain.data(), c.w, c.h, 3, c.reduction, &plan);
    EXPECT_EQ(plan.width, c.ew) << c.w << "x" << c.h << " r" << c.reduction;
    EXPECT_EQ(plan.height, c.eh) << c.w << "x" << c.h << " r" << c.reduction;
    EXPECT_EQ(plan.detail_drops, c.drops) << c.w << "x" << c.h;
    size_t offset = 0;
    for (int w = c.w, h = c.h; w != plan.width; img_mip_next_size(&w, &h)) offset += (size_t)w * h * 3;
    EXPECT_EQ(plan.offset, offset) << c.w << "x" << c.h;
  }
}

// ---------------------------------------------------------------- uploads

class TexUpload : public TexFixture {};

TEST_P(TexUpload, EveryLevelInItsPlace) {
  // 4x1 RGBA: levels 4x1, 2x1, 1x1 from pixel offsets 0, 4 and 6.
  std::vector<uint8_t> chain = test_chain(4, 1, 4, 5);
  GLuint id = tex_upload(chain.data(), 4, 1, 4, 0);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(tex_bytes_total, (4 + 2 + 1) * 4);
  EXPECT_EQ(read_level(id, 0, 4, 1), level_rgba(chain.data(), 4, 1, 4, 0));
  EXPECT_EQ(read_level(id, 1, 2, 1), level_rgba(chain.data(), 4, 1, 4, 1));
  EXPECT_EQ(read_level(id, 2, 1, 1), level_rgba(chain.data(), 4, 1, 4, 2));
  // RGB rows that are not 4-byte multiples arrive intact.
  std::vector<uint8_t> rgb = test_chain(3, 5, 3, 9);
  GLuint odd = tex_upload(rgb.data(), 3, 5, 3, 0);
  EXPECT_EQ(read_level(odd, 0, 3, 5), level_rgba(rgb.data(), 3, 5, 3, 0));
  EXPECT_EQ(read_level(odd, 1, 1, 2), level_rgba(rgb.data(), 3, 5, 3, 1));
  EXPECT_EQ(qzglGetError(), (GLenum)GL_NO_ERROR);
}

TEST_P(TexUpload, WrapAndFilterFromFlags) {
  std::vector<uint8_t> chain = test_chain(8, 8, 3, 2);
  struct { int flags; GLint s, t, min; } cases[] = {
      {0, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR_MIPMAP_LINEAR},
      {TEX_REPEAT_S | TEX_REPEAT_T, GL_REPEAT, GL_REPEAT, GL_LINEAR_MIPMAP_LINEAR},
      {TEX_REPEAT_S, GL_REPEAT, GL_CLAMP_TO_EDGE, GL_LINEAR_MIPMAP_LINEAR},
      {TEX_REPEAT_T | TEX_BASE_LEVEL_ONLY, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_LINEAR},
  };
  for (auto &c : cases) {
    tex_bytes_total = 0;
    GLuint id = tex_upload(chain.data(), 8, 8, 3, c.flags);
    EXPECT_EQ(tex_param(id, GL_TEXTURE_WRAP_S), c.s) << c.flags;
    EXPECT_EQ(tex_param(id, GL_TEXTURE_WRAP_T), c.t) << c.flags;
    EXPECT_EQ(tex_param(id, GL_TEXTURE_MIN_FILTER), c.min) << c.flags;
    EXPECT_EQ(tex_param(id, GL_TEXTURE_MAG_FILTER), GL_LINEAR) << c.flags;
    EXPECT_EQ(tex_bytes_total, (c.flags & TEX_BASE_LEVEL_ONLY) ? 8 * 8 * 3 : (64 + 16 + 4 + 1) * 3) << c.flags;
    EXPECT_EQ(qzglGetError(), (GLenum)GL_NO_ERROR) << c.flags;  // the GL_CLAMP attempt is drained
  }
  GLuint base = tex_upload_base_level(chain.data(), 8, 8, 3, 0);
  EXPECT_TRUE(read_level(base, 1, 4, 4).empty());  // level 1 was never sent
  GLuint mips = tex_upload_mips(chain.data(), 8, 8, 3);
  EXPECT_EQ(tex_param(mips, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(tex_param(mips, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(read_level(mips, 3, 1, 1), level_rgba(chain.data(), 8, 8, 3, 3));
}

// A context that keeps answering errors (a lost one never stops): the
// upload reads a bounded number of them and still finishes. The stand-in
// answers GL_INVALID_OPERATION for its first `pending` reads.
static int error_reads, errors_pending;
static GLenum GL_APIENTRY stuck_get_error() {
  error_reads++;
  return errors_pending-- > 0 ? GL_INVALID_OPERATION : GL_NO_ERROR;
}

TEST_P(TexUpload, ErrorDrainIsBounded) {
  std::vector<uint8_t> chain = test_chain(8, 8, 3, 2);
  GLenum(GL_APIENTRY *real)() = gl_fn.GetError;
  gl_fn.GetError = stuck_get_error;
  // Straight drains: the count read, never more than the limit.
  struct { int pending, drained, reads; } cases[] = {
      {0, 0, 1}, {1, 1, 2}, {15, 15, 16}, {16, 16, 16}, {17, 16, 16}, {100000, 16, 16}};
  for (auto &c : cases) {
    error_reads = 0;
    errors_pending = c.pending;
    EXPECT_EQ(gl_drain_errors(), c.drained) << c.pending;
    EXPECT_EQ(error_reads, c.reads) << c.pending;
  }
  error_reads = 0;
  errors_pending = 100000;
  GLuint id = tex_upload(chain.data(), 8, 8, 3, 0);
  int upload_reads = error_reads;
  gl_fn.GetError = real;
  EXPECT_NE(id, 0u);
  EXPECT_LE(upload_reads, GL_ERROR_DRAIN_LIMIT + 1);
  gl_drain_errors();  // what the real context holds from the upload
}

TEST_P(TexUpload, BorderColourOnDesktopOnly) {
  std::vector<uint8_t> blue = filled(4, 4, 0, 0, 255);
  std::vector<uint8_t> chain(img_mip_chain_bytes(4, 4, 3));
  memcpy(chain.data(), blue.data(), blue.size());
  img_build_mips(chain.data(), 4, 4, 3);
  GLuint id = tex_upload(chain.data(), 4, 4, 3, 0);
  EXPECT_EQ(qzglGetError(), (GLenum)GL_NO_ERROR);
  // ES contexts of 3.2 and later do have a border colour and take it
  // without complaint; there it must still be the untouched default.
  if (es() && gl_version_major * 10 + gl_version_minor < 32) return;
  GLfloat c[4] = {-1, -1, -1, -1};
  qzglBindTexture(GL_TEXTURE_2D, id);
  gl_queue_run();
  GetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, c);
  EXPECT_EQ(std::vector<float>(c, c + 4), (std::vector<float>{0, 0, es() ? 0.0f : 1.0f, 0}));
  EXPECT_EQ(qzglGetError(), (GLenum)GL_NO_ERROR);
}

TEST_P(TexUpload, CompressionOnlyWhereItExists) {
  std::vector<uint8_t> chain = test_chain(16, 16, 4, 8, 0);
  GLuint id = tex_upload(chain.data(), 16, 16, 4, TEX_COMPRESS);
  EXPECT_EQ(qzglGetError(), (GLenum)GL_NO_ERROR);
  ASSERT_NE(id, 0u);
  if (es()) {
    // ES 3.0 has no generic compressed formats: the texture is plain RGBA.
    EXPECT_EQ(read_level(id, 0, 16, 16), level_rgba(chain.data(), 16, 16, 4, 0));
    EXPECT_EQ(tex_bytes_total, (int64_t)img_mip_chain_bytes(16, 16, 4));
  } else {
    GLint compressed = 0, size = 0;
    qzglBindTexture(GL_TEXTURE_2D, id);
    qzglGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
    qzglGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
    qzglBindTexture(GL_TEXTURE_2D, 0);
    while (qzglGetError() != GL_NO_ERROR) {
    }
    // A driver may keep a generic format uncompressed; either way the total
    // counts what it holds.
    if (compressed) {
      EXPECT_GT(tex_bytes_total, 0);
      EXPECT_LT(tex_bytes_total, (int64_t)img_mip_chain_bytes(16, 16, 4));
    } else {
      EXPECT_EQ(tex_bytes_total, (int64_t)img_mip_chain_bytes(16, 16, 4));
    }
  }
}

TEST_P(TexUpload, ReducedSizes) {
  struct { int w, h, noise, reduction; const char *name; int ew, eh; const char *message; } cases[] = {
      {512, 512, 0, 0, "flat.png", 16, 16, "flat.png reduced to 16x16 (originally 512x512)"},
      {128, 100, 1, 0, "odd.png", 64, 64, nullptr},
      {100, 100, 1, 0, nullptr, 64, 64, nullptr},
      {3, 5, 1, 0, nullptr, 2, 4, nullptr},
      {256, 256, 1, 1, "big.png", 128, 128, nullptr},
      {100, 300, 0, 0, nullptr, 4, 16, nullptr},  // 64x256 first; the detail test runs while a side exceeds 33
  };
  for (auto &c : cases) {
    std::vector<uint8_t> chain = test_chain(c.w, c.h, 3, 4, c.noise);
    int before = console_lines.write_index;
    tex_bytes_total = 0;
    GLuint id = tex_upload_reduced(chain.data(), c.w, c.h, 3, c.reduction, 0, c.name);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(tex_bytes_total, (int64_t)img_mip_chain_bytes(c.ew, c.eh, 3)) << c.w << "x" << c.h;
    EXPECT_FALSE(read_level(id, 0, c.ew, c.eh).empty());
    EXPECT_EQ(console_since(before), c.message ? std::string(c.message) + "\n" : "") << c.w << "x" << c.h;
  }
  // The uploaded level of a reduced texture is the chain's own level.
  std::vector<uint8_t> chain = test_chain(256, 256, 4, 6);
  GLuint id = tex_upload_reduced(chain.data(), 256, 256, 4, 1, 0, nullptr);
  EXPECT_EQ(read_level(id, 0, 128, 128), level_rgba(chain.data(), 256, 256, 4, 1));
}

GL_FIXTURE_KINDS(TexUpload);
