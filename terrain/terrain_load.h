// Loading a track's terrain into the one terrain record, and freeing it
// again. The loader reads the files (heights, shadows, ground tiles, tile
// map, decals) into the record and does every CPU step itself; the GL
// objects (textures, patch meshes, framebuffer, pyramid levels, decal
// buffers) and the level-of-detail pass are steps the drawing and
// level-of-detail modules install in terrain_load_steps. A null step is
// skipped, so a headless program loads the same record without a window.
// Main thread only.
#pragma once

#include <cstdint>

struct stream;
struct terrain_record;
struct tile_texture_names;

// Ground-texture levels: at most 4 detail levels and the whole-terrain one.
enum { TERRAIN_LOAD_MAX_LEVELS = 5 };

// Steps of a load that other modules provide, in the order they run.
struct terrain_load_step_calls {
  // Texture by name for the decals and the ground tiles (the GL id, 0 when
  // it does not load). Null: every texture is 0, so no decal is kept.
  uint32_t (*load_texture)(const char *name);
  // The registered name of a texture id, for the decals the saver writes;
  // null, or a null answer, leaves that decal out of the saved list.
  const char *(*texture_name)(uint32_t id);
  // After the heights are read: the heights texture, the patch index
  // buffers and the framebuffer (pyr_dims from the settings).
  void (*heights_ready)(terrain_record *terrain);
  // The full threshold pass of the level of detail (no budget), after the
  // threshold arrays are allocated.
  void (*thresholds)(terrain_record *terrain);
  // After the shadow bytes are in place: the shadow texture.
  void (*shadows_ready)(terrain_record *terrain);
  // After the tiles are read: the tile atlas from their texture names and
  // the tread-mark textures. The names are freed after it returns.
  void (*tiles_ready)(terrain_record *terrain, const tile_texture_names *names);
  // After the tile map is read: the tile-map texture.
  void (*tilemap_ready)(terrain_record *terrain);
  // The ground-texture level textures, after the loader set every level's
  // size, origin and flags (pyr_level_count levels and slot 16); clears
  // them to transparent black.
  void (*pyramid_ready)(terrain_record *terrain);
  // The decal cells' and the overlay's vertex arrays and buffers, after the
  // decal lists are made and before the decals are read.
  void (*decals_ready)(terrain_record *terrain);
  // Last: the terrain program's uniforms and the decal cells' buffers.
  void (*finished)(terrain_record *terrain);
  // terrain_free's GL side: deletes every GL object the record names (the
  // ids are zeroed by terrain_free afterwards). Also called on an empty
  // record (every load starts by freeing), where every id is 0.
  void (*release)(terrain_record *terrain);
};
extern terrain_load_step_calls terrain_load_steps;

// Fills the terrain from the files of folder ("@" + track folder): 1 when
// the terrain is ready, 0 when the track cannot be used (the record is then
// freed and empty). The record is freed first, so a load never leaks what
// an earlier one left.
int terrain_load(terrain_record *terrain, const char *folder);
// Reads the "terrain.hf" header and samples from file (samples from
// folder + "/terrain.png" when no ':' follows the header) and prepares the
// height and threshold arrays. 1, or 0 after a message; the caller frees
// the terrain on failure.
int terrain_read_heights(terrain_record *terrain, stream *file, const char *folder);
// Opens folder + "/" + name for reading; null when it cannot be opened,
// after "Can't open '%.950s'" with the full name when bit 0 of required
// is set.
stream *terrain_open_file(const char *folder, const char *name, int required);
// Releases everything the record owns (arrays, decal lists, GL objects
// through the release step) and resets it to empty. The ground-tile tables
// are left as they are.
void terrain_free(terrain_record *terrain);

// The ground-texture level coverages in grid cells for a terrain of n
// points a side: the finest covers c0 = 64 cells (doubled while it spans
// less than 64 ft), then for k = 0..3 with bit k of mask one level of
// c0 * 2^k cells when that is below n, and last the whole terrain (n - 1). Answers the count (1 to TERRAIN_LOAD_MAX_LEVELS).
int terrain_level_coverages(float spacing, int n, int mask, int32_t coverage[TERRAIN_LOAD_MAX_LEVELS]);
// Nodes of the level-of-detail tree for bits: floor(4^(bits+1) / 3).
int64_t terrain_lod_node_count(int bits);
