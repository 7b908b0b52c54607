// The ground-texture pyramid read back under Xvfb: the whole-terrain level
// after the first update, re-centring a level with its copied tiles,
// decals through the grid cells and the overlay; and the level choice
// rules without GL.
#include "terrain_gl_fixture.h"

#include <bitset>

namespace {

// ---------------------------------------------------------------- rules

TEST(TerrainPyramid, WantedOriginSnapsToQuarterSidesAndClamps) {
  struct {
    int c, size, n, want;
  } cases[] = {
      {128, 64, 257, 96},    // centre on the camera: 136 - 8 - 32
      {145, 64, 257, 112},   // S/4 + 1 further: one quarter on
      {135, 64, 257, 96},    // 143 rounds down to 128
      {136, 64, 257, 112},   // 144 is the next quarter
      {-500, 64, 257, 0},    // a camera off the terrain clamps
      {9000, 64, 257, 192},  // to 0 .. N - 1 - S
      {10, 256, 257, 0},     // the whole terrain never moves
      {250, 256, 257, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(pyramid_wanted_origin(c.c, c.size, c.n), c.want) << c.c << " " << c.size;
}

TEST(TerrainPyramid, OverlapMaskMarksTheTilesThatSurviveAMove) {
  struct {
    int dx, dz, size, mask;
  } cases[] = {
      {0, 0, 64, 0xFFFF},   {16, 0, 64, 0x7777},  {-16, 0, 64, 0xEEEE}, {0, 16, 64, 0x0FFF},
      {0, -16, 64, 0xFFF0}, {16, 16, 64, 0x0777}, {-32, 16, 64, 0x0CCC}, {48, -48, 64, 0x1000},
      {64, 0, 64, 0},       {0, -64, 64, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(pyramid_overlap_mask(c.dx, c.dz, c.size), c.mask) << c.dx << " " << c.dz;
}

// ---------------------------------------------------------------- levels on the GPU

class TerrainPyramidGL : public TerrainGL {
 protected:
  tile_texture_names names = {};
  std::vector<std::string> name_texts;
  // Four tiles of solid colours, none of them black, white or blue.
  const uint8_t colours[4][3] = {{180, 120, 60}, {90, 160, 40}, {200, 60, 140}, {60, 150, 170}};

  void tiles() {
    for (int i = 0; i < 4; i++) {
      std::vector<uint8_t> px;
      for (int k = 0; k < 32 * 32; k++)
        px.insert(px.end(), colours[i], colours[i] + 3);
      std::string file = "tile" + std::to_string(i) + ".png";
      data_file(file, fixture_png_bytes(fixture_png_rgb(32, 32, 3, px)));
      name_texts.push_back("@" + file);
    }
    for (int i = 0; i < 4; i++)
      names.names[i] = (char *)name_texts[(size_t)i].c_str();
  }

  static int tile_pattern(int row, int column) { return ((row / 5) * 3 + column / 7) % 4; }

  load_fixture::terrain_ptr make(int bits, float spacing, int mask) {
    tiles();
    terrain_settings s = default_terrain_settings();
    s.level_mask = mask;
    s.tiles_per_step = 1;
    return build(bits, spacing, s, rough_height, 4, &names, tile_pattern);
  }

  // The colour of level i's texel (x, y).
  std::vector<uint8_t> level_colour(const terrain_record *t, int i) {
    return read_level(t->pyr_colour[i], 0, t->pyr_dims, t->pyr_dims);
  }
};

TEST_P(TerrainPyramidGL, FirstUpdatePaintsTheWholeTerrainFromItsTiles) {
  load_fixture::terrain_ptr t = make(6, 2.0f, 5);
  int whole = t->pyr_level_count - 1;
  ASSERT_EQ(t->pyr_size[whole], 128);
  // Before any update the level holds the cleared texture.
  t->camera_pos[0] = 30, t->camera_pos[2] = 200;
  terrain_texture_update(t.get());
  EXPECT_EQ(t->pyr_origin[whole][0], 0) << "the whole terrain painted in the first update";
  EXPECT_EQ(t->pyr_origin[whole][1], 0);
  EXPECT_EQ(t->pyr_flags[whole] & PYRAMID_FLAG_DUE, 0);
  // Four tiles: atlas cells of 128 texels; a tile-map cell of the level is
  // 2 x 256 / 128 = 4 texels, so the atlas is sampled at level 5 only.
  GLfloat lod[2] = {-1, -1};
  qzglBindTexture(GL_TEXTURE_2D, t->tile_atlas_texture);
  gl_queue_run();
  GetTexParameterfv(GL_TEXTURE_2D, 0x813A, &lod[0]);  // GL_TEXTURE_MIN_LOD
  GetTexParameterfv(GL_TEXTURE_2D, 0x813B, &lod[1]);  // GL_TEXTURE_MAX_LOD
  qzglBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(lod[0], 5.0f);
  EXPECT_EQ(lod[1], 5.0f);
  int dims = t->pyr_dims;
  std::vector<uint8_t> px = level_colour(t.get(), whole);
  ASSERT_EQ(px.size(), (size_t)dims * dims * 4);
  int foreign = 0;
  for (size_t i = 0; i < px.size(); i += 4) {
    int match = 0;
    for (const auto &c : colours)
      match |= px[i] == c[0] && px[i + 1] == c[1] && px[i + 2] == c[2];
    foreign += !match;
  }
  EXPECT_EQ(foreign, 0) << "checker, frame or cleared texels left";
  // Each tile-map cell (2 x 2 grid cells) covers dims / 64 texels a side:
  // its centre texel has the colour of its tile.
  for (int row = 0; row < 64; row += 3)
    for (int column = 0; column < 64; column += 5) {
      int x = column * dims / 64 + dims / 128, y = row * dims / 64 + dims / 128;
      const uint8_t *p = &px[((size_t)y * dims + x) * 4];
      const uint8_t *want = colours[tile_pattern(row, column)];
      ASSERT_TRUE(p[0] == want[0] && p[1] == want[1] && p[2] == want[2]) << "tile " << row << "," << column;
    }
  // The light level holds the lit flat normal: (128, 255, 128) with no shadow.
  std::vector<uint8_t> normal = read_level(t->pyr_normal[whole], 0, dims, dims);
  EXPECT_NEAR(normal[0], 128, 2);
  EXPECT_EQ(normal[1], 255);
  EXPECT_NEAR(normal[2], 128, 2);
  std::vector<uint8_t> specular = read_level(t->pyr_specular[whole], 0, dims, dims);
  EXPECT_EQ(specular[0], 0);
  EXPECT_EQ(specular[1], 255);
}

// A level of 64 elements around the camera; the camera moves S/4 + 1
// cells east. The job copies the 12 tiles that stay inside the square and
// paints the decals of only the other 4; the copied part keeps the old
// image (painted magenta here), the new strip shows the tiles again.
TEST_P(TerrainPyramidGL, MovingTheCameraRecentresALevelCopyingTwelveTiles) {
  load_fixture::terrain_ptr t = make(7, 1.0f, 1);  // levels of 64 and 256 elements
  ASSERT_EQ(t->pyr_level_count, 2);
  ASSERT_EQ(t->pyr_size[0], 64);
  t->camera_pos[0] = 128.5f, t->camera_pos[2] = 128.5f;
  settle(t.get());
  ASSERT_EQ(t->pyr_origin[0][0], 96);
  ASSERT_EQ(t->pyr_origin[0][1], 96);
  // Paint the level's colour image magenta.
  GLuint fbo = 0;
  qzglGenFramebuffers(1, &fbo);
  qzglBindFramebuffer(GL_FRAMEBUFFER, fbo);
  qzglFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->pyr_colour[0], 0);
  qzglViewport(0, 0, t->pyr_dims, t->pyr_dims);
  qzglClearColor(1, 0, 1, 1);
  qzglClear(GL_COLOR_BUFFER_BIT);
  qzglBindFramebuffer(GL_FRAMEBUFFER, 0);
  qzglDeleteFramebuffers(1, &fbo);

  t->camera_pos[0] += 17;
  terrain_texture_update(t.get());  // idle: the level starts its job, phase 0
  EXPECT_EQ(t->pyr_current, 0);
  EXPECT_EQ(t->pyr_origin[TERRAIN_PYRAMID_TARGET][0], 112);
  EXPECT_EQ(t->pyr_origin[TERRAIN_PYRAMID_TARGET][1], 96);
  EXPECT_EQ(t->pyr_stage, 1);
  terrain_texture_update(t.get());  // phase 1: the copy
  int mask = t->pyr_stage / PYRAMID_PHASES;
  EXPECT_EQ(t->pyr_stage % PYRAMID_PHASES, 2);
  EXPECT_EQ(mask, 0x7777);
  EXPECT_EQ(std::bitset<16>((unsigned)mask).count(), 12u);
  int decal_calls = 0;
  while (t->pyr_stage % PYRAMID_PHASES == 2 && decal_calls < 20) {
    terrain_texture_update(t.get());
    decal_calls++;
  }
  EXPECT_EQ(decal_calls, 4) << "one tile per update, four tiles left to paint";
  for (int i = 0; i < 20 && t->pyr_current != TERRAIN_PYRAMID_TARGET; i++)
    terrain_texture_update(t.get());
  ASSERT_EQ(t->pyr_current, TERRAIN_PYRAMID_TARGET);
  EXPECT_EQ(t->pyr_origin[0][0], 112);

  int dims = t->pyr_dims;
  std::vector<uint8_t> px = level_colour(t.get(), 0);
  ASSERT_FALSE(px.empty());
  auto magenta = [&](int x, int y) {
    const uint8_t *p = &px[((size_t)y * dims + x) * 4];
    return p[0] == 255 && p[1] == 0 && p[2] == 255;
  };
  int copied_wrong = 0, fresh_wrong = 0;
  for (int y = 0; y < dims; y += 7)
    for (int x = 0; x < dims; x += 3) {
      if (x < dims * 3 / 4 - 1)
        copied_wrong += !magenta(x, y);
      else if (x > dims * 3 / 4)
        fresh_wrong += magenta(x, y);
    }
  EXPECT_EQ(copied_wrong, 0) << "the old image moved a quarter west";
  EXPECT_EQ(fresh_wrong, 0) << "the new quarter painted from the tiles";

  // A due level is never copied from: the next move redraws all 16 tiles.
  t->pyr_flags[0] |= PYRAMID_FLAG_DUE;
  terrain_texture_update(t.get());  // phase 0 (due levels are chosen even unmoved)
  terrain_texture_update(t.get());  // phase 1 copies nothing and paints a tile at once
  EXPECT_EQ(t->pyr_stage % PYRAMID_PHASES, 2);
  EXPECT_EQ(t->pyr_stage / PYRAMID_PHASES, 1) << "mask 0 plus the one tile painted";
}

// Decals reach the levels through their grid cells on a full paint, and an
// appended decal through the overlay without a full redraw.
TEST_P(TerrainPyramidGL, DecalsArePaintedIntoTheLevels) {
  load_fixture::terrain_ptr t = make(6, 2.0f, 1);
  std::vector<uint8_t> red, green;
  for (int k = 0; k < 16 * 16; k++) {
    red.insert(red.end(), {250, 10, 10, 255});
    green.insert(green.end(), {10, 250, 10, 255});
  }
  data_file("red.png", fixture_png_bytes(fixture_png_rgb(16, 16, 4, red)));
  data_file("green.png", fixture_png_bytes(fixture_png_rgb(16, 16, 4, green)));
  decal d = {};
  d.colour_texture = tex_load("@red.png");
  ASSERT_NE(d.colour_texture, 0u);
  d.x = 64, d.z = 200, d.size = 24, d.aspect = 1, d.sine = 0, d.cosine = 1;
  const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  memcpy(d.uv, uv, sizeof uv);
  // As the load does: the decals are read and their cells built before
  // the first level is painted.
  ASSERT_TRUE(decal_insert(t.get(), &d, 0));
  decal_grid_rebuild(t.get());
  decal_batches_rebuild(t.get());
  t->camera_pos[0] = 64, t->camera_pos[2] = 200;
  settle(t.get());
  int whole = t->pyr_level_count - 1;
  int dims = t->pyr_dims;
  auto texel = [&](const std::vector<uint8_t> &px, float wx, float wz, int level) {
    float s = (float)t->pyr_size[level] * t->spacing;
    int x = (int)((wx - (float)t->pyr_origin[level][0] * t->spacing) / s * (float)dims);
    int y = (int)((wz - (float)t->pyr_origin[level][1] * t->spacing) / s * (float)dims);
    return std::vector<int>{px[((size_t)y * dims + x) * 4], px[((size_t)y * dims + x) * 4 + 1],
                            px[((size_t)y * dims + x) * 4 + 2]};
  };
  for (int level : {0, whole}) {
    SCOPED_TRACE(level);
    std::vector<uint8_t> px = level_colour(t.get(), level);
    EXPECT_EQ(texel(px, 64, 200, level), (std::vector<int>{250, 10, 10}));
    EXPECT_NE(texel(px, 64, 220, level), (std::vector<int>{250, 10, 10})) << "outside the decal";
  }

  // An appended decal: the overlay paints it over every level in turn.
  d.colour_texture = tex_load("@green.png");
  d.x = 70, d.z = 190, d.size = 6;
  ASSERT_TRUE(decal_insert(t.get(), &d, t->decal_list.count));
  EXPECT_EQ(t->overlay_pending, 1);
  terrain_texture_update(t.get());  // idle: rebuild, the overlay job starts at phase 12
  EXPECT_EQ(t->pyr_current, 0);
  EXPECT_EQ(t->pyr_stage, 13);
  for (int i = 0; i < 10 && t->pyr_current != TERRAIN_PYRAMID_TARGET; i++)
    terrain_texture_update(t.get());
  EXPECT_EQ(t->pyr_current, TERRAIN_PYRAMID_TARGET);
  EXPECT_EQ(t->overlay_batches.count, 0);
  for (int level : {0, whole}) {
    SCOPED_TRACE(level);
    EXPECT_EQ(t->pyr_flags[level] & PYRAMID_FLAG_DUE, 0) << "no full redraw follows";
    std::vector<uint8_t> px = level_colour(t.get(), level);
    EXPECT_EQ(texel(px, 70, 190, level), (std::vector<int>{10, 250, 10}));
    EXPECT_EQ(texel(px, 60, 205, level), (std::vector<int>{250, 10, 10})) << "the first decal stays";
  }
}

// A new level's textures: a one-texel blue frame around black and white
// squares, white where (x/c + y/c) is odd.
TEST_P(TerrainPyramidGL, CheckerTextureHasAFrameAndSquares) {
  GLuint id = pyramid_checker_texture(64, 32, 8, 0);
  ASSERT_NE(id, 0u);
  std::vector<uint8_t> px = read_level(id, 0, 64, 32);
  ASSERT_EQ(px.size(), 64u * 32u * 4u);
  auto at = [&](int x, int y) {
    const uint8_t *p = &px[((size_t)y * 64 + x) * 4];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  const std::vector<int> blue = {0, 0, 255}, black = {0, 0, 0}, white = {255, 255, 255};
  EXPECT_EQ(at(0, 0), blue);
  EXPECT_EQ(at(63, 17), blue);
  EXPECT_EQ(at(20, 31), blue);
  EXPECT_EQ(at(1, 1), black);
  EXPECT_EQ(at(9, 1), white);
  EXPECT_EQ(at(9, 9), black);
  EXPECT_EQ(at(62, 30), black);  // 7 + 3
  EXPECT_EQ(at(62, 22), white);  // 7 + 2
  EXPECT_EQ(tex_param(id, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  qzglDeleteTextures(1, &id);
  id = pyramid_checker_texture(16, 16, 2, 1);
  EXPECT_EQ(tex_param(id, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
  qzglDeleteTextures(1, &id);
}

// A target that cannot be drawn into says so on the console and leaves
// the default framebuffer bound; the stage goes on.
TEST_P(TerrainPyramidGL, IncompleteFramebufferIsReported) {
  load_fixture::terrain_ptr t = make(4, 2.0f, 1);
  pyramid_bind_target(t.get(), 0);
  EXPECT_EQ(load_fixture::newest_console_line(), "Framebuffer error 8cd7");
  GLint bound = -1;
  gl_queue_run();
  this->t.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
}

GL_FIXTURE_KINDS(TerrainPyramidGL);

}  // namespace
