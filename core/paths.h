// Search folders, path joining, suffixed opens, numbered backups, folder
// creation, renaming and showing the user folder. Paths use "/" throughout.
// Main thread only; failures are reported only through results.
#pragma once

#include <cstddef>
#include <cstdio>

// Longest resolved "@" path (a longer one is refused, never cut).
static const size_t SEARCH_PATH_MAX = 511;
// A path with a suffix appended stays under this, NUL included.
static const size_t SUFFIXED_PATH_MAX = 1024;
// Numbered backups are made only for paths up to this length.
static const size_t BACKUP_PATH_MAX = 1000;

// ---------------------------------------------------------------- folders

// Folder index of the search folders, each ending with "/": the user folder
// first ($XDG_DATA_HOME/Torvale/ or ~/.local/share/Torvale/), then the
// game-data folder (QZ_HOME when set and not empty, else the executable's
// folder). A folder that
// cannot be found is left out and the later one moves up. Null past the
// end. The first call builds the list.
const char *search_folder(int index);
// How many search folders there are.
int search_folder_count();
// The user folder, or null when there is none (then "@" names are read
// from and written to the game-data folder, search folder 0).
const char *search_user_folder();
// Frees the list (files_shutdown); a later call builds it again from the
// environment as it is then.
void search_folders_free();

// 1 when the text after "@" may be looked up: not empty, no leading "/" or
// "\", no ".." component. Names from data, servers and scripts must never
// leave the search folders.
int search_name_is_safe(const char *rest);
// Writes folder index + rest into out (size bytes); 0 when there is no such
// folder, the name is unsafe, or the path would be longer than
// SEARCH_PATH_MAX or size - 1.
int search_folder_path(int index, const char *rest, char *out, size_t size);

// A new copy (system allocator, free()) of the per-user data folder without
// its final "/", or null.
char *local_appdata_folder();
// A new copy (system allocator, free()) of the executable's folder without
// its final "/", or null.
char *program_folder();

// ---------------------------------------------------------------- paths

// first + second in a new block (mem_alloc), every "\" made "/" and each run
// of "/" made one; null when first is null or memory runs out.
char *path_join(const char *first, const char *second);
// 1 when the open mode writes: it holds no "r", or it holds "+".
int file_mode_writes(const char *mode);

// ---------------------------------------------------------------- files

// Opens path + suffix for reading ("rb"), regular files only: a folder
// reads as nothing, and a pipe or a device that some data file names would
// block the game or never end. Null for those, for a missing file and when
// the name reaches SUFFIXED_PATH_MAX characters.
FILE *fopen_regular(const char *path, const char *suffix);
// Opens path + suffix; null when that reaches SUFFIXED_PATH_MAX characters.
FILE *fopen_suffixed(const char *path, const char *mode, const char *suffix);
// Opens path with the runtime; a mode beginning with "~" first copies an
// existing file to the first free "%s.~%d~" (1 to 9999) and fails, leaving
// the file alone, when no backup could be made.
FILE *fopen_backup(const char *path, const char *mode);
// Copies the rest of src into dst in 64 KiB blocks; 1 when all was copied.
int file_copy_contents(FILE *dst, FILE *src);
// Creates every folder the path names before one of its "/" (errors such as
// an existing folder are ignored).
void make_parent_dirs(const char *path);
// Moves old_name to new_name ("@" names in the user folder), replacing the
// target in one atomic step, so a failed move leaves both as they were.
// 1 on success.
int file_rename(const char *old_name, const char *new_name);
// Removes a regular file: a path, or an "@" name in the user folder (a
// leftover temporary file); 1 when it was removed.
int file_remove(const char *name);
// Creates the user folder and starts the system file browser on it
// ("xdg-open", never through a shell); 1 when the browser was started.
int open_home_folder();
