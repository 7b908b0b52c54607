// The console commands behind console_line's table, each on its argument
// text (leading white space already skipped). Each returns 1 (the line is
// taken) but for the silent refusals of "pipe" and "camangle" without a
// bike in the viewed slot (0). Every failure is a message; nothing here
// ends the program. Main thread only.
#pragma once

#include "core/stream.h"

#include <cstdint>

struct camera_key;

// ---------------------------------------------------------------- key frames
// (frontend/console_commands.cpp, with the table and the other commands)

// The key of the free camera now: its position, the quaternion of its yaw
// and pitch (the yaw turn after the pitch turn), the field-of-view
// setting and the current tic.
camera_key console_key_from_free_camera();
// The key "deletekey" removes at tic: -1 with at most one key (the list
// is emptied), else the first key in list order whose tic is after tic,
// the last key when none is.
int32_t console_key_to_delete(int32_t tic);

// ---------------------------------------------------------------- files and upload
// (frontend/console_files.cpp)

// Writes "@" + the track folder + ".trackinfo" (dir, longname, firstlap,
// normallap, gatecount, hash); nothing without a track or on failure.
int console_savetrackinfo(const char *args);
// Writes "@frametimes.txt" and empties the frame-time log; on failure the
// log stays and the error is printed.
int console_saveframetimes(const char *args);
// Reads "@setups/" + args into the setup records, selects the textures it
// names and hands the setup to a local rider's standing bike.
// The "key=value" lines of a setup file into setup_read_pair, as
// "readsetup" reads them: the key before the first "=", the value without
// its line end; a line past the line buffer is cut and its rest dropped.
void console_read_setup_lines(stream *s);
int console_readsetup(const char *args);
// Writes the setup to "@setups/" + args.
int console_writesetup(const char *args);
// Replaces the key-frame path with "@keycam/" + args up to its first bad
// line; without a file the path stays.
int console_readkeys(const char *args);
// Writes the key-frame path to "@keycam/" + args.
int console_writekeys(const char *args);
// Opens "@outgoing/" + args for the upload and announces it to the server.
int console_sendfile(const char *args);
// Prints every file-index entry whose description ends with args (any
// case); all of them for an empty args.
int console_listfiles(const char *args);
