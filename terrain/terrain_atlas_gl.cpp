// The ground atlases as textures: the tile colour atlas (one square cell
// per tile in a 256 x 256 image) and the three tread-mark atlases (colour,
// normal map, specular map, one layout). Loads images and uploads; main
// thread, context current.
#include "terrain/terrain_treadmark.h"

#include "core/mem.h"
#include "render/gl.h"
#include "render/gl_queue.h"
#include "render/image_mip.h"
#include "render/image_raster.h"
#include "render/tex_upload.h"
#include "terrain/terrain.h"

#include <cstring>

#ifndef GL_TEXTURE_MAX_LOD
#define GL_TEXTURE_MAX_LOD 0x813B
#endif

// ---------------------------------------------------------------- tile atlas

// Deletes a texture held in a record field and clears the field.
static void texture_release(uint32_t *id) {
  if (*id) {
    GLuint name = *id;
    qzglDeleteTextures(1, &name);
  }
  *id = 0;
}


// Copies an RGB image of w x h into the d x d cell at (cx, cy) of the
// atlas level 0, nearest sampling.
static void tile_cell_copy(uint8_t *atlas, const uint8_t *src, int w, int h, int d, int cx, int cy) {
  for (int y = 0; y < d; y++) {
    const uint8_t *row = src + (size_t)((int64_t)y * h / d) * (size_t)w * 3;
    uint8_t *out = atlas + ((size_t)(cy + y) * TILE_ATLAS_SIDE + (size_t)cx) * 3;
    for (int x = 0; x < d; x++)
      memcpy(out + (size_t)x * 3, row + (size_t)((int64_t)x * w / d) * 3, 3);
  }
}

void terrain_tile_atlas(terrain_record *terrain, const tile_texture_names *names) {
  int tiles = terrain->tile_count < 0 ? 0 : (terrain->tile_count > MAX_TILES ? MAX_TILES : terrain->tile_count);
  int a = 1;
  while (tiles >= 2 && a * a < tiles)
    a <<= 1;
  int d = TILE_ATLAS_SIDE / a;
  uint8_t *atlas = img_mip_alloc(TILE_ATLAS_SIDE, TILE_ATLAS_SIDE, 3);
  if (!atlas)
    return;
  memset(atlas, 255, (size_t)TILE_ATLAS_SIDE * TILE_ATLAS_SIDE * 3);
  for (int i = 0; i < tiles; i++) {
    const char *name = names ? names->names[i] : nullptr;
    uint8_t *pixels = nullptr;
    int w = 0, h = 0;
    if (!name || !img_load_rgb(name, &pixels, &w, &h) || !pixels || w < 1 || h < 1) {
      mem_free(pixels);
      continue;
    }
    // Step down the image's own chain while the level is larger than the
    // cell and can still be halved exactly.
    const uint8_t *level = pixels;
    while (w > d && h > d && w % 2 == 0 && h % 2 == 0) {
      level += (size_t)w * (size_t)h * 3;
      w /= 2;
      h /= 2;
    }
    tile_cell_copy(atlas, level, w, h, d, d * (i % a), d * (i / a));
    mem_free(pixels);
  }
  img_build_mips_rgb(atlas, TILE_ATLAS_SIDE, TILE_ATLAS_SIDE);
  texture_release(&terrain->tile_atlas_texture);
  GLuint id = tex_upload_mips(atlas, TILE_ATLAS_SIDE, TILE_ATLAS_SIDE, 3);
  mem_free(atlas);
  // Sampling never mixes neighbouring cells: no level smaller than a cell.
  int max_lod = 0;
  while ((1 << max_lod) < d)
    max_lod++;
  qzglBindTexture(GL_TEXTURE_2D, id);
  qzglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
  qzglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, (float)max_lod);
  qzglBindTexture(GL_TEXTURE_2D, 0);
  terrain->tile_atlas_texture = id;
}

// ---------------------------------------------------------------- tread-mark atlases

static int load_rgba(const char *name, uint8_t **pixels, int *width, int *height) {
  return img_load_rgba(name, pixels, width, height);
}

// One atlas of the slots' images of one kind over a background texel.
static uint32_t treadmark_atlas(const treadmark_slots *slots, int kind, const uint8_t background[4]) {
  int w = slots->atlas.w, h = slots->atlas.h;
  uint8_t *pixels = img_mip_alloc(w, h, 4);
  if (!pixels)
    return 0;
  for (size_t i = 0; i < (size_t)w * (size_t)h; i++)
    memcpy(pixels + i * 4, background, 4);
  uint8_t *images[ATLAS_MAX_RECTS];
  for (int i = 0; i < slots->count; i++)
    images[i] = slots->images[i][kind];
  atlas_blit(slots->sizes, slots->places, slots->atlas, slots->count, pixels, images);
  img_build_mips_rgba(pixels, w, h);
  GLuint id = tex_upload_mips(pixels, w, h, 4);
  mem_free(pixels);
  return id;
}

static void treadmark_atlases_free(terrain_record *terrain) {
  texture_release(&terrain->treadmark_colour_atlas);
  texture_release(&terrain->treadmark_normal_atlas);
  texture_release(&terrain->treadmark_specular_atlas);
}

void terrain_atlases_free(terrain_record *terrain) {
  texture_release(&terrain->tile_atlas_texture);
  treadmark_atlases_free(terrain);
}

void treadmark_textures_load(terrain_record *terrain) {
  treadmark_atlases_free(terrain);
  treadmark_slots *slots = (treadmark_slots *)mem_alloc(sizeof(treadmark_slots));
  if (!slots) {
    tile_tread_names_free(terrain);
    return;
  }
  if (treadmark_slots_make(terrain, load_rgba, slots)) {
    static const uint8_t clear[4] = {0, 0, 0, 0}, flat_normal[4] = {128, 128, 255, 0};
    terrain->treadmark_colour_atlas = treadmark_atlas(slots, 0, clear);
    terrain->treadmark_normal_atlas = treadmark_atlas(slots, 1, flat_normal);
    terrain->treadmark_specular_atlas = treadmark_atlas(slots, 2, clear);
    treadmark_slots_free(slots);
  }
  mem_free(slots);
}

void terrain_tiles_gl_ready(terrain_record *terrain, const tile_texture_names *names) {
  terrain_tile_atlas(terrain, names);
  treadmark_textures_load(terrain);
}

void terrain_materials_gl_release(terrain_record *terrain) {
  decal_gl_free(terrain);
  terrain_atlases_free(terrain);
}
