// Drawing the height field with the terrain program: the vertex shader
// places flat grid positions in the world and reads each height from the
// heights texture, so no ground geometry is built per frame. The quadtree
// of terrain_lod.h chooses the pieces. Patch mode draws every leaf as one
// fixed patch mesh among 16 variants whose edges are stitched to coarser
// neighbours; fan mode ("--disable-tmesh") builds triangle fans on the CPU
// into a streaming batch. A wire-frame pass in black lines can follow the
// solid one. Main thread, context current.
#pragma once

#include "render/gl_defs.h"

#include <cstdint>

struct terrain_record;

enum {
  TERRAIN_PATCH_VARIANTS = 16,
  TERRAIN_FAN_VERTICES = 16384,  // of the streaming batch: 131072 bytes of (x, z)
  TERRAIN_FAN_STATES = 4096,
};

// Stitch mask bits of a patch variant: the edge whose midpoints are left
// out so that it meets a neighbour of half the resolution.
enum {
  TERRAIN_STITCH_NORTH = 1,  // row 0
  TERRAIN_STITCH_WEST = 2,   // column 0
  TERRAIN_STITCH_SOUTH = 4,  // last row
  TERRAIN_STITCH_EAST = 8,   // last column
};

// The shared GL objects of the patch variants and the fan batch.
struct terrain_mesh_objects {
  int32_t shift;      // sub-mesh shift s the variants were built for
  int32_t blocks;     // n = 2^s fan blocks per patch side
  GLuint vertex_buffer;  // (2n + 1)^2 vertices of (u, v) in 0..1
  GLuint solid_arrays[TERRAIN_PATCH_VARIANTS], solid_indices[TERRAIN_PATCH_VARIANTS];
  int32_t solid_triangles[TERRAIN_PATCH_VARIANTS];
  GLuint wire_arrays[TERRAIN_PATCH_VARIANTS], wire_indices[TERRAIN_PATCH_VARIANTS];
  int32_t wire_index_count[TERRAIN_PATCH_VARIANTS];
  GLuint fan_array, fan_buffer;
};
extern terrain_mesh_objects terrain_meshes;

// One texture state of the fan batch and the first vertex that uses it.
struct terrain_fan_draw_state {
  GLuint colour, normal, specular;
  float offset[2];
  float scale;
  int32_t first;
};

// ---------------------------------------------------------------- patch meshes

// Writes the triangles (3 indices each, vertex index = row (2n+1) + column)
// of the variant of a patch of n x n fan blocks with the stitch mask into
// out (room for 24 n^2 indices); answers the triangle count: 8 per block,
// one fewer for every stitched edge midpoint.
int terrain_patch_triangles(int n, int mask, uint32_t *out);
// Builds the 16 solid and 16 wire variants for sub-mesh shift s (0..4)
// and the fan batch objects; leaves no array or buffer bound and the fan
// batch empty. Deletes any earlier set first.
void terrain_patch_meshes(int shift);
// Deletes them (nothing when none exist).
void terrain_patch_meshes_free();

// ---------------------------------------------------------------- drawing

// Draws the terrain with the current projection and modelview from the
// camera_pos and camera_dir the caller set (and its fog and light-position
// uniforms): refine bits, then the solid pass, then with the wire-frame
// setting the wire pass. stat_triangles counts the solid pass only.
void terrain_draw_mesh(terrain_record *terrain);
// 1 when the node's bounding box lies wholly behind the camera plane: its
// corner furthest along the view direction (height_max or height_min for y)
// is behind. A zero view direction culls nothing.
int terrain_node_culled(const terrain_record *terrain, int level, int x, int z);
// Takes the view volume of the next walks from the current projection and
// modelview (the queue replayed first); none when the view direction is
// zero, so that such a draw culls nothing.
void terrain_view_planes(const terrain_record *terrain);
// 1 when the node's box (heights height_min .. height_max) lies wholly
// outside one plane of that view volume, so that none of it can show.
int terrain_node_outside_view(const terrain_record *terrain, int level, int x, int z);
// The stitch mask of patch node (L, x, z): each of its two edges on the
// parent's boundary is stitched when the node across it, one level up,
// lies inside the grid and is not refined. 0 at the root.
int terrain_patch_stitch_mask(const terrain_record *terrain, int level, int x, int z);
// The ground-texture level that textures node (L, x, z): the first of
// levels 0 .. count - 2 whose square holds the node's, else the last.
int terrain_node_texture_level(const terrain_record *terrain, int level, int x, int z);

// The recursive walks of the two modes.
void terrain_draw_patches(terrain_record *terrain, int level, int x, int z);
void terrain_draw_fans(terrain_record *terrain, int level, int x, int z);
// Fan pieces of a node: count rim directions from first (modulo 8), or the
// three directions of one quadrant.
void terrain_fan(terrain_record *terrain, int level, int x, int z, int first, int count);
void terrain_fan_quadrant(terrain_record *terrain, int level, int x, int z, int first);
// Records the texture state of the node's level for the next fan vertices.
void terrain_fan_state(terrain_record *terrain, int level, int x, int z);
// Appends a triangle of world (x, z) points, or its three edges in the
// wire-frame pass, flushing first when the batch is full.
void terrain_fan_triangle(const float a[2], const float b[2], const float c[2]);
// Draws and empties the fan batch.
void terrain_fan_flush();
