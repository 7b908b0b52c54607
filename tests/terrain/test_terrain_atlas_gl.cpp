// The ground atlases and decal buffers on a real context of each kind
// under Xvfb: texels read back through a framebuffer.
#include "render/tex_fixture.h"
#include "terrain_sim/terrain_fixture.h"

#include "core/stream.h"
#include "render/image_png.h"
#include "terrain/terrain.h"

#include <string>
#include <vector>

#ifndef GL_TEXTURE_MAX_LOD
// The fallback value is used when the GL headers in use don't define this name; the test needs it
// to query the mip limit.
#define GL_TEXTURE_MAX_LOD 0x813B
#endif
#ifndef GL_BUFFER_SIZE
#define GL_BUFFER_SIZE 0x8764
#endif

namespace {

// Repeats one texel over the whole image. The texel must hold exactly as many values as there are
// channels, or the pixel array would not match w x h x channels.
std::string solid_png(int w, int h, int channels, std::vector<uint8_t> texel) {
  std::vector<uint8_t> px;
  for (int i = 0; i < w * h; i++)
    px.insert(px.end(), texel.begin(), texel.end());
  return fixture_png_bytes(fixture_png_rgb(w, h, channels, px));
}

class TerrainAtlasGL : public TexFixture {
 protected:
  rgba texel(const std::vector<uint8_t> &px, int w, int x, int y) {
    // Rows are w texels of four bytes: with w 256, texel (5, 69) starts at byte (69 * 256 + 5) * 4
    // = 70676. The caller keeps x and y inside the image, as nothing is checked here.
    const uint8_t *p = &px[((size_t)y * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

// The argument is held in a local so that it is evaluated once. Alpha is not compared; tests that
// care about it check it separately.
#define EXPECT_RGB(p, R, G, B)                                                                     \
  do {                                                                                             \
    rgba q_ = (p);                                                                                 \
    EXPECT_TRUE(q_.r == (R) && q_.g == (G) && q_.b == (B)) << q_.r << "," << q_.g << "," << q_.b; \
  } while (0)

TEST_P(TerrainAtlasGL, TileAtlasCellsAndLevels) {
  data_file("red.png", solid_png(64, 64, 3, {200, 30, 20}));
  data_file("blue.png", solid_png(32, 16, 3, {10, 20, 220}));
  terrain_ptr t = terrain_empty();
  t->tile_count = 3;
  tile_texture_names names = {};
  // Slot 1 is left null between two named tiles, which shows that a tile without a name keeps its
  // cell and does not shift the later ones.
  names.names[0] = (char *)"@red.png";
  names.names[2] = (char *)"@blue.png";
  terrain_tile_atlas(t.get(), &names);
  ASSERT_NE(t->tile_atlas_texture, 0u);
  // Three tiles: a 2 x 2 grid of 128-texel cells; cell 1 and 3 stay white.
  std::vector<uint8_t> px = read_level(t->tile_atlas_texture, 0, 256, 256);
  ASSERT_EQ(px.size(), 256u * 256u * 4u);
  EXPECT_RGB(texel(px, 256, 5, 5), 200, 30, 20);
  // Texel 127 is the last of cell 0 and 128 the first of cell 1, so this pair pins the cell border
  // exactly.
  EXPECT_RGB(texel(px, 256, 127, 127), 200, 30, 20);
  EXPECT_RGB(texel(px, 256, 128, 5), 255, 255, 255);
  // Column 3 / 128 = 0 and row 200 / 128 = 1 give cell 1 * 2 + 0 = 2, the blue tile, stretched
  // from 32 x 16 to fill the cell.
  EXPECT_RGB(texel(px, 256, 3, 200), 10, 20, 220);
  EXPECT_RGB(texel(px, 256, 250, 250), 255, 255, 255);
  EXPECT_EQ(tex_param(t->tile_atlas_texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
  GLfloat lod = -1;
  qzglBindTexture(GL_TEXTURE_2D, t->tile_atlas_texture);
  // The bind has to reach the context before the direct query below, which reads whatever texture
  // is bound.
  gl_queue_run();
  GetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, &lod);
  qzglBindTexture(GL_TEXTURE_2D, 0);
  // A 128-texel cell shrinks to a single texel at level 7; level 8 would blend all four cells into
  // one.
  EXPECT_EQ(lod, 7.0f);
  if (!es()) {
    std::vector<uint8_t> rgb((size_t)256 * 256 * 3);
    for (size_t i = 0; i < (size_t)256 * 256; i++)
      memcpy(&rgb[3 * i], &px[4 * i], 3);
    EXPECT_TRUE(img_write_png_rgb(TORVALE_BUILD_DIR "/terrain_tile_atlas.png", rgb.data(), 256, 256));
  }
  // One tile or none: a single white-or-image cell of 256 texels.
  t->tile_count = 0;
  terrain_tile_atlas(t.get(), nullptr);
  px = read_level(t->tile_atlas_texture, 0, 256, 256);
  ASSERT_FALSE(px.empty());
  // The step of 97 texels shares no factor with the width of 256, so the samples drift across the
  // columns. A sum of 765 is possible only when all three channels are 255.
  for (size_t i = 0; i < px.size(); i += 4 * 97)
    ASSERT_EQ(px[i] + px[i + 1] + px[i + 2], 3 * 255);
  t->tile_count = 1;
  terrain_tile_atlas(t.get(), &names);
  px = read_level(t->tile_atlas_texture, 0, 256, 256);
  // The far corner was a white cell in the three-tile grid; red here shows that the single tile
  // now spans the full 256 texels.
  EXPECT_RGB(texel(px, 256, 255, 255), 200, 30, 20);
  GLuint id = t->tile_atlas_texture;
  qzglDeleteTextures(1, &id);
}

// With 17 tiles the cells are 32 texels: a 64 x 64 tile steps down to its
// own 32 x 32 mip level (a fine checker averages to grey) instead of being
// point-sampled from level 0 (which would keep pure black and white).
TEST_P(TerrainAtlasGL, LargeTilesStepDownTheirMipChain) {
  std::vector<uint8_t> checker;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++)
      for (int c = 0; c < 3; c++)
        checker.push_back((x + y) % 2 ? 255 : 0);
  data_file("checker.png", fixture_png_bytes(fixture_png_rgb(64, 64, 3, checker)));
  data_file("odd.png", solid_png(48, 48, 3, {0, 200, 0}));
  terrain_ptr t = terrain_empty();
  // Seventeen is one more than a 4 x 4 grid holds, so the grid doubles to 8 x 8 and the cells
  // become 256 / 8 = 32 texels.
  t->tile_count = 17;
  tile_texture_names names = {};
  names.names[0] = (char *)"@checker.png";
  names.names[16] = (char *)"@odd.png";
  terrain_tile_atlas(t.get(), &names);
  std::vector<uint8_t> px = read_level(t->tile_atlas_texture, 0, 256, 256);
  ASSERT_FALSE(px.empty());
  for (int y = 0; y < 32; y += 5)
    for (int x = 0; x < 32; x += 3) {
      // Steps of 3 and 5 visit both odd and even x + y, so an unfiltered checker would fail with 0
      // or 255. Each 2 x 2 block averages to 127.5, hence the tolerance.
      rgba p = texel(px, 256, x, y);
      EXPECT_NEAR(p.r, 128, 2) << x << "," << y;
    }
  // Tile 16 opens the third row of the 8 x 8 grid; its 48 x 48 image
  // halves once (to 24) and is stretched over the cell.
  EXPECT_RGB(texel(px, 256, 5, 64 + 5), 0, 200, 0);
  // Column 40 / 32 = 1 and row 69 / 32 = 2 give cell 17, just past the last tile, which stays
  // white.
  EXPECT_RGB(texel(px, 256, 40, 64 + 5), 255, 255, 255);
  GLuint id = t->tile_atlas_texture;
  qzglDeleteTextures(1, &id);
}

TEST_P(TerrainAtlasGL, TreadmarkAtlasesFromTileinfo) {
  data_file("knobby.png", solid_png(8, 16, 4, {90, 60, 30, 255}));
  // The tileinfo text never names this image; the normal atlas check below passes only if it is
  // found from the name of the colour texture.
  data_file("knobby_tnorm.png", solid_png(8, 16, 4, {100, 110, 250, 255}));
  terrain_ptr t = terrain_empty();
  // Each addtile closes a tile: type 0 gets one treadmark, type 1 gets a missing image first and
  // then the same knobby image with another size.
  const std::string tileinfo =
      "treadmark texture=@knobby.png spacing=2\naddtile\ntreadmark texture=@gone.png\n"
      "treadmark texture=@knobby.png size=3\naddtile\n";
  stream *s = stream_open_memory(tileinfo.data(), tileinfo.size());
  tile_texture_names names = {};
  ASSERT_TRUE(tileinfo_read(t.get(), s, tex_load, &names));
  stream_close(s);
  terrain_tiles_gl_ready(t.get(), &names);
  // The names must outlive the atlas build above, which reads them.
  tile_texture_names_free(&names);
  EXPECT_NE(t->tile_atlas_texture, 0u);
  EXPECT_EQ(t->treadmark_types[0][0].tread_texture_name, nullptr);
  ASSERT_NE(t->treadmark_colour_atlas, 0u);
  ASSERT_NE(t->treadmark_normal_atlas, 0u);
  ASSERT_NE(t->treadmark_specular_atlas, 0u);
  // One slot of 8 x 16 in a cell of 16: the atlas is 16 x 16.
  const float *uv = t->treadmark_types[0][0].tread_uv;
  // The corners run (0, 0), (0.5, 0), (0.5, 1), (0, 1): 8 of 16 texels across and all 16 down.
  EXPECT_EQ(std::vector<float>(uv, uv + 8), std::vector<float>({0, 0, 0.5f, 0, 0.5f, 1, 0, 1}));
  // Two treadmarks that use the same image share one slot, even though their other settings
  // differ.
  EXPECT_EQ(std::vector<float>(uv, uv + 8),
            std::vector<float>(t->treadmark_types[1][1].tread_uv, t->treadmark_types[1][1].tread_uv + 8));
  // The missing image gets no slot, so its rectangle has no width.
  EXPECT_EQ(t->treadmark_types[1][0].tread_uv[2], 0.0f);
  std::vector<uint8_t> colour = read_level(t->treadmark_colour_atlas, 0, 16, 16);
  std::vector<uint8_t> normal = read_level(t->treadmark_normal_atlas, 0, 16, 16);
  std::vector<uint8_t> spec = read_level(t->treadmark_specular_atlas, 0, 16, 16);
  ASSERT_FALSE(colour.empty());
  rgba c = texel(colour, 16, 3, 3), n = texel(normal, 16, 3, 3), outside = texel(normal, 16, 12, 3);
  EXPECT_RGB(c, 90, 60, 30);
  EXPECT_EQ(c.a, 255);
  EXPECT_RGB(n, 100, 110, 250);
  EXPECT_RGB(outside, 128, 128, 255);
  EXPECT_EQ(outside.a, 0);
  // No specular image was supplied, so alpha is 0 even inside the slot, unlike the colour atlas.
  EXPECT_EQ(texel(spec, 16, 3, 3).a, 0);
  EXPECT_EQ(texel(colour, 16, 12, 3).a, 0);
  // The release deletes every atlas.
  GLuint ids[3] = {t->treadmark_colour_atlas, t->treadmark_normal_atlas, t->treadmark_specular_atlas};
  // The ids are copied before the release because it zeroes the fields that hold them.
  GLuint tile_atlas = t->tile_atlas_texture;
  terrain_materials_gl_release(t.get());
  gl_queue_run();
  for (GLuint id : {ids[0], ids[1], ids[2], tile_atlas})
    EXPECT_FALSE(IsTexture(id)) << id;
  EXPECT_EQ(t->tile_atlas_texture, 0u);
  EXPECT_EQ(t->treadmark_colour_atlas, 0u);
  EXPECT_EQ(t->treadmark_specular_atlas, 0u);
}

TEST_P(TerrainAtlasGL, LargeCellBufferFilledInTwoChunks) {
  terrain_ptr t = terrain_flat(6, 2.0f);
  ASSERT_TRUE(t);
  decal_gl_create(t.get());
  ASSERT_NE(t->decal_buffers[0], 0u);
  for (int i = 0; i < 1500; i++) {
    decal d = {};
    // Positions repeat every 20 decals, x from 5 to 24 at one z, to crowd them all into the first
    // grid cell.
    d.x = 5.0f + (float)(i % 20);
    d.z = 5.0f;
    d.size = 1.0f;
    d.aspect = 1.0f;
    d.cosine = 1.0f;
    // Decals 0 to 499 get texture 1, the next 500 texture 2 and the rest 3, which yields the three
    // batches expected below.
    d.colour_texture = (uint32_t)(1 + i / 500);
    // Passing the current count as the position appends each decal, so equal textures stay next to
    // each other.
    ASSERT_TRUE(decal_insert(t.get(), &d, t->decal_list.count));
  }
  EXPECT_EQ(decal_upload(t.get(), &t->decal_grid[0], t->decal_buffers[0]), 2);
  auto GetBufferParameteriv = (void(GL_APIENTRY *)(GLenum, GLenum, GLint *))velk_get_proc(ctx, "glGetBufferParameteriv");
  ASSERT_TRUE(GetBufferParameteriv);
  GLint size = 0;
  qzglBindBuffer(GL_ARRAY_BUFFER, t->decal_buffers[0]);
  GetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  qzglBindBuffer(GL_ARRAY_BUFFER, 0);
  // Each decal takes 120 bytes, so the buffer must be sized for all 180000 although the data
  // arrives in two pieces.
  EXPECT_EQ(size, 1500 * 120);
  // The rebuild uploads the dirty cells, batches them and builds the
  // overlay of the appended decals.
  decal_batches_rebuild(t.get());
  EXPECT_EQ(t->decal_cell_dirty, 0u);
  EXPECT_EQ(t->decal_batches[0].count, 3);
  EXPECT_EQ(t->overlay_list.count, 1500);
  EXPECT_EQ(t->overlay_pending, 0);
  EXPECT_EQ(qzglGetError(), (GLenum)GL_NO_ERROR);
  decal_gl_free(t.get());
}

INSTANTIATE_TEST_SUITE_P(Contexts, TerrainAtlasGL, ::testing::ValuesIn(gl_context_kinds), gl_kind_name);

}  // namespace
