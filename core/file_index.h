// The file index: every loose file under the search folders and every member
// of every ".dpk" archive among them, sorted by name (letter case ignored)
// and then by priority (smaller wins), so "@" names resolve without a
// directory access and archives override each other by name. Built once at
// start-up; read-only afterwards. Main thread only.
//
// A ".dpk" archive is a text header and then the data: lines of a decimal
// byte count, one separator character and the member name ("/" separated),
// each ending with a line feed, closed by a line holding only "-"; the
// members' bytes follow in header order with no padding.
#pragma once

#include "core/text.h"

#include <cstdint>

struct stream;

struct file_index_entry {
  char *owned;          // freed with the index: a loose file's path, a member's name
  const char *holding;  // the file to open for the data
  const char *name;     // relative to its search folder, "/" separated
  int64_t offset;       // of the data within the holding file
  int64_t size;         // bytes
  int32_t priority;     // search folder index, or folder count + archive rank
};

// One member as an archive header names it.
struct dpk_member {
  char *name;  // owned (mem_alloc)
  int64_t offset;
  int64_t size;
};

// ---------------------------------------------------------------- index

// Builds the index once ("Listing directories", "Listing archives",
// "Creating file list", "File index complete" in the log) and returns the
// null-terminated list of distinct names in index order (the same list on
// every later call), or null when the list cannot be allocated.
const char **file_index_build();
// 1 once file_index_build has run.
int file_index_built();
// Position of the first entry whose name equals name ignoring case (the one
// of smallest priority), or -1.
int file_index_find(const char *name);
// 1 when file_index_find finds the name.
int file_index_has(const char *name);
// The entry at a position from file_index_find (no range check).
const file_index_entry *file_index_entry_at(int position);
// Number of entries.
int file_index_count();
// Writes "name -> holding file", cut to the buffer; 0 when the index is not
// built or the position is out of range.
int file_index_describe(int position, char *buffer, int size);
// Frees every entry, the entry array and the name list (files_shutdown);
// the index is then unbuilt.
void file_index_free();

// ---------------------------------------------------------------- steps

// Adds every regular file under folder (recursively, at most
// FILE_INDEX_MAX_DEPTH folders down; a folder reached again through a link
// is not walked twice, and a link to a folder outside folder is not
// walked at all) with names taken from prefix_length on. A quit request
// (SIGINT, SIGTERM, the close box) ends the walk with what it has.
void file_index_scan_dir(const char *folder, int prefix_length, int32_t priority);
// Game data nests a few folders deep; anything deeper is no game data.
enum { FILE_INDEX_MAX_DEPTH = 24 };
// Adds the members of one archive; a malformed header adds nothing.
void dpk_read_header(const char *archive_path, int32_t priority);
// Parses an archive header from the stream's start, for an archive of
// archive_size bytes, into members (an array of dpk_member made ready by
// the caller). 1 when well formed; 0 after freeing what it added, for a
// line without its line feed or over 1,022 characters, a missing "-" line,
// a line without a number or name, a negative size, or a member running
// past the archive's end.
int dpk_parse_header(stream *s, int64_t archive_size, growable_array *members);
// Sorts entries in index order (heap sort, in place).
void file_index_sort(file_index_entry *entries, int count);
// The index order of two entries: negative, zero or positive.
int file_index_compare(const file_index_entry *a, const file_index_entry *b);
