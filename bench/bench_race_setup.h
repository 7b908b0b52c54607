// The game data of this build over a scratch user folder, the track list
// with the default track chosen, the terrain and the physics world, as the
// benchmarks that race on the default track need them. Headless.
#pragma once

#include "core/file_index.h"
#include "core/paths.h"
#include "game/track_list.h"
#include "game/world.h"
#include "state/game_state.h"
#include "state/settings.h"
#include "terrain/terrain.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

// 1 when ready, 0 when the default track is not there. tag names the
// scratch folder.
inline int bench_race_setup(terrain_record *terrain, const char *tag) {
  std::string user = std::string("/tmp/torvale-bench-") + tag + "-" + std::to_string(getpid());
  make_parent_dirs((user + "/Torvale/x").c_str());
  setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
  setenv("XDG_DATA_HOME", user.c_str(), 1);
  setenv("VELK_LOGFILE", "/dev/null", 1);
  search_folders_free();
  file_index_free();
  file_index_build();
  if (!track_scan() || track_list_find("rabbithill") < 0)
    return 0;
  setting_track.index = track_list_find("rabbithill");
  game_state.terrain = terrain;
  terrain->settings = terrain_settings_defaults();
  world_create();
  return 1;
}
