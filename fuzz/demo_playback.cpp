// ".qzdemo" files of versions 4 to 6, header and records, played as the
// race plays them: the header read, a replayed bike made for each of the
// first demo riders, the records due read, one race tic with the
// interpolation step, and (by the first byte) a rewind or a skip. After
// any input: the counts stay within their limits, every history ring keeps
// its tic order, the erosion rate its range, and no body of any bike holds
// a non-finite value.
//
// The first byte chooses the action and is not part of the file. The
// bikes' part shapes come from the build's game data; the track list holds
// only "rabbithill" on a flat field.
#include "fuzz/fuzz_world.h"
#include "bike/bike.h"
#include "bike/bike_presence.h"
#include "core/file_index.h"
#include "core/paths.h"
#include "core/stream.h"
#include "game/demo_play.h"
#include "state/game_state.h"
#include "game/history.h"
#include "game/race_tic.h"
#include "state/run_options.h"
#include "game/track_list.h"
#include "terrain/erode_queue.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void require(bool ok, int line = __builtin_LINE()) {
  if (ok)
    return;
  fprintf(stderr, "check failed at line %d\n", line);
  abort();
}

terrain_record field;
char track[] = "rabbithill";
char *tracks[] = {track};
const int BIKES_MAX = 4;  // riders given a bike; the rest are read and refused

void tic() {
  state_history_interpolate(demo_frame_version());
  race_tic();
  demo_play_records();
}

void check_bodies() {
  for (int32_t slot = 0; slot < MAX_SLOTS; slot++) {
    const bike_record *b = game_state.bikes[slot];
    if (!b)
      continue;
    for (dBodyID body : b->bodies) {
      const dReal *p = dBodyGetPosition(body), *v = dBodyGetLinearVel(body), *w = dBodyGetAngularVel(body);
      const dReal *q = dBodyGetQuaternion(body);
      for (int k = 0; k < 3; k++)
        require(std::isfinite(p[k]) && std::isfinite(v[k]) && std::isfinite(w[k]));
      for (int k = 0; k < 4; k++)
        require(std::isfinite(q[k]));
    }
  }
}

void check_rings() {
  for (const state_history &h : state_histories) {
    require(h.head >= 0 && h.head < HISTORY_LENGTH);
    require(h.count >= 0 && h.count <= HISTORY_LENGTH);
    int32_t newer = INT32_MAX;
    for (int32_t n = 0; n < HISTORY_LENGTH; n++) {
      int32_t t = h.tics[(h.head - n) & (HISTORY_LENGTH - 1)];
      if (t < 0)
        break;
      require(n == 0 || t < newer);
      newer = t;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_world::start("demo_playback");
  if (!terrain_grid_create(&field, 6, 2.0f))
    abort();
  for (int32_t i = 0; i < field.side * field.side; i++)
    field.heights[i] = 0;
  game_state.terrain = &field;
  track_list_count = 1;
  track_list_folders = track_list_names = tracks;
  game_slots_reset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (fuzz_scratch::root().empty())
    LLVMFuzzerInitialize(nullptr, nullptr);
  if (size < 1)
    return 0;
  game_state_record &g = game_state;
  int action = data[0] % 4;  // 0 none, 1 rewind, 2 skip, 3 rewind after a skip
  game_slots_reset();
  state_history_reset();
  erode_queue_reset();
  erode_rate = 0;
  g.current_tic = 0;
  g.race_tics = g.race_laps = 0;
  demo_race_tic = tic;
  stream *s = stream_open_memory(data + 1, size - 1);
  if (!s)
    abort();
  if (demo_open_playback_stream(s)) {
    require(demo_playing());
    require(demo_play.version >= 4 && demo_play.version <= 6);
    require(demo_play.rider_count >= 0 && demo_play.rider_count <= DEMO_RIDERS_MAX);
    require(demo_play.header_end > 0 && demo_play.header_end <= (int64_t)size - 1);
    require(g.race_tics >= 0 && g.race_laps >= 0 && g.gate_drop_tic >= 0);
    for (int32_t r = 0; r < demo_play.rider_count && r < BIKES_MAX; r++)
      if (bike_record *b = demo_rider_bike(r, r))
        bike_hide(b);
    demo_play_records();
    require(g.current_tic >= 0 && g.current_tic <= DEMO_TIC_MAX);
    tic();
    if (action & 2)
      demo_seek(1);
    if (action & 1)
      demo_seek(-1);
    require(demo_play.record_offset >= demo_play.header_end);
    require(g.current_tic >= 0);
  } else {
    require(!demo_playing());
  }
  require(erode_rate >= 0 && erode_rate <= DEMO_ERODE_RATE_MAX);
  require(erode_queue.count >= 0 && erode_queue.count <= ERODE_QUEUE_SIZE);
  check_rings();
  check_bodies();
  demo_play_close();
  for (int32_t slot = 0; slot < MAX_SLOTS; slot++) {
    bike_free(g.bikes[slot]);
    g.bikes[slot] = nullptr;
  }
  dJointGroupEmpty(g.contact_group);
  return 0;
}
