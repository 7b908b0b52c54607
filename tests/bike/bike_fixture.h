// A physics world and the built game data for the bike-record tests: ODE
// started once, a fresh world with the game's gravity and the contact
// group in game_state, the file index over the game-data folder (a
// scratch user folder beside it) so the stock part shapes load, and no
// art loader (bikes are built headless).
#pragma once

#include "bike/bike.h"
#include "core/file_index.h"
#include "core/paths.h"
#include "state/game_state.h"
#include "terrain/sphere_set.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fixture {

class bike_world : public ::testing::Test {
 protected:
  std::string user;

  void SetUp() override {
    static int started = dInitODE2(0);
    (void)started;
    user = "/tmp/torvale_bike_record_" + std::to_string(getpid());
    std::filesystem::create_directories(user);
    setenv("XDG_DATA_HOME", user.c_str(), 1);
    setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
    search_folders_free();
    file_index_build();
    game_state.world = dWorldCreate();
    dWorldSetGravity(game_state.world, 0, -32, 0);
    game_state.contact_group = dJointGroupCreate(0);
    bike_art = nullptr;
    bike_records_init();
  }
  void TearDown() override {
    for (bike_record &b : bike_records)
      bike_free(&b);
    dJointGroupDestroy(game_state.contact_group);
    dWorldDestroy(game_state.world);
    game_state.world = nullptr;
    game_state.contact_group = nullptr;
    sphere_set_free_all();
    file_index_free();
    search_folders_free();
    std::error_code error;
    std::filesystem::remove_all(user, error);
  }
  // A headless bike of the model in slot 0.
  bike_record *make(const char *model = "cr125", int32_t slot = 0) {
    return bike_create(model, slot, 1, "7", nullptr, nullptr, nullptr, nullptr);
  }
};

inline const float *body_position(const bike_record *b, int body) {
  static float out[3];
  const dReal *p = dBodyGetPosition(b->bodies[body]);
  for (int i = 0; i < 3; i++)
    out[i] = (float)p[i];
  return out;
}

}  // namespace fixture
