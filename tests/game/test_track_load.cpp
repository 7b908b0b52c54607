// The track loader without a window: the offline gate drop, the lap marks,
// the track hash over the track's files, and whole loads of the default
// track from the game data (the steps in the log in their order, the same
// track kept when raced again offline, a forced reload, a track whose
// terrain file is gone).
#include "game_gl_fixture.h"
#include "race_fixture.h"
#include "track_load_fixture.h"

#include "core/core_fixture.h"
#include "core/file_index.h"
#include "core/mt19937.h"
#include "core/paths.h"
#include "core/ripemd160.h"
#include "core/startup.h"
#include "core/stream.h"
#include "frontend/setup.h"
#include "state/settings.h"
#include "bike/bike.h"
#include "bike/bike_info.h"
#include "state/game_state.h"
#include "game/race_grid.h"
#include "game/race_tic.h"
#include "game/loading.h"
#include "game/script_host.h"
#include "game/setup_hooks.h"
#include "game/statue.h"
#include "game/track_list.h"
#include "game/track_load.h"
#include "game/world.h"
#include "platform/velk.h"
#include "terrain/sphere_set.h"
#include "terrain/terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(TrackLoad, GateDropLiesBetween13And15Seconds) {
  struct drop_case {
    uint32_t random;
    int32_t tic;
  } cases[] = {
      {0, 1664},
      {0x80000000u, 1664},  // only the low 31 bits count
      {0x40000000u, 1792},  // u = 0.5: 14 s
      {0x20000000u, 1728},  // u = 0.25: 13.5 s
      {0x7fffffffu, 1920},  // 13 + 2 u rounds to 15 in single precision
      {0xffffffffu, 1920},
      {0x7fffff00u, 1920},
      {0x7ff00000u, 1919},
  };
  for (const drop_case &c : cases)
    EXPECT_EQ(track_gate_drop_tic(c.random), c.tic) << std::hex << c.random;
  mt_seed(12345);
  for (int i = 0; i < 100000; i++) {
    int32_t t = track_gate_drop_tic(mt_next());
    ASSERT_GE(t, 1664);
    ASSERT_LE(t, 1920);
  }
}

TEST(TrackLoad, LapMarksComeFromTheRaceLength) {
  struct mark_case {
    int32_t race_tics, laps, halfway, final_lap;
  } cases[] = {
      {0, 5, 3, 5},       {0, 4, 2, 4},       {0, 1, 1, 1},
      {0, 1000, 500, 1000}, {0, 0, 0, 0},
      // A timed race: no lap reaches the marks until the standings know them.
      {38400, 3, 1000000, 1000000}, {1, 0, 1000000, 1000000},
  };
  for (const mark_case &c : cases) {
    track_set_lap_marks(c.race_tics, c.laps);
    EXPECT_EQ(game_state.halfway_lap, c.halfway) << c.race_tics << " " << c.laps;
    EXPECT_EQ(game_state.final_lap, c.final_lap) << c.race_tics << " " << c.laps;
  }
}

// The scanned part of the track hash of folder "t" in the fixture.
std::string scanned_hash() {
  ripemd160_context ctx;
  ripemd160_init(&ctx);
  track_hash_scanned_files(&ctx, "t", nullptr);
  ripemd160_final(&ctx);
  char hex[41];
  ripemd160_to_hex(ctx.digest, hex);
  return hex;
}

TEST(TrackLoad, HashCoversTheTrackFilesButNotFrills) {
  const char *hashed[] = {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo", "nofrills.js"};
  fixture::tree dir;
  for (const char *f : hashed)
    fixture::write_file(dir.data + "t/" + f, std::string("bytes of ") + f);
  fixture::write_file(dir.data + "t/frills.js", "qz.x = 1;");
  std::string base = scanned_hash();
  // The digest of the files' bytes one after the other, in that order.
  ripemd160_context ctx;
  ripemd160_init(&ctx);
  for (const char *f : hashed) {
    std::string b = std::string("bytes of ") + f;
    ripemd160_update(&ctx, b.data(), b.size());
  }
  ripemd160_final(&ctx);
  char hex[41];
  ripemd160_to_hex(ctx.digest, hex);
  EXPECT_EQ(base, hex);

  fixture::write_file(dir.data + "t/frills.js", "qz.x = 2; // another script");
  fixture::write_file(dir.data + "t/desc", "Another name\n");
  EXPECT_EQ(scanned_hash(), base) << "frills.js and desc are not hashed";
  for (const char *f : hashed) {
    fixture::write_file(dir.data + "t/" + f, std::string("changed ") + f);
    EXPECT_NE(scanned_hash(), base) << f;
    fixture::write_file(dir.data + "t/" + f, std::string("bytes of ") + f);
    EXPECT_EQ(scanned_hash(), base) << f;
  }
  // A hashed file that is missing adds nothing (and is no error).
  std::remove((dir.data + "t/nofrills.js").c_str());
  EXPECT_NE(scanned_hash(), base);
  files_shutdown();
}


TEST_F(TrackLoadData, LoadsTheDefaultTrackInItsOrderedSteps) {
  int32_t grid[MAX_SLOTS] = {2};
  int loads = track_file_loads;
  track_load(grid, 0, 0, 0, 5, 0);
  ASSERT_NE(game_state.track_folder, nullptr);
  EXPECT_STREQ(game_state.track_folder, "rabbithill");
  EXPECT_STREQ(game_state.track_name, track_list_names[track_list_find("rabbithill")]);
  EXPECT_EQ(track_file_loads, loads + 1);
  EXPECT_EQ(terrain.side, 513);
  EXPECT_GE(game_state.gate_drop_tic, 1664);
  EXPECT_LE(game_state.gate_drop_tic, 1920);
  EXPECT_EQ(game_state.current_tic, 0);
  EXPECT_EQ(game_state.start_sequence_tic, 640);
  EXPECT_EQ(game_state.halfway_lap, 3);
  EXPECT_EQ(game_state.final_lap, 5);
  EXPECT_EQ(time_trial_mode, 0);
  EXPECT_EQ(lines_skill, 0);
  EXPECT_EQ(script_nofrills, 0) << "the default track's script is frills.js";
  // The timing gates are loaded: the gates stand raised.
  ASSERT_GT(game_state.gate_count, 0);
  for (int i = 0; i < game_state.gate_count; i++) {
    EXPECT_EQ(game_state.gate_raise[i], 1.0f);
    EXPECT_EQ(game_state.gate_fall_speed[i], 0.0f);
  }
  uint8_t zero[20] = {};
  EXPECT_NE(memcmp(game_state.track_hash, zero, 20), 0);
  expect_order(log(), {"Resetting\n", "Remembering lines\n", "Remembering lines...done\n", "Cleaning up\n",
                       "Deallocating bikes\n", "Finished deallocating bikes\n", "Cleaning up...done\n",
                       "Scanning\n", "Scanning...done\n", "Loading terrain\n", "Loading flaggers\n",
                       "Loading flaggers...done\n", "Loading billboards\n", "Loading billboards...done\n",
                       "Loading statues\n", "Loading statues...done\n", "Loading map\n", "Loading map...done\n",
                       "Analyzing lines...done\n", "Loading bikes\n", "Loading bikes...done\n",
                       "Loading track script\n", "Loading track script...done\n",
                       "MB texture memory used", "Max loading delay was "});
}

TEST_F(TrackLoadData, SameTrackOfflineIsKeptUntilAReloadIsAsked) {
  int32_t grid[MAX_SLOTS] = {2};
  track_load(grid, 0, 0, 0, 5, 0);
  ASSERT_NE(game_state.track_folder, nullptr);
  uint8_t hash[20];
  memcpy(hash, game_state.track_hash, 20);
  int loads = track_file_loads;
  // Change the ground: a kept track keeps every change made to it.
  terrain.heights[100] += 7.0f;
  float changed = terrain.heights[100];
  track_load(grid, 0, 0, 38400, 3, 1);
  EXPECT_EQ(track_file_loads, loads) << "no file of the track was read again";
  EXPECT_STREQ(game_state.track_folder, "rabbithill");
  EXPECT_EQ(terrain.heights[100], changed);
  EXPECT_EQ(memcmp(game_state.track_hash, hash, 20), 0);
  // The race part is reset all the same.
  EXPECT_EQ(game_state.current_tic, 0);
  EXPECT_EQ(game_state.race_tics, 38400);
  EXPECT_EQ(game_state.final_lap, 1000000);
  EXPECT_EQ(lines_skill, 1);
  EXPECT_GE(game_state.gate_drop_tic, 1664);
  EXPECT_LE(game_state.gate_drop_tic, 1920);
  std::string text = log();
  EXPECT_EQ(text.find("Deallocating track"), std::string::npos) << "the kept track was not freed";

  // A forced reload reads the files again: the ground as loaded, the same
  // hash from the same files.
  track_reload_pending = 1;
  track_load(grid, 0, 0, 0, 5, 0);
  EXPECT_EQ(track_file_loads, loads + 1);
  EXPECT_EQ(track_reload_pending, 0);
  EXPECT_NE(terrain.heights[100], changed);
  EXPECT_EQ(memcmp(game_state.track_hash, hash, 20), 0);
  expect_order(log(), {"Deallocating track\n", "Finished deallocating track\n", "Scanning...done\n"});
}

// The default track's hash from a reload of every file.
std::string reloaded_hash() {
  int32_t grid[MAX_SLOTS] = {2};
  track_reload_pending = 1;
  track_load(grid, 0, 0, 0, 5, 0);
  if (!game_state.track_folder)
    return "no track";
  char hex[41];
  ripemd160_to_hex(game_state.track_hash, hex);
  return hex;
}

TEST_F(TrackLoadData, HashCoversGatesStatuesAndTheirShapesButNotFrills) {
  std::string base = reloaded_hash();
  ASSERT_EQ(base.size(), 40u);
  // The first statue's shape file: the gate statues' (placed from the
  // timing gates first).
  ASSERT_GT(game_state.statues.count, 0);
  const statue *first = (const statue *)arr_at(&game_state.statues, 0);
  ASSERT_NE(first->shape, nullptr);
  std::string shape = sphere_set_name(first->shape);
  ASSERT_EQ(shape[0], '@');
  struct file_case {
    std::string name;  // "@" name
    int hashed;
  } cases[] = {{"@rabbithill/frills.js", 0}, {"@rabbithill/timing_gates", 1}, {"@rabbithill/statues", 1}, {shape, 1}};
  for (const file_case &c : cases) {
    std::string bytes = fixture::read_named(c.name.c_str());
    ASSERT_FALSE(bytes.empty()) << c.name;
    // The same file with one more line end, in the user folder (read first).
    std::string copy = dir.user + c.name.substr(1);
    fixture::write_file(copy, bytes + "\n");
    std::string changed = reloaded_hash();
    if (c.hashed)
      EXPECT_NE(changed, base) << c.name;
    else
      EXPECT_EQ(changed, base) << c.name;
    std::remove(copy.c_str());
    EXPECT_EQ(reloaded_hash(), base) << c.name << " put back";
  }
}

TEST_F(TrackLoadData, StartUpRaceHasOneComputerRiderStandingAtGate1) {
  int32_t grid[MAX_SLOTS] = {2};
  track_load(grid, 0, 0, 0, 1000, 0);
  ASSERT_NE(game_state.track_folder, nullptr);
  bike_record *b = game_state.bikes[0];
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(game_state.slot_status[0], SLOT_COMPUTER);
  EXPECT_STREQ(rider_names[0], "Roborider");
  int number = atoi(bike_number(b));
  EXPECT_GE(number, 20);
  EXPECT_LE(number, 99);
  for (int32_t k = 1; k < MAX_SLOTS; k++)
    ASSERT_EQ(game_state.bikes[k], nullptr) << k;
  EXPECT_EQ(game_state.running_count, 1);
  EXPECT_EQ(viewed_slot, 0);
  // Place 0 is 0.625 ft behind gate 0 along its heading.
  float gx = game_state.gate_positions[0][0], gz = game_state.gate_positions[0][2], a = game_state.gate_angles[0];
  float px = gx + sinf(a) * 0.625f, pz = gz + cosf(a) * 0.625f;
  const dReal *start = dBodyGetPosition(bike_frame_body(b));
  float sx = (float)start[0], sy = (float)start[1], sz = (float)start[2];
  // The frame body keeps its rest-pose offset from the bike's origin, turned
  // with the heading.
  float rest[3];
  bike_body_rest_position(bike_info_of(b), BIKE_FRAME, rest);
  EXPECT_NEAR(std::hypot(sx - px, sz - pz), std::hypot(rest[0], rest[2]), 0.05f);
  EXPECT_GT(sy, terrain_height_at(&terrain, px, pz));
  // Set down clear of the ground, it stands behind its gate until the drop.
  while (game_state.current_tic < game_state.gate_drop_tic) {
    race_tic();
    const dReal *p = dBodyGetPosition(bike_frame_body(b));
    ASSERT_LT(std::hypot(p[0] - sx, p[1] - sy, p[2] - sz), 3.0) << game_state.current_tic;
  }
}

TEST_F(TrackLoadData, TimeTrialStartsAt300Seconds) {
  track_load(nullptr, 0, 0, 0, 1000, 0);
  ASSERT_NE(game_state.track_folder, nullptr);
  EXPECT_EQ(time_trial_mode, 1);
  // The player alone, on the setup's bike.
  ASSERT_NE(game_state.bikes[0], nullptr);
  EXPECT_EQ(game_state.slot_status[0], SLOT_LOCAL);
  EXPECT_STREQ(bike_info_of(game_state.bikes[0])->id, setup_bike_id());
  EXPECT_EQ(game_state.current_tic, 38400);
  EXPECT_EQ(best_lap_tics, 0);
  EXPECT_EQ(last_lap_tics, 0);
}

TEST_F(TrackLoadData, ThePlayersSetupRidesAndTheLoadReportsNoChange) {
  setup_records_init();
  widget_choice_select(&setup_bike, "cr125");
  widget_text_set(&setup_number, "42");
  setup_apply_hook = setup_apply_to_bike;
  setup_brake_torque.value = 120;
  setup_max_dab_speed.value = 30;
  setup_watch_mark_changes();  // a change made before the load
  track_load(nullptr, 0, 0, 0, 1000, 0);
  bike_record *bike = game_state.bikes[0];
  ASSERT_NE(bike, nullptr);
  EXPECT_STREQ(bike_info_of(bike)->id, "cr125");
  EXPECT_STREQ(bike_number(bike), "42");
  EXPECT_FLOAT_EQ(bike->assists.brake_torque, 120);
  EXPECT_FLOAT_EQ(bike->assists.max_dab_speed, 44);
  char report[80];
  EXPECT_EQ(setup_watch_report(report, sizeof report), 0) << report;
  setup_apply_hook = nullptr;
  setup_brake_torque.value = 500;
  setup_max_dab_speed.value = 60;
  widget_choice_select(&setup_bike, "yz250f(2017)");
  widget_text_set(&setup_number, "999");
  setup_watch_snapshot();
}

TEST(TrackLoadMissing, TrackWithoutItsTerrainFileLoadsNothing) {
  fixture::tree dir;
  std::string log_path = dir.root + "/log.txt";
  setenv("VELK_LOGFILE", log_path.c_str(), 1);
  velk_log_restart();
  fixture::write_file(dir.data + "x/terrain.hf", "");
  fixture::write_file(dir.data + "x/desc", "Gone\n");
  ASSERT_EQ(track_scan(), 1);
  setting_track.index = track_list_find("x");
  // The terrain file goes after the scan listed the track.
  std::remove((dir.data + "x/terrain.hf").c_str());
  terrain_record t{};
  t.settings = terrain_settings_defaults();
  game_state.terrain = &t;
  int32_t grid[MAX_SLOTS] = {2};
  track_load(grid, 0, 0, 0, 5, 0);
  EXPECT_EQ(game_state.track_folder, nullptr);
  EXPECT_EQ(game_state.track_name, nullptr);
  EXPECT_EQ(t.heights, nullptr);
  velk_log_close();
  std::string text = fixture::read_file(log_path);
  EXPECT_NE(text.find("Can't open '@x/terrain.hf'"), std::string::npos) << text;
  EXPECT_EQ(text.find("Loading track script"), std::string::npos) << "the load ended at the terrain";
  unsetenv("VELK_LOGFILE");
  game_state.terrain = nullptr;
  track_list_free();
  files_shutdown();
}

}  // namespace
