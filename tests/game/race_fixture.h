// A race on the default data with no window: the game data's file index
// over a scratch user folder, the track list, the physics world, and
// track_load of the default track with a grid of computer riders; the
// race then runs through race_tic alone.
#pragma once

#include "platform/velk.h"

#include "core/file_index.h"
#include "core/paths.h"
#include "state/settings.h"
#include "state/game_state.h"
#include "game/race_results.h"
#include "game/race_tic.h"
#include "game/script_host.h"
#include "game/series.h"
#include "game/track_list.h"
#include "game/track_load.h"
#include "game/world.h"
#include "terrain/sphere_set.h"
#include "terrain/terrain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace race {

inline terrain_record track_terrain;  // large: static

// Everything a test's track loads left: the track, the bikes, the script,
// the world and the track list.
inline void free_race() {
  if (game_state.track_folder)
    track_free();
  track_free_bikes();
  script_unload();
  world_destroy();
  world_close_library();
  track_list_free();
  game_state.terrain = nullptr;
}

// The file index and the track list made again, "rabbithill" chosen, t the
// game's terrain (default settings) and the physics world made.
inline void open_default_track(terrain_record *t) {
  search_folders_free();
  ASSERT_NE(file_index_build(), nullptr);
  ASSERT_EQ(track_scan(), 1);
  int i = track_list_find("rabbithill");
  ASSERT_GE(i, 0);
  setting_track.index = i;
  game_state.terrain = t;
  t->settings = terrain_settings_defaults();
  world_create();
}

class headless : public ::testing::Test {
 protected:
  std::string user;
  void SetUp() override {
    user = "/tmp/torvale_race_" + std::to_string(getpid());
    std::filesystem::create_directories(user + "/Torvale");
    setenv("XDG_DATA_HOME", user.c_str(), 1);
    setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
    setenv("VELK_LOGFILE", (user + "/log.txt").c_str(), 1);
    velk_log_restart();  // this test's own log, whatever ran before
    series_racing = series_racing_event = -1;
    open_default_track(&track_terrain);
  }
  void TearDown() override {
    free_race();
    sphere_set_free_all();
    file_index_free();
    search_folders_free();
    std::error_code error;
    std::filesystem::remove_all(user, error);
  }
  // The user folder's "results.txt", empty when not written.
  std::string results() {
    std::ifstream in(user + "/Torvale/results.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Loads the default track with n computer riders on the first gates.
  void load(int n, int32_t race_tics, int32_t laps) {
    int32_t grid[MAX_SLOTS] = {};
    for (int i = 0; i < n && i < MAX_SLOTS; i++)
      grid[i] = 2;
    track_load(grid, 0, 0, race_tics, laps, 2);
  }
};

}  // namespace race
