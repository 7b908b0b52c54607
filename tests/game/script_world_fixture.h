// The riding world (ODE, the default data's shapes, flat ground, headless
// bikes) with a track script loaded from its scratch user folder, and the
// track-object arrays emptied around each test.
#pragma once

#include "file_roundtrip.h"
#include "game/billboard.h"
#include "game/riding_fixture.h"
#include "bike/roost_pool.h"
#include "game/script_fixture.h"
#include "game/statue.h"

#include <string>

class ScriptWorld : public riding::world {
 protected:
  void SetUp() override {
    riding::world::SetUp();
    console_clear();
    game_state.playback_delay = 0;
    make_flat_ground();
    empty_objects();
  }
  void TearDown() override {
    script_unload();
    empty_objects();
    riding::world::TearDown();
  }
  static void empty_objects() {
    game_state_record &g = game_state;
    free_statues();
    arr_free(&g.billboards);
    arr_free(&g.billboard_keys);
    g.first_script_statue = g.first_script_billboard = 0;
    roost_reset();  // no particle of an earlier race left flying
  }
  int load(const std::string &source) { return load_track_script(user + "/Torvale/", source); }
};
