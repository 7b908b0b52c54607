// The console commands: one table of typed lines with what console_line
// answers, prints and changes; the commands that need a bike or terrain
// on the default track; the key-frame path's commands.
#include "console_fixture.h"

#include "bike/engine_sound.h"
#include "game/demo_record.h"
#include "terrain/terrain.h"
#include "terrain/terrain_decal.h"

#include <cmath>
#include <functional>

using console_fixture::answer;
using console_fixture::run;

namespace {

// TEST_F names its suite after the fixture type, so this empty type gives the plain commands a
// group of their own beside the track and key-frame groups, which derive from the same base.
struct ConsoleCommands : console_fixture::console {};

// result is what console_line answers: 1 when a command took the line, 0 when none matched, as for
// "/nosuch", or when the command turned it down, as "/camangle 1 2" does without a bike. printed
// is the complete output, so an empty list demands silence. effect_text explains a failed effect
// in the test's message.
struct line_case {
  const char *line;
  int result;
  std::vector<std::string> printed;
  std::function<bool()> effect;  // null: nothing to check beyond the answer
  const char *effect_text;
};

// The rows share one console and are not reset in between, so their order is part of the test.
// "/bbopt many" expects the 12 that "/bbopt12" left, "/mapscale" prints the 0.125 from the row
// before, and each toggle depends on how often it ran earlier. A row moved or inserted can change
// what later rows should expect.
TEST_F(ConsoleCommands, TableOfLines) {
  viewed_slot = 0;  // no track: no bike in any slot
  // A marker for the "/renderstats" row, which must set it back to 0.
  render_stats_max[2] = 55;
  // Three ways of matching a name appear here. An exact name allows nothing after it, a prefix
  // name reads whatever follows directly, so "/bbopt12" means 12, and a word name needs white
  // space before its arguments. For "/log" the first word gives flags: the "e" in "xex" sets bit
  // 0x1, while "2.5" is taken as a flag word without known letters and leaves the spacing at 10.
  const line_case cases[] = {
      {"/fov 200", 1, {"fov set"}, [] { return setting_fov.value == 170; }, "clamped to 170"},
      {"\\fov 90", 1, {"fov set"}, [] { return setting_fov.value == 90; }, "a backslash works like the slash"},
      {"/fovea", 1, {"Usage: fov <degrees>"}, [] { return setting_fov.value == 90; }, "prefix: no number read"},
      {"/togglespy extra", 0, {}, [] { return control_settings.spy == 0; }, "exact: nothing may follow"},
      {"/togglespy", 1, {"Spy mode ON"}, [] { return control_settings.spy == 1; }, "spy on"},
      {"/togglespy", 1, {"Spy mode OFF"}, [] { return control_settings.spy == 0; }, "spy off"},
      {"/bbopt8", 1, {"Billboard optimization window is now 8"}, nullptr, nullptr},
      {"/bbopt12", 1, {"Billboard optimization window is now 12"},
       [] { return scene_settings.billboard_optimize_lookahead == 12; }, "prefix: no space needed"},
      {"/bbopt many", 1, {"Billboard optimization window is now 12"},
       [] { return scene_settings.billboard_optimize_lookahead == 12; }, "an unreadable number leaves it"},
      {"/messagelinesX 3", 0, {}, [] { return message_lines == 5; }, "word: white space must follow"},
      {"/messagelines 7", 1, {"Maximum showing messages is now 7"}, [] { return message_lines == 7; }, "set"},
      {"/  mapscale 2", 1, {"Map scale set to 2.000000"}, [] { return setting_map_scale.value == 2; },
       "word: spaces before the name"},
      {"/mapscale 100", 1, {"Map scale set to 8.000000"}, [] { return setting_map_scale.value == 8; }, "at most 8"},
      {"/mapscale 0", 1, {"Map scale set to 0.125000"}, [] { return setting_map_scale.value == 0.125; },
       "at least 0.125"},
      {"/mapscale", 1, {"Map scale set to 0.125000"}, nullptr, nullptr},
      {"/log e 2.5", 1, {"Logging 0x1, spacing 2.500000"},
       [] { return wheel_log_mask == 1 && wheel_log_spacing == 2.5f; }, "mask and spacing"},
      {"/log 2.5", 1, {"Logging 0x0, spacing 10.000000"},
       [] { return wheel_log_mask == 0 && wheel_log_spacing == 10; }, "the number is the flag word"},
      {"/log xex\t4", 1, {"Logging 0x1, spacing 4.000000"}, nullptr, nullptr},
      {"/log", 1, {"Logging 0x0, spacing 10.000000"}, nullptr, nullptr},
      {"/logx", 0, {}, nullptr, nullptr},
      {"/namedemo race1", 1, {demo_name_command("race1")}, nullptr, nullptr},
      {"/demobackups 3", 1, {"Now keeping 3 demo backups"}, [] { return demo_backups == 3; }, "set"},
      {"/demobackups 500", 1, {"Now keeping 500 demo backups"}, [] { return demo_backups == 500; },
       "stored as given"},
      {"/togglespam", 1, {"Hide spam OFF"}, [] { return console_spam_filter == 0; }, "on at start"},
      {"/togglespam", 1, {"Hide spam ON"}, [] { return console_spam_filter == 1; }, "back on"},
      {"/pipe", 0, {}, nullptr, nullptr},
      {"/camangle 1 2", 0, {}, [] { return free_camera.yaw == 0; }, "no bike: untouched"},
      {"/randdump", 1, {}, nullptr, nullptr},
      {"/nosuch", 0, {}, nullptr, nullptr},
      {"/", 0, {}, nullptr, nullptr},
      {"\\", 0, {}, nullptr, nullptr},
      {"/FOV 90", 0, {}, nullptr, nullptr},
      {"/hfvol", 1, {"0.000000"}, nullptr, nullptr},
      {"/hfvol x", 0, {}, nullptr, nullptr},
      {"/forcereload", 1, {"Track will be reloaded on next restart"}, [] { return track_reload_pending == 1; },
       "pending"},
      {"/renderstats", 1, {}, [] { return draw_render_stats == 1 && render_stats_max[2] == 0; },
       "on, maxima reset"},
      {"/togglegraph", 1, {"Suspension graph ON"}, [] { return suspension_graph_on == 1; }, "on"},
      {"/togglekeycam", 1, {"Keycam mode ON"}, [] { return keycam_enabled == 1; }, "on"},
      {"/togglefps", 1, {"FPS display ON"}, [] { return draw_fps == 1; }, "on"},
      {"/toggletime", 1, {"Time display ON"}, [] { return draw_time == 1; }, "on"},
      {"/toggleping", 1, {"Ping display OFF"}, [] { return draw_ping == 0; }, "on at start"},
      {"/togglespeed", 1, {"Speed display ON"}, [] { return draw_speed == 1; }, "on"},
      {"/toggleterrainwireframe", 1, {"Terrain wireframe ON"}, [] { return terrain_wireframe == 1; }, "on"},
      {"/reportstutter 0.05", 1, {"Stutter threshold set to 0.050000"}, [] { return stutter_threshold == 0.05; },
       "set"},
      {"/reportstutter soon", 1, {"Stutter threshold set to 0.050000"}, nullptr, nullptr},
      {"/reportstutter 0", 1, {"Stutter threshold set to 0.000000"}, [] { return stutter_threshold == 0; }, "off"},
      {"/clearlog", 1, {}, [] { return wheel_log.count == 0 && wheel_log_keys.count == 0; }, "emptied"},
  };
  // Gives the log an entry before the rows run, so that "/clearlog" has something to empty.
  wheel_log_add(1, 2, 3, "front");
  for (const line_case &c : cases) {
    answer a = run(c.line);
    EXPECT_EQ(a.result, c.result) << c.line;
    EXPECT_EQ(a.lines, c.printed) << c.line;
    // Calling an empty std::function throws, so rows with a null effect must skip the call.
    if (c.effect) {
      EXPECT_TRUE(c.effect()) << c.line << ": " << c.effect_text;
    }
  }
  // Checked once after all rows, so it covers the refused lines as well as the accepted ones.
  EXPECT_EQ(chat_last_time, 0) << "a command is no chat line";
}

// The list fixes the order of the table as well as its contents: a command added, removed or moved
// must be changed here in the same place.
TEST_F(ConsoleCommands, EveryCommandIsInTheTable) {
  const char *names[] = {"savetrackinfo", "renderstats", "togglespy", "togglegraph", "bbopt", "pipe", "namedemo",
                         "camangle", "fov", "fpshist", "saveframetimes", "forcereload", "readsetup", "writesetup",
                         "randdump", "addkey", "deletekey", "rmkey", "clearkeys", "listkeys", "readkeys",
                         "writekeys", "togglekeycam", "togglefps", "toggletime", "toggleping", "togglespam",
                         "togglespeed", "sendfile", "listfiles", "messagelines", "demobackups", "mapscale", "hfvol",
                         "toggledecals", "clearlog", "log", "reportstutter", "toggleterrainwireframe"};
  // Fatal on purpose, because the loop below indexes names by the table's count and would run past
  // its end if the table were longer.
  ASSERT_EQ(console_command_count, (int32_t)(sizeof names / sizeof names[0]));
  for (int32_t i = 0; i < console_command_count; i++) {
    EXPECT_STREQ(console_commands[i].name, names[i]);
    const char *args = nullptr;
    // Some commands match by prefix, so a short name placed earlier could swallow a longer one
    // behind it. Comparing the address of the entry, and not what it does, also tells deletekey
    // and rmkey apart, which act the same.
    EXPECT_EQ(console_command_find(names[i], &args), &console_commands[i]) << names[i] << " finds itself";
  }
}

TEST_F(ConsoleCommands, FpshistPrintsAndZeroes) {
  // The nonzero counts all differ, so a count printed under the wrong label would change the line.
  // The labels halve from 128 down to 1, and the printed line ends with a space.
  const int32_t counts[FRAME_HISTOGRAM_BUCKETS] = {3, 0, 12, 1, 0, 0, 0, 7};
  memcpy(frame_time_histogram, counts, sizeof counts);
  answer a = run("/fpshist");
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.lines, std::vector<std::string>{"128=3 64=0 32=12 16=1 8=0 4=0 2=0 1=7 "});
  // Printing also clears the counts, so the next "/fpshist" covers only the frames since this one.
  for (int32_t c : frame_time_histogram)
    EXPECT_EQ(c, 0);
}

TEST_F(ConsoleCommands, MessageLinesStoredAsGivenShownAtMost1000) {
  answer a = run("/messagelines 5000");
  EXPECT_EQ(a.lines, std::vector<std::string>{"Maximum showing messages is now 5000"});
  EXPECT_EQ(message_lines, 5000) << "the setting keeps what was typed";
  // 1200 lines are more than the 1000 the ring holds, so the limit seen below comes from the ring
  // and not from a lack of lines.
  for (int i = 0; i < 1200; i++)
    console_print("line");
  EXPECT_EQ(console_lines.visible_count, 1000) << "the ring shows no more lines than it holds";
  // A negative setting fixes no exact number of visible lines here; the count only has to stay
  // between 0 and 1000.
  run("/messagelines -4");
  console_print("line");
  EXPECT_GE(console_lines.visible_count, 0);
  EXPECT_LE(console_lines.visible_count, 1000);
}

// The commands that need the loaded track: a computer rider in slot 0.
struct ConsoleOnTrack : console_fixture::console {
  // A fatal failure in the base's SetUp returns only from that function, so it has to be asked for
  // before a track is loaded on a fixture that is half set up.
  void SetUp() override {
    console_fixture::console::SetUp();
    if (HasFatalFailure())
      return;
    load(1, 0, 3);
    ASSERT_NE(game_state.track_folder, nullptr);
    // The tests below use the terrain and the bike in slot 0 without checking them first. A fatal
    // failure here keeps googletest from running their bodies.
    ASSERT_NE(game_state.bikes[0], nullptr);
    viewed_slot = 0;
  }
};

// The expected resonator is made by calling engine_sound_set_pipe on a copy of the bike's own
// sound, and the command must produce the same taps. Arguments replace the defaults from the left:
// "/pipe 3 0.5" on the four-stroke changes length and spread and keeps the gain of -0.85 and the
// taps 0 to 15.
TEST_F(ConsoleOnTrack, PipeRebuildsTheViewedSlotsResonator) {
  // The player on a four-stroke and on a two-stroke: each class has its
  // defaults, which given values overwrite from the first on.
  struct pipe_case {
    const char *bike;
    const char *line;
    float length, spread, gain;
    int first, last;
  } cases[] = {
      {"yz250f(2017)", "/pipe", 5.0f, 0.9182072f, -0.85f, 0, 15},
      {"yz250f(2017)", "/pipe 3 0.5", 3.0f, 0.5f, -0.85f, 0, 15},
      {"cr250(2007)", "/pipe", 1.75f, 0.3f, -0.75f, 0, 15},
      {"cr250(2007)", "/pipe 2 0.25 -0.5 4 9", 2.0f, 0.25f, -0.5f, 4, 9},
  };
  for (const pipe_case &c : cases) {
    // Selected before the load, which builds the player's bike from this choice.
    ASSERT_TRUE(widget_choice_select(&setup_bike, c.bike));
    // Only the first element is 1, the others are 0. ReadsetupReachesOnlyALocalRidersBike loads
    // with the same grid and finds a local rider in slot 0.
    int32_t grid[MAX_SLOTS] = {1};
    track_load(grid, 0, 0, 0, 3, 2);
    ASSERT_NE(game_state.bikes[0], nullptr);
    viewed_slot = 0;
    // Copied after the load, so that it describes the new bike, and before the command, which
    // changes the original.
    engine_sound_desc expected = engine_sounds[0].desc;
    engine_sound_set_pipe(&expected, c.length, c.spread, c.gain, c.first, c.last);
    answer a = run(c.line);
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.lines, std::vector<std::string>{"Pipe updated"});
    // Both sides come from the same function with the same inputs, so the floats are compared byte
    // for byte, without a tolerance.
    EXPECT_EQ(memcmp(engine_sounds[0].desc.tap_lags, expected.tap_lags, sizeof expected.tap_lags), 0)
        << c.bike << " " << c.line;
    EXPECT_EQ(memcmp(engine_sounds[0].desc.tap_gains, expected.tap_gains, sizeof expected.tap_gains), 0)
        << c.bike << " " << c.line;
  }
}

// The command answers "Setup updated" for the computer rider and the player alike, so its output
// cannot show whether the bike received anything. The watch entries marked as changed since the
// last snapshot tell the two apart.
TEST_F(ConsoleOnTrack, ReadsetupReachesOnlyALocalRidersBike) {
  console_fixture::write_file(home + "/setups/soft", "brake_torque=123\nfork_spring_rate_adjustment=20\n");
  // Counts the marked entries; the number depends on the setup and the bike, so the test asks only
  // for none or at least one.
  auto marked = [] {
    int n = 0;
    for (const setup_watch_entry &e : setup_watch)
      n += e.changed != 0;
    return n;
  };
  // The computer rider in the viewed slot keeps its bike as it is.
  setup_watch_snapshot();
  EXPECT_EQ(run("/readsetup soft").lines, std::vector<std::string>{"Setup updated"});
  EXPECT_EQ(marked(), 0);
  // The player's standing bike takes the setup at once.
  int32_t grid[MAX_SLOTS] = {1};
  track_load(grid, 0, 0, 0, 3, 2);
  ASSERT_EQ(game_state.slot_status[0], SLOT_LOCAL);
  // Moved away from the 123 in the file, which the first read may already have stored. Otherwise
  // the second read could find nothing to change.
  setup_brake_torque.value = 50;
  // A new baseline taken after the load and the change above, so that only what the command does
  // can be marked.
  setup_watch_snapshot();
  // Cleared so that the 1 at the end can come only from the command.
  client_info_pending = 0;
  EXPECT_EQ(run("/readsetup soft").lines, std::vector<std::string>{"Setup updated"});
  EXPECT_EQ(setup_brake_torque.value, 123);
  EXPECT_GE(marked(), 1) << "the bike received the changed values";
  EXPECT_EQ(client_info_pending, 1);
}

TEST_F(ConsoleOnTrack, CamangleAimsTheFreeCamera) {
  // Rates that are not zero show both outcomes: a line with a missing angle must leave them at 1,
  // and a complete one must stop them.
  free_camera.yaw_rate = free_camera.pitch_rate = 1;
  answer a = run("/camangle 90");
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.lines, std::vector<std::string>{"Usage: camangle <yaw> <pitch>"});
  EXPECT_EQ(free_camera.yaw_rate, 1) << "nothing changed";
  // The angles are typed in degrees and stored in radians: 90 becomes pi/2 and -30 becomes -pi/6.
  a = run("/camangle 90 -30");
  EXPECT_EQ(a.lines, std::vector<std::string>{"Camera aimed"});
  EXPECT_FLOAT_EQ(free_camera.yaw, (float)(M_PI / 2));
  EXPECT_FLOAT_EQ(free_camera.pitch, (float)(-M_PI / 6));
  EXPECT_EQ(free_camera.yaw_rate, 0);
  EXPECT_EQ(free_camera.pitch_rate, 0);
}

TEST_F(ConsoleOnTrack, HfvolSumsTheHeightField) {
  const terrain_record *t = game_state.terrain;
  // Summed in a double and in storage order, because the result is compared as printed text, where
  // a different rounding would show.
  double sum = 0;
  // side is widened before the multiplication, so the product is formed in size_t and not in the
  // narrower type of side.
  for (size_t i = 0; i < (size_t)t->side * t->side; i++)
    sum += t->heights[i];
  char expected[64];
  snprintf(expected, sizeof expected, "%f", sum);
  // Without a track the command prints "0.000000", so a field that summed to 0 would not show that
  // the heights were read.
  ASSERT_NE(sum, 0) << "the default track is not flat at 0";
  EXPECT_EQ(run("/hfvol").lines, std::vector<std::string>{expected});
}

TEST_F(ConsoleOnTrack, ToggledecalsHidesThemAndRebuildsTheGrid) {
  terrain_record *t = game_state.terrain;
  decal d{};
  // The middle of the terrain, well inside the area that the queries below cover.
  d.x = d.z = t->extent / 2;
  d.size = 4, d.aspect = 1, d.cosine = 1;
  // Inserted at the list's current count, which is its end, so the decals already there keep their
  // places.
  ASSERT_TRUE(decal_insert(t, &d, t->decal_list.count));
  // The query covers the whole terrain from 0 to extent, so the result does not depend on which
  // grid cell the decal falls into.
  const growable_array *shown = decal_grid_query(t, 0, 0, t->extent, t->extent);
  ASSERT_GT(shown->count, 0);
  EXPECT_EQ(run("/toggledecals").lines, std::vector<std::string>{"Hide decals ON"});
  EXPECT_EQ(t->decals_hidden, 1);
  // Queried again after each toggle, because the command rebuilds the grid. The earlier result
  // describes the grid as it was before.
  EXPECT_EQ(decal_grid_query(t, 0, 0, t->extent, t->extent)->count, 0) << "hidden decals leave the grid";
  EXPECT_EQ(run("/toggledecals").lines, std::vector<std::string>{"Hide decals OFF"});
  // The decals come back without being inserted again, so hiding takes them out of the grid but
  // not out of the list.
  EXPECT_GT(decal_grid_query(t, 0, 0, t->extent, t->extent)->count, 0);
}

// The loaded terrain has its own wireframe setting beside the global checked in TableOfLines. The
// command must change both, or the switch would not reach the track in use.
TEST_F(ConsoleOnTrack, WireframeReachesTheLoadedTerrain) {
  run("/toggleterrainwireframe");
  EXPECT_EQ(game_state.terrain->settings.wireframe, 1);
  run("/toggleterrainwireframe");
  EXPECT_EQ(game_state.terrain->settings.wireframe, 0);
}

// ---------------------------------------------------------------- key frames

struct ConsoleKeys : console_fixture::console {
  // The fields are the position, a quaternion with its w part last, the field of view and the tic.
  // 0, 0, 0, 1 is the unit quaternion for no rotation, so only the tic tells these keys apart.
  static camera_key key_at(int32_t tic) { return {1, 2, 3, 0, 0, 0, 1, 90, tic}; }
  // Returns the tics in list order, not sorted, so a comparison checks the order of the keys as
  // well as which ones are left.
  static std::vector<int32_t> tics() {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < camera_keys.count; i++)
      out.push_back(((const camera_key *)camera_keys.data)[i].tic);
    return out;
  }
};

TEST_F(ConsoleKeys, DeletekeyTakesTheFirstKeyAfterTheTic) {
  // A key exactly at the current tic does not count as after it: at 200 the key at 300 goes, and
  // at 100 the one at 200. At 400 nothing follows, so the last key is taken.
  struct deletion {
    int32_t tic;
    std::vector<int32_t> left;
  } cases[] = {{150, {100, 300}}, {50, {200, 300}}, {400, {100, 200}}, {200, {100, 200}}, {100, {100, 300}}};
  for (const deletion &d : cases) {
    // Setting the count to 0 is enough to start each case with an empty list.
    camera_keys.count = 0;
    for (int32_t t : {100, 200, 300}) {
      camera_key k = key_at(t);
      ASSERT_TRUE(keycam_insert(&k));
    }
    game_state.current_tic = d.tic;
    answer a = run("/deletekey");
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.lines, std::vector<std::string>{"Keyframe deleted"});
    EXPECT_EQ(tics(), d.left) << "at tic " << d.tic;
  }
  // rmkey is the same command; one key left empties the list.
  camera_keys.count = 0;
  camera_key k = key_at(500);
  keycam_insert(&k);
  game_state.current_tic = 0;
  EXPECT_EQ(run("/rmkey").result, 1);
  EXPECT_EQ(camera_keys.count, 0);
  EXPECT_EQ(run("/rmkey").lines, std::vector<std::string>{"Keyframe deleted"}) << "an empty list stays empty";
  // The current tic is global, so it goes back to 0 for the tests that follow.
  game_state.current_tic = 0;
}

TEST_F(ConsoleKeys, DeletekeyInAListReadUnsorted) {
  // A key file may list its keys in any order: the first key after the
  // tic in list order goes, the first key when that is it, the last when
  // no key is after the tic.
  struct deletion {
    std::vector<int32_t> keys;
    int32_t tic;
    int32_t deleted;
  } cases[] = {
      {{100, 300, 200}, 250, 1}, {{100, 300, 200}, 350, 2}, {{300, 100, 200}, 150, 0},
      {{100, 200, 500, 400}, 450, 2}, {{200, 100}, 50, 0}, {{500}, 0, -1}, {{}, 0, -1},
  };
  for (const deletion &d : cases) {
    camera_keys.count = 0;
    // An element size of 0 means that the array was never set up, which is possible because no
    // command or insert has run in this test.
    if (!camera_keys.elem_size)
      arr_init(&camera_keys, sizeof(camera_key));
    for (int32_t t : d.keys) {
      camera_key k = key_at(t);
      // Appended directly, so that the list keeps exactly the order given in the case.
      arr_append(&camera_keys, &k);
    }
    EXPECT_EQ(console_key_to_delete(d.tic), d.deleted) << "at tic " << d.tic;
  }
}

TEST_F(ConsoleKeys, AddkeyFromTheFreeCamera) {
  free_camera.x = 10, free_camera.y = 20, free_camera.z = 30;
  // A quarter turn about the vertical axis: the quaternion holds the sine and cosine of half the
  // angle, so qy and qw are both sin 45 degrees, 0.7071.
  free_camera.yaw = (float)(M_PI / 2);
  free_camera.pitch = 0;
  setting_fov.value = 95;
  game_state.current_tic = 640;
  answer a = run("/addkey");
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.lines, std::vector<std::string>{"Keyframe added"});
  ASSERT_EQ(camera_keys.count, 1);
  const camera_key &k = ((const camera_key *)camera_keys.data)[0];
  EXPECT_EQ(k.x, 10);
  EXPECT_EQ(k.y, 20);
  EXPECT_EQ(k.z, 30);
  EXPECT_NEAR(k.qx, 0, 1e-6);
  EXPECT_NEAR(k.qy, 0.70710678, 1e-6);
  EXPECT_NEAR(k.qz, 0, 1e-6);
  EXPECT_NEAR(k.qw, 0.70710678, 1e-6);
  EXPECT_EQ(k.fov, 95);
  EXPECT_EQ(k.tic, 640);

  // Yaw and pitch together: the yaw turn after the pitch turn.
  free_camera.yaw = 1.0f;
  free_camera.pitch = 0.5f;
  camera_key q = console_key_from_free_camera();
  // Half angles again: yaw 1 gives 0.5 and pitch 0.5 gives 0.25. The sign of qz settles the order
  // of the two turns, since multiplying them the other way round would give +sy * sp and leave the
  // other three parts the same.
  double cy = cos(0.5), sy = sin(0.5), cp = cos(0.25), sp = sin(0.25);
  EXPECT_NEAR(q.qx, cy * sp, 1e-6);
  EXPECT_NEAR(q.qy, sy * cp, 1e-6);
  EXPECT_NEAR(q.qz, -sy * sp, 1e-6);
  EXPECT_NEAR(q.qw, cy * cp, 1e-6);

  // A second key at the same tic goes after the first.
  free_camera.x = 11;
  // The tic is still 640, so this key ties with the first. Its different x shows which of the two
  // comes second.
  run("/addkey");
  ASSERT_EQ(camera_keys.count, 2);
  EXPECT_EQ(((const camera_key *)camera_keys.data)[1].x, 11);

  // The printed time is the tic turned into seconds at 128 tics each: 640 / 128 = 5.00.
  answer list = run("/listkeys");
  ASSERT_EQ(list.lines.size(), 2u);
  // qz is -sy sp: a negative zero here, printed as such.
  EXPECT_EQ(list.lines[0], "pos = { 10.00, 20.00, 30.00 }, rot = { 0.00, 0.71, -0.00, 0.71 }, time = 5.00");

  EXPECT_EQ(run("/clearkeys").lines, std::vector<std::string>{"Keyframes cleared"});
  EXPECT_EQ(camera_keys.count, 0);
  EXPECT_TRUE(run("/listkeys").lines.empty());
  game_state.current_tic = 0;
}

// The values are chosen to survive the text form, which has four decimals for position and
// rotation, two for the field of view and a whole number for the tic. Two keys share tic 1000, so
// the order of equal tics has to survive too.
TEST_F(ConsoleKeys, WritekeysThenReadkeysGivesTheSameKeys) {
  camera_key keys[] = {{1.5f, -2.25f, 300.125f, 0, 0.7071f, 0, 0.7071f, 90.5f, 128},
                       {-10, 0, 5, 0.5f, 0.5f, -0.5f, 0.5f, 45, 1000},
                       {0, 0, 0, 0, 0, 0, 1, 110, 1000}};
  for (camera_key &k : keys)
    keycam_insert(&k);
  // The spaces around the name are not part of it, as the file is then found under "path1".
  EXPECT_EQ(run("/writekeys  path1  ").lines, std::vector<std::string>{"Camera keys saved"});
  EXPECT_EQ(console_fixture::read_file(home + "/keycam/path1"),
            "1.5000 -2.2500 300.1250 0.0000 0.7071 0.0000 0.7071 90.50 128\n"
            "-10.0000 0.0000 5.0000 0.5000 0.5000 -0.5000 0.5000 45.00 1000\n"
            "0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 1.0000 110.00 1000\n");
  // Emptied first, so that the three keys found afterwards must come from the file.
  run("/clearkeys");
  EXPECT_EQ(run("/readkeys path1").lines, std::vector<std::string>{"Camera keys updated"});
  ASSERT_EQ(camera_keys.count, 3);
  // The first rotation is not quite of unit length: 2 * 0.7071 squared is about 0.99998. The bytes
  // must still match, so the reader has to leave such small differences alone and not rescale
  // them.
  EXPECT_EQ(memcmp(camera_keys.data, keys, sizeof keys), 0);

  // A quaternion of another length is made unit.
  console_fixture::write_file(home + "/keycam/long", "0 0 0 0 2 0 0 90 5\n");
  EXPECT_EQ(run("/readkeys long").lines, std::vector<std::string>{"Camera keys updated"});
  // The file's one key has replaced the three that were in the list.
  ASSERT_EQ(camera_keys.count, 1);
  const camera_key &k = *(const camera_key *)camera_keys.data;
  EXPECT_EQ(k.qy, 1);
  EXPECT_EQ(k.qx + k.qz + k.qw, 0);
}

// Reading stops at the first bad line, so the key at tic 40 behind it must never appear, while the
// keys at 10 and 20 stay although the command reports an error.
TEST_F(ConsoleKeys, ReadkeysKeepsTheKeysBeforeABadLine) {
  const std::string good = "1 2 3 0 0 0 1 90 10\n1 2 3 0 0 0 1 90 20\n";
  // The bad lines cover text, a missing ninth number, values that are not finite, a position far
  // too large, a field of view at 0 or 180, a quaternion much too long or too short, and an empty
  // line. The length limits lie around the 2 that the test above accepts: 9 and 0.1 are refused.
  const char *third_lines[] = {"bad\n", "1 2 3 0 0 0 1 90\n", "nan 2 3 0 0 0 1 90 30\n", "1 2 3 0 0 0 1 inf 30\n",
                               "1 2 3 0 0 -inf 1 90 30\n", "3e38 2 3 0 0 0 1 90 30\n", "1 2 3 0 0 0 1 0 30\n",
                               "1 2 3 0 0 0 1 180 30\n", "1 2 3 0 9 0 1 90 30\n", "1 2 3 0 0 0.1 0 90 30\n",
                               "\n"};
  for (const char *third : third_lines) {
    console_fixture::write_file(home + "/keycam/bad", good + third + "4 5 6 0 0 0 1 90 40\n");
    // The key at 999 must be gone afterwards: once the file opens, its keys replace the old list,
    // even if a later line is bad.
    camera_key old = key_at(999);
    camera_keys.count = 0;
    keycam_insert(&old);
    answer a = run("/readkeys bad");
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.lines, std::vector<std::string>{"Error reading camera keys"}) << third;
    EXPECT_EQ(tics(), (std::vector<int32_t>{10, 20})) << third;
  }
  // No argument, or no such file: the list stays as it was.
  for (const char *line : {"/readkeys", "/readkeys   ", "/readkeys nosuch", "/readkeys ../bad"}) {
    EXPECT_EQ(run(line).lines, std::vector<std::string>{"Error reading camera keys"}) << line;
    EXPECT_EQ(tics(), (std::vector<int32_t>{10, 20})) << line;
  }
  EXPECT_EQ(run("/writekeys").lines, std::vector<std::string>{"Error saving camera keys"});
}

}  // namespace

namespace {

TEST_F(ConsoleKeys, KeysOfAnyTicGiveAFinitePath) {
  // Tics far apart and out of order: their differences do not fit an int.
  console_fixture::write_file(home + "/keycam/far",
                              "1 2 3 0 0 0 1 90 2147483647\n"
                              "-1e7 1e7 -1e7 0.5 -0.5 0.5 -0.5 179 -2147483648\n"
                              "5 5 5 0 0.7071 0 0.7071 10 0\n"
                              "7 7 7 0 0 0 1 90 -2147483647\n");
  EXPECT_EQ(run("/readkeys far").lines, std::vector<std::string>{"Camera keys updated"});
  ASSERT_EQ(camera_keys.count, 4);
  // The samples take both ends of the range, tics just inside them and some around 0. Between the
  // first two keys in the file the distance is 4294967295, about twice what an int32_t can hold.
  for (int32_t tic : {INT32_MIN, -2147483647, -1000, 0, 1, 1 << 30, INT32_MAX - 1, INT32_MAX}) {
    camera_pose pose;
    // Fatal, because pose has no initial values and the checks below would read it unset if no
    // pose were given.
    ASSERT_TRUE(keycam_pose(tic, &pose));
    for (float v : pose.position)
      EXPECT_TRUE(std::isfinite(v)) << "at tic " << tic;
    for (float v : pose.rotation)
      EXPECT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.01f) << "at tic " << tic;
    // The keys use 10 to 179, so the upper limit is touched by a key itself, and the path may not
    // swing beyond it between keys.
    EXPECT_TRUE(pose.fov >= 1 && pose.fov <= 179) << "at tic " << tic;
  }
}

}  // namespace
