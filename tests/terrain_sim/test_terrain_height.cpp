// Height, normal and tile queries and the deformation primitives: the edge
// cases of the grid as a table, then properties over planes and bumps.
#include "terrain_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

const float nan_f = std::numeric_limits<float>::quiet_NaN();
const float inf_f = std::numeric_limits<float>::infinity();

// Distinct heights at every point so that a wrong corner shows.
void fill_distinct(terrain_record *t) {
  // The heights are distinct only for side 17 (bits 3), which the calling cases use: 13 * iz mod
  // 17 then takes each remainder once per column, and the column term stays at or below 0.16,
  // under the step of 0.5.
  for (int iz = 0; iz < t->side; iz++)
    for (int ix = 0; ix < t->side; ix++)
      terrain_point(t, ix, iz) = (float)((ix * 7 + iz * 13) % 17) * 0.5f + (float)ix * 0.01f;
}

// Eight blocks share a byte, lowest bit first: block 10 is bit 2 of byte 1.
int dirty_bit(const terrain_record *t, int j) { return (t->dirty_blocks[j >> 3] >> (j & 7)) & 1; }

// Indices come out ascending, row by row of blocks, so a case can compare the result with a
// literal list.
std::vector<int> dirty_list(const terrain_record *t) {
  std::vector<int> out;
  int b = terrain_block_count(t);
  for (int j = 0; j < b * b; j++)
    if (dirty_bit(t, j))
      out.push_back(j);
  return out;
}

// Counts heights that differ from 0, so it means "changed" only on ground that started at 0, not
// after fill_distinct.
int changed_points(const terrain_record *t) {
  int n = 0;
  for (size_t i = 0; i < (size_t)t->side * t->side; i++)
    n += t->heights[i] != 0.0f;
  return n;
}

// One row of the edge-case table. The check returns void because the ASSERT macros need that, and
// a failed ASSERT leaves only that check, so the later cases still run.
struct grid_case {
  const char *name;
  int bits;
  float spacing;
  std::function<void(terrain_record *)> check;
};

TEST(TerrainHeight, EdgeCases) {
  const std::vector<grid_case> cases = {
      {"cell with odd parity at its centre is the mean of h10 and h01", 3, 2.0f,
       [](terrain_record *t) {
         fill_distinct(t);
         // Cell (1, 2): 1 xor 2 = 3, odd.
         float h10 = terrain_point(t, 2, 2), h01 = terrain_point(t, 1, 3);
         // The centre lies on the cell's diagonal, which runs from h10 to h01 in an odd cell, so
         // h00 and h11 must have no influence. A diagonal drawn the other way would give their
         // mean instead.
         EXPECT_FLOAT_EQ(terrain_height_at(t, 1.5f * 2, 2.5f * 2), 0.5f * (h10 + h01));
       }},
      {"cell with even parity at its centre is the mean of h00 and h11", 3, 2.0f,
       [](terrain_record *t) {
         fill_distinct(t);
         // Cell (2, 4): 2 xor 4 = 6, even, so the diagonal runs from h00 to h11.
         float h00 = terrain_point(t, 2, 4), h11 = terrain_point(t, 3, 5);
         EXPECT_FLOAT_EQ(terrain_height_at(t, 2.5f * 2, 4.5f * 2), 0.5f * (h00 + h11));
       }},
      {"grid points read their own height, diagonals belong to the first triangle", 3, 2.0f,
       [](terrain_record *t) {
         fill_distinct(t);
         for (int iz = 0; iz < t->side; iz++)
           for (int ix = 0; ix < t->side; ix++)
             EXPECT_NEAR(terrain_height_at(t, ix * 2.0f, iz * 2.0f), terrain_point(t, ix, iz), 1e-5) << ix << "," << iz;
       }},
      {"three spacings before column 0 reads column 0 with the unclamped fraction", 3, 2.0f,
       [](terrain_record *t) {
         fill_distinct(t);
         // Both columns clamp to 0, so only the row fraction matters.
         float a = terrain_point(t, 0, 3), b = terrain_point(t, 0, 4);
         EXPECT_FLOAT_EQ(terrain_height_at(t, -3.0f * 2, 3.25f * 2), a + 0.25f * (b - a));
         // This position has a fractional column, -2.6, where the one above is a whole -3. The
         // answer must not move, because both corners of each row read the same clamped height.
         EXPECT_FLOAT_EQ(terrain_height_at(t, -2.6f * 2, 3.25f * 2), a + 0.25f * (b - a));
       }},
      {"beyond the far edge reads column N - 1", 3, 2.0f,
       [](terrain_record *t) {
         fill_distinct(t);
         int last = t->side - 1;
         float a = terrain_point(t, last, 5), b = terrain_point(t, last, 6);
         // The extent is 16 cells * 2 = 32, so x = 39.3 is column 19.65, well past the last
         // column, 16.
         EXPECT_FLOAT_EQ(terrain_height_at(t, t->extent + 7.3f, 5.5f * 2), 0.5f * (a + b));
         // 1e30 does not fit an int, and converting such a float is undefined in C++, so the query
         // has to limit the position before it forms an index.
         EXPECT_FLOAT_EQ(terrain_height_at(t, 1e30f, 5.5f * 2), 0.5f * (a + b));
         EXPECT_FLOAT_EQ(terrain_height_at(t, 1e30f, 1e30f), terrain_point(t, last, last));
         EXPECT_FLOAT_EQ(terrain_height_at(t, -1e30f, -1e30f), terrain_point(t, 0, 0));
       }},
      {"flat ground has the normal (0, spacing^2, 0)", 3, 2.5f,
       [](terrain_record *t) {
         for (int iz = 0; iz < t->side; iz++)
           for (int ix = 0; ix < t->side; ix++)
             terrain_point(t, ix, iz) = 4.0f;
         float n[3];
         // The grid is 16 * 2.5 = 40 wide, so -4 and 100 test clamped positions too. The normal is
         // not of unit length: its y is 2.5 * 2.5 = 6.25 wherever it is asked for.
         for (float x : {0.3f, 5.1f, 11.0f, -4.0f, 100.0f}) {
           terrain_normal_at(t, x, 7.7f, n);
           EXPECT_EQ(n[0], 0.0f);
           EXPECT_FLOAT_EQ(n[1], 6.25f);
           EXPECT_EQ(n[2], 0.0f);
         }
       }},
      {"non-finite positions answer 0, the flat normal and tile 0", 3, 2.0f,
       [](terrain_record *t) {
         fill_distinct(t);
         // Tiles 0 and 5 get non-zero values so that the answer 0 for a non-finite position cannot
         // be mistaken for a clamped read of the map.
         t->tile_map[0] = 2;
         t->tile_map[5] = 3;
         for (float bad : {nan_f, inf_f, -inf_f}) {
           EXPECT_EQ(terrain_height_at(t, bad, 3.0f), 0.0f);
           EXPECT_EQ(terrain_height_at(t, 3.0f, bad), 0.0f);
           // The 9s show that all three components are written even when the position is rejected.
           float n[3] = {9, 9, 9};
           terrain_normal_at(t, 3.0f, bad, n);
           EXPECT_EQ(n[0], 0.0f);
           EXPECT_FLOAT_EQ(n[1], 4.0f);
           EXPECT_EQ(n[2], 0.0f);
           EXPECT_EQ(terrain_tile_at(t, bad, 3.0f), 0);
           EXPECT_EQ(terrain_tile_at(t, 3.0f, bad), 0);
         }
         // Finite but huge positions clamp to the map.
         EXPECT_EQ(terrain_tile_at(t, -1e30f, -1e30f), 2);
         // A tile spans two cells, here 4 units, so x = 21 falls in tile 21 / 4 = 5. The map is 32
         // / 4 = 8 tiles wide, which makes 7 the last column below.
         EXPECT_EQ(terrain_tile_at(t, 5 * 4.0f + 1.0f, 0.5f), 3);
         EXPECT_EQ(terrain_tile_at(t, 1e30f, 0.5f), t->tile_map[7]);
       }},
      {"bump of amount 0 returns 0 and counts nothing", 3, 1.0f,
       [](terrain_record *t) {
         EXPECT_EQ(terrain_bump(t, 4.0f, 4.0f, 2.0f, 0.0f), 0.0f);
         // The change count of a new grid is 1, so the counts expected in these cases are 1 plus
         // the number of calls that took effect.
         EXPECT_EQ(t->change_count, 1);
         EXPECT_EQ(t->dirty_flags, 0);
         EXPECT_TRUE(dirty_list(t).empty());
       }},
      {"bump of one spacing touches only the 2 x 2 points of its cell, nearest most", 4, 2.0f,
       [](terrain_record *t) {
         float sum = terrain_bump(t, 10.4f, 12.3f, 2.0f, 1.0f);  // cell (5, 6), nearest (5, 6)
         EXPECT_GT(sum, 0.0f);
         // Four is only the upper limit. The centre is at (5.2, 6.15) in grid units, so the corner
         // (6, 7) is about 1.17 spacings away, outside the radius of 1.
         EXPECT_LE(changed_points(t), 4);
         float nearest = terrain_point(t, 5, 6);
         for (int iz = 0; iz < t->side; iz++)
           for (int ix = 0; ix < t->side; ix++) {
             float h = terrain_point(t, ix, iz);
             if (ix < 5 || ix > 6 || iz < 6 || iz > 7)
               EXPECT_EQ(h, 0.0f) << ix << "," << iz;
             else
               EXPECT_LE(h, nearest);
           }
         EXPECT_GT(nearest, 0.5f);
         EXPECT_EQ(t->change_count, 2);
         EXPECT_EQ(t->dirty_flags, 7);
         EXPECT_FLOAT_EQ(t->height_max, nearest);
       }},
      {"deposit with S below 1 adds volume x w, so less than volume", 4, 2.0f,
       [](terrain_record *t) {
         // A radius of 0.4 spacing reaches at most the nearest point.
         terrain_deposit(t, 10.2f, 12.2f, 0.8f, 5.0f);
         double total = terrain_height_sum(t);
         EXPECT_GT(total, 0.0);
         EXPECT_LT(total, 5.0);
         // In grid units the centre is 0.1 off the point on both axes, a distance of 0.141, and s
         // = 0.141 / 0.4 = 0.354. The weight is then about 0.713 and the height 5 * 0.713 = 3.57.
         // Dividing by S = 0.713 would wrongly restore the full 5, hence the floor of 1 on the
         // divisor.
         float du = 5.1f - 5.0f, dv = 6.1f - 6.0f;
         double s = std::sqrt((double)(du * du + dv * dv)) / 0.4;
         EXPECT_NEAR(terrain_point(t, 5, 6), 5.0 * (2 * s * s * s - 3 * s * s + 1), 1e-5);
       }},
      {"bump reaching below index 0 writes inside only and returns the full sum", 4, 1.0f,
       [](terrain_record *t) {
         float inside = terrain_bump(t, 10.5f, 10.5f, 3.0f, 2.0f);
         // Clears the first bump so that the height sum below measures the corner bump alone.
         std::fill(t->heights, t->heights + (size_t)t->side * t->side, 0.0f);
         float corner = terrain_bump(t, -0.5f, -0.5f, 3.0f, 2.0f);
         EXPECT_FLOAT_EQ(corner, inside);
         // Both centres sit half a cell off the grid points, so the weights match. At the corner
         // only the quadrant with positive offsets is inside, a quarter of the sum.
         EXPECT_LT(terrain_height_sum(t), 0.5 * corner);
         EXPECT_GT(terrain_point(t, 0, 0), 0.0f);
       }},
      {"locked heights: the sum, no write, dirty flags alone, change counted", 4, 1.0f,
       [](terrain_record *t) {
         t->heights_locked = 1;
         float sum = terrain_bump(t, 10.5f, 10.5f, 3.0f, 2.0f);
         EXPECT_GT(sum, 1.0f);
         terrain_deposit(t, 10.5f, 10.5f, 3.0f, 2.0f);
         EXPECT_EQ(changed_points(t), 0);
         // dirty_flags stays 0 although the blocks under the bump are marked in dirty_blocks; the
         // two are separate records.
         EXPECT_EQ(t->dirty_flags, 0);
         EXPECT_EQ(t->change_count, 3);
         EXPECT_FALSE(dirty_list(t).empty());
       }},
      {"block edge at 128 marks only block 1; 130 marks blocks 1 and 2", 8, 1.0f,
       [](terrain_record *t) {
         ASSERT_EQ(terrain_block_count(t), 4);
         terrain_mark_dirty(t, 128, 0, 128, 0);
         EXPECT_EQ(dirty_list(t), std::vector<int>({1}));
         // The 4 x 4 blocks take 16 bits, so two bytes clear them all. Without this the next list
         // would still hold the earlier marks.
         memset(t->dirty_blocks, 0, 2);
         terrain_mark_dirty(t, 130, 0, 130, 0);
         // Point 130 lies in block 130 / 128 = 1, yet block 2 is expected as well: marking may
         // reach one block further than the point itself. The same happens to row 300 below, where
         // block rows 2 and 3 are both marked.
         EXPECT_EQ(dirty_list(t), std::vector<int>({1, 2}));
         memset(t->dirty_blocks, 0, 2);
         terrain_mark_dirty(t, -500, 300, 5000, 300);  // clamped to the blocks
         EXPECT_EQ(dirty_list(t), std::vector<int>({8, 9, 10, 11, 12, 13, 14, 15}));
       }},
      {"64 cells make one block; every call marks bit 0", 5, 1.0f,
       [](terrain_record *t) {
         ASSERT_EQ(terrain_block_count(t), 1);
         for (auto r : std::vector<std::vector<int>>{{0, 0, 0, 0}, {64, 64, 64, 64}, {-9, -9, 200, 200}}) {
           t->dirty_blocks[0] = 0;
           terrain_mark_dirty(t, r[0], r[1], r[2], r[3]);
           EXPECT_EQ(t->dirty_blocks[0], 1);
         }
       }},
      {"non-finite or unbounded bump and deposit input changes nothing", 4, 1.0f,
       [](terrain_record *t) {
         const float bad[][4] = {{nan_f, 5, 2, 1},  {5, inf_f, 2, 1},   {5, 5, nan_f, 1},
                                 {5, 5, 2, nan_f},  {5, 5, 2, -inf_f},  {5, 5, 1e9f, 1},
                                 {5, 5, -2, 1},     {1e30f, 5, 2, 1}};
         // Eight bumps and eight deposits must leave the change count at 1, so rejected input does
         // not even count as a change.
         for (const auto &b : bad) {
           EXPECT_EQ(terrain_bump(t, b[0], b[1], b[2], b[3]), 0.0f);
           terrain_deposit(t, b[0], b[1], b[2], b[3]);
         }
         EXPECT_EQ(changed_points(t), 0);
         EXPECT_EQ(t->change_count, 1);
         // A finite amount whose sum overflows stores nothing either.
         terrain_point(t, 5, 5) = 3e38f;
         // 3e38 + 3e38 exceeds the largest float, about 3.4e38, and would store infinity; the
         // point has to keep its old height.
         terrain_bump(t, 5.0f, 5.0f, 2.0f, 3e38f);
         EXPECT_EQ(terrain_point(t, 5, 5), 3e38f);
         for (size_t i = 0; i < (size_t)t->side * t->side; i++)
           ASSERT_TRUE(std::isfinite(t->heights[i]));
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own new grid, so checks may lock, fill or overwrite it freely.
    terrain_ptr t = terrain_flat(c.bits, c.spacing);
    ASSERT_TRUE(t);
    c.check(t.get());
  }
}

TEST(TerrainHeight, NoGridAnswersZero) {
  terrain_ptr t = terrain_empty();
  float n[3];
  EXPECT_EQ(terrain_height_at(t.get(), 1.0f, 1.0f), 0.0f);
  terrain_normal_at(t.get(), 1.0f, 1.0f, n);
  EXPECT_EQ(n[1], 1.0f);
  EXPECT_EQ(terrain_tile_at(t.get(), 1.0f, 1.0f), 0);
  EXPECT_EQ(terrain_bump(t.get(), 1.0f, 1.0f, 2.0f, 1.0f), 0.0f);
  EXPECT_FALSE(terrain_grid_create(t.get(), -1, 1.0f));
  EXPECT_FALSE(terrain_grid_create(t.get(), 3, 0.0f));
  // NaN fails every ordered comparison, so a plain test for spacing <= 0 would let it through.
  EXPECT_FALSE(terrain_grid_create(t.get(), 3, nan_f));
}

// On a plane h = a x + b z every triangle of both kinds has the normal
// spacing^2 (-a, 1, -b), and the height query reproduces the plane.
TEST(TerrainHeight, PlaneNormalProperty) {
  std::mt19937 rng(12345);
  // Dividing the raw 32-bit output by 2^32 gives [0, 1). With the fixed seed the sequence is the
  // same with every standard library, which the standard distributions do not promise.
  auto unit = [&] { return (double)rng() / 4294967296.0; };
  for (float spacing : {0.5f, 1.0f, 2.0f, 3.0f}) {
    terrain_ptr t = terrain_flat(4, spacing);
    ASSERT_TRUE(t);
    double a = unit() * 2 - 1, b = unit() * 2 - 1;
    for (int iz = 0; iz < t->side; iz++)
      for (int ix = 0; ix < t->side; ix++)
        terrain_point(t.get(), ix, iz) = (float)(a * ix * spacing + b * iz * spacing);
    int kinds[2] = {0, 0};
    for (int i = 0; i < 400; i++) {
      // Samples stay just inside the far edge, since beyond it the clamped ground is no longer the
      // plane.
      float x = (float)(unit() * (t->extent - 0.01)), z = (float)(unit() * (t->extent - 0.01));
      kinds[((int)(x / spacing) ^ (int)(z / spacing)) & 1]++;
      float n[3];
      terrain_normal_at(t.get(), x, z, n);
      double s2 = (double)spacing * spacing;
      // The normal scales with spacing^2, so the tolerance grows with it: at spacing 3 it is 1e-4
      // * 10 = 1e-3.
      EXPECT_NEAR(n[0], -a * s2, 1e-4 * (1 + s2)) << x << "," << z;
      EXPECT_FLOAT_EQ(n[1], (float)s2);
      EXPECT_NEAR(n[2], -b * s2, 1e-4 * (1 + s2));
      EXPECT_NEAR(terrain_height_at(t.get(), x, z), a * x + b * z, 1e-3);
    }
    // Guards the sampling itself: of 400 points about half should land in cells of each parity, so
    // neither diagonal goes untested.
    EXPECT_GT(kinds[0], 50);
    EXPECT_GT(kinds[1], 50);
  }
}

// A bump followed by a deposit of minus its sum leaves the total of all
// heights as it was, for radii from 1.5 spacings up (below that the
// deposit's max(S, 1) makes it inexact on purpose).
TEST(TerrainHeight, BumpDepositConservesVolume) {
  std::mt19937 rng(777);
  auto unit = [&] { return (double)rng() / 4294967296.0; };
  for (int i = 0; i < 60; i++) {
    float spacing = (float)(0.5 + unit() * 2.5);
    terrain_ptr t = terrain_flat(5, spacing);
    ASSERT_TRUE(t);
    float radius = spacing * (float)(1.5 + unit() * 6.0);
    // Keep every visited point inside the grid.
    float margin = radius + 2 * spacing;
    // The margin is at most 7.5 + 2 = 9.5 spacings on a grid of 64 cells, so the range left for
    // the centre is always positive.
    float x = margin + (float)unit() * (t->extent - 2 * margin), z = margin + (float)unit() * (t->extent - 2 * margin);
    float amount = (float)(unit() * 4 - 2);
    double before = terrain_height_sum(t.get());
    float sum = terrain_bump(t.get(), x, z, radius, amount);
    // The returned sum equals the height really added only because no visited point is outside the
    // grid; near an edge it would be larger.
    EXPECT_NEAR(terrain_height_sum(t.get()) - before, sum, 1e-5 * std::fabs(sum) + 1e-6);
    terrain_deposit(t.get(), x, z, radius, -sum);
    EXPECT_NEAR(terrain_height_sum(t.get()), before, 1e-5 * std::fabs(sum)) << "radius " << radius / spacing;
    EXPECT_EQ(t->change_count, 3);
  }
}

}  // namespace
