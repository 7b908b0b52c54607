// Level-of-detail thresholds of the terrain quadtree and the refine bits
// of each draw. The threshold pass can stop anywhere inside a triangle
// scan and resume there on the next call; every piece of its position
// lives in the terrain record, so a pass spread over many calls computes
// exactly what one unlimited call would.
#include "terrain/terrain_lod.h"

#include "terrain/terrain.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// 2^-L for L = 0..15, exact in single precision.
static const float inv_pow2[TERRAIN_LOD_MAX_LEVELS] = {
    1.0f,        0.5f,         0.25f,        0.125f,        0.0625f,       0.03125f,
    0.015625f,   0.0078125f,   0.00390625f,  0.001953125f,  0.0009765625f, 0.00048828125f,
    0.000244140625f, 0.0001220703125f, 0.00006103515625f, 0.000030517578125f,
};

static inline float height(const terrain_record *t, int x, int z) { return t->heights[(size_t)z * t->side + x]; }

void terrain_lod_reset(terrain_record *t) {
  t->lod_level = t->bits;
  t->lod_x = t->lod_z = 0;
  t->lod_sub_x = t->lod_sub_z = 0;
  t->lod_half_done = 0;
  t->lod_tri_row = 0;
  t->lod_dev = 0;
  t->lod_budget = 0;
  t->lod_version = 0;
}

int terrain_tri_deviation(terrain_record *t, int x0, int z0, int x1, int z1) {
  int dx = x0 < x1 ? 1 : -1;
  int dz = z0 < z1 ? 1 : -1;
  int n = std::abs(x1 - x0);
  float h00 = height(t, x0, z0), h10 = height(t, x1, z0), h01 = height(t, x0, z1);
  float fn = (float)n;
  float slope_x = (h10 - h00) / fn;
  float rise_z = h01 - h00;
  float dev = t->lod_dev;
  t->lod_budget -= 10;
  for (int i = t->lod_tri_row; i <= n; i++) {
    float base = (float)i * rise_z / fn + h00;
    const float *row = t->heights + (size_t)(z0 + dz * i) * t->side + x0;
    for (int j = 0; j <= n - i; j++) {
      float d = std::fabs(row[dx * j] - base - (float)j * slope_x);
      dev = d > dev ? d : dev;
    }
    t->lod_budget -= n - (i + 1);
    if (t->lod_budget < 0) {
      t->lod_dev = dev;
      t->lod_tri_row = i + 1;
      return 0;
    }
  }
  t->lod_dev = dev;
  t->lod_tri_row = 0;
  return 1;
}

// The two triangles of the square (x0, z0)-(x1, z1), split along the
// diagonal the mesh uses there: from top-right to bottom-left when odd,
// else from top-left to bottom-right. lod_half_done marks the first as
// finished, so a resumed call starts with the second. 1 when both are done.
static int square_deviation(terrain_record *t, int x0, int z0, int x1, int z1, int odd) {
  if (!t->lod_half_done) {
    int done = odd ? terrain_tri_deviation(t, x0, z0, x1, z1) : terrain_tri_deviation(t, x0, z1, x1, z0);
    if (!done)
      return 0;
    t->lod_half_done = 1;
  }
  int done = odd ? terrain_tri_deviation(t, x1, z1, x0, z0) : terrain_tri_deviation(t, x1, z0, x0, z1);
  if (!done)
    return 0;
  t->lod_half_done = 0;
  return 1;
}

// Deviation of node (L, x, z) into lod_dev. Patch mode scans the node's
// 2^(s+1) x 2^(s+1) sub-cells row by row, an interrupted row resuming at
// lod_sub_x and every later row starting at column 0; nodes too small to
// be drawn as a patch have none. Fan mode scans the node's own square.
// 1 when finished, 0 when the budget ran out.
static int node_deviation(terrain_record *t, int level, int x, int z) {
  int bits = t->bits;
  if (!t->settings.patch_mode) {
    int s = (t->side - 1) >> level;
    return square_deviation(t, x * s, z * s, (x + 1) * s, (z + 1) * s, (x + z) & 1);
  }
  int shift = t->settings.mesh_shift;
  if (level + shift > bits)
    return 1;
  int per_side = 1 << (shift + 1);
  int w = 1 << (bits - level - shift);
  int first_row = t->lod_sub_z;
  for (int r = first_row; r < per_side; r++) {
    int zr = (z << (shift + 1)) + r;
    for (int c = r == first_row ? t->lod_sub_x : 0; c < per_side; c++) {
      int xc = (x << (shift + 1)) + c;
      if (!square_deviation(t, xc * w, zr * w, (xc + 1) * w, (zr + 1) * w, (xc + zr) & 1)) {
        t->lod_sub_x = c;
        t->lod_sub_z = r;
        return 0;
      }
    }
  }
  t->lod_sub_x = t->lod_sub_z = 0;
  return 1;
}

// Threshold of level L + 1 at (row, column) of the set being computed; 0
// outside the level.
static inline float child_level_value(const terrain_record *t, int64_t base, int side, int row, int column) {
  if (row < 0 || column < 0 || row >= side || column >= side)
    return 0.0f;
  return t->lod_thresholds_next[base + ((int64_t)row * side) + column];
}

void terrain_lod_errors(terrain_record *t, int32_t budget) {
  if (!t->lod_thresholds_next || !t->heights)
    return;
  if (t->lod_version >= 0) {
    if (t->lod_version == t->change_count)
      return;
    t->lod_version = -t->change_count;
  }
  t->lod_budget = budget;
  int bits = t->bits;
  // Formed in double and rounded once, as the tables were first made.
  float half_diagonal = (float)((double)t->extent * 0.7071067811865476);
  for (int level = t->lod_level; level >= 0; level--) {
    int side = 1 << level;
    int64_t base = terrain_lod_offset(level);
    int64_t child_base = terrain_lod_offset(level + 1);
    int child_side = side * 2;
    double reach = (double)t->extent * 1.5826829301659018 * std::ldexp(1.0, -(level + 1));
    for (int z = t->lod_z; z < side; z++) {
      for (int x = t->lod_x; x < side; x++) {
        if (!node_deviation(t, level, x, z)) {
          t->lod_level = level;
          t->lod_x = x;
          t->lod_z = z;
          return;
        }
        float dist = t->lod_dev / t->lod_tolerance + half_diagonal * inv_pow2[level];
        float threshold = dist * dist;
        float keep = 0.0f;
        if (level < bits) {
          int r = 2 * z, c = 2 * x;
          const int around[8][2] = {{r - 1, c},     {r - 1, c + 1}, {r, c + 2},     {r + 1, c + 2},
                                    {r + 2, c + 1}, {r + 2, c},     {r + 1, c - 1}, {r, c - 1}};
          float m = 0.0f;
          for (const auto &p : around) {
            float v = child_level_value(t, child_base, child_side, p[0], p[1]);
            m = v > m ? v : m;
          }
          float root = (float)std::sqrt((double)m);
          float sum = (float)((double)root + reach);
          keep = sum * sum;
          for (int k = 0; k < 4; k++) {
            float v = child_level_value(t, child_base, child_side, r + (k >> 1), c + (k & 1));
            keep = v > keep ? v : keep;
          }
        }
        t->lod_thresholds_next[base + ((int64_t)z << level) + x] = threshold > keep ? threshold : keep;
        t->lod_dev = 0.0f;
      }
      t->lod_x = 0;
    }
    t->lod_z = 0;
  }
  float *done = t->lod_thresholds_next;
  t->lod_thresholds_next = t->lod_thresholds;
  t->lod_thresholds = done;
  t->lod_level = bits;
  t->lod_x = t->lod_z = 0;
  t->lod_version = -t->lod_version;
}

// ---------------------------------------------------------------- refine bits

// Sets bits first..last (inclusive) of refine_bits: masks at both ends,
// whole bytes between.
static void set_bit_run(uint8_t *bytes, int64_t first, int64_t last) {
  if (first > last)
    return;
  int64_t b0 = first >> 3, b1 = last >> 3;
  uint8_t head = (uint8_t)(0xFF << (first & 7));
  uint8_t tail = (uint8_t)(0xFF >> (7 - (last & 7)));
  if (b0 == b1) {
    bytes[b0] |= head & tail;
    return;
  }
  bytes[b0] |= head;
  if (b1 > b0 + 1)
    memset(bytes + b0 + 1, 0xFF, (size_t)(b1 - b0 - 1));
  bytes[b1] |= tail;
}

void terrain_lod_mark_levels(terrain_record *t) {
  int bits = t->bits;
  for (int i = 0; i < t->pyr_level_count; i++) {
    int size = t->pyr_size[i];
    if (size < 4)
      continue;
    int d = 0;
    while ((size / 4) >> (d + 1))
      d++;
    int level = bits - d;
    int x0 = t->pyr_origin[i][0], z0 = t->pyr_origin[i][1];
    int xa = x0 >> (d + 1), xb = (x0 + size - 1) >> (d + 1);
    int za = z0 >> (d + 1), zb = (z0 + size - 1) >> (d + 1);
    while (level >= 0) {
      int last = (1 << level) - 1;
      xa = xa < 0 ? 0 : xa;
      za = za < 0 ? 0 : za;
      xb = xb > last ? last : xb;
      zb = zb > last ? last : zb;
      int64_t base = terrain_lod_offset(level);
      for (int z = za; z <= zb; z++)
        set_bit_run(t->refine_bits, base + ((int64_t)z << level) + xa, base + ((int64_t)z << level) + xb);
      xa = (xa - 1) / 2;
      za = (za - 1) / 2;
      xb = (xb + 1) / 2;
      zb = (zb + 1) / 2;
      level--;
    }
  }
}

void terrain_lod_mark(terrain_record *t, int level, int x, int z) {
  int h = (t->side - 1) >> (level + 1);
  float cx = (float)((2 * x + 1) * h) * t->spacing - t->camera_pos[0];
  float cz = (float)((2 * z + 1) * h) * t->spacing - t->camera_pos[2];
  int64_t node = terrain_lod_offset(level) + ((int64_t)z << level) + x;
  if (!(cx * cx + cz * cz < t->lod_thresholds[node]))
    return;
  t->refine_bits[node >> 3] |= (uint8_t)(1u << (node & 7));
  if (level >= t->bits)
    return;
  terrain_lod_mark(t, level + 1, 2 * x, 2 * z);
  terrain_lod_mark(t, level + 1, 2 * x + 1, 2 * z);
  terrain_lod_mark(t, level + 1, 2 * x, 2 * z + 1);
  terrain_lod_mark(t, level + 1, 2 * x + 1, 2 * z + 1);
}

void terrain_lod_refine(terrain_record *t) {
  if (!t->refine_bits || !t->lod_thresholds)
    return;
  memset(t->refine_bits, 0, (size_t)((terrain_lod_nodes(t->bits) + 7) / 8));
  terrain_lod_mark_levels(t);
  terrain_lod_mark(t, 0, 0, 0);
}
