// The default track loaded in a 640x480 game window: the data of the
// build's game folder, a race with one computer rider, the physics world,
// and the log in a file. Torn down in the order shutdown uses.
#pragma once

#include "game_gl_fixture.h"
#include "race_fixture.h"

#include "bike/bike.h"
#include "bike/bike_load.h"
#include "core/file_index.h"
#include "core/paths.h"
#include "frontend/settings.h"
#include "game/loading.h"
#include "game/script_host.h"
#include "game/track_list.h"
#include "game/track_load.h"
#include "game/world.h"
#include "render/model.h"
#include "render/tex.h"
#include "terrain/terrain.h"
#include "terrain/terrain_gl.h"

class DefaultTrackGL : public GameWindowGL {
 protected:
  terrain_record terrain{};
  std::string log_path;

  void SetUp() override {
    GameWindowGL::SetUp();
    if (HasFatalFailure())
      return;
    log_path = dir.root + "/log.txt";
    loading_screen_start();
    search_folders_free();
    ASSERT_NE(file_index_build(), nullptr);
    ASSERT_EQ(track_scan(), 1);
    int i = track_list_find("rabbithill");
    ASSERT_GE(i, 0);
    setting_track.index = i;
    // The ground's GL steps and the bikes' models, as start-up installs them.
    terrain_gl_steps_install();
    bike_art_enable();
    game_state.terrain = &terrain;
    terrain.settings = terrain_settings_defaults();
    world_create();
    int32_t grid[MAX_SLOTS] = {2};
    track_load(grid, 0, 0, 0, 5, 0);
    ASSERT_NE(game_state.track_folder, nullptr);
    game_state.window_width = W;
    game_state.window_height = H;
  }

  void TearDown() override {
    race::free_race();
    bike_art = nullptr;
    // The registries outlive the window: forget what died with its context.
    tex_flush(1);
    model_flush(1);
    GameWindowGL::TearDown();
  }

  std::string log() { return fixture::read_file(log_path); }

  // RGB of the pixel at column x and row y counted from the top.
  static const uint8_t *rgb_at(const std::vector<uint8_t> &px, int x, int row_from_top) {
    return &px[4 * ((size_t)(H - 1 - row_from_top) * W + x)];
  }
};
