// The rigid-body world of the run: its gravity, a contact group that holds
// joints until it is emptied, and both handles cleared when destroyed.
#include "state/game_state.h"
#include "game/world.h"

#include <gtest/gtest.h>

TEST(World, MadeWithGravityAndAContactGroup) {
  world_create();
  ASSERT_NE(game_state.world, nullptr);
  ASSERT_NE(game_state.contact_group, nullptr);
  dVector3 g;
  dWorldGetGravity(game_state.world, g);
  EXPECT_EQ(g[0], 0.0);
  EXPECT_EQ(g[1], -32.0);
  EXPECT_EQ(g[2], 0.0);
  // A body falls at 32 ft/s^2: after one step of 1/128 s its speed is 0.25 ft/s.
  dBodyID body = dBodyCreate(game_state.world);
  dJointID motor = dJointCreateAMotor(game_state.world, game_state.contact_group);
  dJointAttach(motor, body, nullptr);
  dJointGroupEmpty(game_state.contact_group);
  dWorldStep(game_state.world, tic_seconds);
  EXPECT_NEAR(dBodyGetLinearVel(body)[1], -0.25, 1e-12);
  dBodyDestroy(body);
  world_destroy();
  EXPECT_EQ(game_state.world, nullptr);
  EXPECT_EQ(game_state.contact_group, nullptr);
  world_destroy();  // twice is harmless
  world_close_library();
}
