// The demo list of the Replay screen: every indexed file under "demos/"
// whose name ends ".qzdemo", with a display name (the file name without
// its folders and extension). Built at start-up after the track scan, freed
// at shutdown before the file index it points into. Main thread only.
#pragma once

#include <cstdint>

extern int32_t demo_list_count;
// Index names ("demos/..."), owned by the file index; null with no demos.
extern const char **demo_list_paths;
// Allocated display names at the same positions; null with no demos.
extern char **demo_list_names;

// Builds the list from the file index; with the verbose option each entry
// is logged as "path -> name".
void demo_list_build();
// The display name of a path: after its last "/", up to its last "." (to
// the end without one). Allocated with mem_alloc; never null.
char *demo_display_name(const char *path);
// Frees the names and both arrays (shutdown).
void demo_list_free();
