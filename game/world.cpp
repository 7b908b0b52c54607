/*
 * Creates and tears down the rigid-body world and its contact joint group in game_state, where a
 * null handle marks one already gone.
 */
#include "game/world.h"

#include "state/game_state.h"

#include <ode/ode.h>

void world_create() {
  dInitODE2(0);
  game_state.world = dWorldCreate();
  dWorldSetGravity(game_state.world, 0, -32, 0);
  game_state.contact_group = dJointGroupCreate(0);
}

void world_destroy_contact_group() {
  if (game_state.contact_group)
    dJointGroupDestroy(game_state.contact_group);
  game_state.contact_group = nullptr;
}

void world_destroy() {
  // The group goes first, while its joints' world still exists.
  world_destroy_contact_group();
  if (game_state.world)
    dWorldDestroy(game_state.world);
  game_state.world = nullptr;
}

void world_close_library() { dCloseODE(); }
