/*
 * Finds tracks by their terrain files in the file index and keeps two parallel arrays, folders and
 * display names, sorted together by name. track_scan builds the arrays aside, frees the old list
 * and then installs the new one, and the Track setting borrows the same pointers. Start-up goes
 * through track_list_start, which scans before it looks up a name; later lookups return the list's
 * own text. Those pointers hold until track_list_free, which a successful rescan also calls.
 */
#include "game/track_list.h"

#include "core/console.h"
#include "core/file_index.h"
#include "core/loading.h"
#include "core/mem.h"
#include "core/stream.h"
#include "core/text.h"
#include "state/settings.h"
#include "state/run_options.h"
#include "platform/velk.h"
#include "render/tex.h"

#include <cstring>

int32_t track_list_count;
// Entry i here and entry i of track_list_names describe the same track; a reordering must move
// both.
char **track_list_folders;
char **track_list_names;

// Takes exactly n bytes and adds the terminator, so a folder can be cut out of the middle of a
// longer index name.
static char *copy_text(const char *text, size_t n) {
  char *copy = (char *)mem_alloc_or_die(n + 1);
  memcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}

char *track_read_display_name(stream *s) {
  size_t capacity = 16, length = 0;
  char *name = (char *)mem_alloc_or_die(capacity);
  for (;;) {
    int c = stream_getc(s);
    if (c < 0 || c == 0 || c == '\r' || c == '\n')
      break;
    // Keeps one byte free for the terminator: with capacity 16 the buffer doubles to 32 once 15
    // characters are stored and another arrives.
    if (length + 1 >= capacity) {
      char *grown = (char *)mem_realloc(name, capacity * 2);
      if (!grown)
        fatal_out_of_memory();
      name = grown;
      capacity *= 2;
    }
    name[length++] = (char)c;
  }
  name[length] = 0;
  // Shrinking is only a saving, so if it fails the larger buffer is returned instead.
  char *shrunk = (char *)mem_realloc(name, length + 1);
  return shrunk ? shrunk : name;
}

void track_file_name(char *buffer, int size, const char *folder, const char *file) {
  string_format(buffer, (size_t)size, "@%s/%s", folder, file);
}

uint32_t track_map_texture(const char *folder) {
  char name[1100];
  track_file_name(name, sizeof name, folder, "map.png");
  return tex_load(name);
}

// Byte order of the two names with A-Z taken as a-z; a prefix sorts first.
static int name_order(const char *a, const char *b) {
  for (;; a++, b++) {
    // Bytes are compared unsigned, so non-ASCII ones sort after the ASCII letters. A shorter name
    // ends in 0, which is less than any byte the longer one has there.
    int ca = (unsigned char)*a, cb = (unsigned char)*b;
    if (ca >= 'A' && ca <= 'Z')
      ca += 'a' - 'A';
    if (cb >= 'A' && cb <= 'Z')
      cb += 'a' - 'A';
    if (ca != cb || !ca)
      return ca - cb;
  }
}

// The folder of a terrain file's index name, or null when it names none.
static const char *terrain_folder_end(const char *name) {
  // The leading slash is part of the match, so a terrain file without a folder is passed over. For
  // "tracks/oval/terrain.hf.gz" the result points at the second slash, and the 11 bytes before it
  // are the folder.
  const char *ends[] = {"/terrain.hf", "/terrain.hf.gz"};
  for (const char *end : ends)
    if (string_ends_with(name, end))
      return name + strlen(name) - strlen(end);
  return nullptr;
}

int track_scan() {
  const char **names = file_index_build();
  if (!names)
    return 0;
  growable_array folders, displays;
  if (!arr_init(&folders, (int32_t)sizeof(char *)) || !arr_init(&displays, (int32_t)sizeof(char *)))
    fatal_out_of_memory();
  for (const char **n = names; *n; n++) {
    const char *end = terrain_folder_end(*n);
    if (!end)
      continue;
    size_t length = (size_t)(end - *n);
    // "terrain.hf" beside "terrain.hf.gz" is one track, not two.
    int seen = 0;
    for (int32_t i = 0; i < folders.count && !seen; i++) {
      const char *f = ((char **)folders.data)[i];
      // Lengths must agree before the bytes are compared; otherwise "oval" would count as seen
      // once "oval2" is listed.
      seen = strlen(f) == length && !strncmp(f, *n, length);
    }
    if (seen)
      continue;
    loading_busy_tick();
    char *folder = copy_text(*n, length);
    char *display;
    stream *desc = stream_open_in_dir(folder, "desc", "rb");
    if (desc) {
      display = track_read_display_name(desc);
      stream_close(desc);
    } else {
      // A track without a "desc" file shows its folder as its name, in a separate copy because
      // both texts are freed on their own.
      display = copy_text(folder, length);
    }
    if (!arr_append(&folders, &folder) || !arr_append(&displays, &display))
      fatal_out_of_memory();
  }
  int32_t count = folders.count;
  // Returns before the old list is touched, so a scan that finds nothing leaves it in place.
  if (!count) {
    arr_free(&folders);
    arr_free(&displays);
    return 0;
  }
  char **f = (char **)arr_detach(&folders);
  char **d = (char **)arr_detach(&displays);
  // An exchange sort: each position takes the first of the later entries.
  for (int32_t i = 0; i + 1 < count; i++)
    for (int32_t j = i + 1; j < count; j++)
      if (name_order(d[j], d[i]) < 0) {
        // Folder and name are exchanged together to keep the two arrays matched.
        char *t = d[i];
        d[i] = d[j];
        d[j] = t;
        t = f[i];
        f[i] = f[j];
        f[j] = t;
      }
  if (run_options.verbose)
    for (int32_t i = 0; i < count; i++)
      velk_log("%s -> %s\n", f[i], d[i]);
  // Freeing also clears the setting's pointers, so this has to come before the new arrays are
  // assigned.
  track_list_free();
  track_list_folders = f;
  track_list_names = d;
  track_list_count = count;
  setting_track.names = track_list_names;
  setting_track.count = count;
  setting_track_folders = track_list_folders;
  // A choice left from a longer list would index past the end, so it falls back to the first
  // track.
  if (setting_track.index >= count)
    setting_track.index = 0;
  return 1;
}

int track_list_start(const char *named, const char **found, char *message, int size) {
  *found = nullptr;
  message[0] = 0;
  if (!track_scan()) {
    string_format(message, (size_t)size, "No tracks found\n");
    return 0;
  }
  // The player's own choice must be an installed track rather than
  // silently race another one.
  if (named) {
    int i = track_list_find(named);
    if (i < 0) {
      string_format(message, (size_t)size, "Track '%.900s' not found\n", named);
      return 0;
    }
    *found = track_list_folders[i];
  }
  // Without a named track the folder from the settings is looked up; if that is not installed, the
  // index stays as track_scan left it.
  int chosen = track_list_find(named ? named : setting_track_folder);
  if (chosen >= 0)
    setting_track.index = chosen;
  return 1;
}

int track_list_find(const char *folder) {
  if (!folder)
    return -1;
  // The exact pass covers the whole list before letter case is ignored, so of two folders "Oval"
  // and "oval" each can still be chosen by its own spelling.
  for (int32_t i = 0; i < track_list_count; i++)
    if (!strcmp(track_list_folders[i], folder))
      return i;
  for (int32_t i = 0; i < track_list_count; i++)
    if (!name_order(track_list_folders[i], folder))
      return i;
  return -1;
}

const char *track_list_accept(const char *folder) {
  // The returned pointer belongs to the list and must not be freed or kept beyond track_list_free.
  int i = track_list_find(folder);
  if (i >= 0)
    return track_list_folders[i];
  char text[256];
  string_format(text, sizeof text, "Unknown track '%.200s'", folder ? folder : "");
  console_print(text);
  return nullptr;
}

void track_list_free() {
  for (int32_t i = 0; i < track_list_count; i++) {
    mem_free(track_list_folders[i]);
    mem_free(track_list_names[i]);
  }
  mem_free(track_list_folders);
  mem_free(track_list_names);
  track_list_folders = track_list_names = nullptr;
  track_list_count = 0;
  // The setting only borrowed these arrays, so its pointers and count are cleared with them rather
  // than left on freed memory.
  setting_track.names = nullptr;
  setting_track.count = 0;
  setting_track_folders = nullptr;
}
