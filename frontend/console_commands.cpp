// The console's command table, and its display, debugging and camera
// commands: switches of the HUD, overlay, scene and terrain, the free
// camera's aim, the key-frame path, the frame-time histogram and the
// wheel-position log.
#include "frontend/console_commands.h"

#include "bike/bike.h"
#include "bike/engine_sound.h"
#include "core/console.h"
#include "core/console_globals.h"
#include "core/text.h"
#include "frontend/console_line.h"
#include "frontend/texture_lists.h"
#include "game/cameras.h"
#include "game/demo_record.h"
#include "game/frame_loop.h"
#include "game/input_dispatch.h"
#include "game/overlay.h"
#include "game/scene_render.h"
#include "game/track_load.h"
#include "state/game_state.h"
#include "state/run_options.h"
#include "state/settings.h"
#include "state/wheel_log.h"
#include "terrain/terrain.h"
#include "terrain/terrain_decal.h"
#include "terrain/terrain_pyramid.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Pi / 180, so 90 degrees becomes about 1.5708 radians.
static const double DEGREES_TO_RADIANS = 0.017453292519943295;

// The attribute lets the compiler check each call's arguments against its format; 1 and 2 are the
// positions of the format and of the first value.
static void print_format(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void print_format(const char *format, ...) {
  // vsnprintf cuts a longer text to CONSOLE_LINE_CHARS - 1 characters and still ends it with a
  // terminator.
  char line[CONSOLE_LINE_CHARS];
  va_list ap;
  va_start(ap, format);
  vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  console_print(line);
}

// The bike in the viewed slot, or null.
static bike_record *viewed_bike() {
  // The range test must come before the lookup, because viewed_slot can lie outside the array. A
  // slot within range may still hold no bike, so callers test the result for null.
  if (viewed_slot < 0 || viewed_slot >= MAX_SLOTS)
    return nullptr;
  return game_state.bikes[viewed_slot];
}

// The terrain of the loaded track, or null while none is loaded.
static terrain_record *loaded_terrain() {
  terrain_record *t = game_state.terrain;
  // A terrain record can exist before it holds heights, so the pointer alone does not prove that a
  // track is loaded. Code that reads heights or uses side as a size relies on all of these tests.
  return game_state.track_folder && t && t->heights && t->side > 0 ? t : nullptr;
}

static int console_renderstats(const char *) {
  draw_render_stats = 1;
  // Clearing the maxima makes the figures count from this command on; repeating the command starts
  // them afresh.
  memset(render_stats_max, 0, sizeof render_stats_max);
  return 1;
}

static int console_bbopt(const char *args) {
  int32_t n;
  // Without a number the setting stays as it is, and the line below reports the value in force.
  // The other commands that take a single number through string_scan work the same way.
  if (string_scan(args, "%d", &n) == 1)
    scene_settings.billboard_optimize_lookahead = n;
  print_format("Billboard optimization window is now %d", scene_settings.billboard_optimize_lookahead);
  return 1;
}

static int console_pipe(const char *args) {
  bike_record *bike = viewed_bike();
  if (!bike)
    return 0;
  const char *engine_class = bike_class(bike);
  // The class name may be null, so it is tested before strcmp. Whatever is not "250f" or "450f", a
  // missing name included, gets the second set of defaults.
  int four_stroke = engine_class && (!strcmp(engine_class, "250f") || !strcmp(engine_class, "450f"));
  float length = four_stroke ? 5.0f : 1.75f;
  float spread = four_stroke ? 0.9182072f : 0.3f;
  float gain = four_stroke ? -0.85f : -0.75f;
  int first = 0, last = 15;
  // The defaults are in place before the scan, which fills the values in order and stops at the
  // first it cannot read. "pipe 4" therefore changes only the length and keeps the spread and gain
  // of the bike's class and the range 0 to 15.
  string_scan(args, "%f %f %f %d %d", &length, &spread, &gain, &first, &last);
  // viewed_slot is a valid index here because viewed_bike() returned a bike.
  engine_sound_set_pipe(&engine_sounds[viewed_slot].desc, length, spread, gain, first, last);
  console_print("Pipe updated");
  return 1;
}

static int console_namedemo(const char *args) {
  console_print(demo_name_command(args));
  return 1;
}

static int console_camangle(const char *args) {
  if (!viewed_bike())
    return 0;
  float yaw, pitch;
  // Both angles are required: after a partial scan pitch would be uninitialised, so nothing is
  // stored unless the result is 2.
  if (string_scan(args, "%f %f", &yaw, &pitch) != 2) {
    console_print("Usage: camangle <yaw> <pitch>");
    return 1;
  }
  free_camera.yaw = (float)(yaw * DEGREES_TO_RADIANS);
  free_camera.pitch = (float)(pitch * DEGREES_TO_RADIANS);
  // The turn rates are zeroed with the new aim, so that no earlier turning carries on from it.
  free_camera.yaw_rate = free_camera.pitch_rate = 0;
  console_print("Camera aimed");
  return 1;
}

static int console_fov(const char *args) {
  // The table matches this name as a prefix, so "/fov90" passes "90" just as "/fov 90" does. A
  // zero result from the slider brings up the usage line.
  console_print(widget_slider_set_text(&setting_fov, args) ? "fov set" : "Usage: fov <degrees>");
  return 1;
}

static int console_fpshist(const char *) {
  char line[CONSOLE_LINE_CHARS];
  size_t at = 0;
  line[0] = 0;
  for (int i = 0; i < FRAME_HISTOGRAM_BUCKETS; i++) {
    // The label halves with each bucket: 128, 64, 32 and so on. snprintf returns the length the
    // text would have had, not what fitted, hence the clamp on the next line: at never passes the
    // terminator, and sizeof line - at never falls below 1.
    int n = snprintf(line + at, sizeof line - at, "%d=%d ", 128 >> i, frame_time_histogram[i]);
    if (n > 0)
      at += (size_t)n < sizeof line - at ? (size_t)n : sizeof line - at - 1;
    // Each bucket is emptied even when its text no longer fits, so the next call counts only
    // frames after this one.
    frame_time_histogram[i] = 0;
  }
  console_print(line);
  return 1;
}

static int console_forcereload(const char *) {
  // Only the request is recorded here; the track in use is left alone.
  track_reload_pending = 1;
  console_print("Track will be reloaded on next restart");
  return 1;
}

static int console_randdump(const char *) { return 1; }

// ---------------------------------------------------------------- key frames

camera_key console_key_from_free_camera() {
  const track_camera &f = free_camera;
  // Half angles, as a quaternion needs. The parts below are the product of a turn by yaw about y
  // and a turn by pitch about x, in that order; swapping the factors would flip the sign of qz.
  // Yaw 90 degrees with pitch 0 gives qy = qw = 0.7071 and qx = qz = 0. The result has unit length
  // for any pair of angles, apart from rounding.
  double cy = std::cos(f.yaw * 0.5), sy = std::sin(f.yaw * 0.5);
  double cp = std::cos(f.pitch * 0.5), sp = std::sin(f.pitch * 0.5);
  camera_key k;
  k.x = f.x, k.y = f.y, k.z = f.z;
  k.qx = (float)(cy * sp);
  k.qy = (float)(sy * cp);
  k.qz = (float)(-sy * sp);
  k.qw = (float)(cy * cp);
  k.fov = (float)setting_fov.value;
  k.tic = game_state.current_tic;
  return k;
}

static int console_addkey(const char *) {
  // The key carries the current tic, which places it in time on the path. When keycam_insert
  // returns 0 the command ends without a message.
  camera_key k = console_key_from_free_camera();
  if (keycam_insert(&k))
    console_print("Keyframe added");
  return 1;
}

int32_t console_key_to_delete(int32_t tic) {
  int32_t n = camera_keys.count;
  // -1 tells the caller to empty the list rather than to delete by index, so it covers both no key
  // and a single key.
  if (n <= 1)
    return -1;
  const camera_key *k = (const camera_key *)camera_keys.data;
  // A scan from the front, not a binary search, because keys read from a file stay in file order
  // and may be unsorted. With keys at tics 100, 200 and 300, tic 150 gives index 1, tic 200 gives
  // index 2, and tic 300 runs off the end and gives the last key, index 2.
  int32_t i = 0;
  while (i < n && k[i].tic <= tic)
    i++;
  if (i == 0)
    return 0;
  // Every key before the found one is at or before the tic, so the found
  // key is later than the one before it even in a list read unsorted.
  return i == n ? n - 1 : i;
}

static int console_deletekey(const char *) {
  // The choice of key is kept apart from the deletion, so console_key_to_delete changes nothing
  // and can be asked on its own. "rmkey" runs this function too.
  int32_t i = console_key_to_delete(game_state.current_tic);
  if (i < 0)
    camera_keys.count = 0;
  else
    keycam_delete_key(i);
  console_print("Keyframe deleted");
  return 1;
}

static int console_clearkeys(const char *) {
  // Only the count is reset; the array's element size and storage stay as they were.
  camera_keys.count = 0;
  console_print("Keyframes cleared");
  return 1;
}

static int console_listkeys(const char *) {
  // The array holds untyped data, so the element type is given here. Times are printed in seconds,
  // as tic times tic_seconds, while the keys themselves store whole tics.
  const camera_key *k = (const camera_key *)camera_keys.data;
  for (int32_t i = 0; i < camera_keys.count; i++)
    print_format("pos = { %.2f, %.2f, %.2f }, rot = { %.2f, %.2f, %.2f, %.2f }, time = %.2f", k[i].x, k[i].y,
                 k[i].z, k[i].qx, k[i].qy, k[i].qz, k[i].qw, k[i].tic * tic_seconds);
  return 1;
}

// ---------------------------------------------------------------- switches

static int console_messagelines(const char *args) {
  int32_t n;
  if (string_scan(args, "%d", &n) == 1)
    message_lines = n;  // the message area clamps it where it is used
  print_format("Maximum showing messages is now %d", message_lines);
  return 1;
}

static int console_demobackups(const char *args) {
  int32_t n;
  if (string_scan(args, "%d", &n) == 1)
    demo_backups = n;  // the recorder clamps it where it is used
  print_format("Now keeping %d demo backups", demo_backups);
  return 1;
}

static int console_mapscale(const char *args) {
  // The result is not tested; the message shows the value the setting holds after the call,
  // whether or not the text was taken.
  widget_slider_set_text(&setting_map_scale, args);
  print_format("Map scale set to %f", setting_map_scale.value);
  return 1;
}

static int console_hfvol(const char *) {
  // Adds up the raw heights, not multiplied by any cell area. The sum is a double because a float
  // would lose small heights once the total grew large. Without a loaded terrain it prints
  // 0.000000.
  double sum = 0;
  if (const terrain_record *t = loaded_terrain()) {
    // Widened before multiplying, since side * side in 32 bits would overflow from a side of
    // 46341.
    size_t n = (size_t)t->side * (size_t)t->side;
    for (size_t i = 0; i < n; i++)
      sum += t->heights[i];
  }
  // The log line gets its line feed from console_print.
  print_format("%f", sum);
  return 1;
}

static int console_toggledecals(const char *) {
  // The switch lives in the terrain record, so a record is enough to flip it, even one without
  // heights. With no record the command is taken without a message.
  terrain_record *t = game_state.terrain;
  if (!t)
    return 1;
  toggle_with_message("Hide decals", &t->decals_hidden);
  if (loaded_terrain()) {
    // The grid is rebuilt under the new switch before the textures are invalidated. The rectangle
    // runs from corner 0, 0 to side - 1, side - 1 and so covers the whole field.
    decal_grid_rebuild(t);
    terrain_texture_invalidate(t, 0, 0, t->side - 1, t->side - 1);
  }
  return 1;
}

static int console_toggleterrainwireframe(const char *) {
  // Unlike the decal switch, this one is a global, so it can be flipped with no terrain present.
  toggle_with_message("Terrain wireframe", &terrain_wireframe);
  // A loaded terrain took its copy of the switch at load time.
  if (game_state.terrain)
    game_state.terrain->settings.wireframe = terrain_wireframe;
  return 1;
}

// ---------------------------------------------------------------- logs and timing

static int console_clearlog(const char *) {
  wheel_log_clear();
  return 1;
}

static int console_log(const char *args) {
  // Both values return to their defaults first, so a bare "log" clears the mask and sets the
  // spacing back to 10.
  wheel_log_mask = 0;
  wheel_log_spacing = 10.0f;
  // The flag word: each "e" logs the tyres; other letters are skipped.
  const char *p = args;
  // The first word is taken as flags whatever it holds: "log e 5" gives mask 1 and spacing 5, but
  // "log 5" skips the 5 as a flag word and leaves mask 0 and spacing 10. The cast is needed
  // because isspace is undefined for negative char values.
  while (*p && !isspace((unsigned char)*p)) {
    if (*p == 'e')
      wheel_log_mask |= 1;
    p++;
  }
  float spacing;
  // p now stands on the white space after the flag word or at the end of the text; %f skips that
  // space itself.
  if (string_scan(p, "%f", &spacing) == 1)
    wheel_log_spacing = spacing;
  print_format("Logging 0x%x, spacing %f", (unsigned)wheel_log_mask, wheel_log_spacing);
  return 1;
}

static int console_reportstutter(const char *args) {
  double seconds;
  // %lf matches the double; %f would store a float into it.
  if (string_scan(args, "%lf", &seconds) == 1)
    stutter_threshold = seconds;
  print_format("Stutter threshold set to %f", stutter_threshold);
  return 1;
}

// ---------------------------------------------------------------- the table

const console_command console_commands[] = {
    {"savetrackinfo", CONSOLE_MATCH_EXACT, console_savetrackinfo, nullptr, nullptr},
    {"renderstats", CONSOLE_MATCH_EXACT, console_renderstats, nullptr, nullptr},
    {"togglespy", CONSOLE_MATCH_EXACT, nullptr, "Spy mode", &control_settings.spy},
    {"togglegraph", CONSOLE_MATCH_EXACT, nullptr, "Suspension graph", &suspension_graph_on},
    {"bbopt", CONSOLE_MATCH_PREFIX, console_bbopt, nullptr, nullptr},
    {"pipe", CONSOLE_MATCH_PREFIX, console_pipe, nullptr, nullptr},
    {"namedemo", CONSOLE_MATCH_PREFIX, console_namedemo, nullptr, nullptr},
    {"camangle", CONSOLE_MATCH_PREFIX, console_camangle, nullptr, nullptr},
    {"fov", CONSOLE_MATCH_PREFIX, console_fov, nullptr, nullptr},
    {"fpshist", CONSOLE_MATCH_PREFIX, console_fpshist, nullptr, nullptr},
    {"saveframetimes", CONSOLE_MATCH_EXACT, console_saveframetimes, nullptr, nullptr},
    {"forcereload", CONSOLE_MATCH_EXACT, console_forcereload, nullptr, nullptr},
    {"readsetup", CONSOLE_MATCH_PREFIX, console_readsetup, nullptr, nullptr},
    {"writesetup", CONSOLE_MATCH_PREFIX, console_writesetup, nullptr, nullptr},
    {"randdump", CONSOLE_MATCH_EXACT, console_randdump, nullptr, nullptr},
    {"addkey", CONSOLE_MATCH_EXACT, console_addkey, nullptr, nullptr},
    {"deletekey", CONSOLE_MATCH_EXACT, console_deletekey, nullptr, nullptr},
    {"rmkey", CONSOLE_MATCH_EXACT, console_deletekey, nullptr, nullptr},
    {"clearkeys", CONSOLE_MATCH_EXACT, console_clearkeys, nullptr, nullptr},
    {"listkeys", CONSOLE_MATCH_EXACT, console_listkeys, nullptr, nullptr},
    {"readkeys", CONSOLE_MATCH_PREFIX, console_readkeys, nullptr, nullptr},
    {"writekeys", CONSOLE_MATCH_PREFIX, console_writekeys, nullptr, nullptr},
    {"togglekeycam", CONSOLE_MATCH_EXACT, nullptr, "Keycam mode", &keycam_enabled},
    {"togglefps", CONSOLE_MATCH_EXACT, nullptr, "FPS display", &draw_fps},
    {"toggletime", CONSOLE_MATCH_EXACT, nullptr, "Time display", &draw_time},
    {"toggleping", CONSOLE_MATCH_EXACT, nullptr, "Ping display", &draw_ping},
    {"togglespam", CONSOLE_MATCH_EXACT, nullptr, "Hide spam", &console_spam_filter},
    {"togglespeed", CONSOLE_MATCH_EXACT, nullptr, "Speed display", &draw_speed},
    {"sendfile", CONSOLE_MATCH_WORD, console_sendfile, nullptr, nullptr},
    {"listfiles", CONSOLE_MATCH_WORD, console_listfiles, nullptr, nullptr},
    {"messagelines", CONSOLE_MATCH_WORD, console_messagelines, nullptr, nullptr},
    {"demobackups", CONSOLE_MATCH_WORD, console_demobackups, nullptr, nullptr},
    {"mapscale", CONSOLE_MATCH_WORD, console_mapscale, nullptr, nullptr},
    {"hfvol", CONSOLE_MATCH_EXACT, console_hfvol, nullptr, nullptr},
    {"toggledecals", CONSOLE_MATCH_EXACT, console_toggledecals, nullptr, nullptr},
    {"clearlog", CONSOLE_MATCH_WORD, console_clearlog, nullptr, nullptr},
    {"log", CONSOLE_MATCH_WORD, console_log, nullptr, nullptr},
    {"reportstutter", CONSOLE_MATCH_WORD, console_reportstutter, nullptr, nullptr},
    {"toggleterrainwireframe", CONSOLE_MATCH_EXACT, console_toggleterrainwireframe, nullptr, nullptr},
};
// Taken from the array's size, so a new row is counted without further change. Rows are tried in
// order and the first match wins, so a name matched as a prefix must stand after any longer name
// that begins with it.
const int32_t console_command_count = (int32_t)(sizeof console_commands / sizeof console_commands[0]);
