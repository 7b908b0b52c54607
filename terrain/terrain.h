// The ground of the current track: one square height field in one static
// record, the point queries every subsystem asks of it (height, normal and
// ground tile under a horizontal position) and the primitives through which
// heights change at run time (dirty-block marking, radial bump, deposit).
// The loader fills the record, erosion and the editor change it, and the
// level-of-detail, pyramid, decal and tread-mark modules keep their state
// in it. Everything here is plain CPU code: no GL call. Main thread only.
//
// Grid: N = 2^(bits+1) + 1 points per side, spacing feet apart, from (0, 0)
// to (extent, extent); point (ix, iz) at world (ix spacing, iz spacing),
// its height at heights[iz * N + ix]. The tile map has one byte per 2 x 2
// cells, 2^bits rows of 2^bits bytes. Height blocks for re-upload are
// 128 x 128 cells, B = max(1, (N - 1) / 128) per side, index bz * B + bx.
#pragma once

#include "core/text.h"
#include "terrain/terrain_decal.h"
#include "terrain/terrain_tiles.h"
#include "terrain/terrain_treadmark.h"

#include <cmath>
#include <cstdint>

enum {
  TERRAIN_BLOCK_CELLS = 128,   // side of a height block for re-upload
  TERRAIN_PYRAMID_SLOTS = 17,  // 16 levels and the render target
  TERRAIN_PYRAMID_TARGET = 16,
  TERRAIN_MAX_BITS = 13,       // N = 16385: 1 GiB of heights; larger grids are refused
};

// Widest bump in cells (radius / spacing); a wider one does nothing.
inline constexpr float TERRAIN_BUMP_MAX_CELLS = 1024.0f;

// The settings the game copies into the terrain at each track load (from
// its run options), so that the terrain modules read no game state.
struct terrain_settings {
  int32_t mesh_shift;         // sub-mesh shift s: patches of 2^(s+1) cells (0..4, default 4)
  int32_t level_mask;         // ground-texture level mask (default 5)
  int32_t level_side;         // ground-texture level side in texels (default 1024)
  int32_t tiles_per_step;     // ground-texture tiles rendered per update (1..16)
  int32_t ground_mipmaps;     // 1 = mipmapped ground levels
  int32_t treadmark_limit;    // tread marks laid per load at most (default 100000)
  int32_t patch_mode;         // 1 = patch meshes, 0 = CPU fans
  int32_t wireframe;          // 1 = a wire-frame pass over the solid one
  int32_t verbose;            // 0, 1 (--debug) or 2 (--super-debug)
  float lod_tolerance;        // 0.125 / "Ground Geometric Detail"
};

// The settings' defaults (sub-mesh 16x16, levels Low+High at 1024 texels,
// one tile per update, mipmaps, 100000 tread marks, patch mode, detail 50).
// A zeroed record would allow a single tread mark: the game starts from
// these and copies its own values over them.
terrain_settings terrain_settings_defaults();

// The loading screen of the game, called by the terrain load and the tile
// readers. Null members show nothing (tests, tools); the game fills them.
struct terrain_loading_calls {
  void (*status_reset)(const char *text);
  void (*progress)(const char *text);
  void (*done)(const char *text);
};
extern terrain_loading_calls terrain_loading;

struct terrain_record {
  // ---- arrays owned by the record (mem_alloc blocks)
  float *heights;          // N x N current heights
  float *heights_loaded;   // N x N heights as loaded (only the loader writes it)
  float *lod_thresholds;   // one per level-of-detail node, in use for drawing
  float *lod_thresholds_next;  // the set being computed
  uint8_t *shadows;        // N x N, 255 - the "shadows.pgm" value: 0 = fully lit
  uint8_t *tile_map;       // 2^bits x 2^bits tile indices, row = z
  uint8_t *refine_bits;    // one bit per level-of-detail node
  uint8_t *dirty_blocks;   // one bit per height block (bit j in byte j/8, position j%8)

  // ---- decals: the ordered list and the 8 x 8 grid
  growable_array decal_list;                      // of decal, index = drawing order
  growable_array decal_grid[DECAL_GRID_CELLS];    // of int32 decal indices, ascending
  growable_array decal_batches[DECAL_GRID_CELLS]; // of decal_batch
  growable_array decal_scratch[2];                // of int32, for multi-cell queries
  uint32_t decal_vertex_arrays[DECAL_GRID_CELLS];
  uint32_t decal_buffers[DECAL_GRID_CELLS];
  uint64_t decal_cell_dirty;   // bit per cell: quads and batches need rebuilding
  int32_t overlay_pending;     // decals appended since the last rebuild; -1 = overlay off
  growable_array overlay_list;     // of int32
  growable_array overlay_batches;  // of decal_batch
  uint32_t overlay_vertex_array;
  uint32_t overlay_buffer;

  // ---- GL textures of the ground (0 until made)
  uint32_t heights_texture;    // 32-bit float red, (N-1) x (N-1)
  uint32_t shadow_texture;
  uint32_t tilemap_texture;

  // ---- ground-texture pyramid: slots 0..15 levels, 16 the render target
  uint32_t pyr_colour[TERRAIN_PYRAMID_SLOTS];
  uint32_t pyr_normal[TERRAIN_PYRAMID_SLOTS];
  uint32_t pyr_specular[TERRAIN_PYRAMID_SLOTS];
  int32_t pyr_origin[TERRAIN_PYRAMID_SLOTS][2];  // x, z corner in grid points
  int32_t pyr_size[TERRAIN_PYRAMID_SLOTS];       // side in grid points
  int32_t pyr_flags[16];   // bit 0 stale, bit 1 due
  int32_t pyr_stage;       // tile mask x 15 + phase; -1 at the start of a job
  int32_t pyr_level_count;
  int32_t pyr_current;     // level being rendered, 16 when idle
  int32_t pyr_dims;        // level texture side in texels
  uint32_t pyr_framebuffer;

  // ---- grid geometry, feet
  float extent;       // spacing x (N - 1)
  float spacing;
  float spacing_inv;  // 1 / spacing
  float tile_size;    // 2 x spacing

  float camera_pos[3];  // viewpoint of level of detail and pyramid (scene or editor)
  float camera_dir[3];
  float lod_tolerance;
  float height_max;  // widened by every height write; recomputed by the saver
  float height_min;
  // The header's minimum at load (0 for a made grid): never widened, so every
  // machine on the same track shares it as the height reference of state frames.
  float height_min_loaded;

  // ---- ground tiles: parallel tables, one entry per tile index
  char tile_names[MAX_TILES][TILE_NAME_BYTES];
  float friction_coef[MAX_TILES][TILE_FRICTION_POINTS];
  float friction_speed[MAX_TILES][TILE_FRICTION_POINTS];
  int32_t slip_function[MAX_TILES];
  roll_resist_pair roll_resist[MAX_TILES][TILE_ROLL_POINTS];
  float roll_resist_speed[MAX_TILES][TILE_ROLL_POINTS];
  roost_type roost_types[MAX_TILES][TILE_ROOST_TYPES];
  treadmark_type treadmark_types[MAX_TILES][TILE_TREAD_TYPES];
  tile_erode_params erode_params[MAX_TILES];

  int32_t bits;
  int32_t side;  // N
  int32_t camera_cell[2];
  uint32_t tile_atlas_texture;
  int32_t tile_count;  // 0..256

  // ---- per-frame drawing values
  int32_t stat_triangles;
  int32_t stat_decal_quads;
  int32_t facing_mask;

  // ---- tread marks
  uint32_t treadmark_colour_atlas;
  uint32_t treadmark_normal_atlas;
  uint32_t treadmark_specular_atlas;
  int32_t treadmark_count;  // marks laid since the terrain was loaded

  int32_t change_count;  // +1 per height change; 1 after loading

  // ---- resumable level-of-detail pass
  float lod_dev;
  int32_t lod_version;
  int32_t lod_budget;
  int32_t lod_level;
  int32_t lod_x, lod_z;
  int32_t lod_sub_x, lod_sub_z;
  int32_t lod_half_done;
  int32_t lod_tri_row;
  int32_t dirty_cursor;

  int32_t dirty_flags;     // 7 after any height write; the editor and menus test bits
  int32_t heights_locked;  // nonzero: bumps compute but write nothing
  int32_t decals_hidden;   // nonzero: decals stay out of the grid

  terrain_settings settings;  // copied from the game at each load
};

// ---------------------------------------------------------------- triangle under a point

// The triangle under (x, z): its three heights in the order base, corner
// along x, corner along z, with the signed steps dx, dz (in cells) from the
// base to those corners and the fractions inside the cell.
struct terrain_triangle {
  float base, hx, hz;
  float dx, dz;      // +1 or -1
  float fx, fz;      // distance from the base along x and z, in cells
};

// Over the grid h laid out like the terrain's heights; x and z finite.
// Positions are clamped to two cells beyond the grid before their
// conversion to int (a huge float has no int value). Out there both
// columns (or rows) of the cell read the same border heights, so the
// clamp leaves the answer unchanged. Inline: brushes sample it per cell.
inline void terrain_triangle_at(const terrain_record *t, const float *h, float x, float z, terrain_triangle *tri) {
  float limit = (float)(t->side + 1);
  float u = std::fmin(std::fmax(x * t->spacing_inv, -2.0f), limit);
  float v = std::fmin(std::fmax(z * t->spacing_inv, -2.0f), limit);
  float fu = std::floor(u), fv = std::floor(v);
  int ix = (int)fu, iz = (int)fv;
  float fx = u - fu, fz = v - fv;
  int last = t->side - 1;
  auto clamp = [last](int i) { return i < 0 ? 0 : (i > last ? last : i); };
  int x0 = clamp(ix), x1 = clamp(ix + 1);
  int z0 = clamp(iz) * t->side, z1 = clamp(iz + 1) * t->side;
  float h00 = h[z0 + x0], h10 = h[z0 + x1], h01 = h[z1 + x0], h11 = h[z1 + x1];
  if ((ix ^ iz) & 1) {
    // Diagonal from (ix, iz + 1) to (ix + 1, iz).
    if (fx + fz > 1.0f)
      *tri = {h11, h01, h10, -1.0f, -1.0f, 1.0f - fx, 1.0f - fz};
    else
      *tri = {h00, h10, h01, 1.0f, 1.0f, fx, fz};
  } else {
    // Diagonal from (ix, iz) to (ix + 1, iz + 1).
    if (fz > fx)
      *tri = {h01, h11, h00, 1.0f, -1.0f, fx, 1.0f - fz};
    else
      *tri = {h10, h00, h11, -1.0f, 1.0f, 1.0f - fx, fz};
  }
}

// Height of that triangle at (x, z); x and z finite, h non-null.
inline float terrain_grid_height_finite(const terrain_record *t, const float *h, float x, float z) {
  terrain_triangle tri;
  terrain_triangle_at(t, h, x, z, &tri);
  return tri.base + tri.fx * (tri.hx - tri.base) + tri.fz * (tri.hz - tri.base);
}

// ---------------------------------------------------------------- queries

// Height of the ground triangle under (x, z), feet. Beyond the grid the
// border heights are read; a non-finite x or z, or no heights, gives 0.
float terrain_height_at(const terrain_record *terrain, float x, float z);
// The same triangle interpolation over another N x N grid laid out like
// heights (an undo copy, say); 0 for a null grid or a non-finite x or z.
float terrain_grid_height_at(const terrain_record *terrain, const float *heights, float x, float z);
// The upward, unnormalised normal of that triangle into out:
// spacing^2 (-dh/dx, 1, -dh/dz). A non-finite x or z, or no heights,
// gives the flat normal (0, spacing^2, 0) ((0, 1, 0) without a grid).
void terrain_normal_at(const terrain_record *terrain, float x, float z, float out[3]);
// Index of the ground tile under (x, z), clamped to the tile map; 0 for a
// non-finite position or when there is no tile map.
inline int terrain_tile_at(const terrain_record *terrain, float x, float z) {
  if (!terrain->tile_map || !std::isfinite(x) || !std::isfinite(z))
    return 0;
  float half = 0.5f * terrain->spacing_inv;
  float last = (float)((1 << terrain->bits) - 1);
  float tx = x * half, tz = z * half;
  int column = tx < 0 ? 0 : (int)std::fmin(tx, last);
  int row = tz < 0 ? 0 : (int)std::fmin(tz, last);
  return terrain->tile_map[(row << terrain->bits) + column];
}

// ---------------------------------------------------------------- changes

// Sets the dirty_blocks bits covering the inclusive grid-point rectangle;
// the upper corner rounds up, so a rectangle ending on a block edge marks
// the next block too.
void terrain_mark_dirty(terrain_record *terrain, int x0, int z0, int x1, int z1);
// Adds amount * w(d / radius) (w = 2s^3 - 3s^2 + 1) to every grid point
// within radius of (x, z); returns the sum added, points beyond the grid
// included. Amount 0 does nothing. Non-finite input, or a radius wider than
// TERRAIN_BUMP_MAX_CELLS cells, does nothing and returns 0. While
// heights_locked it writes no height but still marks blocks and counts.
float terrain_bump(terrain_record *terrain, float x, float z, float radius, float amount);
// A bump of the same shape scaled so that its weights sum to volume
// (divided by at least 1). Volume 0 or non-finite input does nothing.
void terrain_deposit(terrain_record *terrain, float x, float z, float radius, float volume);
// Height blocks per side: B = max(1, (N - 1) / 128).
int terrain_block_count(const terrain_record *terrain);

// ---------------------------------------------------------------- setup

// Makes an empty flat grid of 2^(bits+1) + 1 points a side at height 0
// with spacing feet between points (arrays: heights, heights_loaded,
// tile_map of tile 0, dirty_blocks); no GL. For tools, tests and the
// loader's reset. 1, or 0 for bad arguments or when memory runs out.
int terrain_grid_create(terrain_record *terrain, int bits, float spacing);
// Sets side, extent, spacing_inv and tile_size from bits and spacing.
void terrain_grid_geometry(terrain_record *terrain, int bits, float spacing);
// Frees the arrays made by terrain_grid_create and the decal lists, and
// frees the tread-mark names; leaves the rest of the record alone.
void terrain_grid_free(terrain_record *terrain);
