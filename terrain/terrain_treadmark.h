// Tread marks and the ground atlases. Laying a mark (a decal appended
// behind a wheel) and packing rectangles are plain CPU code; building the
// tile colour atlas and the three tread-mark atlases loads images and
// uploads textures (terrain_atlas_gl.cpp). Main thread only.
#pragma once

#include <cstdint>

struct terrain_record;
struct tile_texture_names;

enum { ATLAS_MAX_RECTS = 256, TILE_ATLAS_SIDE = 256 };

// Size of one rectangle to pack, texels.
struct atlas_size {
  int32_t w, h;
};
// Where it went: the corner in the atlas. A rectangle is stored with its
// shorter side along x (transposed when h < w).
struct atlas_place {
  int32_t x, y;
};

// ---------------------------------------------------------------- tread marks

// Lays a tread mark when the wheel has travelled the spacing of a tread
// type of the tile under last that accepts slip, speed and front (the
// wheel's front flag): appends the decal, moves last on by the spacing and
// returns 1; else 0 (last moves to the wheel when it has gone further than
// every spacing). last and wheel are (x, y, z) feet; last is the caller's.
int terrain_place_treadmark(terrain_record *terrain, float last[3], const float wheel[3], float slip, float speed,
                            int front);

// ---------------------------------------------------------------- packing

// Packs count rectangles (at most 256; more does nothing and answers 0)
// along a Morton curve: sorted by longer side, each cell side a power of
// two. Writes the placements and the atlas size (at least 1 x 1). Every
// placement lies inside the atlas and no two overlap. 1 when packed.
int atlas_pack(const atlas_size *sizes, atlas_place *places, atlas_size *atlas, int count);
// Copies each RGBA image (4 bytes a texel, rows top first) into its place
// in the atlas of the given width; a transposed one turned a quarter.
// Null images are skipped.
void atlas_blit(const atlas_size *sizes, const atlas_place *places, atlas_size atlas, int count, uint8_t *pixels,
                uint8_t *const *images);
// Replaces an RGBA image of w x h (mem_alloc block, may be null) by a
// bilinear resampling at W x H; a null image becomes transparent black.
// The image is kept when the sizes are equal. 1, or 0 when memory ran out
// (the image is then unchanged).
int image_resample_rgba(uint8_t **image, int w, int h, int W, int H);
// The four corner texture coordinates of a slot at place with size, in an
// atlas of the given size (transposed slots turned as packed).
void atlas_slot_uv(atlas_size slot, atlas_place place, atlas_size atlas, float uv[8]);

// ---------------------------------------------------------------- tread-mark slots

// Loads one RGBA image by name (mem_alloc block, level 0 first, 4 bytes a
// texel); 0 when it cannot be read.
typedef int (*treadmark_image_loader)(const char *name, uint8_t **pixels, int *width, int *height);

// The distinct tread-mark images of a terrain, each resampled to its slot
// size and packed: image kind 0 colour, 1 normal map, 2 specular map (null
// when missing).
struct treadmark_slots {
  int32_t count;
  atlas_size sizes[ATLAS_MAX_RECTS];
  atlas_place places[ATLAS_MAX_RECTS];
  atlas_size atlas;
  uint8_t *images[ATLAS_MAX_RECTS][3];
};

// Collects the tread-mark texture names of every valid type of every tile,
// sorts them and drops repeats, loads each name's colour, "_tnorm.png" and
// "_tspec.png" images through load, drops names with no image, keeps the
// first 256 slots (a warning names the excess), packs them and writes
// every type's texture coordinates (0 for a type without a slot); the
// names are freed. 1 when there is at least one slot to build atlases of.
int treadmark_slots_make(terrain_record *terrain, treadmark_image_loader load, treadmark_slots *slots);
// Frees the images of the slots.
void treadmark_slots_free(treadmark_slots *slots);

// ---------------------------------------------------------------- atlases (terrain_atlas_gl.cpp)

// Builds tile_atlas_texture from one texture name per tile (null: white).
void terrain_tile_atlas(terrain_record *terrain, const tile_texture_names *names);
// Builds the three tread-mark atlases from the tiles' tread types, fills
// every type's texture coordinates and frees the names.
void treadmark_textures_load(terrain_record *terrain);
// Deletes the tile atlas and the three tread-mark atlases and sets their
// ids to 0 (the terrain's release calls it).
void terrain_atlases_free(terrain_record *terrain);

// The load's GL steps of the ground materials, as the loader's step table
// takes them: after the tiles are read, the tile atlas from their names
// and the tread-mark atlases; on release, the decal vertex arrays and
// buffers and every atlas.
void terrain_tiles_gl_ready(terrain_record *terrain, const tile_texture_names *names);
void terrain_materials_gl_release(terrain_record *terrain);
