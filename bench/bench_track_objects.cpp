// One tic's contact pass of 40 bikes against the ground and the statues
// near them (bike_collide_track) on the default track with 1,000 shaped
// statues: a quarter of them in clusters around the bikes, so every pass
// has statues to test, the rest scattered over the field; beside it the
// same pass against the ground alone (bike_collide), which is the floor
// the statue grid has to stay close to. One iteration is one tic's pass
// of all 40 bikes.
#include "bench_bike_world.h"

#include "core/text.h"
#include "game/statue.h"
#include "game/track_objects.h"
#include "bike/bike_contacts.h"

#include <benchmark/benchmark.h>

namespace {

const int BIKES = 40, STATUES = 1000;

// Statues with the course markers' shape: every fourth within 10 ft of a
// bike, the others anywhere over the middle of the track.
int place_statues(const terrain_record *track) {
  if (!arr_init(&game_state.statues, sizeof(statue)))
    return 0;
  for (uint32_t i = 0; i < STATUES; i++) {
    float x, z;
    if (i % 4 == 0) {
      const dReal *p = dBodyGetPosition(bike_frame_body(game_state.bikes[(i / 4) % BIKES]));
      x = (float)p[0] + (float)(i * 2654435761u % 2000) / 100.0f - 10;
      z = (float)p[2] + (float)(i * 40503u % 2000) / 100.0f - 10;
    } else {
      x = 32 + (float)(i * 2654435761u % 96000) / 100.0f * track->extent / 1024;
      z = 32 + (float)(i * 97u * 40503u % 96000) / 100.0f * track->extent / 1024;
    }
    if (statue_add(x, 0, z, (float)(i % 628) / 100, "null", "null", "@marker.shp") < 0)
      return 0;
  }
  statue_grid_build();
  return 1;
}

void free_statues() {
  for (int32_t i = 0; i < game_state.statues.count; i++)
    statue_release(statue_at(i));
  statue_grid_free();
  arr_free(&game_state.statues);
}

void contact_pass(benchmark::State &state, bool statues) {
  bench::bike_world world;
  if (!world.open(BIKES, 0)) {
    state.SkipWithError("the default track or the bikes did not load");
    return;
  }
  if (!place_statues(game_state.terrain)) {
    world.close();
    state.SkipWithError("the statues could not be placed");
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < BIKES; i++) {
      if (statues)
        bike_collide_track(game_state.bikes[i]);
      else
        bike_collide(game_state.bikes[i]);
    }
    dJointGroupEmpty(game_state.contact_group);
    game_state.current_tic++;
  }
  free_statues();
  world.close();
}

void BM_CollideTrack40Bikes1000Statues(benchmark::State &state) { contact_pass(state, true); }
void BM_CollideGround40Bikes(benchmark::State &state) { contact_pass(state, false); }

BENCHMARK(BM_CollideTrack40Bikes1000Statues)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollideGround40Bikes)->Unit(benchmark::kMicrosecond);

}  // namespace
