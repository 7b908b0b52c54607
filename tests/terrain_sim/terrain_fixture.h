// A terrain record for tests: zeroed, on the heap (the record is large),
// with a flat grid of the given size; freed with its arrays.
#pragma once

#include "terrain/terrain.h"

#include <cstdlib>
#include <memory>

struct terrain_deleter {
  void operator()(terrain_record *t) const {
    terrain_grid_free(t);
    free(t);
  }
};
typedef std::unique_ptr<terrain_record, terrain_deleter> terrain_ptr;

// A zeroed record with no grid.
inline terrain_ptr terrain_empty() { return terrain_ptr((terrain_record *)calloc(1, sizeof(terrain_record))); }

// A flat grid of 2^(bits+1) + 1 points a side at height 0.
inline terrain_ptr terrain_flat(int bits, float spacing) {
  terrain_ptr t = terrain_empty();
  if (!terrain_grid_create(t.get(), bits, spacing))
    t.reset();
  return t;
}

// Height of grid point (ix, iz).
inline float &terrain_point(terrain_record *t, int ix, int iz) { return t->heights[(size_t)iz * t->side + ix]; }

// Sum of all current heights, in double.
inline double terrain_height_sum(const terrain_record *t) {
  double s = 0;
  for (size_t i = 0; i < (size_t)t->side * t->side; i++)
    s += t->heights[i];
  return s;
}
