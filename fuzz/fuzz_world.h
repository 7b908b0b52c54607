// The physics world of the harnesses that run bikes: a scratch user
// folder, the build's game data as the game-data folder (the bikes' part
// shapes), the file index over them, ODE started and one world with the
// game's gravity and the contact group in game_state, and bikes built
// without art.
#pragma once

#include "bike/bike.h"
#include "core/file_index.h"
#include "core/paths.h"
#include "fuzz/fuzz_scratch.h"
#include "state/game_state.h"

#include <ode/ode.h>

#include <cstdlib>
#include <string>

namespace fuzz_world {

// ODE started, one world with the game's gravity and the contact group in
// game_state, the bike records cleared, bikes built without art.
inline void physics() {
  dInitODE2(0);
  game_state.world = dWorldCreate();
  dWorldSetGravity(game_state.world, 0, -32, 0);
  game_state.contact_group = dJointGroupCreate(0);
  bike_art = nullptr;
  bike_records_init();
}

inline void start(const char *harness) {
  std::string user = fuzz_scratch::make(harness) + "/user";
  make_parent_dirs((user + "/x").c_str());
  setenv("XDG_DATA_HOME", user.c_str(), 1);
  setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
  unsetenv("VELK_LOGFILE");
  search_folders_free();
  file_index_build();
  physics();
}

}  // namespace fuzz_world
