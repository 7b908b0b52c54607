#include "frontend/config.h"

#include "core/console_globals.h"
#include "core/stream.h"
#include "core/text.h"
#include "frontend/menu.h"
#include "frontend/setup.h"
#include "game/input_dispatch.h"
#include "game/scene_render.h"
#include "state/control_bindings.h"
#include "state/run_options.h"
#include "state/settings.h"

#include <cmath>
#include <cstring>

static const char *const no_yes[] = {"No", "Yes"};
static const char *const old_texture_dims[] = {"32x32", "64x64", "128x128", "256x256", "512x512", "1024x1024"};

widget_slider setting_ground_texture_detail = widget_slider_make("Ground Texture Levels", 9, 1, 0, 10);
widget_choice setting_ground_texture_dim = widget_choice_make("Ground Texture Resolution", old_texture_dims, 6, 2);
widget_slider setting_reshade_delay = widget_slider_make("Reshade Delay", 0, 1, 0, 20);
// Read from old files only: its choice decides the terrain method.
static widget_choice setting_use_fbo = widget_choice_make("Use Framebuffer Objects", no_yes, 2, 1);

enum key_kind {
  KEY_INT,
  KEY_WINDOW_SIZE,  // "%d", but only a size a window can have
  KEY_SLIDER,
  KEY_MAP_SCALE,
  KEY_CHOICE,
  KEY_TEXT,
  KEY_TRACK,
  KEY_GATES,
  KEY_SETUP,
  KEY_HISTORY,
  KEY_BINDINGS,
};

struct config_key {
  const char *key;
  key_kind kind;
  void *setting;
};

// In the order of the file. KEY_GATES, KEY_SETUP, KEY_HISTORY and
// KEY_BINDINGS stand for their groups of lines.
static const config_key keys[] = {
    {"xres", KEY_WINDOW_SIZE, &run_options.xres},
    {"yres", KEY_WINDOW_SIZE, &run_options.yres},
    {"draw_fps", KEY_INT, &draw_fps},
    {"draw_time", KEY_INT, &draw_time},
    {"draw_ping", KEY_INT, &draw_ping},
    {"draw_speed", KEY_INT, &draw_speed},
    {"spy", KEY_INT, &control_settings.spy},
    {"track", KEY_TRACK, nullptr},
    {"record", KEY_CHOICE, &setting_record},
    {"skill", KEY_CHOICE, &setting_skill},
    {"minutes", KEY_SLIDER, &setting_minutes},
    {"laps", KEY_SLIDER, &setting_laps},
    {"slot", KEY_GATES, nullptr},
    {"ghost_fade_distance", KEY_SLIDER, &setting_ghost_fade_distance},
    {"time_trial_abort", KEY_CHOICE, &setting_time_trial_abort},
    {"", KEY_SETUP, nullptr},
    {"video_mode", KEY_CHOICE, &setting_video_mode},
    {"server_name", KEY_TEXT, &setting_server_name},
    {"server_name_hist", KEY_HISTORY, nullptr},
    {"ground_detail", KEY_SLIDER, &setting_ground_detail},
    {"ground_texture_detail", KEY_SLIDER, &setting_ground_texture_detail},
    {"ground_mesh_dim", KEY_CHOICE, &setting_ground_mesh_dim},
    {"ground_texture_levels", KEY_CHOICE, &setting_ground_texture_levels},
    {"ground_texture_dim", KEY_CHOICE, &setting_ground_texture_dim},
    {"ground_texture_dim_new", KEY_CHOICE, &setting_ground_texture_dim_new},
    {"ground_texture_update_rate", KEY_SLIDER, &setting_ground_texture_update_rate},
    {"ground_mipmaps", KEY_CHOICE, &setting_ground_mipmaps},
    {"texture_compress", KEY_CHOICE, &setting_texture_compress},
    {"render_texture", KEY_CHOICE, &setting_render_texture},
    {"use_shader", KEY_CHOICE, &setting_use_shader},
    {"roost_density", KEY_SLIDER, &setting_roost_density},
    {"treadmark_limit", KEY_SLIDER, &setting_treadmark_limit},
    {"reshade_delay", KEY_SLIDER, &setting_reshade_delay},
    {"terrain_resync_rate", KEY_SLIDER, &setting_terrain_resync_rate},
    {"lens_flare", KEY_CHOICE, &setting_lens_flare},
    {"reflections", KEY_CHOICE, &setting_reflections},
    {"hide_rider", KEY_CHOICE, &setting_hide_rider},
    {"rigid_camera", KEY_CHOICE, &setting_rigid_camera},
    {"model_detail", KEY_SLIDER, &setting_model_detail},
    {"model_texture_detail", KEY_SLIDER, &setting_model_texture_detail},
    {"fov", KEY_SLIDER, &setting_fov},
    {"first_person_height", KEY_SLIDER, &setting_first_person_height},
    {"first_person_angle", KEY_SLIDER, &setting_first_person_angle},
    {"first_person_gimbal", KEY_SLIDER, &setting_first_person_gimbal},
    {"third_person_height", KEY_SLIDER, &setting_third_person_height},
    {"third_person_distance", KEY_SLIDER, &setting_third_person_distance},
    {"volume", KEY_SLIDER, &setting_volume},
    {"comp_volume", KEY_SLIDER, &setting_comp_volume},
    {"playback_mode", KEY_CHOICE, &setting_playback_mode},
    {"billboard_optimize_lookahead", KEY_INT, &scene_settings.billboard_optimize_lookahead},
    {"message_lines", KEY_INT, &message_lines},
    {"demo_backups", KEY_INT, &demo_backups},
    {"map_scale", KEY_MAP_SCALE, &setting_map_scale},
    {"", KEY_BINDINGS, nullptr},
};

// The settings-file keys of the twenty bindings, in binding order.
static const char *const binding_keys[CONTROL_BINDING_COUNT] = {
    "throttle_key",   "front_brake_key",  "rear_brake_key",    "left_key",   "right_key",
    "clutch_key",     "upshift_key",      "downshift_key",     "dab_key",    "back_up_key",
    "lean_forward_key", "lean_backward_key", "pause_key",      "step_key",   "rewind_key",
    "skip_key",       "prev_key",         "next_key",          "console_key", "screenshot_key",
};

// The folder of the chosen track: the Track choice's entry once the tracks
// are scanned, else the folder "@config" named.
static const char *chosen_track_folder() {
  const widget_choice &c = setting_track;
  if (setting_track_folders && c.index >= 0 && c.index < c.count)
    return setting_track_folders[c.index];
  return setting_track_folder;
}

void config_write_binding(stream *s, const char *key, const control_binding *binding) {
  if (binding->key_name)
    stream_printf(s, "%s=(k)%s\n", key, binding->key_name);
  else if (binding->axis_name)
    stream_printf(s, "%s=(%f,%f)%s\n", key, binding->axis_zero, binding->axis_one, binding->axis_name);
}

static void write_key(stream *s, const config_key &k) {
  switch (k.kind) {
  case KEY_INT:
  case KEY_WINDOW_SIZE:
    stream_printf(s, "%s=%d\n", k.key, *(int32_t *)k.setting);
    break;
  case KEY_SLIDER:
  case KEY_MAP_SCALE:
    stream_printf(s, "%s=%f\n", k.key, ((widget_slider *)k.setting)->value);
    break;
  case KEY_CHOICE: {
    // A list not built (no display modes) has no name to store.
    const char *name = widget_choice_name((const widget_choice *)k.setting);
    if (name)
      stream_printf(s, "%s=%s\n", k.key, name);
    break;
  }
  case KEY_TEXT:
    stream_printf(s, "%s=%s\n", k.key, ((widget_text *)k.setting)->buffer);
    break;
  case KEY_TRACK:
    stream_printf(s, "%s=%s\n", k.key, chosen_track_folder());
    break;
  case KEY_GATES:
    for (int i = 0; i < MENU_GATES; i++) {
      const char *name = widget_choice_name(&gate_choices[i]);
      if (name)
        stream_printf(s, "slot%02d=%s\n", i, name);
    }
    break;
  case KEY_SETUP:
    setup_write(s);
    break;
  case KEY_HISTORY:
    for (int i = 0; i < SERVER_HISTORY_COUNT; i++)
      stream_printf(s, "%s%02d=%s\n", k.key, i, server_history[i]);
    break;
  case KEY_BINDINGS:
    for (int i = 0; i < CONTROL_BINDING_COUNT; i++)
      config_write_binding(s, binding_keys[i], &control_bindings[i]);
    break;
  }
}

static int write_all(stream *s, void *) {
  for (const config_key &k : keys)
    write_key(s, k);
  return 1;
}

int config_save() { return stream_save_replacing("@config", write_all, nullptr); }

// The entry n of a key made of prefix and two digits ("slot07",
// "server_name_hist15") below count, or -1.
static int numbered_key(const char *key, const char *prefix, int count) {
  size_t n = strlen(prefix);
  if (strncmp(key, prefix, n))
    return -1;
  const char *digits = key + n;
  if (strlen(digits) != 2 || digits[0] < '0' || digits[0] > '9' || digits[1] < '0' || digits[1] > '9')
    return -1;
  int entry = (digits[0] - '0') * 10 + (digits[1] - '0');
  return entry < count ? entry : -1;
}

// A bound name cut to CONFIG_BINDING_NAME_CHARS: the line it is written
// back as ("(k)" or the two ends added) must still fit the reader's 1023
// bytes, or the next read would split it. No key or axis name holds a
// control character; one kept would not survive the next save and read.
static const char *intern_binding_name(const char *name) {
  char cut[CONFIG_BINDING_NAME_CHARS + 1];
  string_copy_printable(cut, sizeof cut, name);
  return string_intern(cut);
}

void config_parse_binding(control_binding *binding, const char *value) {
  while (*value == ' ' || *value == '\t' || *value == '\r' || *value == '\n' || *value == '\f' || *value == '\v')
    value++;
  binding->key_name = nullptr;
  binding->event_code = 0;
  binding->axis_name = nullptr;
  binding->axis_handle = nullptr;
  binding->axis_zero = 0.0f;
  binding->axis_one = 1.0f;
  const char *close = value[0] == '(' ? strchr(value, ')') : nullptr;
  float zero, one;
  if (close && string_scan(value, "(%f,%f)", &zero, &one) == 2) {
    binding->axis_zero = zero;
    binding->axis_one = one;
    binding->axis_name = intern_binding_name(close + 1);
    return;
  }
  if (!strncmp(value, "(k)", 3))
    value += 3;
  binding->key_name = intern_binding_name(value);
}

// Takes one pair of the table's keys; 1 when the key is one of them.
static int read_table_key(const char *key, const char *value) {
  int entry = numbered_key(key, "server_name_hist", SERVER_HISTORY_COUNT);
  if (entry >= 0) {
    size_t n = strlen(value);
    if (n <= SERVER_HISTORY_CHARS - 2)
      memcpy(server_history[entry], value, n + 1);
    return 1;
  }
  entry = numbered_key(key, "slot", MENU_GATES);
  if (entry >= 0) {
    widget_choice_select(&gate_choices[entry], value);
    return 1;
  }
  for (int i = 0; i < CONTROL_BINDING_COUNT; i++)
    if (!strcmp(key, binding_keys[i])) {
      config_parse_binding(&control_bindings[i], value);
      return 1;
    }
  if (!strcmp(key, "use_fbo")) {
    widget_choice_select(&setting_use_fbo, value);
    // Framebuffer objects meant the direct hardware method (entry 2),
    // without them the copying one (entry 1).
    setting_render_texture.index = setting_use_fbo.index == 1 ? 2 : 1;
    return 1;
  }
  if (!strcmp(key, "ground_texture_distance"))
    return 1;
  for (const config_key &k : keys) {
    if (!k.setting || strcmp(k.key, key))
      continue;
    switch (k.kind) {
    case KEY_INT:
    case KEY_WINDOW_SIZE: {
      int32_t v;
      // No window can be made with a size of 0 or less.
      if (string_scan(value, "%d", &v) == 1 && (k.kind == KEY_INT || v > 0))
        *(int32_t *)k.setting = v;
      break;
    }
    case KEY_SLIDER:
      widget_slider_set_text((widget_slider *)k.setting, value);
      break;
    case KEY_MAP_SCALE: {
      float v;
      if (string_scan(value, "%f", &v) == 1 && !std::isnan(v))
        ((widget_slider *)k.setting)->value = v < 0.125f ? 0.125 : v > 8 ? 8 : v;
      break;
    }
    case KEY_CHOICE:
      widget_choice_select((widget_choice *)k.setting, value);
      break;
    case KEY_TEXT:
      widget_text_set((widget_text *)k.setting, value);
      break;
    default:
      break;
    }
    return 1;
  }
  if (!strcmp(key, "track")) {
    setting_track_folder = string_intern(value);
    return 1;
  }
  return 0;
}

int config_read_line(const char *line) {
  const char *equals = strchr(line, '=');
  if (!equals)
    return 0;
  char key[1024];
  size_t key_length = (size_t)(equals - line);
  if (key_length >= sizeof key)
    return 0;
  memcpy(key, line, key_length);
  key[key_length] = 0;
  // A value ends at its line's end or at any other control character: no
  // setting holds one, and one kept in a name would not survive the next
  // save and read.
  char value[1024];
  string_copy_printable(value, sizeof value, equals + 1);
  if (setup_read_pair(key, value))
    return 1;
  return read_table_key(key, value);
}

void config_read(stream *s) {
  char line[1024];
  while (stream_read_line(s, line, sizeof line))
    config_read_line(line);
}

int config_load() {
  stream *s = stream_open("@config", "rb");
  if (!s)
    return 0;
  config_read(s);
  stream_close(s);
  return 1;
}
