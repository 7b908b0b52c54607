// The default track loaded from the game data through its "@" names with
// every GL step of the load, painted and drawn from a camera above the
// start straight; the frame goes into the test output folder
// ("rabbithill_start.png") for anyone to look at.
#include "terrain_gl_fixture.h"

#include "core/file_index.h"
#include "core/startup.h"

namespace {

class TerrainTrackGL : public TerrainGL {
 protected:
  void SetUp() override {
    TerrainGL::SetUp();
    if (HasFatalFailure())
      return;
    setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
    search_folders_free();
    ASSERT_NE(file_index_build(), nullptr);
    terrain_gl_steps_install();
    // The light of the default track's "lighting" file.
    const float sun[3] = {-0.62f, 0.42f, 0.66f}, colour[3] = {1.0f, 0.95f, 0.86f}, ambient[3] = {0.42f, 0.45f, 0.52f};
    float length = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    for (int i = 0; i < 3; i++) {
      lighting.sun_vector[i] = sun[i] / length;
      lighting.sun_color[i] = colour[i];
      lighting.ambient[i] = ambient[i];
    }
  }
  void TearDown() override {
    files_shutdown();
    TerrainGL::TearDown();
  }
};

TEST_P(TerrainTrackGL, DefaultTrackSeenFromAboveTheStartStraight) {
  load_fixture::terrain_ptr t = load_fixture::terrain_new();
  t->settings = default_terrain_settings();
  t->settings.level_side = 1024;
  t->settings.tiles_per_step = 1;
  t->settings.ground_mipmaps = 1;
  ASSERT_EQ(terrain_load(t.get(), "@rabbithill"), 1);
  ASSERT_EQ(t->side, 513);
  ASSERT_EQ(t->extent, 1024.0f);
  ASSERT_GE(t->tile_count, 4);
  ASSERT_NE(t->heights_texture, 0u);
  ASSERT_NE(t->tile_atlas_texture, 0u);
  ASSERT_EQ(t->lod_version, 1) << "the load computed every threshold";

  make_frame(1024, 768);
  float eye[3] = {250, 0, 935}, target[3] = {430, 0, 880};
  eye[1] = terrain_height_at(t.get(), eye[0], eye[2]) + 28;
  target[1] = terrain_height_at(t.get(), target[0], target[2]);
  camera(t.get(), eye, target, 60);
  // A few frames as the game runs them: the first update paints the whole
  // terrain, later ones the levels around the camera.
  const float sky[3] = {0.55f, 0.7f, 0.9f};
  for (int frame = 0; frame < 120; frame++) {
    terrain_lod_refresh(t.get());
    terrain_texture_update(t.get());
  }
  EXPECT_EQ(t->pyr_origin[t->pyr_level_count - 1][0], 0);
  EXPECT_EQ(t->pyr_current, TERRAIN_PYRAMID_TARGET) << "every level painted after 120 frames";
  camera(t.get(), eye, target, 60);
  clear_frame(sky[0], sky[1], sky[2]);
  qzglEnable(GL_DEPTH_TEST);
  qzglDepthFunc(GL_LEQUAL);
  terrain_draw_mesh(t.get());
  qzglDisable(GL_DEPTH_TEST);
  EXPECT_GT(t->stat_triangles, 5000);
  std::vector<uint8_t> px = read_frame("rabbithill_start");

  // The ground fills the lower half of the frame; dirt (red over blue)
  // and grass (green above red) both show.
  int ground_low = 0, dirt = 0, grass = 0;
  for (int y = 0; y < FH; y++)
    for (int x = 0; x < FW; x++) {
      const uint8_t *p = &px[((size_t)y * FW + x) * 4];
      int is_sky = std::abs(p[0] - (int)(sky[0] * 255)) < 3 && std::abs(p[1] - (int)(sky[1] * 255)) < 3 &&
                   std::abs(p[2] - (int)(sky[2] * 255)) < 3;
      if (y < FH / 2)
        ground_low += !is_sky;
      if (!is_sky && p[0] > p[2] + 25 && p[0] >= p[1])
        dirt++;
      if (!is_sky && p[1] > p[0] + 8 && p[1] > p[2])
        grass++;
    }
  EXPECT_EQ(ground_low, FW * FH / 2);
  EXPECT_GT(dirt, FW * FH / 50) << "the dirt of the course";
  EXPECT_GT(grass, FW * FH / 50) << "the grass around it";
}

GL_FIXTURE_KINDS(TerrainTrackGL);

}  // namespace
