/*
 * Loads a terrain in a fixed order: heights, shadows, ground tiles, tile map, ground-texture
 * levels, decals. As each kind of data becomes ready, a function pointer in terrain_load_steps is
 * called to make the GL objects from it; a null pointer is skipped. The order matters, because the
 * grid side from the header sizes nearly every later array and the tile map is clamped to the tile
 * count read just before it. The stages return 0 on failure and leave their partial work in the
 * record, which terrain_load then frees as a whole.
 */
#include "terrain/terrain_load.h"

#include "core/console.h"
#include "core/mem.h"
#include "core/ripemd160.h"
#include "core/stream.h"
#include "platform/velk.h"
#include "render/image_png.h"
#include "render/tex_upload.h"
#include "terrain/terrain.h"
#include "terrain/terrain_files.h"

#include <cmath>
#include <cstdio>
#include <cstring>

terrain_load_step_calls terrain_load_steps;

// This and the two reporters below forward to callbacks of terrain_loading, which may be null.
static void status_reset(const char *text) {
  if (terrain_loading.status_reset)
    terrain_loading.status_reset(text);
}
static void progress(const char *text) {
  if (terrain_loading.progress)
    terrain_loading.progress(text);
}
static void done(const char *text) {
  if (terrain_loading.done)
    terrain_loading.done(text);
}

// The quadtree has 4^L nodes at level L, for L from 0 to bits, which sums to (4^(bits+1) - 1) / 3.
// The integer division drops the missing 1: bits 1 gives 16 / 3 = 5, the root and its 4 children.
int64_t terrain_lod_node_count(int bits) { return ((int64_t)1 << (2 * (bits + 1))) / 3; }

// Fills coverage with the cells a side of each ground-texture level, finest first, and answers
// their number. With spacing 0.25 c0 doubles from 64 to 256, the first size to span 64 ft; n =
// 1025 and mask 3 then give 256, 512 and the whole grid, 1024.
int terrain_level_coverages(float spacing, int n, int mask, int32_t coverage[TERRAIN_LOAD_MAX_LEVELS]) {
  // The header check keeps spacing >= 1/64, so c0 stays at most 4096.
  int64_t c0 = 64;
  if (spacing < 1)
    while ((float)c0 * spacing < 64)
      c0 *= 2;
  int count = 0;
  // Bit k of the mask asks for a level of c0 * 2^k cells; one that would not fit inside the grid
  // is left out.
  for (int k = 0; k < 4; k++)
    if ((mask >> k) & 1 && (c0 << k) < n)
      coverage[count++] = (int32_t)(c0 << k);
  // The whole grid is added whatever the mask says, so there is at least one level and at most
  // five.
  coverage[count++] = n - 1;
  return count;
}

// Step 1 of a load, and the end of terrain_free: every array pointer,
// GL id and drawing counter back to empty. The ground-tile tables, the
// settings and the camera are left alone.
static void terrain_reset(terrain_record *t) {
  // Only forgets the pointers and ids, so whatever they name must have been released before.
  t->heights = t->heights_loaded = nullptr;
  t->lod_thresholds = t->lod_thresholds_next = nullptr;
  t->shadows = t->tile_map = t->refine_bits = t->dirty_blocks = nullptr;
  memset(t->decal_vertex_arrays, 0, sizeof t->decal_vertex_arrays);
  memset(t->decal_buffers, 0, sizeof t->decal_buffers);
  // All bits set marks every decal cell as needing new buffers.
  t->decal_cell_dirty = ~(uint64_t)0;
  t->overlay_pending = 0;
  t->overlay_vertex_array = t->overlay_buffer = 0;
  t->heights_texture = t->shadow_texture = t->tilemap_texture = 0;
  memset(t->pyr_colour, 0, sizeof t->pyr_colour);
  memset(t->pyr_normal, 0, sizeof t->pyr_normal);
  memset(t->pyr_specular, 0, sizeof t->pyr_specular);
  memset(t->pyr_flags, 0, sizeof t->pyr_flags);
  t->pyr_level_count = 0;
  t->pyr_current = TERRAIN_PYRAMID_TARGET;
  t->pyr_dims = 128;
  t->pyr_framebuffer = 0;
  // A cell far outside any grid, so that the first camera position counts as a move and the levels
  // are centred anew.
  t->camera_cell[0] = t->camera_cell[1] = -1000000;
  t->tile_atlas_texture = 0;
  t->stat_triangles = t->stat_decal_quads = 0;
  t->treadmark_colour_atlas = t->treadmark_normal_atlas = t->treadmark_specular_atlas = 0;
  t->treadmark_count = 0;
  t->heights_locked = 0;
}

// The record must be zeroed or hold an earlier load, since its pointers are freed here before they
// are reset.
void terrain_free(terrain_record *terrain) {
  // Goes first, while the record still holds the GL ids; the reset at the end wipes them.
  if (terrain_load_steps.release)
    terrain_load_steps.release(terrain);
  // Heights (with heights_loaded), tile map, dirty blocks, decal lists.
  terrain_grid_free(terrain);
  mem_free(terrain->shadows);
  mem_free(terrain->refine_bits);
  mem_free(terrain->lod_thresholds);
  mem_free(terrain->lod_thresholds_next);
  terrain_reset(terrain);
}

stream *terrain_open_file(const char *folder, const char *name, int required) {
  char path[1024];
  int length = snprintf(path, sizeof path, "%s/%s", folder, name);
  // A path that doesn't fit is treated as a file that can't be opened, rather than opening some
  // other file under the cut name.
  stream *file = length > 0 && (size_t)length < sizeof path ? stream_open(path, "rb") : nullptr;
  if (!file && (required & 1)) {
    char text[1024];
    snprintf(text, sizeof text, "Can't open '%.950s'", path);
    console_print(text);
  }
  return file;
}

// Reads the header, then the samples from one of three sources, and ends with the threshold pass.
// On failure the arrays already allocated stay in the record for terrain_load to free.
int terrain_read_heights(terrain_record *terrain, stream *file, const char *folder) {
  terrain_hf_header header;
  if (!terrain_header_read(file, &header))
    return 0;
  // The header scan has eaten the white space, so this byte is the marker itself: ':' announces
  // inline samples, and anything else, the end of the file included, sends the load to
  // terrain.png.
  int body = stream_getc(file);
  terrain_grid_geometry(terrain, header.bits, header.spacing);
  terrain->change_count = 1;
  terrain->lod_level = header.bits;
  terrain->lod_dev = 0;
  terrain->lod_version = terrain->lod_budget = 0;
  terrain->lod_x = terrain->lod_z = terrain->lod_sub_x = terrain->lod_sub_z = 0;
  terrain->lod_half_done = terrain->lod_tri_row = 0;
  terrain->decals_hidden = 0;
  terrain->lod_tolerance = terrain->settings.lod_tolerance;
  terrain->height_max = header.height_max;
  terrain->height_min = header.height_min;
  terrain->height_min_loaded = header.height_min;

  int n = terrain->side;
  size_t points = (size_t)n * n;
  int64_t nodes = terrain_lod_node_count(header.bits);
  // One bit per quadtree node, rounded up to whole bytes: 5 nodes take 1 byte.
  terrain->refine_bits = (uint8_t *)mem_calloc((size_t)(nodes + 7) / 8, 1);
  // A single block holds two grids, the working heights and behind them heights_loaded, so only
  // the first pointer may be freed.
  terrain->heights = (float *)mem_alloc(2 * points * sizeof(float));
  if (!terrain->refine_bits || !terrain->heights) {
    console_print("Not enough memory for the height field");
    return 0;
  }
  terrain->heights_loaded = terrain->heights + points;

  progress("Loading heights");
  ripemd160_context digest;
  ripemd160_init(&digest);
  if (body == ':') {
    if (!terrain_samples_read(file, n, header.height_min, header.height_max, terrain->heights, &digest))
      return 0;
  } else {
    char name[1024];
    snprintf(name, sizeof name, "%s/terrain.png", folder);
    uint16_t *image = nullptr;
    int width = 0, height = 0;
    if (img_read_png_grey16(name, &image, &width, &height)) {
      progress("Loading heights");
      terrain_samples_from_image(image, width, height, n, header.height_min, header.height_max, terrain->heights,
                                 &digest);
      mem_free(image);
    } else if (stream *present = stream_open(name, "rb")) {
      // There but unreadable (cut short, damaged): flat ground would leave
      // the gates, lines and statues standing on hills that are gone.
      stream_close(present);
      return 0;
    } else {
      // No image: flat ground at the minimum, and nothing digested.
      for (size_t i = 0; i < points; i++)
        terrain->heights[i] = header.height_min;
    }
  }
  ripemd160_final(&digest);
  // Flat ground feeds the digest nothing, so the value logged for it is that of empty input.
  if (terrain->settings.verbose == 2) {
    char hex[2 * RIPEMD160_DIGEST_BYTES + 1];
    ripemd160_to_hex(digest.digest, hex);
    velk_log("%s\n", hex);
  }

  // Done after the three sources have joined, so both grids start out equal whichever one was
  // used.
  memcpy(terrain->heights_loaded, terrain->heights, points * sizeof(float));
  terrain->lod_thresholds = (float *)mem_calloc((size_t)nodes, sizeof(float));
  terrain->lod_thresholds_next = (float *)mem_calloc((size_t)nodes, sizeof(float));
  if (!terrain->lod_thresholds || !terrain->lod_thresholds_next) {
    console_print("Not enough memory for the height field");
    return 0;
  }
  progress("Loading heights");
  // Needs the heights and both threshold arrays in place, so it can't move further up.
  if (terrain_load_steps.thresholds)
    terrain_load_steps.thresholds(terrain);
  done("Loading heights");
  return 1;
}

// Sets up every ground-texture level's square, flags and the render slot;
// the textures themselves are the pyramid_ready step's.
static void pyramid_levels(terrain_record *terrain) {
  int32_t coverage[TERRAIN_LOAD_MAX_LEVELS];
  int n = terrain->side;
  // The log lines below print pyr_dims, which load_rest has to set before this call.
  int count = terrain_level_coverages(terrain->spacing, n, terrain->settings.level_mask, coverage);
  for (int i = 0; i < count; i++) {
    terrain->pyr_origin[i][0] = n - 1;
    terrain->pyr_origin[i][1] = 0;
    terrain->pyr_size[i] = coverage[i];
    terrain->pyr_flags[i] = 1;
    velk_log("Detail level %d is %dx%d covering %dx%d height elements\n", i, terrain->pyr_dims, terrain->pyr_dims,
             coverage[i], coverage[i]);
  }
  // The render slot set up next covers the whole grid too, but is not part of this count.
  terrain->pyr_level_count = count;
  terrain->pyr_origin[TERRAIN_PYRAMID_TARGET][0] = n - 1;
  terrain->pyr_origin[TERRAIN_PYRAMID_TARGET][1] = 0;
  terrain->pyr_size[TERRAIN_PYRAMID_TARGET] = n - 1;
  terrain->pyr_stage = 1;
  terrain->pyr_current = TERRAIN_PYRAMID_TARGET;
  velk_log("Detail level %d is %dx%d covering %dx%d height elements\n", TERRAIN_PYRAMID_TARGET, terrain->pyr_dims,
           terrain->pyr_dims, n - 1, n - 1);
}

// A decal companion: the colour texture's name with its extension (from
// the last '.') replaced by stem + ".png", else stem + ".ppm"; 0 without
// a '.' or when neither loads.
static uint32_t load_companion(const char *name, const char *stem) {
  // "mud.png" with the stem "_tnorm" is tried as "mud_tnorm.png", then as "mud_tnorm.ppm".
  const char *dot = strrchr(name, '.');
  if (!dot || !terrain_load_steps.load_texture)
    return 0;
  uint32_t id = 0;
  static const char *const kinds[2] = {".png", ".ppm"};
  for (const char *kind : kinds) {
    char replacement[32];
    snprintf(replacement, sizeof replacement, "%s%s", stem, kind);
    char *other = string_replace_suffix(name, dot, replacement);
    if (other) {
      id = terrain_load_steps.load_texture(other);
      mem_free(other);
    }
    if (id)
      break;
  }
  return id;
}

// Appends the usable entries to decal_list and sorts them into the grid once at the end. An entry
// that is not finite or has no colour texture is passed over, while one that doesn't scan ends the
// reading, since the position of the next is unknown.
static void read_decals(terrain_record *terrain, stream *file) {
  terrain_decal_entry entry;
  for (;;) {
    progress("Loading decals");
    if (!terrain_decal_scan(file, &entry))
      break;
    if (!terrain_decal_entry_finite(&entry))
      continue;
    // Checked before the texture is loaded, so that a surplus entry doesn't bring in a texture
    // nothing uses. Skipped entries don't count towards the limit.
    if (terrain->decal_list.count >= DECAL_FILE_MAX) {
      velk_log("'decals' holds more than %d decals: the rest are ignored\n", (int)DECAL_FILE_MAX);
      break;
    }
    uint32_t colour = terrain_load_steps.load_texture ? terrain_load_steps.load_texture(entry.texture) : 0;
    if (!colour)
      continue;
    decal d = {};
    d.colour_texture = colour;
    // A missing companion leaves 0 here and does not drop the decal.
    d.normal_texture = load_companion(entry.texture, "_tnorm");
    d.specular_texture = load_companion(entry.texture, "_tspec");
    d.x = entry.x;
    d.z = entry.z;
    d.angle = entry.angle;
    d.size = entry.size;
    d.aspect = entry.aspect;
    // Worked out once here; the angle is in radians.
    d.sine = std::sin(entry.angle);
    d.cosine = std::cos(entry.angle);
    // The four corners of the whole texture, going round: (0,0), (1,0), (1,1), (0,1).
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    memcpy(d.uv, uv, sizeof uv);
    // A list that cannot grow drops the decal; the load goes on.
    arr_append(&terrain->decal_list, &d);
  }
  done("Loading decals");
  decal_grid_rebuild(terrain);
  if (terrain->settings.verbose >= 1) {
    velk_log("Decal map counts:\n");
    for (int row = 0; row < DECAL_GRID_SIDE; row++) {
      // Eight characters per cell hold the blank and a count of up to seven digits.
      char line[DECAL_GRID_SIDE * 8 + 1];
      int used = 0;
      for (int col = 0; col < DECAL_GRID_SIDE; col++)
        used += snprintf(line + used, sizeof line - (size_t)used, " %4d",
                         terrain->decal_grid[row * DECAL_GRID_SIDE + col].count);
      velk_log("%s\n", line);
    }
  }
}

// The load after the heights: everything that can fail frees the terrain.
static int load_rest(terrain_record *terrain, const char *folder) {
  int n = terrain->side;
  // Set before the first step runs; a level_side of 0 or less means 128.
  terrain->pyr_dims = terrain->settings.level_side > 0 ? terrain->settings.level_side : 128;
  if (terrain_load_steps.heights_ready)
    terrain_load_steps.heights_ready(terrain);

  status_reset("Loading shadows");
  // Only a missing file is tolerated, and the zeroed block then means fully lit everywhere. A file
  // that is there but unreadable or of the wrong size fails the load.
  if (stream *file = terrain_open_file(folder, "shadows.pgm", 0)) {
    int ok = terrain_shadows_read(file, n, &terrain->shadows);
    stream_close(file);
    if (!ok)
      return 0;
  } else if (!(terrain->shadows = (uint8_t *)mem_calloc((size_t)n * n, 1))) {
    console_print("Not enough memory for the shadows");
    return 0;
  }
  if (terrain_load_steps.shadows_ready)
    terrain_load_steps.shadows_ready(terrain);
  done("Loading shadows");
  if (terrain->settings.verbose >= 1)
    velk_log("%lu bytes texture memory used before ground tiles loaded\n", (unsigned long)tex_bytes_total);

  status_reset("Loading tileinfo");
  tile_texture_names names = {};
  // A file that yields no tile fails the load ("No ground tiles"): the
  // tile map would otherwise be clamped to tile 255 of stale tables.
  int tiles_read;
  // tileinfo wins when both lists exist. Only texturelist is opened as required, so the message
  // about a missing file names that one.
  if (stream *file = terrain_open_file(folder, "tileinfo", 0)) {
    tiles_read = tileinfo_read(terrain, file, terrain_load_steps.load_texture, &names);
    stream_close(file);
  } else if (stream *list = terrain_open_file(folder, "texturelist", 1)) {
    tiles_read = texturelist_read(terrain, list, terrain_load_steps.load_texture, &names);
    stream_close(list);
  } else {
    return 0;
  }
  if (!tiles_read) {
    tile_texture_names_free(&names);
    return 0;
  }
  // The step still reads the names, so they are freed after it.
  if (terrain_load_steps.tiles_ready)
    terrain_load_steps.tiles_ready(terrain, &names);
  tile_texture_names_free(&names);
  done("Loading tileinfo");
  if (terrain->settings.verbose >= 1)
    velk_log("%lu bytes texture memory used after ground tiles loaded\n", (unsigned long)tex_bytes_total);

  status_reset("Loading tilemap");
  stream *map = terrain_open_file(folder, "tilemap", 1);
  if (!map)
    return 0;
  size_t tiles = (size_t)1 << (2 * terrain->bits);
  terrain->tile_map = (uint8_t *)mem_alloc(tiles);
  if (!terrain->tile_map) {
    stream_close(map);
    console_print("Not enough memory for the tile map");
    return 0;
  }
  char name[1024];
  snprintf(name, sizeof name, "%s/tilemap", folder);
  // The answer is not used: a short map has been warned about and filled with tile 0, and the load
  // goes on.
  terrain_tilemap_read(map, name, terrain->bits, terrain->tile_count, terrain->tile_map);
  stream_close(map);
  if (terrain_load_steps.tilemap_ready)
    terrain_load_steps.tilemap_ready(terrain);
  done("Loading tilemap");

  int b = terrain_block_count(terrain);
  // One bit per height block, all clear, because heights_ready has already uploaded the whole
  // grid.
  terrain->dirty_blocks = (uint8_t *)mem_calloc(((size_t)b * b + 7) / 8, 1);
  terrain->dirty_cursor = 0;
  if (!terrain->dirty_blocks) {
    console_print("Not enough memory for the height blocks");
    return 0;
  }

  status_reset("Creating terrain texture pyramid");
  // Fills in the size and flags of the levels before the step below creates their textures.
  pyramid_levels(terrain);
  if (terrain_load_steps.pyramid_ready)
    terrain_load_steps.pyramid_ready(terrain);
  done("Creating terrain texture pyramid");

  // The lists must exist before read_decals appends to them.
  if (!decal_lists_init(terrain)) {
    console_print("Not enough memory for the decals");
    return 0;
  }
  // Called while the lists are still empty; the buffers get their contents in the finished step,
  // after the decals are read.
  if (terrain_load_steps.decals_ready)
    terrain_load_steps.decals_ready(terrain);
  if (stream *file = terrain_open_file(folder, "decals", 0)) {
    read_decals(terrain, file);
    stream_close(file);
  } else {
    // Without the file the grid is still built, from an empty list.
    decal_grid_rebuild(terrain);
  }

  if (terrain_load_steps.finished)
    terrain_load_steps.finished(terrain);
  return 1;
}

int terrain_load(terrain_record *terrain, const char *folder) {
  // Whatever an earlier load left is released, so nothing leaks and every
  // pointer starts empty.
  terrain_free(terrain);
  status_reset("Loading terrain");
  stream *file = terrain_open_file(folder, "terrain.hf", 1);
  if (!file)
    return 0;
  int ok = terrain_read_heights(terrain, file, folder);
  stream_close(file);
  if (!ok) {
    console_print("Error reading heights");
    terrain_free(terrain);
    return 0;
  }
  done("Loading terrain");
  // A failure at any later stage ends here, where one call releases the arrays and the GL objects
  // made so far.
  if (!load_rest(terrain, folder)) {
    terrain_free(terrain);
    return 0;
  }
  return 1;
}
