// The command line and the settings file come from the player, but a
// shortcut, a script or a copied "@config" may hold anything: every
// argument list must end in a status (no crash, no read past an argument),
// and every settings line must leave each setting within its range.
//
// Input: arguments separated by NUL bytes for the command line; the same
// bytes, read as text lines, for the settings reader.
#include "core/stream.h"
#include "frontend/config.h"
#include "frontend/setup.h"
#include "state/control_bindings.h"
#include "state/settings.h"
#include "state/game_state.h"
#include "game/options.h"
#include "state/run_options.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// One input drives two parsers in turn: its bytes become an argument vector for
// options_parse_command_line, then the same bytes go through config_read as a memory stream. Both
// leave their results in global state, which the checks after each parser read back. A failed
// check aborts the process, which the fuzzer records as a crash, and most print the offending
// value first.
static void check_slider(const widget_slider &s) {
  // Negating the in-range test also catches NaN: every comparison with NaN is false, whereas
  // "value < min || value > max" would let it through.
  if (!(s.value >= s.min && s.value <= s.max)) {
    fprintf(stderr, "%s out of its range: %f\n", s.label, s.value);
    abort();
  }
}

static void check_choice(const widget_choice &c) {
  if (c.index < 0 || c.index >= c.count) {
    fprintf(stderr, "%s chose entry %d of %d\n", c.label, c.index, c.count);
    abort();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> args{"torvale"};
  std::string current;
  // The program name counts towards the 64, and the push after the loop adds one more, so the
  // parser gets at most 65 arguments. Two NUL bytes in a row give an empty argument.
  for (size_t i = 0; i < size && args.size() < 64; i++) {
    if (data[i]) {
      current += (char)data[i];
    } else {
      args.push_back(current);
      current.clear();
    }
  }
  // The text after the last NUL has no terminator of its own. Bytes "a", NUL, "b" give "torvale",
  // "a", "b"; an empty input gives "torvale" and "".
  args.push_back(current);
  // Pointers are taken only once args is complete, because a later push_back could move the
  // strings and leave them dangling.
  std::vector<char *> argv;
  for (std::string &a : args)
    argv.push_back(&a[0]);
  // As in main, a null pointer follows the last argument and is not part of the count passed on.
  argv.push_back(nullptr);
  run_options_reset();
  game_state.track_folder = nullptr;
  const char *message = nullptr;
  int status = options_parse_command_line((int)args.size(), argv.data(), &message);
  if (status < OPTIONS_OK || status > OPTIONS_OPEN_HOME || !message) {
    fprintf(stderr, "status %d\n", status);
    abort();
  }
  // Ranges are required only of a successful parse; with other statuses the options may stay half
  // set.
  if (status == OPTIONS_OK) {
    if (run_options.roost_frequency < 0 || run_options.roost_frequency > 1000 || fake_loss < 0 || fake_loss > 100 ||
        !(fake_lag >= 0 && fake_lag <= 1) || requested_erode_rate < 0 || requested_erode_rate > 102400 ||
        run_options.xres <= 0 || run_options.yres <= 0 || start_options.gl_profile < 0 ||
        start_options.gl_profile > 2) {
      fprintf(stderr, "an option left its range\n");
      abort();
    }
  }

  // The static initializer runs on the first call only, ahead of the first config_read.
  static int setup_ready = (setup_records_init(), 1);
  (void)setup_ready;
  stream *s = stream_open_memory(data, size);
  if (s) {
    config_read(s);
    stream_close(s);
  }
  for (const widget_slider *sl : {&setting_ground_detail, &setting_ground_texture_update_rate, &setting_roost_density,
                                  &setting_treadmark_limit, &setting_model_detail, &setting_model_texture_detail,
                                  &setting_fov})
    check_slider(*sl);
  for (const widget_choice *c : {&setting_ground_mesh_dim, &setting_ground_texture_levels,
                                 &setting_ground_texture_dim_new, &setting_ground_mipmaps, &setting_texture_compress,
                                 &setting_reflections})
    check_choice(*c);
  for (const widget_slider *sl : {&setting_map_scale, &setup_stability, &setup_max_dab_speed, &setup_brake_torque,
                                  &setup_fork_compression, &setup_shock_preload, &setup_rider_mass_distribution,
                                  &setup_front_sprocket})
    check_slider(*sl);
  for (const widget_slider *sl : stability_assists)
    check_slider(*sl);
  for (const widget_choice *c : {&setup_bike, &setup_arcade, &setup_stop_wheelies, &setting_lean_indicator,
                                 &setting_sticky_dab, &setup_reverse_steering})
    check_choice(*c);
  // Five readings cover both ends, the middle and the halves of an axis; each must map into 0..1,
  // and NaN fails here too.
  for (const control_binding &b : control_bindings)
    for (float reading : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}) {
      float v = control_binding_axis_value(&b, reading);
      if (!(v >= 0 && v <= 1)) {
        fprintf(stderr, "binding %s reads %f at %f\n", b.label, v, reading);
        abort();
      }
    }
  // memchr stops at the array's size, so a missing terminator is detected without reading past the
  // entry, as strlen would.
  for (int i = 0; i < SERVER_HISTORY_COUNT; i++)
    if (!memchr(server_history[i], 0, SERVER_HISTORY_CHARS))
      abort();
  for (const char *name : setup_pending_textures)
    if (!memchr(name, 0, SETUP_TEXTURE_NAME_CHARS))
      abort();
  // The capacities leave out the terminator, hence the extra byte searched.
  if (!memchr(setup_name.buffer, 0, SETUP_NAME_CAPACITY + 1) || !memchr(setup_number.buffer, 0, SETUP_NUMBER_CAPACITY + 1))
    abort();
  return 0;
}
