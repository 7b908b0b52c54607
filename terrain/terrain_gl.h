// The GL side of a terrain load and of the per-frame height sync: the
// heights, shadow and tile-map textures, the patch meshes and the pyramid
// framebuffer the load makes, the upload of changed height blocks, and the
// load steps that hand all of it to terrain_load. Main thread, context
// current.
#pragma once

#include <cstdint>

struct terrain_record;

// Height blocks uploaded per terrain_lod_refresh at most: 2^r truncated,
// r the "Terrain Sync Rate" setting; the frame loop sets it (default 1).
extern int32_t terrain_sync_budget;

// ---------------------------------------------------------------- load steps

// After the heights are read: the heights texture (32-bit float red,
// (N - 1) x (N - 1), linear, clamped), the patch meshes of the settings'
// sub-mesh shift and the pyramid framebuffer.
void terrain_gl_heights_ready(terrain_record *terrain);
// The full threshold pass, no budget.
void terrain_gl_thresholds(terrain_record *terrain);
// The shadow texture: 8-bit red, (N - 1) x (N - 1), trilinear, mipmapped.
void terrain_gl_shadows_ready(terrain_record *terrain);
// The tile-map texture: 8-bit red, 2^bits x 2^bits, nearest.
void terrain_gl_tilemap_ready(terrain_record *terrain);
// Sends the tiles of columns x0..x1 - 1 and rows z0..z1 - 1 (clamped to
// the map) to the tile-map texture: one red byte each, read from the map
// with its own row length. Nothing without the texture or for an empty
// rectangle.
void terrain_tilemap_upload(terrain_record *terrain, int x0, int z0, int x1, int z1);
// Last step: the terrain program's spacing and inverse heights dimension,
// and the decal cells' buffers.
void terrain_gl_finished(terrain_record *terrain);
// Deletes every GL object the record names and the shared patch meshes.
void terrain_gl_release(terrain_record *terrain);
// Installs every GL step above, the pyramid's, the atlases' and the decal
// buffers', with the texture registry for loading and naming textures,
// into terrain_load_steps.
void terrain_gl_steps_install();

// ---------------------------------------------------------------- per frame

// Uploads at most count dirty height blocks, searching cyclically from
// dirty_cursor; 1 at once when count <= 0, else 1 when the last block
// examined was the last block of the grid, 0 otherwise.
int terrain_height_texture_update(terrain_record *terrain, int count);
// The frame loop's call after the tics: threshold pass with a budget of
// 8000 sample visits, then up to terrain_sync_budget block uploads.
void terrain_lod_refresh(terrain_record *terrain);
// Everything at once: the whole threshold pass, every dirty block, and a
// camera cell far away so the pyramid re-centres every level.
void terrain_lod_rebuild(terrain_record *terrain);
