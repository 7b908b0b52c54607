// The settings file "@config" in the user folder: one "key=value" line per
// setting, read once at start-up after the defaults are in place (the
// command line then wins over it) and written back at shutdown through a
// temporary file, so a failed write keeps the old one. A key that is
// unknown or a value that does not fit changes nothing, silently; a write
// keeps only the settings' own lines. The history of the server names last
// connected to is state/settings.h's. Main thread only.
#pragma once

#include "state/widget_records.h"

struct control_binding;
struct stream;

// Records only the file keeps (no screen shows them).
extern widget_slider setting_ground_texture_detail;
extern widget_choice setting_ground_texture_dim;
extern widget_slider setting_reshade_delay;

// Writes every setting to "@config" through "@config.tmp"; 0 when that
// cannot be written (the old file kept as it was).
int config_save();
// Reads "@config"; 0 when there is none (every setting keeps its value).
int config_load();
// Reads the settings from an open stream, line by line (the reader of
// config_load, for any source).
void config_read(stream *s);
// Takes one "key=value" line (without or with its line end): the setup
// keys first, then the settings table; 1 when the key is one of them,
// whether or not the value fitted.
int config_read_line(const char *line);
// One binding line: "%s=(k)%s\n" for a key, "%s=(%f,%f)%s\n" for an axis,
// nothing for a binding with neither.
void config_write_binding(stream *s, const char *key, const control_binding *binding);
enum { CONFIG_BINDING_NAME_CHARS = 255 };  // longest key or axis name kept
// Parses a binding value ("(k)name", a bare name, or "(zero,one)axis") into
// the binding, clearing its event code and axis handle first. A name longer
// than CONFIG_BINDING_NAME_CHARS is cut there.
void config_parse_binding(control_binding *binding, const char *value);
