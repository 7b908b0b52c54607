// Checks the terrain harnesses share: what a terrain record must hold
// after a load or a refusal, and a fresh record to load into.
#pragma once

#include "core/stream.h"
#include "terrain/terrain.h"
#include "terrain/terrain_decal.h"
#include "terrain/terrain_files.h"
#include "terrain/terrain_load.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz_terrain {

// Stops the run on a broken invariant, naming the harness's line.
inline void require(bool ok, const char *file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (ok)
    return;
  fprintf(stderr, "check failed at %s:%d\n", file, line);
  abort();
}

// The one record, zeroed with the game's default settings; earlier inputs'
// arrays must have been freed by then.
inline terrain_record *fresh_record() {
  static terrain_record *t = (terrain_record *)calloc(1, sizeof(terrain_record));
  if (!t)
    abort();
  memset((void *)t, 0, sizeof *t);
  t->settings = terrain_settings_defaults();
  return t;
}

// A freed record owns nothing: no array, no decal, no GL id.
inline void require_freed(const terrain_record *t) {
  require(!t->heights && !t->heights_loaded && !t->lod_thresholds && !t->lod_thresholds_next);
  require(!t->shadows && !t->tile_map && !t->refine_bits && !t->dirty_blocks);
  require(t->decal_list.count == 0);
  for (int i = 0; i < DECAL_GRID_CELLS; i++)
    require(t->decal_grid[i].count == 0 && t->decal_batches[i].count == 0);
  require(t->heights_texture == 0 && t->shadow_texture == 0 && t->tilemap_texture == 0);
  require(t->tile_atlas_texture == 0 && t->pyr_level_count == 0 && t->pyr_framebuffer == 0);
}

// The grid of a record that read its heights: geometry from bits 1..12,
// every height finite and within the header's range (give or take the
// rounding of one float step), heights_loaded a copy, every level-of-detail
// threshold finite and not negative.
inline void require_heights(const terrain_record *t) {
  require(t->bits >= TERRAIN_FILE_MIN_BITS && t->bits <= TERRAIN_FILE_MAX_BITS);
  require(t->side == terrain_side_for_bits(t->bits));
  require(std::isfinite(t->spacing) && t->spacing >= TERRAIN_MIN_SPACING && t->spacing <= TERRAIN_MAX_SPACING);
  require(std::isfinite(t->extent) && std::isfinite(t->spacing_inv) && std::isfinite(t->tile_size));
  require(std::isfinite(t->height_min) && std::isfinite(t->height_max) && t->height_min <= t->height_max);
  require(t->heights && t->heights_loaded && t->refine_bits && t->lod_thresholds && t->lod_thresholds_next);
  float slack = (t->height_max - t->height_min) * 1e-6f + std::fabs(t->height_min) * 1e-6f +
                std::fabs(t->height_max) * 1e-6f;
  size_t points = (size_t)t->side * t->side;
  for (size_t i = 0; i < points; i++) {
    float h = t->heights[i];
    require(std::isfinite(h) && h >= t->height_min - slack && h <= t->height_max + slack);
    require(t->heights_loaded[i] == h);
  }
  int64_t nodes = terrain_lod_node_count(t->bits);
  for (int64_t i = 0; i < nodes; i++)
    require(std::isfinite(t->lod_thresholds[i]) && t->lod_thresholds[i] >= 0);
}

// Reads the header of a "terrain.hf" image without a record: 1 and the
// header when it scans and is valid.
inline int peek_header(const uint8_t *data, size_t size, terrain_hf_header *header, int *body, size_t *body_at) {
  stream *s = stream_open_memory(data, size);
  if (!s)
    abort();
  int ok = terrain_header_read(s, header);
  if (ok) {
    *body = stream_getc(s);
    *body_at = (size_t)stream_tell(s);
  }
  stream_close(s);
  return ok;
}

}  // namespace fuzz_terrain
