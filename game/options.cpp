/*
 * Turns the stored settings and the command-line arguments into the values the program runs with.
 * The settings are converted first into run_options; the argument scan then walks a table of
 * options, and each handler writes its value over the derived one or into a global of its own. A
 * handler answers with a small result code, which the scan turns into going on, stopping with a
 * message or stopping to open the home folder. Last, the drawing values are copied into the model
 * and texture settings, so that copy has to follow both earlier steps.
 */
#include "game/options.h"

#include "core/text.h"
#include "state/settings.h"
#include "state/game_state.h"
#include "state/run_options.h"
#include "render/model.h"
#include "render/tex.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------- settings

static double clampd(double v, double lo, double hi) {
  // NaN fails both tests and must not pass through: it takes the low end.
  if (!(v >= lo))
    return lo;
  return v > hi ? hi : v;
}

// Assigns its fields unconditionally, so running it after the command line would undo overrides
// such as "--detail" or "--lod-scale".
void options_derive_from_settings() {
  run_options_record &r = run_options;
  // The setting is inverted: 1 gives 0.125 and 2 gives 0.0625, so a higher setting makes a smaller
  // number. "--detail" writes this inverted number directly.
  r.detail = (float)(0.125 / setting_ground_detail.value);
  r.ground_mesh_index = setting_ground_mesh_dim.index;
  r.ground_texture_levels = setting_ground_texture_levels.index;
  // Each index step doubles the size: index 0 gives 128, index 3 gives 1024.
  r.ground_texture_size = 128 << setting_ground_texture_dim_new.index;
  r.ground_texture_update_rate = (int32_t)setting_ground_texture_update_rate.value;
  double model_detail = setting_model_detail.value;
  // 50 gives 1; towards 0 the distances grow with the cube, up to 8.
  double s = clampd(100 - model_detail, 0, 100) * 0.02;
  // The cube applies only below a model detail of 50, where s passes 1: 25 gives 1.5 and then
  // 3.375. Above 50 the value falls in a straight line, 75 giving 0.5. Both branches meet at 1, so
  // there is no jump.
  if (s > 1)
    s = s * s * s;
  r.lod_scale = (float)s;
  // Full bias of 50 up to a model detail of 10, none from 30 on, and a straight line between: 20
  // gives 25.
  r.lod_bias = (float)(50 - 50 * clampd((model_detail - 10) * 0.05, 0, 1));
  // Detail counts up while reduction counts down, so a setting of 10 gives 0 and 7 gives 3. The
  // cast drops fractions: 7.5 leaves 2.5, which becomes 2.
  r.texture_reduction = (int32_t)clampd(10 - setting_model_texture_detail.value, 0, 10);
  r.texture_compress = setting_texture_compress.index;
  r.roost_frequency = (int32_t)setting_roost_density.value;
  r.treadmark_limit = (int32_t)setting_treadmark_limit.value;
  r.reflections = setting_reflections.index;
}

// The renderer's settings hold copies, so a later change to run_options has no effect on them
// until this runs again.
void options_apply_to_renderer() {
  model_settings.lod_scale = run_options.lod_scale;
  model_settings.lod_bias = run_options.lod_bias;
  model_settings.reflections = run_options.reflections;
  model_settings.verbose = run_options.verbose;
  tex_settings.reduction_level = run_options.texture_reduction;
  tex_settings.compression = run_options.texture_compress;
  tex_settings.anim_pixel_limit = run_options.anim_frame_pixel_limit;
  tex_settings.verbose = run_options.verbose;
}

// ---------------------------------------------------------------- options

// What applying one option came to.
enum { APPLIED = 0, BAD_ARG = 1, FAILED = 2, OPEN_HOME = 3 };

// Shared by all error paths of the scan, and handed out through *message, so the text must be used
// before another scan overwrites it. The size leaves room for 1000 characters of a bad argument
// plus the wording around it.
static char message_text[1100];

// For handlers that word their own error. A handler returning BAD_ARG leaves the wording to
// try_options instead.
static int fail_with(const char *text) {
  string_format(message_text, sizeof message_text, "%s", text);
  return FAILED;
}

// A "%d" or "%f" value counts when a number is read from its start; a
// missing value (the option given last) counts as malformed.
static int read_int(const char *value, int32_t *out) { return value && string_scan(value, "%d", out) == 1; }
static int read_float(const char *value, float *out) { return value && string_scan(value, "%f", out) == 1; }
// Decimal text: text that is no number reads as 0.
static int32_t read_decimal(const char *value) {
  // Never reports an error, so a caller that must tell "0" from text without a number has to use
  // read_int.
  int32_t v = 0;
  if (!value || string_scan(value, "%d", &v) != 1)
    return 0;
  return v;
}

static int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Returns APPLIED so that a switch handler can be a single expression.
static int set_flag(int32_t *target, int32_t v) {
  *target = v;
  return APPLIED;
}

static int opt_fugly(const char *) { return set_flag(&run_options.fugly, 1); }
static int opt_nosound(const char *) { return set_flag(&start_options.nosound, 1); }
// Keeps switches such as "--nommx" accepted without effect; without a table row they would end the
// scan as bad options.
static int opt_nothing(const char *) { return APPLIED; }
// "--learn" and "--nolearn" write the same variable, so the later one on the command line wins.
static int opt_learn(const char *) { return set_flag(&line_learning, 1); }
static int opt_nolearn(const char *) { return set_flag(&line_learning, 0); }
static int opt_debug(const char *) { return set_flag(&run_options.verbose, 1); }
static int opt_super_debug(const char *) { return set_flag(&run_options.verbose, 2); }
static int opt_practice(const char *) { return set_flag(&run_options.practice, 1); }
static int opt_warp(const char *) { return set_flag(&start_options.warp, 1); }

// Sets the reduction itself, not the detail: a higher number means more reduction, the opposite
// direction to the setting. The range here is 0 to 4, while the setting can derive up to 10.
static int opt_texture_detail(const char *value) {
  int32_t v;
  if (!read_int(value, &v))
    return BAD_ARG;
  run_options.texture_reduction = clampi(v, 0, 4);
  return APPLIED;
}

// A value that is no number still stops the scan with an error, though a good one changes nothing.
static int opt_ground_texture_detail(const char *value) {
  int32_t v;
  return read_int(value, &v) ? APPLIED : BAD_ARG;  // read and discarded
}

static int opt_roostfrequency(const char *value) {
  int32_t v;
  if (!read_int(value, &v))
    return BAD_ARG;
  run_options.roost_frequency = clampi(v, 0, 1000);
  return APPLIED;
}

// 12.5 percent becomes 12800 and 100 becomes 102400. Values outside 0 to 100 are clamped first,
// and floor drops what is left below one step, so 0.1 gives 102.
static int opt_erode(const char *value) {
  float v;
  if (!read_float(value, &v))
    return BAD_ARG;
  // Percent of the full rate, in 1/1024 steps.
  requested_erode_rate = (int32_t)floor(clampd(v, 0, 100) * 1024);
  return APPLIED;
}

static int opt_detail(const char *value) { return read_float(value, &run_options.detail) ? APPLIED : BAD_ARG; }

// The end distance is kept 5 beyond the start, so 100 gives 100 and 105. Code that changes one of
// the pair must change the other.
static int opt_max_detail_distance(const char *value) {
  float v;
  if (!read_float(value, &v))
    return BAD_ARG;
  run_options.max_detail_distance = v;
  run_options.max_detail_distance_end = v + 5;
  return APPLIED;
}

// The low limit keeps the scale above zero: 0 and negative values both become 0.000001.
static int opt_lod_scale(const char *value) {
  float v;
  if (!read_float(value, &v))
    return BAD_ARG;
  run_options.lod_scale = (float)clampd(v, 0.000001, 1000000);
  return APPLIED;
}

static int opt_lod_bias(const char *value) { return read_float(value, &run_options.lod_bias) ? APPLIED : BAD_ARG; }
static int opt_lock_fps(const char *value) { return read_float(value, &start_options.lock_fps) ? APPLIED : BAD_ARG; }

// 250 becomes 0.25. Negative values become 0 and anything above 1000 becomes 1.
static int opt_fake_lag(const char *value) {
  float v;
  if (!read_float(value, &v))
    return BAD_ARG;
  fake_lag = clampd(v * 0.001, 0, 1);  // given in milliseconds
  return APPLIED;
}

static int opt_fake_loss(const char *value) {
  int32_t v;
  if (!read_int(value, &v))
    return BAD_ARG;
  fake_loss = clampi(v, 0, 100);
  return APPLIED;
}

// With no value after it the option is accepted and the file stays as it was, unlike the number
// options, which report a missing value.
static int opt_record_audio(const char *value) {
  if (value)
    start_options.record_audio_file = value;
  return APPLIED;
}

static int opt_record_video(const char *) { return set_flag(&start_options.record_video, 1); }

static int opt_rotate_lineup(const char *value) {
  read_int(value, &rotate_lineup);  // a malformed value leaves it
  return APPLIED;
}

static int opt_editor(const char *) { return set_flag(&editor_enabled, 1); }
static int opt_hidden_pause(const char *) { return set_flag(&start_options.show_pause_banner, 0); }
static int opt_hidden_hud(const char *) { return set_flag(&start_options.show_hud, 0); }

static int opt_bikes(const char *) {
  file_printf(stderr, "--bikes doesn't do anything anymore\n");
  return APPLIED;
}

// A window size of 0 or less would make no usable window: such a value is
// malformed and the size stays.
static int set_size(const char *value, int32_t *target) {
  int32_t v;
  if (read_int(value, &v) && v > 0)
    *target = v;
  // A rejected size is not reported as BAD_ARG: the scan goes on and the earlier size stands.
  return APPLIED;
}

static int opt_width(const char *value) { return set_size(value, &run_options.xres); }
static int opt_height(const char *value) { return set_size(value, &run_options.yres); }

// Text without a number sets 0 here, while a missing value leaves the color depth alone.
// "--zdepth" keeps the old depth in both cases.
static int opt_depth(const char *value) {
  if (value)
    start_options.color_bits = read_decimal(value);
  return APPLIED;
}

// Depth text that is no number would ask for no depth buffer at all and
// draw everything wrongly: it is malformed and the depth stays.
static int opt_zdepth(const char *value) {
  read_int(value, &start_options.depth_bits);
  return APPLIED;
}

// Serves the "--draw-..." options. The overlay tests these variables for nonzero, so 0 or text
// without a number turns a line off, and a missing value leaves it unchanged.
static int set_decimal(const char *value, int32_t *target) {
  if (value)
    *target = read_decimal(value);
  return APPLIED;
}

static int opt_draw_fps(const char *value) { return set_decimal(value, &draw_fps); }
static int opt_draw_time(const char *value) { return set_decimal(value, &draw_time); }
static int opt_draw_ping(const char *value) { return set_decimal(value, &draw_ping); }
static int opt_draw_speed(const char *value) { return set_decimal(value, &draw_speed); }
static int opt_draw_render_stats(const char *value) { return set_decimal(value, &draw_render_stats); }
static int opt_accurate_skip(const char *) { return set_flag(&accurate_skip, 1); }

static int opt_track(const char *value) {
  // The argument vector lives for the whole run and is never written.
  if (value)
    game_state.track_folder = const_cast<char *>(value);
  return APPLIED;
}

// Accepts a plain server name or one with the scheme in front: "torvale:abc" and "abc" both
// connect to "abc".
static int opt_connect(const char *value) {
  if (!value)
    return APPLIED;
  // A start link from a web page names the server after the scheme.
  const char *prefix = "torvale:";
  if (!strncmp(value, prefix, strlen(prefix)))
    value += strlen(prefix);
  widget_text_set(&setting_server_name, value);
  // The history entry is taken from the setting's buffer, so the setting has to be written first.
  server_history_push(setting_server_name.buffer);
  // Points into the argument text rather than the setting's buffer, so later edits of the setting
  // do not change the host in use.
  connect_host = value;
  return APPLIED;
}

// The server password. Any user may read a process's arguments, so the
// command-line text is overwritten once it is copied here.
static char password_copy[256];

static int opt_password(const char *value) {
  if (value) {
    // The copy must come before the wipe, and server_password must point at the copy, because the
    // argument reads as empty afterwards. Text beyond 255 characters is cut off.
    snprintf(password_copy, sizeof password_copy, "%s", value);
    memset(const_cast<char *>(value), 0, strlen(value));
    server_password = password_copy;
  }
  return APPLIED;
}

// Scans into a local array so that an incomplete value changes nothing: "1,2" reads two numbers,
// returns BAD_ARG and leaves the old center whole.
static int opt_chase_center(const char *value) {
  float c[3];
  if (!value || string_scan(value, "%f,%f,%f", &c[0], &c[1], &c[2]) != 3)
    return BAD_ARG;
  memcpy(start_options.chase_center, c, sizeof c);
  return APPLIED;
}

// Ends the scan at once, so arguments after it are not looked at.
static int opt_open_home(const char *) { return OPEN_HOME; }
static int opt_glfinish(const char *) { return set_flag(&start_options.gl_finish, 1); }

// The dialect follows the version without a separator: "3.3core" gives 3, 3 and "core". "4.1"
// alone leaves the dialect empty, which means compatibility. Both numbers are required, and the
// scan width of 15 leaves room for the terminating 0.
static int opt_glversion(const char *value) {
  int32_t major, minor;
  char dialect[16] = "";
  if (!value || string_scan(value, "%d.%d%15s", &major, &minor, dialect) < 2)
    return fail_with("bad arg for --glversion\n");
  int32_t profile;
  if (!dialect[0] || !strcmp(dialect, "compatibility"))
    profile = 0;
  else if (!strcmp(dialect, "core"))
    profile = 1;
  else if (!strcmp(dialect, "es"))
    profile = 2;
  else
    return fail_with("unknown OpenGL dialect for --glversion (must be 'compatibility', 'core' or 'es')\n");
  // Stored only after the dialect is accepted, so a failed option leaves the earlier version and
  // profile together.
  start_options.gl_major = major;
  start_options.gl_minor = minor;
  start_options.gl_profile = profile;
  return APPLIED;
}

static int opt_print_orientation(const char *) { return set_flag(&print_orientation, 1); }
static int opt_terrain_wireframe(const char *) { return set_flag(&terrain_wireframe, 1); }
static int opt_disable_tmesh(const char *) { return set_flag(&terrain_mesh_refine, 0); }

// One row of the option table. takes_value decides whether the argument reader looks for a value
// or a bare switch, and apply returns one of the result codes above.
struct option_entry {
  const char *name;
  int takes_value;
  int (*apply)(const char *value);  // value null when a value option stands last
};

// In the order they are tried.
static const option_entry options[] = {
    {"--fugly", 0, opt_fugly},
    {"--nosound", 0, opt_nosound},
    {"--novertexarrays", 0, opt_nothing},
    {"--learn", 0, opt_learn},
    {"--nolearn", 0, opt_nolearn},
    {"--nommx", 0, opt_nothing},
    {"--debug", 0, opt_debug},
    {"--super-debug", 0, opt_super_debug},
    {"--practice", 0, opt_practice},
    {"--warp", 0, opt_warp},
    {"--texture-detail", 1, opt_texture_detail},
    {"--ground-texture-detail", 1, opt_ground_texture_detail},
    {"--roostfrequency", 1, opt_roostfrequency},
    {"--erode", 1, opt_erode},
    {"--detail", 1, opt_detail},
    {"--max-detail-distance", 1, opt_max_detail_distance},
    {"--lod-scale", 1, opt_lod_scale},
    {"--lod-bias", 1, opt_lod_bias},
    {"--lock-fps", 1, opt_lock_fps},
    {"--fake-lag", 1, opt_fake_lag},
    {"--fake-loss", 1, opt_fake_loss},
    {"--record-audio", 1, opt_record_audio},
    {"--record-video", 0, opt_record_video},
    {"--rotate-lineup", 1, opt_rotate_lineup},
    {"--editor", 0, opt_editor},
    {"--hidden-pause", 0, opt_hidden_pause},
    {"--hidden-hud", 0, opt_hidden_hud},
    {"--bikes", 1, opt_bikes},
    {"--width", 1, opt_width},
    {"--height", 1, opt_height},
    {"--depth", 1, opt_depth},
    {"--zdepth", 1, opt_zdepth},
    {"--draw-fps", 1, opt_draw_fps},
    {"--draw-time", 1, opt_draw_time},
    {"--draw-ping", 1, opt_draw_ping},
    {"--draw-speed", 1, opt_draw_speed},
    {"--draw-render-stats", 1, opt_draw_render_stats},
    {"--accurate-skip", 0, opt_accurate_skip},
    {"--track", 1, opt_track},
    {"--connect", 1, opt_connect},
    {"--password", 1, opt_password},
    {"--chase-center", 1, opt_chase_center},
    {"--open-home", 0, opt_open_home},
    {"--glfinish", 0, opt_glfinish},
    {"--glversion", 1, opt_glversion},
    {"--print-orientation", 0, opt_print_orientation},
    {"--terrain-wireframe", 0, opt_terrain_wireframe},
    {"--disable-tmesh", 0, opt_disable_tmesh},
};

// Adding or removing a row means changing this count too, so a row lost or doubled by accident
// stops the build.
static_assert(sizeof options / sizeof options[0] == 48, "every option of the command line, once");

// Tries the options in order on the next argument: -1 when none matched,
// else what applying it came to.
static int try_options(arg_cursor *cursor) {
  for (const option_entry &o : options) {
    if (o.takes_value) {
      const char *value = nullptr;
      if (args_take_option(cursor, o.name, &value)) {
        // BAD_ARG gets its message here because the handlers do not know the name they were
        // matched under. FAILED arrives with its text already written.
        int result = o.apply(value);
        if (result == BAD_ARG)
          string_format(message_text, sizeof message_text, "Bad arg for %s\n", o.name);
        return result;
      }
    } else if (args_take_flag(cursor, o.name)) {
      return o.apply(nullptr);
    }
    // A lone "--" consumed by a value option ends the matching.
    if (cursor->remaining <= 0)
      return APPLIED;
  }
  // Kept below zero so the caller can tell "not an option" from APPLIED, which is 0.
  return -1;
}

// Each pass either consumes an option, takes the argument as the demo file or returns. The check
// of connect_host comes after the loop, so the server wins whichever of "--connect" and "--track"
// stands first.
int options_parse_command_line(int argc, char **argv, const char **message) {
  *message = "";
  // Skips the program name. With an argc of 0 or 1 nothing remains and the loop does not start.
  arg_cursor cursor = {argc > 1 ? argc - 1 : 0, argv + 1, 0};
  while (cursor.remaining > 0) {
    int result = try_options(&cursor);
    if (result == BAD_ARG || result == FAILED) {
      *message = message_text;
      return OPTIONS_ERROR;
    }
    if (result == OPEN_HOME)
      return OPTIONS_OPEN_HOME;
    if (result >= 0)
      continue;
    const char *arg = cursor.next[0];
    // After a lone "--" has set ended, an argument starting with '-' is taken as the file name
    // instead of being refused.
    if (arg[0] == '-' && !cursor.ended) {
      string_format(message_text, sizeof message_text, "bad option '%.1000s'\n", arg);
      *message = message_text;
      return OPTIONS_ERROR;
    }
    if (demo_file_arg) {
      *message = "Too many files!\n";
      return OPTIONS_ERROR;
    }
    demo_file_arg = arg;
    // No option reader consumed this argument, so the cursor is moved by hand; otherwise the loop
    // would meet the same argument again.
    cursor.next++;
    cursor.remaining--;
  }
  // A server decides the track: "--connect" cancels "--track".
  if (connect_host)
    game_state.track_folder = nullptr;
  return OPTIONS_OK;
}
