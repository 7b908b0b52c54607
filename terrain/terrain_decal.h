// Decals: textured rectangles lying flat on the ground (track markings,
// painted lines, tread marks), held by value in the terrain's ordered list
// and binned into an 8 x 8 grid of cells over the terrain. The list and
// the grid are plain CPU data; building the GPU quads of a cell lives in
// terrain_decal_gl.cpp. Main thread only.
#pragma once

#include "core/text.h"

#include <cstddef>
#include <cstdint>

struct terrain_record;

enum {
  DECAL_GRID_SIDE = 8,
  DECAL_GRID_CELLS = 64,
  DECAL_VERTICES = 6,           // two triangles per decal
  DECAL_VERTEX_FLOATS = 5,      // x, y, z, u, v
  DECAL_UPLOAD_CHUNK = 1024,    // decals per buffer update of a large cell
  // The most decals a track's "decals" file brings: the grid's per-cell
  // quad buffers are sized for this many (7.5 MiB of quads if all fall in
  // one cell); a file of a million would take gigabytes and never start.
  DECAL_FILE_MAX = 65536,
};

// One decal (72 bytes). Corners: with centre c = (x, z), length axis
// e = (cosine, -sine), width axis f = (sine, cosine), L = aspect*size/2 and
// W = size/2: 0 = c - Le - Wf, 1 = c + Le - Wf, 2 = c + Le + Wf, 3 = c - Le + Wf.
struct decal {
  uint32_t colour_texture;    // GL id, 0 = none
  uint32_t normal_texture;
  uint32_t specular_texture;
  float x, z;                 // centre, feet
  float angle;                // radians
  float size;                 // width, feet
  float aspect;               // length = aspect x size
  float sine, cosine;         // of angle
  float uv[8];                // (u, v) of corners 0..3
};
static_assert(sizeof(decal) == 72, "decals are 72 bytes in the list");

// A run of consecutive decals of one index list sharing a colour texture
// (16 bytes); its textures are those of its first decal.
struct decal_batch {
  int32_t count;
  uint32_t colour_texture;
  uint32_t normal_texture;
  uint32_t specular_texture;
};
static_assert(sizeof(decal_batch) == 16, "batches are 16 bytes");

// ---------------------------------------------------------------- containers

// Makes the decal list, the 64 cell lists and batch lists, the scratch and
// overlay lists empty and ready (no GL). 1, or 0 when memory runs out.
int decal_lists_init(terrain_record *terrain);
// Frees every list of the decal state (not the GL objects).
void decal_lists_free(terrain_record *terrain);

// ---------------------------------------------------------------- edits

// Inserts a copy of record at index (0..count; count appends and feeds the
// overlay; null appends an all-zero decal). A bad index prints "Out of
// range decal index" and changes nothing. 1 when inserted.
int decal_insert(terrain_record *terrain, const decal *record, int32_t index);
// Removes the decal at index (0..count-1); a bad index as above.
int decal_remove(terrain_record *terrain, int32_t index);
// Overwrites the decal at index (0..count-1); a bad index as above.
int decal_replace(terrain_record *terrain, const decal *record, int32_t index);
// Adds delta to every grid entry >= first (the editor keeps the grid
// naming the same decals around an insert or a remove).
void decal_grid_shift(terrain_record *terrain, int32_t first, int32_t delta);
// Enters or removes one decal in the cells its box covers (nothing while
// decals are hidden); marks the cells dirty and the levels over it stale.
void decal_bin(terrain_record *terrain, int32_t index);
void decal_unbin(terrain_record *terrain, int32_t index);
// Empties the grid and bins every decal again (none while hidden).
void decal_grid_rebuild(terrain_record *terrain);
// The decals whose cells the world rectangle touches, ascending, each once.
// Owned by the terrain, valid until the next query or grid change.
const growable_array *decal_grid_query(terrain_record *terrain, float x0, float z0, float x1, float z1);
// Marks stale every ground-texture level whose square overlaps the decal.
void pyramid_mark_decal(terrain_record *terrain, int32_t index);

// ---------------------------------------------------------------- geometry

// The axis-aligned half extents of a decal's rectangle.
void decal_half_extents(const decal *d, float *ex, float *ez);
// The grid cell index (cz * 8 + cx) of a world position, clamped to the grid.
int decal_cell_of(const terrain_record *terrain, float x, float z);
// Writes the 6 vertices (5 floats each, y = -1) of each decal named by
// list entries first .. first + count - 1.
void decal_quads(const terrain_record *terrain, float *output, const growable_array *list, int32_t first, int32_t count);
// Rebuilds a batch list from an index list. 1, or 0 when memory ran out
// (the batches then cover only part of the list).
int decal_batches_build(const terrain_record *terrain, const growable_array *list, growable_array *batches);

// Receives one piece of a buffer fill: bytes of vertex data for byte
// offset of a buffer of total bytes.
typedef void (*decal_chunk_sink)(void *context, size_t offset, size_t bytes, const float *data, size_t total);
// Builds the quads of the list and hands them to sink: all at once for at
// most 1024 decals, else in chunks of 1024 decals (122880 bytes) so the
// scratch memory stays bounded. Returns the number of chunks (0 for an
// empty list or when memory runs out).
int decal_upload_chunks(const terrain_record *terrain, const growable_array *list, decal_chunk_sink sink,
                        void *context);

// ---------------------------------------------------------------- GPU (terrain_decal_gl.cpp)

// A vertex array and a buffer with the decal vertex layout (position at
// location 0, texture coordinates at location 8, stride 20 bytes).
void decal_vertex_array(uint32_t *vertex_array, uint32_t *buffer);
// Fills the buffer with the quads of the list, in chunks of 1024 decals
// when there are more. Returns the number of buffer updates made.
int decal_upload(terrain_record *terrain, const growable_array *list, uint32_t buffer);
// Rebuilds the dirty cells' buffers and batches and the overlay, and makes
// the stale ground-texture levels due.
void decal_batches_rebuild(terrain_record *terrain);
// Makes the 64 cell vertex arrays and the overlay's (after decal_lists_init).
void decal_gl_create(terrain_record *terrain);
// Deletes them.
void decal_gl_free(terrain_record *terrain);
