// The track list: every installed track, found at start-up by its terrain
// file in the file index, as a folder name and a display name (the first
// line of the folder's "desc"), sorted by display name. The names are the
// entries of the New Race "Track" choice. The texts live for the run (the
// shutdown frees them). Main thread only.
#pragma once

#include <cstdint>

struct stream;

extern int32_t track_list_count;
// Index-relative folders, without "@" and without a trailing "/".
extern char **track_list_folders;
extern char **track_list_names;

// Builds the list from the file index (building the index on first use),
// one loading-screen busy tick per track; 1 when at least one track was
// found, else 0 with nothing set. With the verbose option each track is
// logged as "folder -> name".
int track_scan();
// Start-up's track step: scans the tracks, checks the track the player
// named on the command line (null for none) and selects the Track choice's
// entry: the named track, else the settings' track when it is installed.
// 1 with *found the list's own text for the named track (null when none
// was named); 0 with the line for standard error in message ("No tracks
// found", "Track '%s' not found").
int track_list_start(const char *named, const char **found, char *message, int size);
// Position of the track in the list: an exact match of the folder name
// first, else one that differs only in letter case; -1 when none.
int track_list_find(const char *folder);
// A track folder named by anything but the player's own command line or
// settings (a server, a demo header, a console word) is taken only when it
// is an installed track: the list's own text for it, or null after
// printing "Unknown track '%s'" (cut to 200 characters) on the console.
const char *track_list_accept(const char *folder);
// The display name in a track's "desc": its first line, ended by CR, LF, a
// zero byte or the end of the file (every other byte, tabs included, is
// part of it). Allocated with mem_alloc; never null.
char *track_read_display_name(stream *s);
// The "@" name of a file in a track folder: "@" + folder + "/" + file, cut
// to the buffer.
void track_file_name(char *buffer, int size, const char *folder, const char *file);
// The texture of a track's "map.png", by its track-relative name (each
// track its own map, not the first one cached); 0 when it has none. GL
// context current.
uint32_t track_map_texture(const char *folder);
// Frees the list (shutdown).
void track_list_free();
