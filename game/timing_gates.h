// The track's "timing_gates" file: the starting gates (with their gate
// statues), the checkpoints and the first-lap and normal-lap lists. A good
// read also sizes the racing-line table. Untrusted input: every number is
// checked, counts are capped, non-finite values are refused. Main thread.
#pragma once

#include <cstdint>

struct stream;

enum {
  TIMING_TOKEN_MAX = 80,  // keywords are read as tokens of at most this
};

// Reads the file at path (an "@" name or a path) into game_state: gates
// placed as statues, checkpoints, lap lists, section counts and a cleared
// racing-line table. On any error the track has no timing (message in the
// log); gates placed before the error stay. A missing file is no timing,
// silently.
void timing_gates_load(const char *path);
// The same from an open stream (not closed here).
void timing_gates_read(stream *s);
// Writes the current gates, checkpoints and lap lists in the file's form.
// 1, or 0 when a write failed.
int timing_gates_write(stream *s);
// Replaces "@" + track folder + "/timing_gates" through a temporary file;
// 1, or 0 after "Can't open 'timing_gates'" on the console (the old file
// kept).
int timing_gates_save();
