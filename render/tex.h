// The texture registry: every texture is loaded by name through tex_load,
// which returns its OpenGL texture name (0 = none). One entry per loaded
// file, so the same name gives the same id; "LINK" alias files, the file
// format from the first token (Z7, Z6, P3/P6, ANIM1, LINK, else PNG), the
// name rules ("!" loads at full size; "-repeat.", "-hrepeat.", "-vrepeat."
// set the wrap), each texture's info text, and generations that free the
// textures of earlier tracks. Main thread only, GL context current.
#pragma once

#include "render/gl_defs.h"

#include <cstdint>

struct stream;

// Settings the registry reads; the game copies them from its run options
// at start-up and whenever the settings change.
struct tex_settings_record {
  int32_t reduction_level;   // 0 (full size) to 10: top levels dropped while both sides exceed 128
  int32_t compression;       // 0 never, 1 PNGs whose info holds "[compress]", 2 every PNG
  int32_t anim_pixel_limit;  // animation frames above this many pixels are reduced
  int32_t verbose;           // nonzero reports failed opens and deletions
};
extern tex_settings_record tex_settings;

// Generation stamped on new entries; 0 (before the first track) is
// permanent. The track loader adds 1 at the start of each load.
extern int32_t tex_generation;

struct texture_entry {
  GLuint id;
  int32_t generation;  // 0 = permanent
  int32_t bytes;       // growth of tex_bytes_total while it loaded
  char *info;          // PNG text chunks and ".info" side file, or null
  char *name;          // after "!" removal and alias resolution
};

// ---------------------------------------------------------------- loading

// The texture's id, loading it on first use; 0 when it cannot be read
// ("Can't open texture \"%.900s\"" when verbose). A chain of LINK files
// deeper than 8 gives 0. A name that failed is not tried again until the
// next tex_flush.
GLuint tex_load(const char *name);
// Loads the texture called name from a stream at its first token (memory
// streams included) as tex_load does once it has opened the file: no link
// or registry lookup first; a PNG is read again by name. Closes the stream.
GLuint tex_load_stream(stream *file, const char *name);
// When name ends with suffix, tex_load of it with the suffix replaced by
// replacement; else 0.
GLuint tex_load_variant(const char *name, const char *suffix, const char *replacement);

// ---------------------------------------------------------------- queries

// The id of a registered texture, 0 when none. Names match exactly or with
// A-Z taken as a-z ("Warning: case mismatch on '%.900s'"); the first match
// in load order wins. A texture found again joins the current generation.
GLuint tex_find(const char *name);
// Name and info text of the first entry with the id; null when none.
const char *tex_name(GLuint id);
const char *tex_info(GLuint id);
// Entries registered now (tests and statistics).
int tex_entry_count();

// ---------------------------------------------------------------- freeing

// Frees the textures of generations other than 0 and the current one, the
// animations whose texture went with them, or with all set everything
// (links and list storage included).
void tex_flush(int all);
