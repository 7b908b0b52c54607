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
// texture, with their height above the ground. 1, or 0 when a write failed.
int billboards_write(stream *s);
// Replaces "@" + track folder + "/billboards" through a temporary file; 0
// ("Can't open 'billboards'", the old file kept) when that fails.
int billboards_save();
// "Warning: can't read '<file>' line: <text>" for a track-file line that
// is malformed or names something outside the search folders; the line is
// quoted as string_quote makes it.
void track_file_warning(const char *file, const char *line);
// A track file may add as many statues, and as many billboards, as a
// script may: more only fill memory and the loading time.
enum { TRACK_FILE_OBJECTS_MAX = 65536 };
// The one log line for a track file that holds more objects than that:
// "'<file>' holds more than 65536 <kind>: the rest are ignored".
void track_file_full(const char *file, const char *kind);
