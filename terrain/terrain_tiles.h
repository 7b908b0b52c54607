// Ground materials: the records of one ground tile (friction curve, slip
// mode, rolling resistance, thrown dirt, tread marks, erosion values) and
// the readers of a track's "tileinfo" and "texturelist" files. Reading is
// plain CPU work: textures are loaded through a function the caller passes
// (none: every texture id is 0), so a program without a window reads tiles.
// Main thread only.
#pragma once

#include <cstdint>

struct stream;
struct terrain_record;

enum {
  MAX_TILES = 256,
  TILE_NAME_BYTES = 48,       // 47 characters and a NUL
  TILE_FRICTION_POINTS = 8,
  TILE_ROLL_POINTS = 8,
  TILE_ROOST_TYPES = 4,
  TILE_TREAD_TYPES = 8,
  TILE_ERODE_LIMITS = 8,
};

// Slip speed of an empty friction point (2^20); real points are below it.
inline constexpr float TILE_FRICTION_EMPTY = 1048576.0f;
// Largest erosion radius a tile may ask for, feet. A bump visits
// (2 radius / spacing)^2 points, so an unbounded radius would stall a tic.
inline constexpr float TILE_ERODE_RADIUS_MAX = 64.0f;

// Roost kinds.
enum { ROOST_NONE = 0, ROOST_DIRT = 1, ROOST_SPLASH = 2 };

// One kind of dirt a wheel throws on this ground (64 bytes). The field
// names after the kind are the "roost" line's parameter names.
struct roost_type {
  int32_t roost_kind;  // ROOST_NONE, ROOST_DIRT or ROOST_SPLASH
  uint32_t texture;    // GL texture id; "@roost.png" by default, 0 when not loaded
  float count;
  float dig;
  float slip_threshold;
  float slow_angle;
  float fast_angle;
  float slow_speed;
  float fast_speed;
  float size;
  float grow;
  float drag;
  float vscale;
  float randomize;
  uint8_t colour[4];  // r, g, b, a
  int8_t fade[4];     // change of r, g, b, a per tic
};
static_assert(sizeof(roost_type) == 64, "a roost type is 16 words");

// One kind of tread mark this ground takes. The reader fills the name and
// the numbers; the tread-mark packer then frees the name and writes the
// four corner texture coordinates of the mark's image in the atlases.
struct treadmark_type {
  char *tread_texture_name;  // owned copy, null when none
  float tread_uv[8];         // (u, v) of corners 0..3; all 0 when no image was found
  float size;                // decal width, feet
  float aspect;              // length = aspect x size
  float spacing;             // travel between two marks, feet
  float offset;              // the mark's centre lies spacing/2 - offset ahead of the last mark
  float slip_threshold;      // < 0: slip must be below -threshold; else at least threshold
  float speed_threshold;     // the same rule for the wheel speed
  int32_t front;             // -1 either wheel, else the wheel's front flag must equal it
  int32_t tread_valid;       // 1 once a "treadmark" line filled it
};

// Erosion values of one ground tile; the field names are the "tileinfo"
// keys. The erode_limit entries hold depths below the loaded surface in
// strictly ascending order with the scales that apply from that depth.
struct tile_erode_params {
  float erode_depth;
  float erode_lower;
  float erode_upper;
  float erode_displacement;
  float erode_radius;
  float erode_inner_depth;
  float erode_inner_radius;
  float erode_min_slope;
  float erode_max_slope;
  float erode_off_speed;
  float erode_on_speed;
  float erode_slip_lower;
  float erode_slip_upper;
  float erode_slip_base_scale;
  float erode_slip_scale;
  float erode_downhill_scale;
  float erode_limit_depth[TILE_ERODE_LIMITS];
  float erode_limit_depth_scale[TILE_ERODE_LIMITS];
  float erode_limit_inner_scale[TILE_ERODE_LIMITS];
  float erode_project_to_ground;
  float erode_lateral_scale;
  float erode_front_scale;
  int32_t erode_limit_count;  // 1..8 once a tile is added
};
static_assert(sizeof(tile_erode_params) == 44 * 4, "44 values of 4 bytes");

// Rolling resistance of one entry: without sinking and when fully sunk.
struct roll_resist_pair {
  float roll_resist_low;
  float roll_resist_high;
};

// The tile being read from "tileinfo" until its "addtile" line; the
// terrain keeps the same values in its per-tile tables.
struct tile_info {
  char name[TILE_NAME_BYTES];
  char texture_name[1024];
  float friction_coef[TILE_FRICTION_POINTS];
  float friction_speed[TILE_FRICTION_POINTS];  // ascending; TILE_FRICTION_EMPTY when unused
  int32_t slip_function;                       // 0, 1 or 2 (others kept, with a warning)
  roll_resist_pair roll_resist[TILE_ROLL_POINTS];
  float roll_resist_speed[TILE_ROLL_POINTS];  // ascending; 0 when unused
  roost_type roost_types[TILE_ROOST_TYPES];
  treadmark_type treadmark_types[TILE_TREAD_TYPES];
  tile_erode_params erode_params;
  int32_t friction_read, roll_read, roost_read, tread_read;  // lines counted so far
};

// How the readers load a texture by name: the GL id, or 0. Null loads
// nothing (every id 0): the headless programs read tiles this way.
typedef uint32_t (*tile_texture_loader)(const char *name);

// The texture names of the tiles read, one per tile (null for none),
// owned copies, handed to the tile atlas and then freed.
struct tile_texture_names {
  char *names[MAX_TILES];
  int32_t count;
};

// ---------------------------------------------------------------- readers

// Gives the pending tile its defaults (roost texture through load; the
// erode_limit slots keep what they held).
void tile_info_reset(tile_info *tile, tile_texture_loader load);
// Reads "tileinfo" lines into the terrain's tile tables from tile 0 on:
// sets tile_count and fills names. Problems are console warnings and the
// line is skipped; 0 with "No ground tiles" when no tile was added.
int tileinfo_read(terrain_record *terrain, stream *file, tile_texture_loader load, tile_texture_names *names);
// Reads a "texturelist" (one texture per line, with optional friction and
// rolling-resistance numbers) the same way; 0 with "No ground tiles" when
// it yields none.
int texturelist_read(terrain_record *terrain, stream *file, tile_texture_loader load, tile_texture_names *names);
// Frees the names and sets the count to 0.
void tile_texture_names_free(tile_texture_names *names);
// Frees every tread-mark texture name still held by the tile tables.
void tile_tread_names_free(terrain_record *terrain);

// ---------------------------------------------------------------- text helpers

// Rewrites text in place as NUL-terminated tokens packed from its start
// (blanks separate them; double quotes group, and are dropped); returns
// the number of tokens.
int tileinfo_tokenize(char *text);
// 1 with *cursor moved past prefix when the text there starts with it.
int match_prefix(const char **cursor, const char *prefix);
// A new string (mem_alloc, the caller frees) with ending replaced by
// replacement; null when text does not end with ending or memory runs out.
char *string_replace_suffix(const char *text, const char *ending, const char *replacement);
