// The ground-texture pyramid: a few square levels of rendered ground
// texture nested around the camera (colour, normal-and-light, specular),
// the last covering the whole terrain. Levels are painted through a
// framebuffer from the tile map and tile atlas, the shadow map and the
// decals, one bounded stage per frame; a level that the camera leaves is
// re-centred by a quarter of its side, keeping by a GPU copy the part of
// its image that still lies inside and redrawing only the rest. Decals
// appended at the end of the list are painted over every level without a
// redraw. Main thread, context current.
//
// Level squares are in height elements (grid points); slot 16 is the
// render target whose textures are exchanged with the level's when a job
// completes, so a level is never drawn half painted.
#pragma once

#include <cstdint>

struct terrain_record;

enum {
  PYRAMID_FLAG_STALE = 1,  // something in the square changed
  PYRAMID_FLAG_DUE = 2,    // the level must be redrawn from scratch
  PYRAMID_PHASES = 15,
  PYRAMID_ALL_TILES = 65535,
};

// ---------------------------------------------------------------- creation

// The load step after the loader set every level's square and flags: the
// three textures of every level and of slot 16 (checker images), then all
// of them cleared to transparent black.
void terrain_pyramid_create(terrain_record *terrain);
// An RGB w x h texture with a one-texel blue frame and black and white
// squares of c texels inside ((x/c + y/c) odd is white), mip chain
// uploaded; nearest filtering, or trilinear with mipmaps.
uint32_t pyramid_checker_texture(int w, int h, int c, int mipmaps);

// ---------------------------------------------------------------- per frame

// The per-frame entry (after camera_pos is set): decal batch rebuild when
// idle and nothing needs work, the camera cell, then one stage (every
// stage until nothing is left in the torture test). Keeps the caller's
// projection and modelview; leaves the viewport and framebuffer at the
// last target's and the default framebuffer bound.
void terrain_texture_update(terrain_record *terrain);
// Runs one stage, and more within the call until the whole-terrain level
// has been rendered once. 1 when a stage ran, 0 when nothing needed work.
int terrain_texture_step(terrain_record *terrain);
// Marks stale every level whose square overlaps the inclusive rectangle
// of height elements.
void terrain_texture_invalidate(terrain_record *terrain, int x0, int z0, int x1, int z1);

// ---------------------------------------------------------------- pieces

// The origin on one axis that a level of side size wants for camera cell
// c: c brought to the nearest multiple of size/4, minus size/2, clamped to
// 0 .. n - 1 - size.
int pyramid_wanted_origin(int c, int size, int n);
// 1 when level i must be rendered: it is due, or the camera cell is more
// than a quarter side from its centre on an axis and it wants to move.
int pyramid_level_needs_work(const terrain_record *terrain, int level);
// The 4 x 4 tiles (bit = row 4 + column, row along z) wholly inside the
// part of a square of side size that survives a move by (dx, dz).
int pyramid_overlap_mask(int dx, int dz, int size);
// Makes texture the colour attachment of the pyramid framebuffer with a
// -1..1 projection over the whole target, depth off.
void pyramid_bind_target(terrain_record *terrain, uint32_t texture);
// Maps world x from 2x spacing to 2(x + w) spacing and z likewise onto the
// target (units of two height elements); heights play no part.
void pyramid_region_projection(terrain_record *terrain, float x, float z, float w, float h);
// Copies the part of source that still lies inside the target square to
// its new place in destination; answers the tiles it covers (0 when the
// level is due or the squares do not overlap).
int pyramid_copy_overlap(terrain_record *terrain, uint32_t destination, uint32_t source);
// Paints the decals of kind (0 colour, 1 normal maps, 2 specular maps)
// into the tiles of the target square not in mask, at most budget tiles;
// answers the mask with the painted tiles added.
int pyramid_draw_decal_tiles(terrain_record *terrain, int x, int z, int size, int kind, int budget, int mask);
// The terrain_normals program with the shadow map on unit 1 mapped over
// the terrain; blending off.
void pyramid_normal_setup(terrain_record *terrain);
