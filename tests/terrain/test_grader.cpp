// The grading vehicle: placement and masses, blade motion, the blade's
// work in each mode (level blade, conservation of material, filling,
// smoothing), locked heights, the pile walk and driving.
#include "terrain/grader.h"
#include "terrain/terrain.h"

#include "physics_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

terrain_record ground;

class Grader : public fixture::physics {
 protected:
  grader *g = nullptr;
  void SetUp() override {
    fixture::physics::SetUp();
    ASSERT_EQ(terrain_grid_create(&ground, 5, 1.0f), 1);  // 65 x 65 points, 1 ft apart
    fixture::read_tiles(&ground, "addtile\naddtile\n");
    for (int i = 0; i < (1 << 10); i++)
      ground.tile_map[i] = 1;
    g = grader_create();
    ASSERT_NE(g, nullptr);
    grader_reset(g);
    grader_move(g, 32, 0, 40);  // blade ahead (-z) of the chassis, over the middle
  }
  void TearDown() override {
    grader_destroy(g);
    tile_tread_names_free(&ground);
    terrain_grid_free(&ground);
    fixture::physics::TearDown();
  }
  double height_sum() const { return fixture::height_sum(ground); }
  std::vector<float> heights() const { return {ground.heights, ground.heights + ground.side * ground.side}; }
  int dirty_bits() const {
    int n = 0, b = terrain_block_count(&ground);
    for (int i = 0; i < b * b; i++)
      n += (ground.dirty_blocks[i / 8] >> (i % 8)) & 1;
    return n;
  }
};

TEST_F(Grader, PlacedAndWeighed) {
  const dReal *c = dBodyGetPosition(grader_chassis_body(g));
  EXPECT_DOUBLE_EQ(c[0], 32);
  EXPECT_DOUBLE_EQ(c[1], 2);
  EXPECT_DOUBLE_EQ(c[2], 40);
  const float zs[4] = {-5, -1.6666666f, 1.6666667f, 5};
  for (int i = 0; i < 8; i++) {
    const dReal *p = dBodyGetPosition(g->bodies[i]);
    EXPECT_NEAR(p[0], 32 + ((i & 1) ? 5 : -5), 1e-9) << i;
    EXPECT_NEAR(p[2], 40 + zs[i / 2], 1e-5) << i;
    dMass m;
    dBodyGetMass(g->bodies[i], &m);
    EXPECT_NEAR(m.mass, 1.25, 1e-9);
  }
  dMass m;
  dBodyGetMass(grader_chassis_body(g), &m);
  EXPECT_NEAR(m.mass, 7.8125, 1e-9);
  EXPECT_EQ(g->blade, 0.5f);
  EXPECT_EQ(g->mode, GRADER_CUT_AND_PILE);
}

TEST_F(Grader, BladeFollowsItsTargetAndRate) {
  dBodySetLinearVel(grader_chassis_body(g), 0, 0, -128);  // 1 unit per tic
  g->blade = 0.0f;
  grader_set_blade_target(g, 0.7f);
  grader_blade_update(g);
  EXPECT_FLOAT_EQ(g->blade, 0.14285715f * 0.7f / 2);
  for (int i = 0; i < 100; i++)
    grader_blade_update(g);
  EXPECT_FLOAT_EQ(g->blade, 0.7f);  // held at the target
  grader_set_blade_rate(g, 64);
  grader_blade_update(g);
  EXPECT_FLOAT_EQ(g->blade, 1.0f);  // 0.7 + 0.5, clamped
  grader_set_blade_target(g, -0.5f);
  grader_set_blade_rate(g, 0);
  grader_blade_update(g);
  EXPECT_LT(g->blade, 1.0f);
}

TEST_F(Grader, ALevelBladeOnFlatGroundCutsNothing) {
  // Chassis point (0, -2, 0) lies at y 0; blade slope 0: the edge runs at
  // ground height.
  g->blade = 0.0f;
  grader_set_mode(g, GRADER_CUT);
  std::vector<float> before = heights();
  int changes = ground.change_count;
  grader_step(g, &ground);
  EXPECT_EQ(heights(), before);
  EXPECT_EQ(ground.change_count, changes);
  EXPECT_EQ(ground.tile_map[(33 / 2) * 32 + 16], 1);
}

TEST_F(Grader, CutAndPileKeepsTheMaterial) {
  for (int i = 0; i < ground.side * ground.side; i++)
    ground.heights[i] = 0.6f;
  g->blade = 0.0f;
  grader_set_mode(g, GRADER_CUT_AND_PILE);
  double before = height_sum();
  grader_step(g, &ground);
  std::vector<float> after = heights();
  int cut = 0;
  for (float h : after)
    cut += h < 0.6f - 1e-4f;
  EXPECT_GT(cut, 10);
  EXPECT_NEAR(height_sum(), before, 0.01 * before);
  EXPECT_GT(ground.change_count, 1);
  EXPECT_EQ(ground.dirty_flags, 7);
  EXPECT_GT(dirty_bits(), 0);
  for (float h : after) {
    EXPECT_LE(h, ground.height_max);
    EXPECT_GE(h, ground.height_min);
  }
  // Mode 1 cuts the same and piles nothing: the material is gone.
  for (int i = 0; i < ground.side * ground.side; i++)
    ground.heights[i] = 0.6f;
  grader_set_mode(g, GRADER_CUT);
  grader_step(g, &ground);
  EXPECT_LT(height_sum(), before - 1.0);
}

TEST_F(Grader, LockedHeightsChangeNothingButBlocksAreMarked) {
  for (int i = 0; i < ground.side * ground.side; i++)
    ground.heights[i] = 0.6f;
  ground.heights_locked = 1;
  g->blade = 0.0f;
  std::vector<float> before = heights();
  std::vector<uint8_t> tiles(ground.tile_map, ground.tile_map + 1024);
  grader_step(g, &ground);
  EXPECT_EQ(heights(), before);
  EXPECT_EQ(std::vector<uint8_t>(ground.tile_map, ground.tile_map + 1024), tiles);
  EXPECT_GT(dirty_bits(), 0);
  EXPECT_EQ(ground.change_count, 2);
  ground.heights_locked = 0;
}

TEST_F(Grader, FillAndSmooth) {
  // A trough 0.5 deep under the blade's line: filling raises it toward
  // the blade's edge (at 0).
  for (int i = 0; i < ground.side * ground.side; i++)
    ground.heights[i] = -0.5f;
  g->blade = 0.0f;
  grader_set_mode(g, GRADER_FILL);
  double before = height_sum();
  grader_step(g, &ground);
  EXPECT_GT(height_sum(), before + 1.0);
  // Smoothing a lone spike under the blade averages it with its 21 x 21
  // points (44.1 / 441 = 0.1), a little more since points smoothed before
  // it in the same pass already hold part of it.
  for (int i = 0; i < ground.side * ground.side; i++)
    ground.heights[i] = 0;
  const dReal *c = dBodyGetPosition(grader_chassis_body(g));
  int sx = (int)std::lround(c[0]), sz = (int)std::lround(c[2] - 7);  // the blade's centre point
  ground.heights[sz * ground.side + sx] = 44.1f;
  grader_set_mode(g, GRADER_SMOOTH);
  grader_step(g, &ground);
  EXPECT_NEAR(ground.heights[sz * ground.side + sx], 0.1f, 0.005f);
  EXPECT_NEAR(ground.heights[sz * ground.side + sx - 3], 0.1f, 0.005f);  // before it along the blade
}

TEST_F(Grader, PileWalksDownhillAndSpreads) {
  // Flat ground: a pile of 3 at (10, 10) toward +x +z sheds half a spacing
  // per point until the rest fits.
  double before = height_sum();
  int steps = grader_pile(&ground, 10, 10, 1, 1, 3.0f, 0);
  EXPECT_GT(steps, 3);
  EXPECT_NEAR(height_sum(), before + 3.0, 1e-4);
  EXPECT_NEAR(ground.heights[10 * ground.side + 10], 0.5f, 1e-6);
  // Skipping the first point leaves it alone.
  float first = ground.heights[20 * ground.side + 20];
  grader_pile(&ground, 20, 20, -1, -1, 0.2f, 1);
  EXPECT_EQ(ground.heights[20 * ground.side + 20], first);
  EXPECT_NEAR(height_sum(), before + 3.2, 1e-4);
  // Off the grid the walk sheds its load and ends.
  EXPECT_LT(grader_pile(&ground, 70, 70, 1, 1, 5.0f, 0), 20);
}

TEST_F(Grader, DrivesOnTheGround) {
  const dReal *c = dBodyGetPosition(grader_chassis_body(g));
  double z0 = c[2];
  for (int tic = 0; tic < 256; tic++) {
    grader_drive(g, 2.0f);
    grader_blade_update(g);
    grader_step(g, &ground);
    step();
  }
  c = dBodyGetPosition(grader_chassis_body(g));
  EXPECT_TRUE(std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]));
  EXPECT_GT(std::fabs(c[2] - z0), 1.0);
  EXPECT_GT(c[1], 0.5);  // carried by its wheels, not sunk
}

}  // namespace
