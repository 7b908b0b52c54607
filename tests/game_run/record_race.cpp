// Records the demo the whole-program race test plays back: a one-lap race
// of four computer riders on the default track, run headless through the
// race tic to its finish, recorded to "@demos/default.qzdemo" in the user
// folder ($XDG_DATA_HOME/Torvale); the race's own "results.txt" is left
// beside it. Exit status 0 once the race finished and the demo closed.
#include "core/file_index.h"
#include "core/paths.h"
#include "state/settings.h"
#include "game/demo_record.h"
#include "state/game_state.h"
#include "game/race_results.h"
#include "game/race_tic.h"
#include "game/script_host.h"
#include "game/track_list.h"
#include "game/track_load.h"
#include "game/world.h"
#include "platform/velk.h"
#include "terrain/terrain.h"

#include <cstdio>
#include <cstdlib>

static terrain_record race_terrain;

int main() {
  setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
  if (!file_index_build() || !track_scan() || track_list_find("rabbithill") < 0) {
    fprintf(stderr, "record_race: no default track in %s\n", TORVALE_GAME_DIR);
    return 1;
  }
  setting_track.index = track_list_find("rabbithill");
  game_state.terrain = &race_terrain;
  race_terrain.settings = terrain_settings_defaults();
  world_create();
  int32_t grid[MAX_SLOTS] = {2, 2, 2, 2};
  track_load(grid, 0, 1, 0, 1, 2);
  if (!game_state.track_folder || !demo_recording()) {
    fprintf(stderr, "record_race: the race or its recording did not start\n");
    return 1;
  }
  // A one-lap race lasts about two and a half minutes; ten is plenty.
  for (int32_t t = 0; t < 10 * 60 * 128 && !results_final; t++)
    race_tic();
  int finished = results_final;
  // The frames not yet written go out first, as a demo stop writes them:
  // the replay has the last finisher's crossing pose too.
  demo_record_states(1);
  demo_close();
  track_free_bikes();
  script_unload();
  track_free();
  world_destroy();
  world_close_library();
  if (!finished) {
    fprintf(stderr, "record_race: no finish in 10 minutes\n");
    return 1;
  }
  return 0;
}
