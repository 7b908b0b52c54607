// Statues: height on the ground, orientation tilted to the slope (or
// upright, or facing the viewer), the facing distance; and the texture,
// normal map and specular map found beside the texture or the model.
#include "game/statue.h"

#include "core/file_index.h"
#include "file_roundtrip.h"
#include "game/game_gl_fixture.h"
#include "render/model.h"
#include "render/tex.h"
#include "terrain/sphere_set.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstdlib>

namespace {

// A 5 x 5 grid, 4 ft apart, rising 0.5 ft per foot toward +x.
struct sloped_ground {
  terrain_record *t = (terrain_record *)calloc(1, sizeof(terrain_record));
  sloped_ground() {
    terrain_grid_create(t, 1, 4.0f);
    for (int32_t r = 0; r < t->side; r++)
      for (int32_t col = 0; col < t->side; col++)
        t->heights[r * t->side + col] = 0.5f * 4.0f * (float)col;
    game_state.terrain = t;
  }
  ~sloped_ground() {
    game_state.terrain = nullptr;
    terrain_grid_free(t);
    free(t);
  }
};

}  // namespace

TEST(Statue, PlacedOnTheGround) {
  sloped_ground ground;
  struct place_case {
    float angle;
    float middle[3];  // second column of the orientation
    float facing;
  } cases[] = {
      {0.0f, {-0.4472136f, 0.8944272f, 0.0f}, 0.0f},       // tilted to the slope
      {1.0f, {-0.4472136f, 0.8944272f, 0.0f}, 0.0f},
      {4.0f, {0.0f, 1.0f, 0.0f}, 16.0f},                   // faces the viewer: identity
      {-7.0f, {0.0f, 1.0f, 0.0f}, 0.0f},                   // upright, heading kept
  };
  for (const place_case &c : cases) {
    int32_t i = statue_add(6.0f, 1.5f, 7.0f, c.angle, nullptr, nullptr, "null");
    const statue *s = statue_at(i);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(i, game_state.statues.count - 1);
    EXPECT_NEAR(s->y, 3.0f + 1.5f, 1e-5f) << c.angle;
    EXPECT_FLOAT_EQ(s->facing_distance, c.facing) << c.angle;
    EXPECT_EQ(s->model, nullptr);
    EXPECT_EQ(s->shape, nullptr);
    for (int r = 0; r < 3; r++)
      EXPECT_NEAR(s->orientation[r * 3 + 1], c.middle[r], 1e-5f) << c.angle << " row " << r;
    if (c.angle < 3.25f) {
      // First column along the heading on the slope, third across it.
      float d[3] = {std::cos(c.angle), 0, -std::sin(c.angle)};
      float dot = 0;
      for (int r = 0; r < 3; r++)
        dot += s->orientation[r * 3] * d[r];
      EXPECT_GT(dot, 0.85f) << c.angle;
      for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++) {
          float m = 0;
          for (int r = 0; r < 3; r++)
            m += s->orientation[r * 3 + a] * s->orientation[r * 3 + b];
          EXPECT_NEAR(m, a == b ? 1.0f : 0.0f, 1e-5f) << c.angle;
        }
    }
  }
  // On flat ground the columns are the heading, up and (sin a, 0, cos a).
  game_state.terrain = nullptr;
  float o[9];
  object_orient_on_terrain(o, 3, 3, 0.5f);
  float expected[9] = {std::cos(0.5f), 0, std::sin(0.5f), 0, 1, 0, -std::sin(0.5f), 0, std::cos(0.5f)};
  for (int k = 0; k < 9; k++)
    EXPECT_NEAR(o[k], expected[k], 1e-6f) << k;
  free_statues();
}

TEST_F(GameWindowGL, StatueFindsItsMapsBesideTextureOrModel) {
  const uint8_t grey[3] = {128, 128, 128};
  for (const char *name : {"plate.png", "plate_norm.png", "startgate_spec.png", "rough-repeat.png",
                           "rough_norm-repeat.png"})
    ASSERT_TRUE(img_write_png_rgb((dir.user + name).c_str(), grey, 1, 1)) << name;
  ASSERT_NE(file_index_build(), nullptr);
  struct map_case {
    const char *texture;
    const char *normal, *specular;  // expected names, null for none
  } cases[] = {
      {"@plate.png", "@plate_norm.png", "@startgate_spec.png"},   // beside the texture; beside the model
      {"@rough-repeat.png", "@rough_norm-repeat.png", "@startgate_spec.png"},
      {"@startgate.ppm", nullptr, "@startgate_spec.png"},
  };
  for (const map_case &c : cases) {
    const statue *s = statue_at(statue_add(0, 0, 0, 0, "@startgate.zm", c.texture, "@startgate.shp"));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->model, nullptr);
    ASSERT_NE(s->shape, nullptr);
    EXPECT_STREQ(tex_name((GLuint)s->texture), c.texture);
    if (c.normal)
      EXPECT_STREQ(tex_name((GLuint)s->normal_texture), c.normal) << c.texture;
    else
      EXPECT_EQ(s->normal_texture, 0) << c.texture;
    EXPECT_STREQ(tex_name((GLuint)s->specular_texture), c.specular) << c.texture;
  }
  // Without a model there are no textures at all; a missing shape is none.
  const statue *bare = statue_at(statue_add(0, 0, 0, 0, "null", "@plate.png", "@nothing.shp"));
  EXPECT_EQ(bare->texture, 0);
  EXPECT_EQ(bare->normal_texture, 0);
  EXPECT_EQ(bare->shape, nullptr);
  free_statues();
  tex_flush(1);
  model_flush(1);
}
