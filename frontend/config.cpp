#include "frontend/config.h"

#include "core/stream.h"
#include "core/text.h"
#include "core/console_globals.h"
#include "state/settings.h"
#include "state/run_options.h"

#include <cstring>

enum key_kind { KEY_INT, KEY_SLIDER, KEY_CHOICE, KEY_TEXT, KEY_TRACK, KEY_HISTORY };

struct config_key {
  const char *key;
  key_kind kind;
  void *setting;
};

// In the order of the file.
static const config_key keys[] = {
    {"xres", KEY_INT, &run_options.xres},
    {"yres", KEY_INT, &run_options.yres},
    {"draw_fps", KEY_INT, &draw_fps},
    {"draw_time", KEY_INT, &draw_time},
    {"draw_ping", KEY_INT, &draw_ping},
    {"draw_speed", KEY_INT, &draw_speed},
    {"track", KEY_TRACK, nullptr},
    {"record", KEY_CHOICE, &setting_record},
    {"skill", KEY_CHOICE, &setting_skill},
    {"minutes", KEY_SLIDER, &setting_minutes},
    {"laps", KEY_SLIDER, &setting_laps},
    {"video_mode", KEY_CHOICE, &setting_video_mode},
    {"server_name", KEY_TEXT, &setting_server_name},
    {"server_name_hist", KEY_HISTORY, nullptr},
    {"ground_detail", KEY_SLIDER, &setting_ground_detail},
    {"ground_mesh_dim", KEY_CHOICE, &setting_ground_mesh_dim},
    {"ground_texture_levels", KEY_CHOICE, &setting_ground_texture_levels},
    {"ground_texture_dim_new", KEY_CHOICE, &setting_ground_texture_dim_new},
    {"ground_texture_update_rate", KEY_SLIDER, &setting_ground_texture_update_rate},
    {"ground_mipmaps", KEY_CHOICE, &setting_ground_mipmaps},
    {"texture_compress", KEY_CHOICE, &setting_texture_compress},
    {"roost_density", KEY_SLIDER, &setting_roost_density},
    {"treadmark_limit", KEY_SLIDER, &setting_treadmark_limit},
    {"terrain_resync_rate", KEY_SLIDER, &setting_terrain_resync_rate},
    {"reflections", KEY_CHOICE, &setting_reflections},
    {"model_detail", KEY_SLIDER, &setting_model_detail},
    {"model_texture_detail", KEY_SLIDER, &setting_model_texture_detail},
    {"fov", KEY_SLIDER, &setting_fov},
    {"message_lines", KEY_INT, &message_lines},
    {"demo_backups", KEY_INT, &demo_backups},
    {"map_scale", KEY_SLIDER, &setting_map_scale},
};

// The folder of the chosen track: the Track choice's entry once the tracks
// are scanned, else the folder "@config" named.
static const char *chosen_track_folder() {
  const widget_choice &c = setting_track;
  if (setting_track_folders && c.index >= 0 && c.index < c.count)
    return setting_track_folders[c.index];
  return setting_track_folder;
}

static void write_key(stream *s, const config_key &k) {
  switch (k.kind) {
  case KEY_INT:
    stream_printf(s, "%s=%d\n", k.key, *(int32_t *)k.setting);
    break;
  case KEY_SLIDER:
    stream_printf(s, "%s=%f\n", k.key, ((widget_slider *)k.setting)->value);
    break;
  case KEY_CHOICE: {
    const widget_choice *c = (const widget_choice *)k.setting;
    // A list not built (no display modes) has no name to store.
    if (c->names && c->index >= 0 && c->index < c->count && c->names[c->index])
      stream_printf(s, "%s=%s\n", k.key, c->names[c->index]);
    break;
  }
  case KEY_TEXT:
    stream_printf(s, "%s=%s\n", k.key, ((widget_text *)k.setting)->buffer);
    break;
  case KEY_TRACK:
    stream_printf(s, "%s=%s\n", k.key, chosen_track_folder());
    break;
  case KEY_HISTORY:
    for (int i = 0; i < SERVER_HISTORY_COUNT; i++)
      stream_printf(s, "%s%02d=%s\n", k.key, i, server_history[i]);
    break;
  }
}

int config_save() {
  stream *s = stream_open("@config", "wb");
  if (!s)
    return 0;
  for (const config_key &k : keys)
    write_key(s, k);
  stream_close(s);
  return 1;
}

// The history entry a key "server_name_hist%02d" names, or -1.
static int history_entry(const char *key) {
  size_t n = strlen("server_name_hist");
  if (strncmp(key, "server_name_hist", n))
    return -1;
  const char *digits = key + n;
  if (strlen(digits) != 2 || digits[0] < '0' || digits[0] > '9' || digits[1] < '0' || digits[1] > '9')
    return -1;
  int entry = (digits[0] - '0') * 10 + (digits[1] - '0');
  return entry < SERVER_HISTORY_COUNT ? entry : -1;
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
  char value[1024];
  string_format(value, sizeof value, "%s", equals + 1);
  size_t n = strlen(value);
  while (n > 0 && (value[n - 1] == '\r' || value[n - 1] == '\n'))
    value[--n] = 0;

  int entry = history_entry(key);
  if (entry >= 0) {
    if (n <= SERVER_HISTORY_CHARS - 2)
      memcpy(server_history[entry], value, n + 1);
    return 1;
  }
  for (const config_key &k : keys) {
    if (k.kind == KEY_HISTORY || strcmp(k.key, key))
      continue;
    switch (k.kind) {
    case KEY_INT: {
      int32_t v;
      if (string_scan(value, "%d", &v) == 1)
        *(int32_t *)k.setting = v;
      break;
    }
    case KEY_SLIDER:
      widget_slider_set_text((widget_slider *)k.setting, value);
      break;
    case KEY_CHOICE:
      widget_choice_select((widget_choice *)k.setting, value);
      break;
    case KEY_TEXT:
      widget_text_set((widget_text *)k.setting, value);
      break;
    case KEY_TRACK:
      setting_track_folder = string_intern(value);
      break;
    case KEY_HISTORY:
      break;
    }
    return 1;
  }
  return 0;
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
