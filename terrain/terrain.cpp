// Height, normal and tile queries and the deformation primitives of the
// height field. No GL here: the simulation and headless tests link this.
#include "terrain/terrain.h"

#include "core/mem.h"

#include <cmath>
#include <cstring>

terrain_loading_calls terrain_loading;

terrain_settings terrain_settings_defaults() {
  terrain_settings s;
  s.mesh_shift = 4;
  s.level_mask = 5;
  s.level_side = 1024;
  s.tiles_per_step = 1;
  s.ground_mipmaps = 1;
  s.treadmark_limit = 100000;
  s.patch_mode = 1;
  s.wireframe = 0;
  s.verbose = 0;
  s.lod_tolerance = 0.125f / 50.0f;
  return s;
}

static inline int clamp_index(int i, int last) { return i < 0 ? 0 : (i > last ? last : i); }

static inline int terrain_query_ok(const terrain_record *t, float x, float z) {
  return t->heights && t->side > 1 && std::isfinite(x) && std::isfinite(z);
}

float terrain_height_at(const terrain_record *terrain, float x, float z) {
  return terrain_grid_height_at(terrain, terrain->heights, x, z);
}

float terrain_grid_height_at(const terrain_record *terrain, const float *heights, float x, float z) {
  if (!heights || !terrain_query_ok(terrain, x, z))
    return 0.0f;
  return terrain_grid_height_finite(terrain, heights, x, z);
}

void terrain_normal_at(const terrain_record *terrain, float x, float z, float out[3]) {
  float s = terrain->side > 1 ? terrain->spacing : 1.0f;
  if (!terrain_query_ok(terrain, x, z)) {
    out[0] = 0.0f;
    out[1] = s * s;
    out[2] = 0.0f;
    return;
  }
  terrain_triangle tri;
  terrain_triangle_at(terrain, terrain->heights, x, z, &tri);
  // Cross product of (dx s, hx - b, 0) and (0, hz - b, dz s), turned so
  // that y is positive: spacing^2 (-dh/dx, 1, -dh/dz).
  float ax = tri.dx * s, bz = tri.dz * s;
  float ay = tri.hx - tri.base, by = tri.hz - tri.base;
  float n0 = ay * bz, n1 = -ax * bz, n2 = ax * by;
  if (n1 < 0.0f) {
    n0 = -n0;
    n1 = -n1;
    n2 = -n2;
  }
  out[0] = n0;
  out[1] = n1;
  out[2] = n2;
}

// ---------------------------------------------------------------- dirty blocks

int terrain_block_count(const terrain_record *terrain) {
  int b = (terrain->side - 1) / TERRAIN_BLOCK_CELLS;
  return b < 1 ? 1 : b;
}

static int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
static int ceil_div(int a, int b) { return -floor_div(-a, b); }

void terrain_mark_dirty(terrain_record *terrain, int x0, int z0, int x1, int z1) {
  if (!terrain->dirty_blocks)
    return;
  int b = terrain_block_count(terrain);
  int bx0 = clamp_index(floor_div(x0, TERRAIN_BLOCK_CELLS), b - 1);
  int bx1 = clamp_index(ceil_div(x1, TERRAIN_BLOCK_CELLS), b - 1);
  int bz0 = clamp_index(floor_div(z0, TERRAIN_BLOCK_CELLS), b - 1);
  int bz1 = clamp_index(ceil_div(z1, TERRAIN_BLOCK_CELLS), b - 1);
  if (bz0 > bz1 || bx0 > bx1)
    return;
  for (int bz = bz0; bz <= bz1; bz++)
    for (int bx = bx0; bx <= bx1; bx++) {
      int j = bz * b + bx;
      terrain->dirty_blocks[j >> 3] |= (uint8_t)(1u << (j & 7));
    }
}

// ---------------------------------------------------------------- bumps

// The square of grid points a radial bump visits and its falloff.
struct bump_square {
  float u, v;    // centre in cells
  double rc;     // radius in cells
  int cx, cz;    // centre cell
  int r;         // ceil(rc): the square is 2r x 2r points
};

// 0 when the bump would do nothing: non-finite input, no radius, or a
// radius wider than the bound (which would visit an unbounded square).
static int bump_square_make(const terrain_record *t, float x, float z, float radius, bump_square *sq) {
  if (!std::isfinite(x) || !std::isfinite(z) || !std::isfinite(radius) || t->side < 2)
    return 0;
  float rc = radius * t->spacing_inv;
  if (!(rc > 0.0f) || rc > TERRAIN_BUMP_MAX_CELLS)
    return 0;
  sq->u = x * t->spacing_inv;
  sq->v = z * t->spacing_inv;
  // Far outside the grid a bump touches no point; keep the cell numbers
  // representable (the sum still counts the whole square).
  float far = 1048576.0f;
  if (std::fabs(sq->u) > far || std::fabs(sq->v) > far)
    return 0;
  sq->rc = rc;
  sq->r = (int)std::ceil(rc);
  sq->cx = (int)std::floor(sq->u);
  sq->cz = (int)std::floor(sq->v);
  return 1;
}

static inline double bump_weight(const bump_square *sq, int ix, int iz) {
  float du = sq->u - (float)ix, dv = sq->v - (float)iz;
  double d = std::sqrt((double)(du * du + dv * dv));
  if (d > sq->rc)
    return 0.0;
  double s = d / sq->rc;
  return 2.0 * s * s * s - 3.0 * s * s + 1.0;
}

// Adds a to one visited point when it lies in the grid and heights are not
// locked. A sum that is not finite is not stored: one bad height would
// spread through every query and bump that reads it.
static inline void bump_write(terrain_record *t, int ix, int iz, float a) {
  if (ix < 0 || iz < 0 || ix >= t->side || iz >= t->side || t->heights_locked || !t->heights)
    return;
  float *p = &t->heights[(size_t)iz * (size_t)t->side + (size_t)ix];
  float h = *p + a;
  if (!std::isfinite(h))
    return;
  t->dirty_flags = 7;
  if (h > t->height_max)
    t->height_max = h;
  if (h < t->height_min)
    t->height_min = h;
  *p = h;
}

static void bump_finish(terrain_record *t, const bump_square *sq) {
  terrain_mark_dirty(t, sq->cx - sq->r + 1, sq->cz - sq->r + 1, sq->cx + sq->r, sq->cz + sq->r);
  t->change_count += 1;
}

float terrain_bump(terrain_record *terrain, float x, float z, float radius, float amount) {
  if (amount == 0.0f || !std::isfinite(amount))
    return 0.0f;
  bump_square sq;
  if (!bump_square_make(terrain, x, z, radius, &sq))
    return 0.0f;
  double sum = 0.0;
  for (int iz = sq.cz - sq.r + 1; iz <= sq.cz + sq.r; iz++)
    for (int ix = sq.cx - sq.r + 1; ix <= sq.cx + sq.r; ix++) {
      float a = (float)(bump_weight(&sq, ix, iz) * amount);
      sum += a;
      bump_write(terrain, ix, iz, a);
    }
  bump_finish(terrain, &sq);
  return (float)sum;
}

void terrain_deposit(terrain_record *terrain, float x, float z, float radius, float volume) {
  if (volume == 0.0f || !std::isfinite(volume))
    return;
  bump_square sq;
  if (!bump_square_make(terrain, x, z, radius, &sq))
    return;
  double s = 0.0;
  for (int iz = sq.cz - sq.r + 1; iz <= sq.cz + sq.r; iz++)
    for (int ix = sq.cx - sq.r + 1; ix <= sq.cx + sq.r; ix++)
      s += bump_weight(&sq, ix, iz);
  double k = volume / (s > 1.0 ? s : 1.0);
  for (int iz = sq.cz - sq.r + 1; iz <= sq.cz + sq.r; iz++)
    for (int ix = sq.cx - sq.r + 1; ix <= sq.cx + sq.r; ix++)
      bump_write(terrain, ix, iz, (float)(bump_weight(&sq, ix, iz) * k));
  bump_finish(terrain, &sq);
}

// ---------------------------------------------------------------- setup

void terrain_grid_geometry(terrain_record *terrain, int bits, float spacing) {
  terrain->bits = bits;
  terrain->side = (1 << (bits + 1)) + 1;
  terrain->spacing = spacing;
  terrain->spacing_inv = 1.0f / spacing;
  terrain->tile_size = 2.0f * spacing;
  terrain->extent = spacing * (float)(terrain->side - 1);
}

int terrain_grid_create(terrain_record *terrain, int bits, float spacing) {
  if (bits < 0 || bits > TERRAIN_MAX_BITS || !std::isfinite(spacing) || !(spacing > 0.0f))
    return 0;
  terrain_grid_free(terrain);
  terrain_grid_geometry(terrain, bits, spacing);
  size_t n = (size_t)terrain->side * (size_t)terrain->side;
  size_t tiles = (size_t)1 << (2 * bits);
  int b = terrain_block_count(terrain);
  terrain->heights = (float *)mem_calloc(2 * n, sizeof(float));
  terrain->tile_map = (uint8_t *)mem_calloc(tiles, 1);
  terrain->dirty_blocks = (uint8_t *)mem_calloc(((size_t)b * (size_t)b + 7) / 8, 1);
  if (!terrain->heights || !terrain->tile_map || !terrain->dirty_blocks || !decal_lists_init(terrain)) {
    terrain_grid_free(terrain);
    return 0;
  }
  terrain->heights_loaded = terrain->heights + n;
  terrain->height_min = terrain->height_max = 0.0f;
  terrain->height_min_loaded = 0.0f;
  terrain->change_count = 1;
  terrain->dirty_cursor = 0;
  terrain->dirty_flags = 0;
  terrain->heights_locked = 0;
  terrain->decals_hidden = 0;
  terrain->treadmark_count = 0;
  return 1;
}

void terrain_grid_free(terrain_record *terrain) {
  mem_free(terrain->heights);
  mem_free(terrain->tile_map);
  mem_free(terrain->dirty_blocks);
  terrain->heights = terrain->heights_loaded = nullptr;
  terrain->tile_map = terrain->dirty_blocks = nullptr;
  decal_lists_free(terrain);
  tile_tread_names_free(terrain);
}
