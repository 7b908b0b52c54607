// A world for the riding tests: the bike tests' world (ODE, the contact
// group, the game data's shapes), a generated flat ground as the terrain,
// and headless cr125 bikes stepped through the race tic.
#pragma once

#include "bike/bike.h"
#include "bike/bike_fixture.h"
#include "bike/bike_controls.h"
#include "bike/bike_presence.h"
#include "core/file_index.h"
#include "core/paths.h"
#include "state/game_state.h"
#include "game/race_tic.h"
#include "game/track_load.h"
#include "terrain/physics_fixture.h"
#include "terrain/sphere_set.h"
#include "terrain/terrain.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace riding {

inline terrain_record flat_ground;  // large: static

// Height of the rest pose's wheel bottoms below the origin: the front
// tyre reaches 0.0767 ft below y = 0.
inline float rest_tyre_bottom(const bike_info *info) {
  float f = info->front_wheel.centre[1] - info->front_wheel.radius - info->front_wheel.tyre_radius;
  float r = info->rear_wheel.centre[1] - info->rear_wheel.radius - info->rear_wheel.tyre_radius;
  return f < r ? f : r;
}

class world : public fixture::bike_world {
 protected:
  void SetUp() override {
    fixture::bike_world::SetUp();
    game_state.current_tic = 0;
    game_state.gate_drop_tic = 0;
    game_state.checkpoint_count = 0;
    game_slots_reset();
    for (int32_t &d : knockout_delays)
      d = 0;
    // A race, not a time trial (a time-trial load before would leave it
    // on, and its lap check would then stop every bike but the player's).
    time_trial_mode = 0;
  }
  void TearDown() override {
    game_slots_reset();
    game_state.terrain = nullptr;
    tile_tread_names_free(&flat_ground);
    terrain_grid_free(&flat_ground);
    fixture::bike_world::TearDown();
  }
  // Flat ground at height 0 over 1024 ft (bits 8, spacing 2) with one
  // tile of friction 1.
  void make_flat_ground() {
    ASSERT_EQ(terrain_grid_create(&flat_ground, 8, 2.0f), 1);
    for (int i = 0; i < flat_ground.side * flat_ground.side; i++)
      flat_ground.heights[i] = 0;
    fixture::read_tiles(&flat_ground, "friction 1 0\naddtile\n");
    game_state.terrain = &flat_ground;
  }
  // A headless cr125 in the slot, simulated here (status 0), its tyre
  // bottoms `drop` ft above the ground at (x, z), facing -z.
  bike_record *place(int32_t slot, float x, float drop, float z) {
    bike_record *b = bike_create("cr125", slot, 1, "7", nullptr, nullptr, nullptr, nullptr);
    if (!b)
      return nullptr;
    bike_translate(b, x, drop - rest_tyre_bottom(bike_info_of(b)), z);
    game_state.bikes[slot] = b;
    game_state.slot_status[slot] = SLOT_LOCAL;
    return b;
  }
  void tics(int n) {
    for (int i = 0; i < n; i++)
      race_tic();
  }
};

inline double speed_of(dBodyID body) {
  const dReal *v = dBodyGetLinearVel(body);
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

inline bool bodies_finite(const bike_record *b) {
  for (dBodyID body : b->bodies) {
    const dReal *p = dBodyGetPosition(body), *v = dBodyGetLinearVel(body), *w = dBodyGetAngularVel(body);
    for (int k = 0; k < 3; k++)
      if (!std::isfinite(p[k]) || !std::isfinite(v[k]) || !std::isfinite(w[k]))
        return false;
  }
  return true;
}

}  // namespace riding
