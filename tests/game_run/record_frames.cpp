// record_frames [--track FOLDER] [--riders K] [--seconds S] [--seed N] FILE
// Runs a headless race of K computer riders (default 15) on the track
// (default the default track) and writes FILE, the frames the test race
// server replays as its bots ("--bots K --frames FILE"); prints the
// track's digest first as "digest HEX", the text the server's "--digest"
// takes. The race is recorded from its load to S seconds (default 180)
// after the gate drop, or to its finish. A seed other than 0 (the default,
// the clock) makes the race the same on every run.
//
// FILE: the line "torvale frames 1", the line "track NAME riders K step 4
// gate_drop G records N checkpoints C", then N records of K packed 39-byte
// frames (slot order), one record every 4th tic from tic 0, then C
// checkpoint passes of 12 bytes (rider, checkpoint index, tic; 32-bit
// little-endian) in the order they happened; written through a temporary
// file renamed into place.
#include "bike/bike_frame.h"
#include "bike/bike_laps.h"
#include "core/file_index.h"
#include "core/paths.h"
#include "core/ripemd160.h"
#include "core/stream.h"
#include "state/game_state.h"
#include "state/settings.h"
#include "game/race_results.h"
#include "game/race_tic.h"
#include "game/script_host.h"
#include "game/track_list.h"
#include "game/track_load.h"
#include "game/world.h"
#include "terrain/terrain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static terrain_record race_terrain;

struct frames_file {
  const char *track;
  int32_t riders, gate_drop, records, checkpoints;
  std::vector<uint8_t> frames;
  std::vector<uint8_t> passes;
};

static void put32(std::vector<uint8_t> &out, int32_t v) {
  for (int i = 0; i < 4; i++)
    out.push_back((uint8_t)((uint32_t)v >> (8 * i)));
}

static int write_frames(stream *s, void *context) {
  const frames_file *f = (const frames_file *)context;
  stream_printf(s, "torvale frames 1\ntrack %s riders %d step 4 gate_drop %d records %d checkpoints %d\n", f->track,
                (int)f->riders, (int)f->gate_drop, (int)f->records, (int)f->checkpoints);
  return stream_write(s, f->frames.data(), f->frames.size()) == f->frames.size() &&
         stream_write(s, f->passes.data(), f->passes.size()) == f->passes.size();
}

static int usage() {
  fprintf(stderr, "usage: record_frames [--track FOLDER] [--riders 1..159] [--seconds S] [--seed N] FILE\n");
  return 2;
}

int main(int argc, char **argv) {
  const char *track = "rabbithill", *out = nullptr;
  int riders = 15, seconds = 180;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--track") && i + 1 < argc)
      track = argv[++i];
    else if (!strcmp(argv[i], "--riders") && i + 1 < argc)
      riders = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--seconds") && i + 1 < argc)
      seconds = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--seed") && i + 1 < argc)
      track_load_seed = (uint32_t)strtoul(argv[++i], nullptr, 10);
    else if (argv[i][0] != '-' && !out)
      out = argv[i];
    else
      return usage();
  }
  if (!out || riders < 1 || riders > 159 || seconds < 1 || seconds > 3600)
    return usage();
  setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
  if (!file_index_build() || !track_scan() || track_list_find(track) < 0) {
    fprintf(stderr, "record_frames: no track '%s' in %s\n", track, TORVALE_GAME_DIR);
    return 1;
  }
  setting_track.index = track_list_find(track);
  game_state.terrain = &race_terrain;
  race_terrain.settings = terrain_settings_defaults();
  world_create();
  int32_t grid[MAX_SLOTS] = {0};
  for (int i = 0; i < riders; i++)
    grid[i] = 2;
  track_load(grid, 0, 0, 0, 1000, 2);
  if (!game_state.track_folder) {
    fprintf(stderr, "record_frames: the race did not start\n");
    return 1;
  }
  char digest[2 * RIPEMD160_DIGEST_BYTES + 1];
  ripemd160_to_hex(game_state.track_hash, digest);
  printf("digest %s\n", digest);
  fflush(stdout);

  frames_file f = {track, riders, game_state.gate_drop_tic, 0, 0, {}, {}};
  int32_t passed[MAX_SLOTS] = {0};
  int32_t last_tic = game_state.gate_drop_tic + seconds * 128;
  while (game_state.current_tic <= last_tic && !results_final) {
    if (game_state.current_tic % 4 == 0 && game_state.current_tic / 4 == f.records) {
      for (int slot = 0; slot < riders; slot++) {
        bike_state_frame frame = {};
        if (game_state.bikes[slot])
          bike_pack_frame(game_state.bikes[slot], &frame);
        f.frames.insert(f.frames.end(), frame.bytes, frame.bytes + sizeof frame.bytes);
      }
      f.records++;
    }
    race_tic();
    for (int slot = 0; slot < riders; slot++) {
      const bike_record *bike = game_state.bikes[slot];
      for (int32_t now = bike ? race_checkpoints_passed(bike) : 0; passed[slot] < now; passed[slot]++) {
        int32_t tick = race_checkpoint_tick(bike, passed[slot]);
        if (tick < 0)
          continue;
        put32(f.passes, slot);
        put32(f.passes, passed[slot]);
        put32(f.passes, tick);
        f.checkpoints++;
      }
    }
  }
  int saved = stream_save_replacing(out, write_frames, &f);
  track_free_bikes();
  script_unload();
  track_free();
  world_destroy();
  world_close_library();
  if (!saved) {
    fprintf(stderr, "record_frames: can't write '%s'\n", out);
    return 1;
  }
  fprintf(stderr, "record_frames: %d records of %d riders, %d checkpoint passes, gate drop at tic %d\n",
          (int)f.records, riders, (int)f.checkpoints, (int)f.gate_drop);
  return 0;
}
