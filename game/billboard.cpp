// Billboards and the track's "billboards" file.
#include "game/billboard.h"

#include "core/app.h"
#include "core/console.h"
#include "core/stream.h"
#include "core/text.h"
#include "state/game_state.h"
#include "game/statue.h"
#include "game/track_objects.h"
#include "platform/velk.h"
#include "render/tex.h"

#include <cmath>
#include <cstdio>
#include <cstring>

static_assert(sizeof(billboard) == 36, "billboard records are 36 bytes");

// The record is filled completely before anything is stored, so a failure leaves the billboards as
// they were.
int32_t billboard_add(float x, float height, float z, float size, float aspect, const char *texture) {
  game_state_record &g = game_state;
  // Each array gets its element size on first use. An array that already holds entries of another
  // size is not converted; the call then fails with -1.
  if ((g.billboards.elem_size != (int32_t)sizeof(billboard) &&
       (g.billboards.count > 0 || !arr_init(&g.billboards, sizeof(billboard)))) ||
      (g.billboard_keys.elem_size != 4 && (g.billboard_keys.count > 0 || !arr_init(&g.billboard_keys, 4))))
    return -1;
  billboard b = {};
  // Opaque white is the colour of a name without a tint, so it must be set before name_after_tint
  // runs.
  b.color[0] = b.color[1] = b.color[2] = b.color[3] = 255;
  const char *name = name_after_tint(texture, b.color);
  // Headless (no window: a server, the simulation tests and benchmarks)
  // there is no GL to take the texture; the billboard still stands.
  b.texture = name && name[0] && app_window() ? (int32_t)tex_load(name) : 0;
  b.x = x;
  b.z = z;
  b.size = size;
  b.height = height;
  b.aspect = aspect;
  // y is absolute, while height stays relative to the ground for billboards_write.
  b.y = track_ground_height(g.terrain, x, z) + height;
  // Two zeroed sort keys per billboard; taken back when the billboard
  // itself cannot be stored.
  const int32_t zero = 0;
  // Keys stay at two per billboard: with 7 billboards there are 14, and if the second append fails
  // the count goes from 15 back to 14.
  int32_t keys = g.billboard_keys.count;
  if (!arr_append(&g.billboard_keys, &zero) || !arr_append(&g.billboard_keys, &zero) ||
      !arr_append(&g.billboards, &b)) {
    g.billboard_keys.count = keys;
    return -1;
  }
  return g.billboards.count - 1;
}

billboard *billboard_at(int32_t i) {
  growable_array &all = game_state.billboards;
  // The element size also rules out an array that billboard_add has not set up.
  if (i < 0 || i >= all.count || all.elem_size != (int32_t)sizeof(billboard))
    return nullptr;
  return (billboard *)arr_at(&all, i);
}

void track_file_warning(const char *file, const char *line) {
  char message[1200], quote[STRING_QUOTE_BYTES];
  snprintf(message, sizeof message, "Warning: can't read '%s' line: %s", file, string_quote(line, quote));
  console_print(message);
}

void track_file_full(const char *file, const char *kind) {
  velk_log("'%s' holds more than %d %s: the rest are ignored\n", file, (int)TRACK_FILE_OBJECTS_MAX, kind);
}

int32_t billboards_read(stream *s) {
  int32_t added = 0;
  char line[2048];
  while (stream_read_line(s, line, sizeof line)) {
    char first[2];
    if (string_scan(line, " %1s", first) != 1)
      continue;  // blank line
    float v[5];
    static char name[1024];
    // Fields are [x height z], size, aspect and texture. A line of another shape ends the reading,
    // while a well-formed line with a bad value is skipped.
    if (string_scan(line, " [ %f %f %f ] %f %f %1023s", &v[0], &v[1], &v[2], &v[3], &v[4], name) != 6) {
      track_file_warning("billboards", line);
      break;
    }
    int finite = 1;
    for (float f : v)
      finite = finite && std::isfinite(f);
    if (!finite || !script_name_ok(name, 1)) {
      track_file_warning("billboards", line);
      continue;
    }
    // Tested after the line has passed its checks, so the log line appears only when a further
    // usable entry exists.
    if (added == TRACK_FILE_OBJECTS_MAX) {
      track_file_full("billboards", "billboards");
      break;
    }
    if (billboard_add(v[0], v[1], v[2], v[3], v[4], name) < 0)
      break;
    added++;
  }
  return added;
}

int billboards_write(stream *s) {
  game_state_record &g = game_state;
  int ok = 1;
  // Entries with texture 0, as added without a window, have no name to write and are skipped.
  for (int32_t i = g.first_script_billboard > 0 ? g.first_script_billboard : 0; i < g.billboards.count; i++) {
    const billboard *b = billboard_at(i);
    const char *name = b && b->texture ? tex_name((GLuint)b->texture) : nullptr;
    if (!name)
      continue;
    // Writes height and not y, because billboards_read adds the ground again through
    // billboard_add.
    ok &= stream_printf(s, "[%f %f %f] %f %f ", b->x, b->height, b->z, b->size, b->aspect) >= 0;
    // White needs no prefix; a pure red tint is written as "#ff0000#" before the name. Alpha is
    // not written.
    if (b->color[0] == 255 && b->color[1] == 255 && b->color[2] == 255)
      ok &= stream_printf(s, "%s\n", name) >= 0;
    else
      ok &= stream_printf(s, "#%02x%02x%02x#%s\n", b->color[0], b->color[1], b->color[2], name) >= 0;
  }
  return ok;
}

int billboards_save() { return track_file_save("billboards", billboards_write); }
