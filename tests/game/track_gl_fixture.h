// The default track loaded in a 640x480 game window: the loads' fixture
// with the ground's GL steps and the bikes' models installed as start-up
// installs them, and a race with one computer rider loaded.
#pragma once

#include "track_load_fixture.h"

#include "bike/bike.h"
#include "bike/bike_load.h"
#include "render/model.h"
#include "render/tex.h"
#include "terrain/terrain_gl.h"

class DefaultTrackGL : public TrackLoadData {
 protected:
  void SetUp() override {
    terrain_gl_steps_install();
    bike_art_enable();
    TrackLoadData::SetUp();
    if (HasFatalFailure())
      return;
    int32_t grid[MAX_SLOTS] = {2};
    track_load(grid, 0, 0, 0, 5, 0);
    ASSERT_NE(game_state.track_folder, nullptr);
    game_state.window_width = W;
    game_state.window_height = H;
  }

  void TearDown() override {
    // The registries outlive the window: forget what dies with its context.
    tex_flush(1);
    model_flush(1);
    bike_art = nullptr;
    TrackLoadData::TearDown();
  }

  // RGB of the pixel at column x and row y counted from the top.
  static const uint8_t *rgb_at(const std::vector<uint8_t> &px, int x, int row_from_top) {
    return &px[4 * ((size_t)(H - 1 - row_from_top) * W + x)];
  }
};
