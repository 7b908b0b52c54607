// The settings file: what each kind of key takes from a line, what it
// refuses silently, the order and form of the written file, and a round
// trip through the user folder.
#include "core/core_fixture.h"
#include "core/startup.h"
#include "core/console_globals.h"
#include "frontend/config.h"
#include "frontend/menu.h"
#include "frontend/control_bindings.h"
#include "frontend/setup.h"
#include "state/run_options.h"
#include "state/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The index of a name here is what a video_mode line stores: "Windowed" gives 1 and "800x600"
// gives 3, while "640x480" is not in the list and leaves the index at 0. reset_settings hands this
// list to the setting together with a count of 4, so a name added here needs that count raised as
// well.
const char *const mode_names[] = {"Default Fullscreen", "Windowed", "1280x1024", "800x600"};

// The start values of every setting the file holds.
void reset_settings() {
  run_options_reset();
  message_lines = 5;
  setting_map_scale.value = 1;
  setup_records_init();
  widget_choice_select(&setup_bike, "yz250f(2017)");
  demo_backups = 0;
  setting_ground_detail.value = 70;
  setting_ground_mesh_dim.index = 4;
  setting_ground_texture_levels.index = 5;
  setting_ground_texture_dim_new.index = 3;
  setting_ground_texture_update_rate.value = 1;
  setting_ground_mipmaps.index = 1;
  setting_texture_compress.index = 0;
  setting_roost_density.value = 1000;
  setting_treadmark_limit.value = 100000;
  setting_reflections.index = 1;
  setting_model_detail.value = 50;
  setting_model_texture_detail.value = 9;
  setting_fov.value = 110;
  setting_render_texture.index = 0;
  setting_use_shader.index = 1;
  setting_hide_rider.index = 0;
  setting_volume.value = 10;
  setting_first_person_height.value = 0;
  setting_playback_mode.index = 0;
  setting_time_trial_abort.index = 1;
  // MissingFileKeepsEverySetting takes the list away, so names and count are set again here
  // together with the index.
  setting_video_mode.names = mode_names;
  setting_video_mode.count = 4;
  setting_video_mode.index = 0;
  setting_track_folder = "rabbithill";
  widget_text_set(&setting_server_name, DEFAULT_SERVER_NAME);
  memset(server_history, 0, sizeof server_history);
  // -1 is also the value a push puts back, as HistoryPushesNewestFirst checks.
  server_history_position = -1;
}

}  // namespace

TEST(ConfigFile, EachLineSetsItsSettingOrNothing) {
  // The settings differ in type: numbers, choice indexes and plain integers. Each case reads its
  // setting through a function returning double, so that one table can hold them all; 32-bit
  // integers convert to double exactly. For a refused line, expected is the start value from
  // reset_settings.
  struct line_case {
    const char *line;
    std::function<double()> read;
    double expected;
  } cases[] = {
      {"fov=200", [] { return setting_fov.value; }, 170},  // clamped to the range
      {"fov=90\r\n", [] { return setting_fov.value; }, 90},
      {"fov = 90", [] { return setting_fov.value; }, 110},  // the key is "fov "
      {"fov=wide", [] { return setting_fov.value; }, 110},
      {"FOV=90", [] { return setting_fov.value; }, 110},
      {"fov", [] { return setting_fov.value; }, 110},
      {"model_detail=-5", [] { return setting_model_detail.value; }, 0},
      {"ground_detail=33.5x", [] { return setting_ground_detail.value; }, 33.5},
      {"xres=1024\n", [] { return run_options.xres; }, 1024},
      {"xres=-7", [] { return run_options.xres; }, 640},  // no window can have it
      {"xres=0", [] { return run_options.xres; }, 640},
      {"yres=0", [] { return run_options.yres; }, 480},
      {"message_lines=-3", [] { return message_lines; }, -3},  // as read; the ring clamps its use
      {"map_scale=20", [] { return setting_map_scale.value; }, 8},
      {"map_scale=0.01", [] { return setting_map_scale.value; }, 0.125},
      {"map_scale=nan", [] { return setting_map_scale.value; }, 1},
      {"yres=tall", [] { return run_options.yres; }, 480},
      {"draw_ping=0", [] { return draw_ping; }, 0},
      {"message_lines=12", [] { return message_lines; }, 12},
      {"demo_backups=3", [] { return demo_backups; }, 3},
      {"demo_backups=250", [] { return demo_backups; }, 250},  // the recorder limits its use
      {"demo_backups=some", [] { return demo_backups; }, 0},
      {"ground_mesh_dim=4x4", [] { return setting_ground_mesh_dim.index; }, 2},
      {"ground_mesh_dim=4X4", [] { return setting_ground_mesh_dim.index; }, 4},  // names are exact
      {"ground_texture_levels=ExtraLow+Mid+High", [] { return setting_ground_texture_levels.index; }, 11},
      {"ground_texture_dim_new=4096x4096\r", [] { return setting_ground_texture_dim_new.index; }, 5},
      {"texture_compress=Always", [] { return setting_texture_compress.index; }, 2},
      {"reflections=No", [] { return setting_reflections.index; }, 0},
      {"reflections=no", [] { return setting_reflections.index; }, 1},
      {"video_mode=Windowed", [] { return setting_video_mode.index; }, 1},
      {"video_mode=800x600", [] { return setting_video_mode.index; }, 3},
      {"video_mode=640x480", [] { return setting_video_mode.index; }, 0},
      {"skill=Expert", [] { return setting_fov.value; }, 110},  // a key not held here
      {"hide_rider=Yes", [] { return setting_hide_rider.index; }, 1},
      {"volume=12", [] { return setting_volume.value; }, 10},
      {"first_person_height=0.5", [] { return setting_first_person_height.value; }, 0.5},
      {"playback_mode=Race Against", [] { return setting_playback_mode.index; }, 1},
      {"time_trial_abort=No", [] { return setting_time_trial_abort.index; }, 0},
  };
  for (const line_case &c : cases) {
    // Without a reset for each case, an accepted value would leak into the next one: "fov=90"
    // comes just before "fov = 90", which must be seen to leave 110.
    reset_settings();
    config_read_line(c.line);
    EXPECT_DOUBLE_EQ(c.read(), c.expected) << c.line;
  }
}

TEST(ConfigFile, TextsTrackAndHistory) {
  reset_settings();
  config_read_line("track=tracks/hill\r\n");
  EXPECT_STREQ(setting_track_folder, "tracks/hill");
  config_read_line("server_name=race.example.org:19800\n");
  EXPECT_STREQ(setting_server_name.buffer, "race.example.org:19800");
  // A server name that is too long is cut to its first 127 characters and still taken. The history
  // entries below treat the same problem differently: there a value that does not fit is refused
  // whole.
  std::string long_name(200, 's');
  config_read_line(("server_name=" + long_name).c_str());
  EXPECT_EQ(std::string(setting_server_name.buffer), long_name.substr(0, 127));

  // The history keys carry exactly two digits, from 00 to 15.
  config_read_line("server_name_hist03=three");
  EXPECT_STREQ(server_history[3], "three");
  // 126 characters is the longest text an entry takes, one less than in the refused case that
  // follows.
  config_read_line(("server_name_hist04=" + std::string(126, 'a')).c_str());
  EXPECT_EQ(std::string(server_history[4]), std::string(126, 'a'));
  // 127 characters do not fit an entry: the entry keeps what it had.
  config_read_line(("server_name_hist03=" + std::string(127, 'b')).c_str());
  EXPECT_STREQ(server_history[3], "three");
  // Index 16 is one past the last entry, and "hist3" lacks its leading zero, so neither line may
  // touch entry 3, which is read afterwards.
  config_read_line("server_name_hist16=sixteen");
  config_read_line("server_name_hist3=short");
  EXPECT_STREQ(server_history[3], "three");
  // An empty value is a valid one and clears the entry, unlike a value that is too long.
  config_read_line("server_name_hist03=");
  EXPECT_STREQ(server_history[3], "");
}

TEST(ConfigFile, HistoryPushesNewestFirst) {
  reset_settings();
  server_history_push("a");
  server_history_push("b");
  server_history_push("b");  // already on top: nothing moves
  server_history_push("");   // nothing to remember
  EXPECT_STREQ(server_history[0], "b");
  EXPECT_STREQ(server_history[1], "a");
  EXPECT_STREQ(server_history[2], "");
  // Twenty pushes into sixteen entries: the newest, host19, is at 0, and entry 15 holds host4,
  // since 19 - 15 = 4. The earlier "a" and "b" have dropped off the end along with host0 to host3.
  for (int i = 0; i < 20; i++)
    server_history_push(("host" + std::to_string(i)).c_str());
  EXPECT_STREQ(server_history[0], "host19");
  EXPECT_STREQ(server_history[15], "host4");
  // Any position other than -1 would do here; a push that stores a name must put it back to -1.
  server_history_position = 3;
  server_history_push("again");
  EXPECT_EQ(server_history_position, -1);
}

TEST(ConfigFile, WrittenInOrderAndReadBack) {
  fixture::tree dir;
  reset_settings();
  // Each value set here differs from its start value, so after the reset further down it can only
  // come back out of the file.
  run_options.xres = 1000;
  setting_fov.value = 95.5;
  setting_video_mode.index = 2;
  setting_texture_compress.index = 1;
  setting_track_folder = "mytrack";
  demo_backups = 4;
  server_history_push("one");
  ASSERT_EQ(config_save(), 1);
  std::string text = fixture::read_file(dir.user + "config");
  // Keys in the file's order, numbers with six decimals, choices by name.
  const char *ordered[] = {"xres=1000\n", "yres=480\n", "draw_fps=0\n", "draw_ping=1\n", "track=mytrack\n",
                           "video_mode=1280x1024\n", "server_name=" DEFAULT_SERVER_NAME "\n",
                           "server_name_hist00=one\n", "server_name_hist15=\n", "ground_detail=70.000000\n",
                           "ground_mesh_dim=16x16\n", "texture_compress=Yes\n", "fov=95.500000\n",
                           "message_lines=5\n", "demo_backups=4\n", "map_scale="};
  size_t at = 0;
  for (const char *line : ordered) {
    // Each search starts where the line before was found, so a line written earlier than its
    // predecessor in the list counts as missing. After a miss the start stays where it was, and
    // the remaining lines are still checked against the last good place.
    size_t found = text.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << " in order in\n" << text;
    if (found != std::string::npos)
      at = found;
  }

  // Back to the start values, or the checks below would pass on what is still in memory even if
  // config_load read nothing.
  reset_settings();
  ASSERT_EQ(config_load(), 1);
  EXPECT_EQ(run_options.xres, 1000);
  EXPECT_DOUBLE_EQ(setting_fov.value, 95.5);
  EXPECT_EQ(setting_video_mode.index, 2);
  EXPECT_EQ(setting_texture_compress.index, 1);
  EXPECT_STREQ(setting_track_folder, "mytrack");
  EXPECT_EQ(demo_backups, 4);
  EXPECT_STREQ(server_history[0], "one");
  // Called while dir still exists, since the local goes out of scope only after this line.
  files_shutdown();
}

TEST(ConfigFile, MissingFileKeepsEverySetting) {
  fixture::tree dir;
  reset_settings();
  // 77 is not the start value, so a load that put defaults in place of a missing file would be
  // noticed.
  setting_fov.value = 77;
  EXPECT_EQ(config_load(), 0);
  EXPECT_EQ(setting_fov.value, 77);
  // A list not yet built stores no name for its choice.
  setting_video_mode.names = nullptr;
  setting_video_mode.count = 0;
  ASSERT_EQ(config_save(), 1);
  // The key itself must be absent, not just its value: the save succeeds and leaves out the whole
  // line.
  EXPECT_EQ(fixture::read_file(dir.user + "config").find("video_mode="), std::string::npos);
  files_shutdown();
}

TEST(ConfigFile, TerrainMethodAndItsLegacyKey) {
  // Both keys write the same setting, so a case is a sequence of lines and the last accepted one
  // decides. use_fbo=No selects index 1 and use_fbo=Yes index 2, whatever was chosen before. An
  // expected 0 is the start value, which means that no line changed the choice.
  struct sequence_case {
    std::vector<const char *> lines;
    int32_t expected;
  } cases[] = {
      {{"render_texture=hardware/direct"}, 0},  // names are exact
      {{"render_texture=Hardware/Direct"}, 2},
      {{"use_fbo=No"}, 1},
      {{"use_fbo=Yes"}, 2},
      {{"render_texture=Shaders/Direct", "use_fbo=No"}, 1},  // the legacy key read later wins
      {{"use_fbo=No", "render_texture=Shaders/Direct"}, 4},
      {{"ground_texture_distance=5000"}, 0},  // read and ignored
  };
  for (const sequence_case &c : cases) {
    reset_settings();
    // The answer 1 says that the key is known, not that the value was taken: "hardware/direct"
    // gets 1 and leaves the choice at 0, and so does the ignored ground_texture_distance.
    for (const char *line : c.lines)
      EXPECT_EQ(config_read_line(line), 1) << line;
    EXPECT_EQ(setting_render_texture.index, c.expected) << c.lines[0];
  }
}

TEST(ConfigFile, BindingValues) {
  // A binding holds either a key name or an axis name, and the null one of the two must be null in
  // the result. zero and one are the axis readings that stand for 0 and 1. For a key they are 0
  // and 1 themselves, which is also what "(0.1)stick" gets, because its whole text becomes a key
  // name.
  struct binding_case {
    const char *line;
    const char *key_name, *axis_name;
    float zero, one;
  } cases[] = {
      {"throttle_key=(k)x", "x", nullptr, 0, 1},
      {"throttle_key=x", "x", nullptr, 0, 1},  // a bare name is a key too
      {"throttle_key=  (k)right ctrl\r\n", "right ctrl", nullptr, 0, 1},
      {"throttle_key=(0.1,0.9)", nullptr, "", 0.1f, 0.9f},  // an empty axis name, never resolved
      {"throttle_key=(-0.875000,0.875000)Pedals axis 2", nullptr, "Pedals axis 2", -0.875f, 0.875f},
      {"throttle_key=(0.1)stick", "(0.1)stick", nullptr, 0, 1},  // one number is no axis
  };
  for (const binding_case &c : cases) {
    control_bindings_reset();
    ASSERT_EQ(config_read_line(c.line), 1) << c.line;
    const control_binding &b = control_bindings[CONTROL_THROTTLE];
    // EXPECT_STREQ would accept null only against null, so the two forms are kept apart to make
    // the expected absence explicit.
    if (c.key_name)
      EXPECT_STREQ(b.key_name, c.key_name) << c.line;
    else
      EXPECT_EQ(b.key_name, nullptr) << c.line;
    if (c.axis_name)
      EXPECT_STREQ(b.axis_name, c.axis_name) << c.line;
    else
      EXPECT_EQ(b.axis_name, nullptr) << c.line;
    EXPECT_FLOAT_EQ(b.axis_zero, c.zero) << c.line;
    EXPECT_FLOAT_EQ(b.axis_one, c.one) << c.line;
    // Reading a line fills in names and ends only; the event code is still 0 afterwards.
    EXPECT_EQ(b.event_code, 0) << c.line;
  }
  // Equal or non-finite ends would divide into a NaN the physics takes.
  const char *degenerate[] = {"throttle_key=(0.5,0.5)stick", "throttle_key=(nan,1)stick",
                              "throttle_key=(0,inf)stick", "throttle_key=(0.3,0.3000001)stick"};
  // The last pair differs by about 1e-7, which a float near 0.3 can still tell apart, so a plain
  // test for equality would let it through. Such a binding must answer 0 for every reading tried.
  for (const char *line : degenerate) {
    control_bindings_reset();
    config_read_line(line);
    for (float reading : {-1.0f, 0.0f, 0.5f, 1.0f})
      EXPECT_EQ(control_binding_axis_value(&control_bindings[CONTROL_THROTTLE], reading), 0.0f) << line;
  }
  // Ends at the float range's limits: the differences overflow a float.
  control_bindings_reset();
  // The distance between the ends is 6.8e38, and a float ends near 3.4e38. Computed in float, the
  // reading at the upper end would be infinity divided by infinity.
  config_read_line("throttle_key=(-3.4e38,3.4e38)stick");
  struct {
    float reading, value;
  } wide[] = {{3.4e38f, 1.0f}, {-3.4e38f, 0.0f}, {0.0f, 0.5f}, {1.0f, 0.5f}};
  // A reading of 1 disappears beside ends of this size: (1 + 3.4e38) / 6.8e38 is 0.5 to within the
  // tolerance, the same as for a reading of 0.
  for (const auto &w : wide)
    EXPECT_NEAR(control_binding_axis_value(&control_bindings[CONTROL_THROTTLE], w.reading), w.value, 1e-6)
        << w.reading;
  // The bindings are global and reset_settings does not name them, so the test puts them back
  // itself.
  control_bindings_reset();
}

// Save, reset, load and save again must give the same bytes. Anything that the writer rounds or
// the reader drops shows up as a difference without being listed here.
TEST(ConfigFile, SavedTwiceTheSame) {
  fixture::tree dir;
  reset_settings();
  setup_records_init();
  setting_fov.value = 95.5;
  setting_render_texture.index = 3;
  widget_text_set(&setup_name, "Round Trip");
  // -0.875 is exact in binary and in six decimals, so the ends lose nothing on their way through
  // the text.
  config_read_line("throttle_key=(-0.875000,0.875000)Pedals axis 2");
  config_read_line("slot05=Robot (2 stroke)");
  server_history_push("one");
  ASSERT_EQ(config_save(), 1);
  std::string first = fixture::read_file(dir.user + "config");
  // Both resets are needed before the load: the bindings are a separate group from the settings,
  // and values left in memory would hide a line that does not read back.
  reset_settings();
  control_bindings_reset();
  ASSERT_EQ(config_load(), 1);
  ASSERT_EQ(config_save(), 1);
  EXPECT_EQ(fixture::read_file(dir.user + "config"), first);
  EXPECT_NE(first.find("name=Round Trip\n"), std::string::npos);
  EXPECT_NE(first.find("slot05=Robot (2 stroke)\n"), std::string::npos);
  EXPECT_NE(first.find("throttle_key=(-0.875000,0.875000)Pedals axis 2\n"), std::string::npos);
  // The test sets no front brake binding, so this line shows that untouched bindings are written
  // too, with the "(k)" mark.
  EXPECT_NE(first.find("front_brake_key=(k)c\n"), std::string::npos);
  // The bindings, the rider's setup name and the gate choice of slot 5 are globals that later
  // tests in the same process would otherwise see changed.
  control_bindings_reset();
  widget_text_set(&setup_name, "Joe Motocross");
  gate_choices[5].index = 0;
  files_shutdown();
}

TEST(ConfigFile, LongBindingNamesAreCutSoTheirLinesReadBack) {
  fixture::tree dir;
  reset_settings();
  setup_records_init();
  // A bare name gains "(k)" when written: at 1010 characters the written
  // line would pass the reader's 1023 bytes and split on the next read.
  const std::string key(1010, 'k'), axis(1000, 'a');
  // As read, the line has 13 characters of key and "=" plus 1010 of name, 1023 in all. Written
  // with "(k)" it would have 1026 before its newline.
  config_read_line(("throttle_key=" + key).c_str());
  // The ends also grow when written: with six decimals, 3e38 takes 39 digits, a point and 6 more,
  // so the two ends fill 93 characters where the line read here has 9. The limit on the name must
  // leave room for that.
  config_read_line(("left_key=(-3e38,3e38)" + axis).c_str());
  // The cut is made on reading, so memory and file agree from the start and the second save can
  // match the first.
  EXPECT_EQ(std::string(control_bindings[CONTROL_THROTTLE].key_name), key.substr(0, CONFIG_BINDING_NAME_CHARS));
  EXPECT_EQ(std::string(control_bindings[CONTROL_LEFT].axis_name), axis.substr(0, CONFIG_BINDING_NAME_CHARS));
  ASSERT_EQ(config_save(), 1);
  std::string first = fixture::read_file(dir.user + "config");
  control_bindings_reset();
  ASSERT_EQ(config_load(), 1);
  EXPECT_EQ(std::string(control_bindings[CONTROL_THROTTLE].key_name), key.substr(0, CONFIG_BINDING_NAME_CHARS));
  ASSERT_EQ(config_save(), 1);
  EXPECT_EQ(fixture::read_file(dir.user + "config"), first);
  control_bindings_reset();
  files_shutdown();
}

TEST(ConfigFile, ValuesEndAtAControlCharacter) {
  fixture::tree dir;
  reset_settings();
  setup_records_init();
  // Cut inside a run of carriage returns, the name would be written with
  // them at its end, and the next read drops a line's end.
  config_read_line("throttle_key=" "(k)pedal\r\r\rski");
  // The form feed ends the value just as a carriage return does, and the "x" after it is lost.
  config_read_line("left_key=(0,1)stick\fx");
  // The "X" must go as well: the value stops at the first carriage return, which is more than
  // trimming returns from its end.
  config_read_line("server_name=race.example\r\r\rX");
  EXPECT_STREQ(setting_server_name.buffer, "race.example");
  EXPECT_STREQ(control_bindings[CONTROL_THROTTLE].key_name, "pedal");
  EXPECT_STREQ(control_bindings[CONTROL_LEFT].axis_name, "stick");
  ASSERT_EQ(config_save(), 1);
  // The second save can equal this one only if no value was written with a character that the next
  // read would drop.
  const std::string first = fixture::read_file(dir.user + "config");
  control_bindings_reset();
  ASSERT_EQ(config_load(), 1);
  ASSERT_EQ(config_save(), 1);
  EXPECT_EQ(fixture::read_file(dir.user + "config"), first);
  control_bindings_reset();
  files_shutdown();
}

TEST(ConfigFile, AFreshSaveHoldsTheStartValues) {
  fixture::tree dir;
  reset_settings();
  ASSERT_EQ(config_save(), 1);
  std::string text = fixture::read_file(dir.user + "config");
  // The newline in front ties each text to the start of a line, so "bike=" cannot match the tail
  // of a longer key. It also means that none of these can be the first line of the file.
  for (const char *line : {"\nground_detail=70.000000\n", "\nroost_density=1000.000000\n", "\ntexture_compress=No\n",
                           "\nrender_texture=Software\n", "\nthrottle_key=(k)x\n", "\nbike=yz250f(2017)\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  files_shutdown();
}

TEST(ConfigFile, AFailedSaveKeepsTheOldFile) {
  fixture::tree dir;
  reset_settings();
  // The second line has no key, so any rewrite would lose it, and 120 differs from the start value
  // 110. The comparison below would therefore notice a new file even if the save had reported
  // failure.
  const std::string old = "fov=120.000000\nsome line a write would drop\n";
  fixture::write_file(dir.user + "config", old);
  // A folder where the temporary file must go: nothing can be written.
  ASSERT_EQ(mkdir((dir.user + "config.tmp").c_str(), 0777), 0);
  // The failure must be reported as 0, and the old file must not have been opened for writing
  // before the temporary one was complete.
  EXPECT_EQ(config_save(), 0);
  EXPECT_EQ(fixture::read_file(dir.user + "config"), old);
  files_shutdown();
}
