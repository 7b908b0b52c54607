// The command line: value rules of the options, the two ways of giving a
// value, the lone "--", the file argument, the error messages, and the run
// options derived from the settings and copied into the renderer.
#include "state/settings.h"
#include "state/game_state.h"
#include "game/options.h"
#include "state/run_options.h"
#include "render/model.h"
#include "render/tex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Parses the arguments (the program name is added) from fresh defaults.
struct parse_result {
  // Which of OPTIONS_OK, OPTIONS_ERROR or OPTIONS_OPEN_HOME the parser returned. The message
  // beside it is a copy, so it stays valid after the next parse.
  int status;
  std::string message;
};

// Each parse replaces these strings, so demo_file_arg, connect_host and the track folder must be
// checked before the next call, not after it.
std::vector<std::string> stored_args;  // the run keeps pointers into them
std::vector<char *> stored_argv;

// Everything an earlier case may have left is reset before the arguments are scanned, so a value
// that an option leaves alone reads as its default, for example 640 for the width. The track
// folder, the server name and the history are reset by hand, next to the run options.
parse_result parse(std::vector<std::string> args) {
  run_options_reset();
  game_state.track_folder = nullptr;
  widget_text_set(&setting_server_name, DEFAULT_SERVER_NAME);
  memset(server_history, 0, sizeof server_history);
  stored_args = std::move(args);
  // The program name takes index 0, so the first argument of a test is stored_args[1]. The checks
  // on the overwritten password text count on this.
  stored_args.insert(stored_args.begin(), "torvale");
  stored_argv.clear();
  // The pointers are taken only once the list is complete. An insertion moves the strings, and a
  // short string keeps its text inside the object, so pointers taken earlier would dangle.
  for (std::string &a : stored_args)
    stored_argv.push_back(&a[0]);
  // The closing null is there as in the argv of main, but the count passed below leaves it out.
  stored_argv.push_back(nullptr);
  // Starts as null because a successful parse may set no message. The return below then puts in
  // "<null>", since building a std::string from a null pointer is undefined.
  const char *message = nullptr;
  int status = options_parse_command_line((int)stored_args.size(), stored_argv.data(), &message);
  return {status, message ? message : "<null>"};
}

}  // namespace

// The table pins scaling, clamping and fallback. The erode rate is kept as a whole number in units
// of 1/1024: 0.5 gives 512, 1.001 gives 1025, and 150 is held at 100 and gives 102400. Fake lag is
// given in milliseconds and kept in seconds, from 0 to 1, so 250 becomes 0.25 and 5000 becomes 1.
TEST(CommandLine, ValueRulesOfTheOptions) {
  struct value_case {
    std::vector<std::string> args;
    // Runs after the parse, so it sees the globals as the parse left them. Returning double lets
    // integer, float and flag variables share one table.
    std::function<double()> read;
    // For an argument without a usable number this is the default, as with 16 for "--zdepth deep",
    // or 0, as with "--draw-fps x". Such options still parse as OK, unlike those in the error
    // table of the next test.
    double expected;
  } cases[] = {
      {{"--erode", "150"}, [] { return requested_erode_rate; }, 102400},
      {{"--erode=0.5"}, [] { return requested_erode_rate; }, 512},
      {{"--erode=-3"}, [] { return requested_erode_rate; }, 0},
      {{"--erode=1.001"}, [] { return requested_erode_rate; }, 1025},
      {{"--roostfrequency", "-5"}, [] { return run_options.roost_frequency; }, 0},
      {{"--roostfrequency=5000"}, [] { return run_options.roost_frequency; }, 1000},
      {{"--roostfrequency=250"}, [] { return run_options.roost_frequency; }, 250},
      {{"--texture-detail", "9"}, [] { return run_options.texture_reduction; }, 4},
      {{"--texture-detail=-1"}, [] { return run_options.texture_reduction; }, 0},
      {{"--lod-scale", "0"}, [] { return run_options.lod_scale; }, 0.000001f},
      {{"--lod-scale=5e9"}, [] { return run_options.lod_scale; }, 1000000},
      {{"--lod-scale=2.5"}, [] { return run_options.lod_scale; }, 2.5},
      {{"--lod-bias", "-12.5"}, [] { return run_options.lod_bias; }, -12.5},
      {{"--detail=0.5"}, [] { return run_options.detail; }, 0.5},
      {{"--max-detail-distance=100"}, [] { return run_options.max_detail_distance_end; }, 105},
      {{"--lock-fps", "32"}, [] { return start_options.lock_fps; }, 32},
      {{"--fake-lag", "250"}, [] { return fake_lag; }, 0.25},
      {{"--fake-lag", "5000"}, [] { return fake_lag; }, 1},
      {{"--fake-lag", "-1"}, [] { return fake_lag; }, 0},
      {{"--fake-loss=150"}, [] { return fake_loss; }, 100},
      {{"--fake-loss=-2"}, [] { return fake_loss; }, 0},
      // Trailing text after the number is ignored.
      {{"--fake-loss=7%"}, [] { return fake_loss; }, 7},
      {{"--width=1280"}, [] { return run_options.xres; }, 1280},
      {{"--width", "1280"}, [] { return run_options.xres; }, 1280},
      {{"--height", "720"}, [] { return run_options.yres; }, 720},
      // Sizes of 0 or below, and no number, leave the size.
      {{"--width=0"}, [] { return run_options.xres; }, 640},
      {{"--height=-480"}, [] { return run_options.yres; }, 480},
      {{"--width=wide"}, [] { return run_options.xres; }, 640},
      {{"--width"}, [] { return run_options.xres; }, 640},
      {{"--zdepth", "24"}, [] { return start_options.depth_bits; }, 24},
      {{"--zdepth", "deep"}, [] { return start_options.depth_bits; }, 16},
      {{"--zdepth"}, [] { return start_options.depth_bits; }, 16},
      {{"--depth", "32"}, [] { return start_options.color_bits; }, 32},
      {{"--depth", "lots"}, [] { return start_options.color_bits; }, 0},
      {{"--draw-ping=0"}, [] { return draw_ping; }, 0},
      {{"--draw-fps", "x"}, [] { return draw_fps; }, 0},
      {{"--draw-render-stats=3"}, [] { return draw_render_stats; }, 3},
      {{"--rotate-lineup", "7"}, [] { return rotate_lineup; }, 7},
      {{"--rotate-lineup", "seven"}, [] { return rotate_lineup; }, 0},
      {{"--chase-center=1,2.5,-3"}, [] { return start_options.chase_center[1]; }, 2.5},
      {{"--chase-center=1,2.5,-3"}, [] { return start_options.chase_center[2]; }, -3},
      {{"--glversion", "3.3"}, [] { return start_options.gl_major * 10 + start_options.gl_minor; }, 33},
      {{"--glversion", "3.3"}, [] { return start_options.gl_profile; }, 0},
      {{"--glversion=3.0es"}, [] { return start_options.gl_profile; }, 2},
      {{"--glversion=4.6core"}, [] { return start_options.gl_profile; }, 1},
      {{"--glversion=2.1compatibility"}, [] { return start_options.gl_major; }, 2},
      {{"--debug"}, [] { return run_options.verbose; }, 1},
      {{"--super-debug"}, [] { return run_options.verbose; }, 2},
      {{"--learn", "--nolearn"}, [] { return line_learning; }, 0},
      {{"--nolearn", "--learn"}, [] { return line_learning; }, 1},
      {{"--hidden-pause"}, [] { return start_options.show_pause_banner; }, 0},
      {{"--hidden-hud"}, [] { return start_options.show_hud; }, 0},
      {{"--disable-tmesh"}, [] { return terrain_mesh_refine; }, 0},
      {{"--terrain-wireframe"}, [] { return terrain_wireframe; }, 1},
      {{"--fugly", "--nosound", "--warp", "--practice"},
       [] { return run_options.fugly + start_options.nosound + start_options.warp + run_options.practice; }, 4},
      {{"--novertexarrays", "--nommx", "--glfinish", "--editor", "--accurate-skip", "--print-orientation",
        "--record-video"},
       [] {
         // Each flag adds 1, so the sum is 5 only when all five were set. The first two arguments
         // of this case, "--novertexarrays" and "--nommx", are not read back; for them it is
         // enough that the parser accepts them.
         return start_options.gl_finish + editor_enabled + accurate_skip + print_orientation + start_options.record_video;
       },
       5},
  };
  for (const value_case &c : cases) {
    // The arguments joined with spaces, so that a failure names its case.
    std::string shown;
    for (const std::string &a : c.args)
      shown += a + " ";
    // Has to come before c.read(), which would otherwise return what the previous case left.
    parse_result r = parse(c.args);
    // A failed parse ends the whole test here, because the value read next would say nothing about
    // the option.
    ASSERT_EQ(r.status, OPTIONS_OK) << shown << r.message;
    // Both sides are narrowed to float, since a value such as 0.000001f would not compare well
    // with its double counterpart. The comparison allows a few units in the last place.
    EXPECT_FLOAT_EQ((float)c.read(), (float)c.expected) << shown;
  }
}

// An unknown option is reported with the whole argument, "--frob=1" included, while a bad value is
// reported with the option's name alone. A missing value gives the same message as an unreadable
// one.
TEST(CommandLine, ErrorsAndTheirMessages) {
  struct error_case {
    std::vector<std::string> args;
    // Compared in full, with the closing newline and the capital letter: "--glversion" reports
    // "bad arg" where the other options report "Bad arg".
    const char *message;
  } cases[] = {
      {{"--frob"}, "bad option '--frob'\n"},
      {{"-x"}, "bad option '-x'\n"},
      {{"--width=800", "--frob=1"}, "bad option '--frob=1'\n"},
      {{"a.qzdemo", "b.qzdemo"}, "Too many files!\n"},
      {{"--", "-x.qzdemo", "b.qzdemo"}, "Too many files!\n"},
      {{"--erode=x"}, "Bad arg for --erode\n"},
      {{"--erode"}, "Bad arg for --erode\n"},
      {{"--texture-detail", "high"}, "Bad arg for --texture-detail\n"},
      {{"--ground-texture-detail=?"}, "Bad arg for --ground-texture-detail\n"},
      {{"--roostfrequency="}, "Bad arg for --roostfrequency\n"},
      {{"--detail", "fine"}, "Bad arg for --detail\n"},
      {{"--max-detail-distance", "far"}, "Bad arg for --max-detail-distance\n"},
      {{"--lod-scale", "big"}, "Bad arg for --lod-scale\n"},
      {{"--lod-bias"}, "Bad arg for --lod-bias\n"},
      {{"--lock-fps=fast"}, "Bad arg for --lock-fps\n"},
      {{"--fake-lag=slow"}, "Bad arg for --fake-lag\n"},
      {{"--fake-loss=some"}, "Bad arg for --fake-loss\n"},
      {{"--chase-center=1,2"}, "Bad arg for --chase-center\n"},
      {{"--glversion", "3"}, "bad arg for --glversion\n"},
      {{"--glversion"}, "bad arg for --glversion\n"},
      {{"--glversion", "3.3xyz"}, "unknown OpenGL dialect for --glversion (must be 'compatibility', 'core' or 'es')\n"},
  };
  for (const error_case &c : cases) {
    parse_result r = parse(c.args);
    // The expected message labels the failure here, since it tells the cases apart well enough.
    EXPECT_EQ(r.status, OPTIONS_ERROR) << c.message;
    EXPECT_EQ(r.message, c.message);
  }
  // A failed "--glversion" leaves the version asked for as it was.
  parse({"--glversion", "3.3xyz"});
  // The parse begins with a reset, so 3.1 with profile 1 are the defaults. Had the version been
  // stored before the dialect was checked, this would read 33.
  EXPECT_EQ(start_options.gl_major * 10 + start_options.gl_minor, 31);
  EXPECT_EQ(start_options.gl_profile, 1);
}

TEST(CommandLine, FileArgumentAndTheLoneDoubleDash) {
  // The file stands between options to show that it does not end the scan: the height after it
  // must still be taken.
  parse_result r = parse({"--width", "800", "race.qzdemo", "--height=600"});
  ASSERT_EQ(r.status, OPTIONS_OK) << r.message;
  EXPECT_STREQ(demo_file_arg, "race.qzdemo");
  EXPECT_EQ(run_options.yres, 600);

  // After "--" nothing is an option any more.
  r = parse({"--nosound", "--", "-x.qzdemo"});
  ASSERT_EQ(r.status, OPTIONS_OK) << r.message;
  EXPECT_STREQ(demo_file_arg, "-x.qzdemo");
  // The options in front of "--" keep their effect.
  EXPECT_EQ(start_options.nosound, 1);
  r = parse({"--", "--warp"});
  ASSERT_EQ(r.status, OPTIONS_OK) << r.message;
  EXPECT_STREQ(demo_file_arg, "--warp");
  // Still 0, so "--warp" was taken as the file name alone and not as a flag too.
  EXPECT_EQ(start_options.warp, 0);
  // A lone "--" at the end simply ends the scan.
  r = parse({"--warp", "--"});
  ASSERT_EQ(r.status, OPTIONS_OK) << r.message;
  // Null shows that "--" itself is not taken for the file.
  EXPECT_EQ(demo_file_arg, nullptr);
  EXPECT_EQ(start_options.warp, 1);
  // The argument after an option's name is its value, whatever it is.
  r = parse({"--track", "--", "demo.qzdemo"});
  ASSERT_EQ(r.status, OPTIONS_OK) << r.message;
  // Here "--" is used up as the folder name and does not end the option scan. The argument after
  // it then becomes the file.
  EXPECT_STREQ(game_state.track_folder, "--");
  EXPECT_STREQ(demo_file_arg, "demo.qzdemo");
  // Flags only match whole arguments.
  r = parse({"--warpx"});
  // A comparison of the first characters only would accept "--warpx" as "--warp".
  EXPECT_EQ(r.status, OPTIONS_ERROR);
  r = parse({"--warp=1"});
  EXPECT_EQ(r.message, "bad option '--warp=1'\n");
}

TEST(CommandLine, TextOptionsTrackAndConnect) {
  parse_result r = parse({"--track", "rabbithill", "--record-audio=a.raw", "--password", "pw"});
  ASSERT_EQ(r.status, OPTIONS_OK) << r.message;
  EXPECT_STREQ(game_state.track_folder, "rabbithill");
  EXPECT_STREQ(start_options.record_audio_file, "a.raw");
  EXPECT_STREQ(server_password, "pw");
  // Index 5 is "pw", counting the program name as 0. The string keeps its length of 2 because the
  // parser writes zeros through the raw pointer. That server_password still reads "pw" means it
  // has its own copy.
  EXPECT_EQ(stored_args[5], std::string(2, '\0')) << "the argument text is overwritten";
  EXPECT_EQ(connect_host, nullptr);
  r = parse({"--password=secret"});
  EXPECT_STREQ(server_password, "secret");
  // In the "=" form only the six characters of the value are zeroed, and the option's name stays
  // readable.
  EXPECT_EQ(stored_args[1], std::string("--password=") + std::string(6, '\0'));

  // The start link's scheme is removed; the server cancels the track.
  r = parse({"--track=rabbithill", "--connect", "torvale:host:19800"});
  ASSERT_EQ(r.status, OPTIONS_OK) << r.message;
  // Only the leading "torvale:" goes; the colon before the port is kept. The same text must also
  // reach the server-name field and the first entry of the history.
  EXPECT_STREQ(connect_host, "host:19800");
  EXPECT_STREQ(setting_server_name.buffer, "host:19800");
  EXPECT_STREQ(server_history[0], "host:19800");
  // Null although "--track" was accepted earlier on the same command line.
  EXPECT_EQ(game_state.track_folder, nullptr);
  r = parse({"--connect=example.org"});
  // Without the scheme the host is taken as it is given.
  EXPECT_STREQ(connect_host, "example.org");

  // The host itself is not cut; the server-name field is.
  std::string long_host(200, 'h');
  r = parse({"--connect", long_host});
  EXPECT_EQ(std::string(connect_host), long_host);
  // The capacity counts characters without the closing zero, so exactly the first
  // SERVER_NAME_CAPACITY letters remain.
  EXPECT_EQ(std::string(setting_server_name.buffer), long_host.substr(0, SERVER_NAME_CAPACITY));

  // A text option given last has no value and changes nothing.
  r = parse({"--track"});
  ASSERT_EQ(r.status, OPTIONS_OK) << r.message;
  // Still the null that parse put there before the scan.
  EXPECT_EQ(game_state.track_folder, nullptr);
  r = parse({"--bikes", "4"});
  EXPECT_EQ(r.status, OPTIONS_OK);
}

// "--frob" alone would be an error, so this status proves the scan stopped before reaching it. The
// width read earlier stays in force.
TEST(CommandLine, OpenHomeEndsTheScan) {
  parse_result r = parse({"--width=800", "--open-home", "--frob"});
  EXPECT_EQ(r.status, OPTIONS_OPEN_HOME);
  EXPECT_EQ(run_options.xres, 800);
}

// The settings this test moves and the records the renderer reads, put
// back when it ends: "--debug" left in the renderer would make every later
// test in the process report each texture it looks for.
struct kept_run_state {
  // The members copy the globals as the object is made, so it has to exist before the test changes
  // anything. A further setting moved by the test needs a member here and a line in the
  // destructor.
  run_options_record run = run_options;
  model_settings_record model = model_settings;
  tex_settings_record tex = tex_settings;
  double model_detail = setting_model_detail.value, ground_detail = setting_ground_detail.value;
  double model_texture_detail = setting_model_texture_detail.value, roost_density = setting_roost_density.value;
  int32_t ground_texture_dim = setting_ground_texture_dim_new.index;
  // Runs on every way out of the test, also when an ASSERT returns early.
  ~kept_run_state() {
    run_options = run;
    model_settings = model;
    tex_settings = tex;
    setting_model_detail.value = model_detail;
    setting_ground_detail.value = ground_detail;
    setting_model_texture_detail.value = model_texture_detail;
    setting_roost_density.value = roost_density;
    setting_ground_texture_dim_new.index = ground_texture_dim;
  }
};

TEST(RunOptions, DerivedFromTheSettings) {
  kept_run_state kept;
  struct derived_case {
    double model_detail;
    // The scales fit (2 - detail / 50) cubed: 50 gives 1, 30 gives 1.4 cubed and 100 gives 0. The
    // bias is 0 at a detail of 30 and above in these cases, 25 at 20, and 50 at both 10 and 0.
    double lod_scale, lod_bias;
  } cases[] = {
      {50, 1, 0}, {0, 8, 50}, {100, 0, 0}, {30, 1.4 * 1.4 * 1.4, 0}, {10, 1.8 * 1.8 * 1.8, 50}, {20, 1.6 * 1.6 * 1.6, 25},
  };
  for (const derived_case &c : cases) {
    // Resets the options for each case, so that no scale or bias from the case before can pass for
    // a derived one.
    run_options_reset();
    setting_model_detail.value = c.model_detail;
    options_derive_from_settings();
    EXPECT_NEAR(run_options.lod_scale, c.lod_scale, 1e-5) << c.model_detail;
    EXPECT_NEAR(run_options.lod_bias, c.lod_bias, 1e-5) << c.model_detail;
  }
  setting_model_detail.value = 50;
  setting_ground_detail.value = 50;
  setting_ground_texture_dim_new.index = 3;
  setting_model_texture_detail.value = 9;
  // The fraction is there to show that it is dropped: 420.7 becomes 420.
  setting_roost_density.value = 420.7;
  options_derive_from_settings();
  EXPECT_FLOAT_EQ(run_options.detail, 0.0025f);
  EXPECT_EQ(run_options.ground_texture_size, 1024);
  EXPECT_EQ(run_options.texture_reduction, 1);
  EXPECT_EQ(run_options.roost_frequency, 420);

  // The command line then overrides them, and the renderer gets the result.
  parse({"--lod-scale=3", "--lod-bias=7", "--texture-detail=2", "--debug"});
  // The checks below read the renderer's own records, which get the parsed values through this
  // call.
  options_apply_to_renderer();
  EXPECT_EQ(model_settings.lod_scale, 3.0f);
  EXPECT_EQ(model_settings.lod_bias, 7.0f);
  // One "--debug" has to reach both the model and the texture records.
  EXPECT_EQ(model_settings.verbose, 1);
  EXPECT_EQ(tex_settings.reduction_level, 2);
  EXPECT_EQ(tex_settings.anim_pixel_limit, 262144);
  EXPECT_EQ(tex_settings.verbose, 1);
}
