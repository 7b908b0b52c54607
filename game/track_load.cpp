#include "game/track_load.h"

#include "bike/autopilot_lines.h"
#include "bike/autopilot_plan.h"
#include "bike/bike.h"
#include "bike/engine_sound.h"
#include "bike/sound_objects.h"
#include "core/app.h"
#include "core/console.h"
#include "core/mem.h"
#include "core/file_index.h"
#include "core/mt19937.h"
#include "core/startup.h"
#include "core/stream.h"
#include "core/text.h"
#include "state/settings.h"
#include "state/setup_records.h"
#include "game/billboard.h"
#include "game/cameras.h"
#include "game/demo_play.h"
#include "game/demo_record.h"
#include "game/history.h"
#include "game/time_trial.h"
#include "state/game_state.h"
#include "game/lighting.h"
#include "game/statue.h"
#include "game/track_objects.h"
#include "game/loading.h"
#include "game/net_hooks.h"
#include "game/race_grid.h"
#include "game/race_results.h"
#include "bike/roost_pool.h"
#include "game/racing_lines.h"
#include "state/run_options.h"
#include "game/script_host.h"
#include "game/series.h"
#include "game/editor_hooks.h"
#include "game/setup_hooks.h"
#include "game/timing_gates.h"
#include "game/track_list.h"
#include "platform/velk.h"
#include "render/model.h"
#include "render/tex.h"
#include "render/tex_upload.h"
#include "terrain/erode_queue.h"
#include "terrain/sphere_set.h"
#include "terrain/terrain.h"
#include "terrain/terrain_load.h"

#include <cstdio>
#include <cstring>
#include <ctime>

int32_t time_trial_mode;
int32_t track_reload_pending;
int32_t lines_skill = -1;
int32_t script_nofrills;
uint32_t track_map_texture_id;
int32_t best_lap_tics, last_lap_tics;
int32_t track_file_loads;
int32_t race_grid[MAX_SLOTS];

// Element sizes of the object arrays a load makes: sort keys, billboards,
// statues.
enum { BILLBOARD_KEY_BYTES = 4, BILLBOARD_BYTES = 36, STATUE_BYTES = 120 };

// The texts of the loading screen: shown and logged; a finished step
// shows and logs "%.64s...done".
static void step_done(const char *text) {
  char shown[80];
  snprintf(shown, sizeof shown, "%.64s...done", text);
  loading_status(shown);
}

void track_free_bikes() {
  velk_log("Deallocating bikes\n");
  for (int i = 0; i < MAX_SLOTS; i++) {
    engine_sound_free(&engine_sounds[i]);
    bike_free(game_state.bikes[i]);
    game_state.bikes[i] = nullptr;
  }
  game_state.running_count = 0;
  velk_log("Finished deallocating bikes\n");
}

int32_t track_gate_drop_tic(uint32_t random) {
  float u = (float)(random & 0x7fffffffu) / 2147483648.0f;
  float seconds = 13.0f + u * 2.0f;
  return (int32_t)(seconds / tic_seconds);
}

void track_set_lap_marks(int32_t race_tics, int32_t laps) {
  if (race_tics > 0) {
    game_state.halfway_lap = game_state.final_lap = 1000000;
  } else {
    game_state.halfway_lap = (laps + 1) / 2;
    game_state.final_lap = laps;
  }
}

int track_hash_file(ripemd160_context *ctx, const char *name) {
  stream *s = stream_open(name, "rb");
  if (!s)
    return 0;
  uint8_t block[1024];
  size_t n;
  while ((n = stream_read(s, block, sizeof block)) > 0)
    ripemd160_update(ctx, block, n);
  stream_close(s);
  return 1;
}

void track_hash_scanned_files(ripemd160_context *ctx, const char *folder, void (*progress)(const char *text)) {
  static const char *const scanned[] = {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo",
                                        "nofrills.js"};
  char name[1100];
  for (const char *file : scanned) {
    if (progress)
      progress("Scanning");
    track_file_name(name, sizeof name, folder, file);
    track_hash_file(ctx, name);
  }
}

// The run options' terrain entries, copied into the terrain at each load
// so the terrain modules read no game state.
static void copy_terrain_settings(terrain_record *t) {
  terrain_settings &s = t->settings;
  s.mesh_shift = run_options.ground_mesh_index;
  s.level_mask = run_options.ground_texture_levels;
  s.level_side = run_options.ground_texture_size;
  s.tiles_per_step = run_options.ground_texture_update_rate;
  s.ground_mipmaps = run_options.ground_mipmaps;
  s.treadmark_limit = run_options.treadmark_limit;
  s.patch_mode = terrain_mesh_refine;
  s.wireframe = terrain_wireframe;
  s.verbose = run_options.verbose;
  s.lod_tolerance = run_options.detail;
}

// The folder the Track choice names, or null when the list is empty.
static char *chosen_track() {
  int i = setting_track.index;
  if (i < 0 || i >= track_list_count)
    return nullptr;
  return track_list_folders[i];
}

static void bikes_progress() { loading_progress("Loading bikes"); }

static void verbose_texture_bytes(const char *after) {
  if (run_options.verbose)
    velk_log("%lu bytes texture memory used after %s\n", (unsigned long)tex_bytes_total, after);
}

// Steps 10 to 26: every file of the track. 0 when the terrain cannot be
// loaded (then no track is loaded).
static int load_track_files(char *folder) {
  game_state_record &g = game_state;
  track_file_loads++;
  g.track_folder = folder;
  tex_generation++;
  model_generation++;
  tex_bytes_total = 0;
  int listed = track_list_find(folder);
  g.track_name = listed >= 0 ? track_list_names[listed] : folder;

  ripemd160_context hash;
  ripemd160_init(&hash);
  arr_init(&g.billboard_keys, BILLBOARD_KEY_BYTES);
  arr_init(&g.billboards, BILLBOARD_BYTES);
  arr_init(&g.statues, STATUE_BYTES);
  // Checkpoint flaggers (28 bytes) and the 64 statue-grid cell lists are
  // made here with the track objects.

  loading_status("Scanning");
  track_hash_scanned_files(&hash, folder, loading_progress);
  step_done("Scanning");
  char name[1100];
  string_format(name, sizeof name, "@%s", folder);
  if (run_options.verbose)
    velk_log("Loading '%s'\n", name);

  // The lighting goes to the programs and loads sky images: not headless.
  track_file_name(name, sizeof name, folder, "lighting");
  if (app_window())
    lighting_load(name);
  string_format(name, sizeof name, "@%s", folder);

  copy_terrain_settings(g.terrain);
  if (!terrain_load(g.terrain, name)) {
    g.track_folder = nullptr;
    g.track_name = nullptr;
    return 0;
  }
  verbose_texture_bytes("hf creation");

  track_file_name(name, sizeof name, folder, "timing_gates");
  track_hash_file(&hash, name);
  timing_gates_load(name);

  // The dirt particles' billboards come first: particle i drives
  // billboard i (roost_reset).
  for (int i = 0; i < ROOST_POOL_SIZE; i++)
    billboard_add(0, 0, 0, 1, 1, nullptr);

  loading_status("Loading flaggers");
  track_file_name(name, sizeof name, folder, "flaggers");
  stream *objects = stream_open(name, "rb");
  flaggers_read(objects);
  if (objects)
    stream_close(objects);
  step_done("Loading flaggers");
  verbose_texture_bytes("flagger creation");
  g.first_script_statue = g.statues.count;
  g.first_script_billboard = g.billboards.count;
  track_file_name(name, sizeof name, folder, "billboards");
  if ((objects = stream_open(name, "rb"))) {
    loading_status("Loading billboards");
    billboards_read(objects);
    stream_close(objects);
    step_done("Loading billboards");
  }
  verbose_texture_bytes("billboard creation");

  track_file_name(name, sizeof name, folder, "statues");
  track_hash_file(&hash, name);
  if ((objects = stream_open(name, "rb"))) {
    loading_status("Loading statues");
    statues_read(objects);
    stream_close(objects);
    step_done("Loading statues");
  }

  loading_status("Loading map");
  verbose_texture_bytes("statue creation");
  // Headless (no window: tests, tools) there is no texture to make.
  track_map_texture_id = app_window() ? track_map_texture(folder) : 0;
  step_done("Loading map");

  statue_grid_build();
  if (editor_enabled && editor_hooks.start)
    editor_hooks.start(g.terrain);
  // The shape file of every distinct statue shape (gate statues first, in
  // statue order) goes into the hash here.
  track_hash_statue_shapes(&hash);
  ripemd160_final(&hash);
  // The "cameras" file: trackside cameras and the gate-to-camera table.
  cameras_load(folder, g.terrain);
  memcpy(g.track_hash, hash.digest, sizeof g.track_hash);
  erode_queue_reset();
  return 1;
}

// Slots of the racing-line table (0 without one).
static int32_t line_slot_count() {
  const game_state_record &g = game_state;
  return g.line_sections ? (g.first_lap_sections + g.normal_lap_sections) * AUTOPILOT_LINES_PER_SECTION : 0;
}

// Every slot of the racing-line table back to empty: points freed, no
// tests, times none.
static void empty_line_slots() {
  for (int32_t i = 0, n = line_slot_count(); i < n; i++)
    autopilot_line_empty(&game_state.line_sections[i]);
}

// No line slot was picked before this race (every rider's pick then
// looks like a long time ago).
static void forget_line_picks() {
  for (int32_t i = 0, n = line_slot_count(); i < n; i++)
    game_state.line_sections[i].last_picked = -1000000;
}

void track_hash_statue_shapes(ripemd160_context *ctx) {
  growable_array &a = game_state.statues;
  for (int32_t i = 0; i < a.count; i++) {
    const statue *st = (const statue *)arr_at(&a, i);
    const char *name = st->shape ? sphere_set_name(st->shape) : nullptr;
    if (!name)
      continue;
    int seen = 0;
    for (int32_t j = 0; j < i && !seen; j++) {
      const statue *earlier = (const statue *)arr_at(&a, j);
      const char *other = earlier->shape ? sphere_set_name(earlier->shape) : nullptr;
      seen = other && !strcmp(other, name);
    }
    if (!seen)
      track_hash_file(ctx, name);
  }
}

void track_load(const int32_t *grid, int play_demo, int record, int32_t race_tics, int32_t laps, int32_t skill) {
  game_state_record &g = game_state;
  series_score_race();
  loading_show("Resetting...");
  velk_log("Resetting\n");
  loading_longest_gap = 0;
  loading_slowest_step[0] = 0;
  mt_seed(track_load_seed ? track_load_seed : (uint32_t)time(nullptr));
  race_grid_shuffle();

  loading_status("Remembering lines");
  if (g.track_folder) {
    if (lines_skill != -1)
      racing_lines_save(racing_lines_name(lines_skill));
    empty_line_slots();
  }
  demo_play_close();
  step_done("Remembering lines");
  demo_close();

  loading_status("Cleaning up");
  track_free_bikes();
  step_done("Cleaning up");

  g.current_tic = 0;
  g.race_tics = race_tics;
  g.race_laps = laps;
  g.start_sequence_tic = 640;

  // A server's race comes with its grid, gate drop and track; erosion
  // stays off until the server sets a rate.
  int network = grid && grid == net_race_grid;
  uint32_t random = mt_next();
  time_trial_mode = grid ? 0 : 1;
  if (network) {
    g.gate_drop_tic = net_race_grid[MAX_SLOTS];
    erode_rate = -1;
    g.playback_delay = grid_position == NO_SLOT ? 127 : 0;
  } else {
    g.gate_drop_tic = track_gate_drop_tic(random);
    erode_rate = requested_erode_rate;
    g.playback_delay = 0;
    if (net_hooks.reset_slots)
      net_hooks.reset_slots();
  }
  race_grid_online = network;
  // The demo's track when a demo is played and opens (its header also
  // gives the race length, laps and gate drop).
  char *folder = play_demo && demo_open_playback() ? const_cast<char *>(demo_play.track)
                 : network                        ? const_cast<char *>(net_race_track)
                                                  : chosen_track();

  script_unload();
  sound_objects_clear();
  bike_records_init();

  int kept = g.track_folder && folder && !strcmp(g.track_folder, folder) && !track_reload_pending;
  if (kept) {
    erode_queue_reset();
  } else {
    track_reload_pending = 0;
    if (g.track_folder)
      track_free();
    if (!folder || !load_track_files(folder))
      return;
  }

  // A server's race keeps the ground as the server's erosion leaves it.
  if (g.terrain)
    g.terrain->heights_locked = network;
  if (time_trial_mode) {
    last_lap_tics = best_lap_tics = 0;
    g.current_tic = 38400;
  }
  int32_t kinds[MAX_SLOTS];
  race_grid_prepare(grid, time_trial_mode, demo_playing(), kinds);
  racing_lines_load(skill);
  lines_skill = skill;
  loading_status("Analyzing lines");
  racing_lines_prune();
  autopilot_lap_estimates();
  step_done("Analyzing lines");
  loading_status_reset("Loading bikes");
  race_grid_load_bikes(kinds, bikes_progress);
  step_done("Loading bikes");
  state_history_reset();
  if (record)
    demo_open_record();
  roost_reset();
  forget_line_picks();

  char script[1100];
  loading_status("Loading track script");
  track_file_name(script, sizeof script, g.track_folder, "nofrills.js");
  script_nofrills = file_index_has(script + 1);
  if (!script_nofrills)
    track_file_name(script, sizeof script, g.track_folder, "frills.js");
  script_load(script);
  step_done("Loading track script");
  char text[64];
  snprintf(text, sizeof text, "%d MB texture memory used\n", (int)(tex_bytes_total >> 20));
  console_print(text);
  tex_flush(0);
  model_flush(0);

  // A demo's header has replaced the race length and laps.
  track_set_lap_marks(g.race_tics, g.race_laps);
  for (int i = 0; i < g.gate_count; i++) {
    g.gate_raise[i] = 1;
    g.gate_fall_speed[i] = 0;
  }
  if (time_trial_mode) {
    restart_checkpoints_back = 2;
    race_restart();
    restart_checkpoints_back++;
  }
  velk_log("Max loading delay was %f (%s)\n", loading_longest_gap, loading_slowest_step);
  demo_record_states(1);
  demo_play_records();
  results_final = 0;
  results_update();
  if (!g.bikes[viewed_slot] && g.running_count > 0)
    viewed_slot = g.running_order[0].slot;
  if (g.contact_group)
    dJointGroupEmpty(g.contact_group);
  // The player's setup goes onto the viewed bike when it is the local
  // rider's; the watched settings are retaken, so the load itself reports
  // no setup change.
  if (viewed_slot >= 0 && viewed_slot < MAX_SLOTS && g.bikes[viewed_slot] && g.slot_status[viewed_slot] == SLOT_LOCAL &&
      setup_apply_hook)
    setup_apply_hook(g.bikes[viewed_slot]);
  setup_watch_snapshot();
  if (viewed_slot >= 0 && viewed_slot < MAX_SLOTS && g.bikes[viewed_slot]) {
    const dReal *p = dBodyGetPosition(bike_frame_body(g.bikes[viewed_slot]));
    const float at[3] = {(float)p[0], (float)p[1], (float)p[2]};
    camera_place_free(at);
  }
  tune_process_memory();
}

void track_free() {
  game_state_record &g = game_state;
  velk_log("Deallocating track\n");
  if (editor_enabled && editor_hooks.free)
    editor_hooks.free();
  // The trackside cameras and the checkpoint flaggers are freed here with
  // their owners.
  racing_lines_free();
  for (int32_t i = 0; i < g.statues.count; i++)
    if (statue *s = statue_at(i))
      statue_release(s);
  statue_grid_free();
  arr_free(&g.statues);
  arr_free(&g.billboards);
  arr_free(&g.billboard_keys);
  terrain_free(g.terrain);
  g.track_folder = nullptr;
  g.track_name = nullptr;
  velk_log("Finished deallocating track\n");
}
