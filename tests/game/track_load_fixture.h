// Whole loads of the default data in a game window: the file index over
// the game data, the track list, a terrain record and the physics world,
// with the Track choice on the default track; track_load runs in the test.
#pragma once

#include "game_gl_fixture.h"
#include "race_fixture.h"

#include "core/file_index.h"
#include "core/paths.h"
#include "state/settings.h"
#include "game/loading.h"
#include "game/script_host.h"
#include "game/track_list.h"
#include "game/track_load.h"
#include "game/world.h"
#include "terrain/terrain.h"

#include <string>
#include <vector>

// Whole loads of the default data in a game window (the gate statues'
// models need GL), with the log in a file.
class TrackLoadData : public GameWindowGL {
 protected:
  std::string log_path;
  void SetUp() override {
    GameWindowGL::SetUp();
    if (HasFatalFailure())
      return;
    log_path = dir.root + "/log.txt";
    // The loading screen shows (and logs) the terrain's steps too.
    loading_screen_start();
    race::open_default_track(&terrain);
  }
  void TearDown() override {
    race::free_race();
    GameWindowGL::TearDown();
  }
  // The log so far (every line is flushed as it is written).
  std::string log() {
    return fixture::read_file(log_path);
  }
  // Fails unless the lines appear in the log in this order.
  void expect_order(const std::string &text, const std::vector<std::string> &lines) {
    size_t at = 0;
    for (const std::string &l : lines) {
      size_t found = text.find(l, at);
      ASSERT_NE(found, std::string::npos) << "after position " << at << ": " << l << "\n" << text;
      at = found + l.size();
    }
  }
  terrain_record terrain{};
};
