// Roost particles: the pool's two lists, spawning until the pool runs dry,
// motion with drag and gravity, the billboard's growth and fade, and death
// only when falling below the ground.
#include "state/game_state.h"
#include "game/roost.h"
#include "terrain/terrain_tiles.h"
#include "terrain_sim/terrain_fixture.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Tests spawn particles into the global pool, step them with roost_update and then read the nodes,
// the live and free lists and the billboards directly. Node i draws on billboard i, so a test can
// follow one particle by its index in both arrays. SetUp has to provide the ground and the
// billboards before roost_reset, which rebuilds the lists and blanks the particles' billboards.
// After a reset the first spawn takes node 0, which the tests rely on when they look at
// roost_pool[0]. A tic is 1/128 second.
class Roost : public ::testing::Test {
 protected:
  terrain_ptr ground = terrain_flat(4, 2);  // 33 x 33 points, 64 ft
  roost_type dirt{};

  void SetUp() override {
    ASSERT_TRUE(ground);
    // Only lent: the fixture keeps ownership of the terrain, so TearDown clears this pointer
    // before the member is destroyed.
    game_state.terrain = ground.get();
    ASSERT_TRUE(arr_init(&game_state.billboards, sizeof(billboard)));
    billboard b = {0, 0, 0, 1, 0, 1, 0, 7, {255, 255, 255, 255}};
    // Three billboards more than the pool needs, each with texture 7. A 0 later shows that the
    // reset blanked a particle's own billboard, and a 7 past the pool shows that the rest were
    // left alone.
    for (int i = 0; i < ROOST_POOL_SIZE + 3; i++)
      ASSERT_TRUE(arr_append(&game_state.billboards, &b));
    dirt.texture = 42;
    dirt.size = 0.5f;
    // Per second, so a tic adds 1.28 / 128 = 0.01 to the size.
    dirt.grow = 1.28f;
    dirt.drag = 0;
    dirt.colour[0] = 120, dirt.colour[1] = 90, dirt.colour[2] = 60, dirt.colour[3] = 255;
    roost_reset();
  }
  void TearDown() override {
    arr_free(&game_state.billboards);
    game_state.terrain = nullptr;
  }
  static billboard &board(int i) { return ((billboard *)game_state.billboards.data)[i]; }
  static int free_count() {
    int n = 0;
    // The bound ends the walk if the list has become a ring; the result is then ROOST_POOL_SIZE +
    // 1, which fails the comparison.
    for (const roost_particle *p = game_state.roost_free; p && n <= ROOST_POOL_SIZE; p = p->next)
      n++;
    return n;
  }
  int spawn(float x, float y, float z, float vx, float vy, float vz) {
    const float p[3] = {x, y, z}, v[3] = {vx, vy, vz};
    return roost_spawn(p, v, &dirt);
  }
};

TEST_F(Roost, ResetPutsEveryNodeOnTheFreeListInPoolOrder) {
  EXPECT_EQ(game_state.roost_live, nullptr);
  EXPECT_EQ(roost_live_count(), 0) << "nothing flies before a wheel throws dirt";
  int i = 0;
  for (const roost_particle *p = game_state.roost_free; p; p = p->next, i++) {
    // Also stops the loop should the list run in a circle.
    ASSERT_LT(i, ROOST_POOL_SIZE);
    EXPECT_EQ(p, &game_state.roost_pool[i]);
    EXPECT_EQ(p->billboard, i);
  }
  EXPECT_EQ(i, ROOST_POOL_SIZE);
  for (int b = 0; b < ROOST_POOL_SIZE; b++)
    ASSERT_EQ(board(b).texture, 0) << b;
  EXPECT_EQ(board(ROOST_POOL_SIZE).texture, 7) << "the billboards after the particles' are not theirs";
}

TEST_F(Roost, SpawnShowsTheTypeOnTheParticlesBillboard) {
  ASSERT_TRUE(spawn(3, 4, 5, 0, 10, 0));
  const roost_particle *p = game_state.roost_live;
  ASSERT_EQ(p, &game_state.roost_pool[0]) << "the head of the free list";
  EXPECT_EQ(p->next, nullptr);
  EXPECT_EQ(game_state.roost_free, &game_state.roost_pool[1]);
  const billboard &b = board(0);
  EXPECT_EQ(b.texture, 42);
  EXPECT_EQ(b.size, 0.5f);
  EXPECT_EQ(b.x, 3);
  EXPECT_EQ(b.y, 4);
  EXPECT_EQ(b.z, 5);
  EXPECT_EQ(b.color[0], 120);
  EXPECT_EQ(b.color[3], 255);
  ASSERT_TRUE(spawn(0, 1, 0, 0, 0, 0));
  EXPECT_EQ(game_state.roost_live, &game_state.roost_pool[1]) << "new particles go to the head";
  EXPECT_EQ(game_state.roost_live->next, &game_state.roost_pool[0]);
}

TEST_F(Roost, ExhaustedPoolRefusesAndChangesNothing) {
  for (int i = 0; i < ROOST_POOL_SIZE; i++)
    ASSERT_TRUE(spawn(1, 2, 3, 0, 1, 0)) << i;
  EXPECT_EQ(game_state.roost_free, nullptr);
  EXPECT_EQ(roost_live_count(), ROOST_POOL_SIZE);
  roost_particle *head = game_state.roost_live;
  EXPECT_FALSE(spawn(9, 9, 9, 0, 0, 0));
  EXPECT_EQ(game_state.roost_live, head);
  EXPECT_EQ(roost_live_count(), ROOST_POOL_SIZE);
  // The last spawn that succeeded used the billboard just before this one, so an overrun would
  // show here.
  EXPECT_EQ(board(ROOST_POOL_SIZE).texture, 7);
  // Every node is on exactly one list, and each once.
  std::set<const roost_particle *> seen;
  // A node met twice makes the insert fail. With the free list empty, a full count of different
  // nodes means that none was lost.
  for (const roost_particle *p = game_state.roost_live; p; p = p->next)
    EXPECT_TRUE(seen.insert(p).second);
  EXPECT_EQ(seen.size(), (size_t)ROOST_POOL_SIZE);
}

// The x speed of 128 ft/s moves the particle 1 ft in a tic, from 10 to 11, and is then halved to
// 64. Upward, 64 is halved to 32 and then loses 32 / 128 = 0.25 to gravity. Drag comes first: the
// other order would give 31.875.
TEST_F(Roost, ParticleMovesThenFallsUnderDragAndGravity) {
  dirt.drag = 64;  // per second: m = 1 - 64 / 128, half the velocity each tic
  ASSERT_TRUE(spawn(10, 5, 10, 128, 64, -128));
  roost_update();
  const roost_particle &p = game_state.roost_pool[0];
  // Position moves by the old velocity, then the velocity is damped.
  EXPECT_FLOAT_EQ(p.position[0], 11);
  EXPECT_FLOAT_EQ(p.position[1], 5.5f);
  EXPECT_FLOAT_EQ(p.position[2], 9);
  EXPECT_FLOAT_EQ(p.velocity[0], 64);
  EXPECT_FLOAT_EQ(p.velocity[2], -64);
  EXPECT_FLOAT_EQ(p.velocity[1], 32 - 0.25f);
  EXPECT_FLOAT_EQ(board(0).x, 11);
  EXPECT_FLOAT_EQ(board(0).y, 5.5f);
  EXPECT_FLOAT_EQ(board(0).size, 0.51f);
}

// The factor 1 - drag / 128 is not held at zero. Drag 0 gives 1 and keeps the 40 ft/s, 128 gives
// 0, and 256 gives -1, which turns the particle round at full speed.
TEST_F(Roost, DragOf128StopsAndMoreReverses) {
  struct drag_case {
    float drag, vx_after;
  } cases[] = {{0, 40}, {128, 0}, {256, -40}};
  for (const drag_case &c : cases) {
    // Puts node 0 back at the head of the free list, so that roost_pool[0] is the new particle in
    // every round.
    roost_reset();
    dirt.drag = c.drag;
    ASSERT_TRUE(spawn(10, 20, 10, 40, 0, 0));
    roost_update();
    EXPECT_FLOAT_EQ(game_state.roost_pool[0].velocity[0], c.vx_after) << c.drag;
  }
}

TEST_F(Roost, DiesOnlyWhenFallingBelowTheGround) {
  // Spawned below the ground moving up: it lives until it starts falling.
  ASSERT_TRUE(spawn(20, -3, 20, 0, 4, 0));
  int tics = 0;
  while (roost_live_count() == 1 && tics < 100) {
    roost_update();
    tics++;
    // Zero speed does not count as falling: after 16 tics the 4 ft/s are used up exactly and the
    // particle must still be there. The 17th tic makes the speed -0.25.
    if (game_state.roost_pool[0].velocity[1] >= 0) {
      ASSERT_EQ(roost_live_count(), 1) << "rising below the ground at tic " << tics;
    }
  }
  // 4 ft/s up, less 1/4 ft/s a tic: falling (and gone) at the 17th tic.
  EXPECT_EQ(tics, 17);
  EXPECT_EQ(roost_live_count(), 0);
  EXPECT_EQ(board(0).texture, 0);
  EXPECT_EQ(game_state.roost_free, &game_state.roost_pool[0]) << "back at the head of the free list";
  EXPECT_EQ(free_count(), ROOST_POOL_SIZE);

  // Falling above the ground keeps it alive until it passes the ground.
  roost_reset();
  ASSERT_TRUE(spawn(20, 0.5f, 20, 0, -8, 0));
  roost_update();  // y = 0.4375: still above
  EXPECT_EQ(roost_live_count(), 1);
  // Gravity adds a little to the 0.0625 ft a tic, so the particle is about 0.02 ft up after seven
  // tics in all and below ground after the eighth. The loop thus has one round to spare.
  for (int i = 0; i < 8 && roost_live_count(); i++)
    roost_update();
  EXPECT_EQ(roost_live_count(), 0);
  // A freed node keeps its last position, so it can still be read after the death.
  EXPECT_LT(game_state.roost_pool[0].position[1], 0.0f);
}

TEST_F(Roost, DeathUnlinksFromTheMiddleOfTheLiveList) {
  ASSERT_TRUE(spawn(5, 10, 5, 0, 0, 0));   // node 0: high up, falls slowly
  // One tic at 4 ft/s is 0.03125 ft, more than the 0.01 ft it starts above the ground. The live
  // list runs 2, 1, 0 from the head, so this death has to join node 2 to node 0.
  ASSERT_TRUE(spawn(6, 0.01f, 6, 0, -4, 0));  // node 1: hits the ground now
  ASSERT_TRUE(spawn(7, 10, 7, 0, 0, 0));   // node 2
  roost_update();
  ASSERT_EQ(roost_live_count(), 2);
  EXPECT_EQ(game_state.roost_live, &game_state.roost_pool[2]);
  EXPECT_EQ(game_state.roost_live->next, &game_state.roost_pool[0]);
  EXPECT_EQ(game_state.roost_free, &game_state.roost_pool[1]);
  EXPECT_EQ(board(1).texture, 0);
  EXPECT_EQ(board(0).texture, 42);
}

TEST_F(Roost, FadeBytesSaturate) {
  // Fades are added once a tic, not scaled by its length: 120 + 100 gives 220, and 90 - 100 stops
  // at 0 instead of wrapping round.
  dirt.fade[0] = 100, dirt.fade[1] = -100, dirt.fade[2] = 0, dirt.fade[3] = -1;
  // High up and fast enough to be still rising after 255 tics, so that the ground cannot end the
  // test early.
  ASSERT_TRUE(spawn(10, 1000, 10, 0, 300, 0));
  roost_update();
  EXPECT_EQ(board(0).color[0], 220);
  EXPECT_EQ(board(0).color[1], 0);
  roost_update();
  EXPECT_EQ(board(0).color[0], 255) << "positive fades stop at 255";
  EXPECT_EQ(board(0).color[2], 60);
  for (int i = 2; i < 255; i++)
    roost_update();
  EXPECT_EQ(board(0).color[3], 0) << "alpha 255 fading by 1 is gone after 255 tics";
  // Fading out does not free a particle: at alpha 0 it still holds its node until it falls below
  // the ground.
  EXPECT_EQ(roost_live_count(), 1);
}

}  // namespace
