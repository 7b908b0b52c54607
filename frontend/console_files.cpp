// The console's file commands: the track info and frame-time files, setup
// files, camera key files, the file index listing and the announcement of
// a file upload. Every file is written to a temporary file renamed into
// place, so a failed write never leaves a half-written file nor loses
// the old one. Names the player types are appended to a folder of the
// user folder; the stream layer refuses ".." parts and absolute names.
#include "frontend/console_commands.h"

#include "core/console.h"
#include "core/file_index.h"
#include "core/stream.h"
#include "core/text.h"
#include "frontend/setup.h"
#include "frontend/texture_lists.h"
#include "game/cameras.h"
#include "game/frame_loop.h"
#include "net/net_commands.h"
#include "state/game_state.h"
#include "state/settings.h"
#include "state/setup_records.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <strings.h>

enum {
  FILE_NAME_BYTES = 1024,  // "@" names the commands build, with the terminator
  FILE_LINE_BYTES = 1024,  // lines of setup and key files, with the terminator
};

static int is_space(char c) { return isspace((unsigned char)c) != 0; }

// folder + args, cut to 1023 characters, trailing white space removed; 0
// when no name is left after the folder.
static int name_in_folder(const char *folder, const char *args, char (&out)[FILE_NAME_BYTES]) {
  string_format(out, sizeof out, "%s%s", folder, args ? args : "");
  size_t n = strlen(out), base = strlen(folder);
  while (n > base && is_space(out[n - 1]))
    out[--n] = 0;
  return n > base;
}

// One line of up to FILE_LINE_BYTES - 1 characters; the rest of a longer
// line is skipped. 0 at the end of the file.
static int read_whole_line(stream *s, char (&line)[FILE_LINE_BYTES]) {
  if (!stream_read_line(s, line, sizeof line))
    return 0;
  size_t n = strlen(line);
  if (n == sizeof line - 1 && line[n - 1] != '\n') {
    char rest[FILE_LINE_BYTES];
    while (stream_read_line(s, rest, sizeof rest) && !strchr(rest, '\n')) {
    }
  }
  return 1;
}

// ---------------------------------------------------------------- track info

static int write_track_info(stream *s, void *) {
  const game_state_record &g = game_state;
  const char *long_name = g.track_folder;
  for (int32_t i = 0; setting_track_folders && i < setting_track.count; i++)
    if (setting_track_folders[i] && setting_track.names && !strcmp(setting_track_folders[i], g.track_folder)) {
      long_name = setting_track.names[i];
      break;
    }
  stream_printf(s, "dir=%s\n", g.track_folder);
  stream_printf(s, "longname=%s\n", long_name);
  stream_printf(s, "firstlap=%d\n", g.first_lap_length);
  stream_printf(s, "normallap=%d\n", g.normal_lap_length);
  stream_printf(s, "gatecount=%d\n", g.gate_count);
  stream_puts(s, "hash=");
  for (uint8_t byte : g.track_hash)
    stream_printf(s, "%02x", byte);
  return stream_puts(s, "\n") >= 0;
}

int console_savetrackinfo(const char *) {
  if (!game_state.track_folder)
    return 1;
  char name[FILE_NAME_BYTES];
  string_format(name, sizeof name, "@%s.trackinfo", game_state.track_folder);
  // A file that cannot be written is not reported, as the game always did.
  if (stream_save_replacing(name, write_track_info, nullptr)) {
    char line[CONSOLE_LINE_CHARS];
    string_format(line, sizeof line, "Track info saved to %s.trackinfo", game_state.track_folder);
    console_print(line);
  }
  return 1;
}

// ---------------------------------------------------------------- frame times

static int write_frame_times(stream *s, void *) {
  for (int32_t i = 0; i < frame_time_count; i++)
    if (stream_printf(s, "%f\n", frame_time_log[i]) < 0)
      return 0;
  return 1;
}

int console_saveframetimes(const char *) {
  if (!stream_save_replacing("@frametimes.txt", write_frame_times, nullptr)) {
    console_print("Error opening \"frametimes.txt\" for writing");
    return 1;
  }
  frame_time_count = 0;
  console_print("Frame times saved to \"frametimes.txt\"");
  return 1;
}

// ---------------------------------------------------------------- setups

void console_read_setup_lines(stream *s) {
  char line[FILE_LINE_BYTES];
  while (read_whole_line(s, line)) {
    char *eq = strchr(line, '=');
    if (!eq)
      continue;
    *eq = 0;
    char *value = eq + 1;
    size_t n = strlen(value);
    while (n > 0 && (value[n - 1] == '\r' || value[n - 1] == '\n'))
      value[--n] = 0;
    setup_read_pair(line, value);
  }
}

int console_readsetup(const char *args) {
  char name[FILE_NAME_BYTES];
  stream *s = name_in_folder("@setups/", args, name) ? stream_open(name, "rb") : nullptr;
  if (s) {
    // Only the texture names this file gives are selected afterwards.
    for (char *pending : setup_pending_textures)
      pending[0] = 0;
    console_read_setup_lines(s);
    stream_close(s);
    texture_lists_rebuild_bike();
    setup_select_pending_textures();
    console_print("Setup updated");
  } else {
    console_print("Error reading setup");
  }
  client_info_pending = 1;
  if (viewed_slot >= 0 && viewed_slot < MAX_SLOTS && game_state.bikes[viewed_slot] &&
      game_state.slot_status[viewed_slot] == SLOT_LOCAL)
    setup_apply_if_stopped(game_state.bikes[viewed_slot]);
  return 1;
}

static int write_setup(stream *s, void *) {
  setup_write(s);
  return 1;  // a failed write shows in the flush before the rename
}

int console_writesetup(const char *args) {
  char name[FILE_NAME_BYTES];
  int ok = name_in_folder("@setups/", args, name) && stream_save_replacing(name, write_setup, nullptr);
  console_print(ok ? "Setup written" : "Error writing setup");
  return 1;
}

// ---------------------------------------------------------------- camera keys

static int write_keys(stream *s, void *) {
  const camera_key *k = (const camera_key *)camera_keys.data;
  for (int32_t i = 0; i < camera_keys.count; i++)
    if (stream_printf(s, "%.4f %.4f %.4f %.4f %.4f %.4f %.4f %.2f %d\n", k[i].x, k[i].y, k[i].z, k[i].qx, k[i].qy,
                      k[i].qz, k[i].qw, k[i].fov, k[i].tic) < 0)
      return 0;
  return 1;
}

// The argument without its leading and trailing white space after
// "@keycam/"; 0 when there is none.
static int key_file_name(const char *args, char (&name)[FILE_NAME_BYTES]) {
  while (args && is_space(*args))
    args++;
  return name_in_folder("@keycam/", args, name);
}

int console_writekeys(const char *args) {
  char name[FILE_NAME_BYTES];
  int ok = key_file_name(args, name) && stream_save_replacing(name, write_keys, nullptr);
  console_print(ok ? "Camera keys saved" : "Error saving camera keys");
  return 1;
}

// Bounds of a key read from a file. The path interpolates between keys
// and draws from the result: a number that is not finite, or so large
// that the cubic overflows, would leave the view at NaN or infinity, and
// a field of view near 0 or 180 degrees makes no projection. Keys the
// game writes stay well inside (unit quaternions, the 10..170 degrees of
// the setting, positions a free camera reaches). A quaternion far from
// unit length is made unit; one near zero names no rotation.
static const float KEY_POSITION_MAX = 1e7f;  // feet from the origin on each axis
static const float KEY_QUATERNION_MAX = 2;  // each part
static const float KEY_FOV_MIN = 1, KEY_FOV_MAX = 179;  // degrees

// One key line: nine values within the bounds above, the quaternion made
// unit; 0 otherwise.
static int parse_key(const char *line, camera_key *k) {
  if (string_scan(line, "%f %f %f %f %f %f %f %f %d", &k->x, &k->y, &k->z, &k->qx, &k->qy, &k->qz, &k->qw, &k->fov,
                  &k->tic) != 9)
    return 0;
  // Comparisons written so that NaN fails them.
  for (float v : {k->x, k->y, k->z})
    if (!(std::fabs(v) <= KEY_POSITION_MAX))
      return 0;
  for (float v : {k->qx, k->qy, k->qz, k->qw})
    if (!(std::fabs(v) <= KEY_QUATERNION_MAX))
      return 0;
  // A rotation from any other than a unit quaternion would skew the view;
  // keys as written (four decimals) are unit enough and stay as they are.
  double n = std::sqrt((double)k->qx * k->qx + (double)k->qy * k->qy + (double)k->qz * k->qz + (double)k->qw * k->qw);
  if (n < 0.5)
    return 0;
  if (std::fabs(n - 1) > 0.001) {
    k->qx = (float)(k->qx / n), k->qy = (float)(k->qy / n), k->qz = (float)(k->qz / n), k->qw = (float)(k->qw / n);
  }
  return k->fov >= KEY_FOV_MIN && k->fov <= KEY_FOV_MAX;
}

int console_readkeys(const char *args) {
  char name[FILE_NAME_BYTES];
  stream *s = key_file_name(args, name) ? stream_open(name, "rb") : nullptr;
  if (!s) {
    console_print("Error reading camera keys");
    return 1;
  }
  camera_keys.count = 0;
  if (!camera_keys.elem_size)
    arr_init(&camera_keys, sizeof(camera_key));
  char line[FILE_LINE_BYTES];
  int ok = 1;
  while (ok && read_whole_line(s, line)) {
    camera_key k;
    // The keys stay in file order; a key that finds no room is skipped.
    if ((ok = parse_key(line, &k)))
      arr_append(&camera_keys, &k);
  }
  stream_close(s);
  console_print(ok ? "Camera keys updated" : "Error reading camera keys");
  return 1;
}

// ---------------------------------------------------------------- file index

int console_listfiles(const char *args) {
  char suffix[FILE_NAME_BYTES];
  string_format(suffix, sizeof suffix, "%s", args ? args : "");
  size_t n = strlen(suffix);
  while (n > 0 && is_space(suffix[n - 1]))
    suffix[--n] = 0;
  char text[2 * FILE_NAME_BYTES];
  for (int i = 0; file_index_describe(i, text, sizeof text); i++) {
    size_t t = strlen(text);
    if (t >= n && !strcasecmp(text + t - n, suffix))
      console_print(text);
  }
  return 1;
}

// ---------------------------------------------------------------- upload

static int upload_name_ok(const char *name) {
  for (const char *p = name; *p; p++) {
    char c = *p;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.'))
      return 0;
  }
  return 1;
}

int console_sendfile(const char *args) {
  char file[FILE_NAME_BYTES + 16];
  string_format(file, sizeof file, "%s", args ? args : "");
  size_t n = strlen(file);
  while (n > 0 && is_space(file[n - 1]))
    file[--n] = 0;
  if (!upload_name_ok(file)) {
    console_print("Filename may only contain alphanumeric characters, '_' or '.'");
    return 1;
  }
  // "@outgoing/" and the terminator, and "namefile " later, must fit.
  if (n + 11 > FILE_NAME_BYTES) {
    console_print("Filename too long");
    return 1;
  }
  // The announcement closes the transfer before it.
  if (net_upload_active())
    console_print("Stopping previous transfer");
  // Only regular files open: a name such as ".." names no file to send.
  // Offline the announcement says "Not connected to server".
  if (!net_upload_announce(file)) {
    console_print("Can't open file");
    return 1;
  }
  console_print("Sending file");
  return 1;
}
