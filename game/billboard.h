// Billboards: camera-facing sprites standing on the ground (roost
// particles, flaggers, the track's banners and trees, the script's), and
// the track's "billboards" file. Main thread only.
#pragma once

#include "state/game_state.h"

#include <cstdint>

struct stream;

// The sprite record (struct billboard, 36 bytes) is in state/game_state.h.

// Adds a billboard on the current terrain; a "#rrggbb#" prefix of the
// texture name is its tint. The name may be null (no texture). Returns its
// index, or -1 when the arrays could not grow.
int32_t billboard_add(float x, float height, float z, float size, float aspect, const char *texture);
// The billboard at index i, or null.
billboard *billboard_at(int32_t i);
// Reads "billboards" entries until one does not match; a malformed line
// or an unsafe name is reported with its text. Returns the number added.
int32_t billboards_read(stream *s);
// Writes the billboards from first_script_billboard on that have a named
// texture, with their height above the ground. 1 when written.
int billboards_write(stream *s);
// Writes "@" + track folder + "/billboards"; 0 ("Can't open 'billboards'")
// when it does not open.
int billboards_save();
// "Warning: can't read '<file>' line: <text>" for a track-file line that
// is malformed or names something outside the search folders.
void track_file_warning(const char *file, const char *line);
