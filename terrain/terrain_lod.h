// Level of detail of the terrain mesh: a complete quadtree over the height
// grid whose every node carries the squared horizontal distance below
// which it is drawn through its children. The distances come from how far
// the heights inside a node stray from the flat triangles that would draw
// it; they are recomputed after the heights change, a bounded amount of
// work per call, into a second array that replaces the first only when the
// whole tree is done, so drawing always sees one consistent set.
// Plain CPU code: no GL (the height upload lives in terrain_gl.cpp).
// Main thread only.
//
// Tree: levels 0 (the root, the whole grid) to bits (nodes of 2 x 2 cells).
// Node (L, x, z) covers cells (x S, z S) to ((x + 1) S, (z + 1) S) with
// S = 2^(bits + 1 - L); it is stored at terrain_lod_offset(L) + (z << L) + x.
#pragma once

#include <cstdint>

struct terrain_record;

enum { TERRAIN_LOD_MAX_LEVELS = 16 };

// A budget large enough to finish any pass in one call.
inline constexpr int32_t TERRAIN_LOD_UNLIMITED = 2147483647;

// First node index of level L (0..15): (4^L - 1) / 3.
inline int64_t terrain_lod_offset(int level) { return (((int64_t)1 << (2 * level)) - 1) / 3; }
// Nodes of a tree of levels 0..bits: (4^(bits+1) - 1) / 3.
inline int64_t terrain_lod_nodes(int bits) { return terrain_lod_offset(bits + 1); }

// Scans the closed right triangle with its right angle at (x0, z0) and
// legs of equal length running to x1 and to z1 (grid indices), raising
// lod_dev to the largest vertical distance of a sample from the plane
// through the three corners. Costs 10 budget units plus about one per
// sample. 1 when the scan finished; 0 when the budget ran out (lod_tri_row
// then says where it resumes).
int terrain_tri_deviation(terrain_record *terrain, int x0, int z0, int x1, int z1);
// Advances the threshold pass by about budget sample visits; returns at
// once while the thresholds match change_count. A height change during a
// pass does not restart it: the pass finishes for the count it began with
// and the next call starts another.
void terrain_lod_errors(terrain_record *terrain, int32_t budget);
// Sets the refine bit of every node from (L, x, z) down whose centre is
// horizontally closer to camera_pos than its threshold.
void terrain_lod_mark(terrain_record *terrain, int level, int x, int z);
// Sets the refine bits that keep each drawn piece inside the finest
// ground-texture level covering it: for a level of side S, the nodes of
// side S/2 under its square, and their ancestors with one node of margin.
void terrain_lod_mark_levels(terrain_record *terrain);
// The refinement of one draw: clears refine_bits, then the texture-level
// coverage, then the distance marking from the root.
void terrain_lod_refine(terrain_record *terrain);
// 1 when the node's refine bit is set.
inline int terrain_lod_refined(const terrain_record *terrain, int level, int x, int z);
// Starts the pass state afresh (level bits, everything else 0, thresholds
// out of date); the loader calls it after reading heights.
void terrain_lod_reset(terrain_record *terrain);

// ---------------------------------------------------------------- inline

#include "terrain/terrain.h"

inline int terrain_lod_refined(const terrain_record *terrain, int level, int x, int z) {
  int64_t node = terrain_lod_offset(level) + ((int64_t)z << level) + x;
  return (terrain->refine_bits[node >> 3] >> (node & 7)) & 1;
}
