// The settings file "@config" in the user folder: one "key=value" line per
// setting, read once at start-up after the defaults are in place (the
// command line then wins over it) and written back at shutdown. A key that
// is unknown or a value that does not fit changes nothing, silently. Also
// the history of the server names last connected to (state/settings.h).
// Main thread only.
#pragma once

struct stream;

// Writes every setting to "@config"; 0 when the file cannot be opened
// (nothing written, the old file kept).
int config_save();
// Reads "@config"; 0 when there is none (every setting keeps its value).
int config_load();
// Reads the settings from an open stream, line by line (the reader of
// config_load, for any source).
void config_read(stream *s);
// Takes one "key=value" line (without or with its line end); 1 when the key
// is one of the settings, whether or not the value fitted.
int config_read_line(const char *line);
