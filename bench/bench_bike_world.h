// The benchmarks' world of bikes on the default track: the game data's
// file index in a private user folder, the track's terrain loaded once for
// the run, and n cr125s on a grid over it, each its own island, optionally
// stepped on several threads. Headless.
#pragma once

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_presence.h"
#include "bike/bike_step.h"
#include "core/file_index.h"
#include "core/paths.h"
#include "state/game_state.h"
#include "game/race_tic.h"
#include "terrain/terrain.h"
#include "terrain/terrain_load.h"

#include <ode/ode.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace bench {

// Seconds spent in the world steps of race tics since it was last zeroed,
// while race_world_step is timed_world_step: the bare step timed inside
// the whole tic, on the same tics.
inline double world_step_seconds;
inline int timed_world_step(dWorldID world, dReal seconds) {
  auto t0 = std::chrono::steady_clock::now();
  int r = dWorldStep(world, seconds);
  world_step_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return r;
}

// The game data of this build as the data folder and a private user
// folder "/tmp/torvale-bench-<tag>-<pid>" (made here), the search folders
// to be worked out again; the file index is the caller's to build.
inline void game_data_folders(const char *tag) {
  std::string user = std::string("/tmp/torvale-bench-") + tag + "-" + std::to_string(getpid());
  make_parent_dirs((user + "/x").c_str());
  setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
  setenv("XDG_DATA_HOME", user.c_str(), 1);
  search_folders_free();
}

inline terrain_record *default_track() {
  static terrain_record *track;
  if (track)
    return track;
  game_data_folders("bikes");
  file_index_free();
  file_index_build();
  dInitODE2(0);
  track = (terrain_record *)calloc(1, sizeof(terrain_record));
  if (!terrain_load(track, "@rabbithill")) {
    free(track);
    track = nullptr;
  }
  return track;
}

// A world of n bikes on a grid over the track, facing +x, each its own
// island; threads > 0 steps the islands on that many threads.
struct bike_world {
  dThreadingImplementationID threading = nullptr;
  dThreadingThreadPoolID pool = nullptr;
  int count = 0;

  int open(int n, int threads) {
    terrain_record *track = default_track();
    if (!track)
      return 0;
    game_state.terrain = track;
    game_state.world = dWorldCreate();
    dWorldSetGravity(game_state.world, 0, -32, 0);
    game_state.contact_group = dJointGroupCreate(0);
    game_state.current_tic = 0;
    game_state.gate_drop_tic = 0;
    game_slots_reset();
    bike_art = nullptr;
    bike_records_init();
    if (threads > 0) {
      threading = dThreadingAllocateMultiThreadedImplementation();
      pool = dThreadingAllocateThreadPool(threads, 0, dAllocateFlagBasicData, nullptr);
      dThreadingThreadPoolServeMultiThreadedImplementation(pool, threading);
      dWorldSetStepIslandsProcessingMaxThreadCount(game_state.world, threads);
      dWorldSetStepThreadingImplementation(game_state.world, dThreadingImplementationGetFunctions(threading),
                                           threading);
    }
    for (int i = 0; i < n; i++) {
      bike_record *b = bike_create("cr125", i, 1, "1", nullptr, nullptr, nullptr, nullptr);
      if (!b)
        return 0;
      bike_rotate(b, 0, 1, 0, -(float)M_PI / 2);
      float x = 150 + 40 * (i % 16), z = 120 + 50 * (i / 16);
      float ground = -1e9f;
      for (float dx = -4; dx <= 4; dx += 1)
        ground = std::fmax(ground, terrain_height_at(track, x + dx, z));
      bike_translate(b, x, ground + 0.2f, z);
      game_state.bikes[i] = b;
      game_state.slot_status[i] = SLOT_LOCAL;
    }
    count = n;
    return 1;
  }
  void close() {
    for (bike_record &b : bike_records)
      bike_free(&b);
    game_slots_reset();
    if (threading) {
      dThreadingImplementationShutdownProcessing(threading);
      dThreadingThreadPoolWaitIdleState(pool);
      dThreadingFreeThreadPool(pool);
      dWorldSetStepThreadingImplementation(game_state.world, nullptr, nullptr);
      dThreadingFreeImplementation(threading);
      threading = nullptr;
      pool = nullptr;
    }
    dJointGroupDestroy(game_state.contact_group);
    dWorldDestroy(game_state.world);
    game_state.world = nullptr;
    game_state.contact_group = nullptr;
    game_state.terrain = nullptr;
  }
  // Riding: half throttle, the bars held against the lean (straight on).
  void drive(bool riding) {
    if (!riding)
      return;
    for (int i = 0; i < count; i++) {
      bike_record *b = game_state.bikes[i];
      dVector3 w;
      const dReal *wf = dBodyGetAngularVel(b->bodies[BIKE_FRAME]);
      dBodyVectorFromWorld(b->bodies[BIKE_FRAME], wf[0], wf[1], wf[2], w);
      float lean = bike_lean_angle(b);
      bike_set_steering(b, std::fmax(-1.0f, std::fmin(1.0f, 1.5f * lean + 0.3f * (float)w[2])));
      bike_set_clutch(b, 1);
      bike_set_throttle(b, 0.5f);
    }
  }
  void tic(bool riding) {
    drive(riding);
    race_tic();
  }
};

}  // namespace bench
