// A field of computer riders on the default track without a window: the
// terrain, the timing gates and one skill's racing lines from the game
// data, headless cr125s set down on the grid behind the gates, and the
// race tic.
#pragma once

#include "bike/autopilot_drive.h"
#include "bike/autopilot_plan.h"
#include "bike/autopilot_progress.h"
#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_fixture.h"
#include "riding_fixture.h"
#include "bike/bike_laps.h"
#include "bike/bike_step.h"
#include "core/mt19937.h"
#include "state/game_state.h"
#include "game/race_grid.h"
#include "game/race_results.h"
#include "game/race_tic.h"
#include "game/racing_lines.h"
#include "state/run_options.h"
#include "game/statue.h"
#include "game/timing_gates.h"
#include "game/track_load.h"
#include "terrain/terrain.h"
#include "terrain/terrain_load.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace autopilot_field {

class field : public fixture::bike_world {
 protected:
  terrain_record *track = nullptr;
  char folder[16] = "rabbithill";

  void SetUp() override {
    fixture::bike_world::SetUp();
    game_slots_reset();
    results_final = 0;
    // A race, not a time trial (a time-trial load before would leave it
    // on, and its lap check would then stop every bike but the player's).
    time_trial_mode = 0;
    run_options.roost_frequency = 0;
    track = (terrain_record *)calloc(1, sizeof(terrain_record));
    ASSERT_EQ(terrain_load(track, "@rabbithill"), 1);
    game_state.terrain = track;
    game_state.track_folder = folder;
    arr_free(&game_state.statues);
    timing_gates_load("@rabbithill/timing_gates");
    ASSERT_GT(game_state.checkpoint_count, 0);
    game_state.current_tic = 0;
    game_state.start_sequence_tic = 640;
    game_state.gate_drop_tic = 1700;
    game_state.race_tics = 0;
  }
  void TearDown() override {
    game_slots_reset();
    racing_lines_free();
    statues_free();
    game_state.checkpoint_count = 0;
    game_state.first_lap_length = game_state.normal_lap_length = 0;
    game_state.first_lap_sections = game_state.normal_lap_sections = 0;
    game_state.track_folder = nullptr;
    game_state.terrain = nullptr;
    if (track) {
      terrain_free(track);
      free(track);
    }
    fixture::bike_world::TearDown();
  }
  // The lines of a skill (0..2) with their lap plans; the lap estimate of
  // a normal lap under plan kind 0, in tics.
  int32_t load_lines(int32_t skill) {
    racing_lines_alloc();
    EXPECT_EQ(racing_lines_load(skill), 1);
    autopilot_lap_estimates();
    int32_t cells = game_state.first_lap_sections + game_state.normal_lap_sections;
    std::vector<int32_t> ids(cells);
    int32_t first = 0, normal = 0;
    autopilot_plan_lap(ids.data(), 0, &first, &normal);
    return normal;
  }
  // A computer rider on a cr125 at grid place p, set down on the ground.
  bike_record *rider(int32_t slot, int32_t p, const char *name = "orrin") {
    bike_record *b = bike_create("cr125", slot, 1, "20", nullptr, nullptr, nullptr, nullptr);
    if (!b)
      return nullptr;
    float x, z, heading;
    race_grid_place(p, track->extent, &x, &z, &heading);
    race_grid_set_down(b, x, race_grid_ground(track, x, z) - 2, z, heading, bike_collide);
    dJointGroupEmpty(game_state.contact_group);
    for (int32_t i = 0; i < BIKE_BODY_COUNT; i++) {
      dBodySetLinearVel(b->bodies[i], 0, 0, 0);
      dBodySetAngularVel(b->bodies[i], 0, 0, 0);
    }
    autopilot_set_personality(b, name);
    game_state.bikes[slot] = b;
    game_state.slot_status[slot] = SLOT_COMPUTER;
    return b;
  }
  // One tic of the race: the race tic itself, headless.
  void tic() { race_tic(); }
};

using riding::bodies_finite;

}  // namespace autopilot_field
