// The decal list and its 8 x 8 grid: binning, queries without duplicates,
// index checks, the overlay count, hidden decals, batches, quads and the
// chunked buffer fill.
#include "terrain_fixture.h"

#include "core/console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

typedef std::vector<int32_t> ids;

ids list_of(const growable_array *a) {
  const int32_t *e = (const int32_t *)a->data;
  return ids(e, e + a->count);
}

// A square decal of side s at (x, z), no rotation.
decal square(float x, float z, float s, uint32_t colour = 1) {
  decal d = {};
  d.colour_texture = colour;
  d.x = x;
  d.z = z;
  d.size = s;
  d.aspect = 1.0f;
  d.cosine = 1.0f;
  const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  memcpy(d.uv, uv, sizeof uv);
  return d;
}

// Terrain of extent 256: each grid cell is 32 feet.
terrain_ptr decal_terrain() {
  terrain_ptr t = terrain_flat(6, 2.0f);
  EXPECT_TRUE(t);
  EXPECT_EQ(t->extent, 256.0f);
  return t;
}

int last_line_is(const char *text) {
  int i = (console_lines.write_index + CONSOLE_LINE_COUNT - 1) % CONSOLE_LINE_COUNT;
  return strcmp(console_lines.lines[i], text) == 0;
}

TEST(TerrainDecal, BinningAndQueries) {
  terrain_ptr t = decal_terrain();
  ASSERT_TRUE(t);
  ASSERT_TRUE(decal_insert(t.get(), nullptr, 0));  // zero decal at the origin: cell 0
  decal a = square(40, 40, 4), across = square(64, 40, 8), big = square(128, 128, 1000);
  ASSERT_TRUE(decal_insert(t.get(), &a, 1));
  ASSERT_TRUE(decal_insert(t.get(), &across, 2));  // straddles cells 1 and 2 of row 1
  EXPECT_EQ(list_of(&t->decal_grid[0]), ids({0}));
  EXPECT_EQ(list_of(&t->decal_grid[9]), ids({1, 2}));
  EXPECT_EQ(list_of(&t->decal_grid[10]), ids({2}));

  // A rectangle inside one cell answers that cell's own list.
  EXPECT_EQ(decal_grid_query(t.get(), 33, 33, 40, 40), &t->decal_grid[9]);
  // Over two cells sharing decal 2: each index once, ascending.
  EXPECT_EQ(list_of(decal_grid_query(t.get(), 40, 40, 70, 40)), ids({1, 2}));
  EXPECT_EQ(list_of(decal_grid_query(t.get(), -100, -100, 70, 40)), ids({0, 1, 2}));
  EXPECT_TRUE(list_of(decal_grid_query(t.get(), 200, 200, 250, 250)).empty());

  // Larger than the terrain: every cell, clamped to the border cells.
  ASSERT_TRUE(decal_insert(t.get(), &big, 3));
  for (int c = 0; c < DECAL_GRID_CELLS; c++)
    EXPECT_EQ(t->decal_grid[c].data ? ((int32_t *)t->decal_grid[c].data)[t->decal_grid[c].count - 1] : -1, 3) << c;
  EXPECT_EQ(list_of(decal_grid_query(t.get(), -1e9f, -1e9f, 1e9f, 1e9f)), ids({0, 1, 2, 3}));
  // NaN positions clamp to the first cell instead of reaching an int conversion.
  EXPECT_EQ(list_of(decal_grid_query(t.get(), NAN, NAN, NAN, NAN)), ids({0, 3}));

  // Unbinning leaves the other decals; shifting renames entries at or above first.
  decal_unbin(t.get(), 2);
  EXPECT_EQ(list_of(&t->decal_grid[10]), ids({3}));
  decal_grid_shift(t.get(), 1, 5);
  EXPECT_EQ(list_of(&t->decal_grid[9]), ids({6, 8}));
  EXPECT_EQ(list_of(&t->decal_grid[0]), ids({0, 8}));
  decal_grid_rebuild(t.get());
  EXPECT_EQ(list_of(&t->decal_grid[9]), ids({1, 2, 3}));
  EXPECT_EQ(t->decal_cell_dirty, ~(uint64_t)0);
}

TEST(TerrainDecal, BinKeepsAscendingOrder) {
  terrain_ptr t = decal_terrain();
  ASSERT_TRUE(t);
  for (int i = 0; i < 6; i++) {
    decal d = square(10, 10, 2);
    ASSERT_TRUE(decal_insert(t.get(), &d, i));
  }
  t->decal_grid[0].count = 0;
  for (int i : {4, 1, 5, 0, 3, 2})
    decal_bin(t.get(), i);
  EXPECT_EQ(list_of(&t->decal_grid[0]), ids({0, 1, 2, 3, 4, 5}));
}

TEST(TerrainDecal, IndexChecksAndOverlayCount) {
  terrain_ptr t = decal_terrain();
  ASSERT_TRUE(t);
  decal a = square(40, 40, 4);
  // Appends feed the overlay.
  for (int i = 0; i < 3; i++)
    ASSERT_TRUE(decal_insert(t.get(), &a, t->decal_list.count));
  EXPECT_EQ(t->overlay_pending, 3);

  struct bad_case {
    const char *what;
    int (*edit)(terrain_record *, int32_t);
    int32_t index;
  } bad[] = {
      {"insert past the end", [](terrain_record *t, int32_t i) { return decal_insert(t, nullptr, i); }, 4},
      {"insert negative", [](terrain_record *t, int32_t i) { return decal_insert(t, nullptr, i); }, -1},
      {"remove at count", [](terrain_record *t, int32_t i) { return decal_remove(t, i); }, 3},
      {"remove negative", [](terrain_record *t, int32_t i) { return decal_remove(t, i); }, -1},
      {"replace at count", [](terrain_record *t, int32_t i) { return decal_replace(t, nullptr, i); }, 3},
      {"replace negative", [](terrain_record *t, int32_t i) { return decal_replace(t, nullptr, i); }, -7},
  };
  for (const auto &c : bad) {
    SCOPED_TRACE(c.what);
    console_print("marker");
    EXPECT_EQ(c.edit(t.get(), c.index), 0);
    EXPECT_TRUE(last_line_is("Out of range decal index"));
    EXPECT_EQ(t->decal_list.count, 3);
    EXPECT_EQ(t->overlay_pending, 3);
    EXPECT_EQ(list_of(&t->decal_grid[9]), ids({0, 1, 2}));
  }

  // An insert before the end disables the overlay until the next rebuild;
  // later appends leave it disabled.
  ASSERT_TRUE(decal_insert(t.get(), &a, 1));
  EXPECT_EQ(t->overlay_pending, -1);
  ASSERT_TRUE(decal_insert(t.get(), &a, t->decal_list.count));
  EXPECT_EQ(t->overlay_pending, -1);
  t->overlay_pending = 0;
  ASSERT_TRUE(decal_remove(t.get(), 0));
  EXPECT_EQ(t->overlay_pending, -1);
  t->overlay_pending = 0;
  decal moved = square(200, 200, 2, 9);
  ASSERT_TRUE(decal_replace(t.get(), &moved, 0));
  EXPECT_EQ(t->overlay_pending, -1);
  EXPECT_EQ(((decal *)t->decal_list.data)[0].colour_texture, 9u);
  EXPECT_EQ(t->decal_list.count, 4);
}

TEST(TerrainDecal, HiddenDecalsStayOutOfTheGrid) {
  terrain_ptr t = decal_terrain();
  ASSERT_TRUE(t);
  t->decals_hidden = 1;
  decal a = square(40, 40, 4);
  ASSERT_TRUE(decal_insert(t.get(), &a, 0));
  ASSERT_TRUE(decal_insert(t.get(), &a, 0));
  ASSERT_TRUE(decal_replace(t.get(), &a, 1));
  EXPECT_EQ(t->decal_list.count, 2);
  EXPECT_EQ(t->overlay_pending, 0);
  decal_grid_rebuild(t.get());
  for (int c = 0; c < DECAL_GRID_CELLS; c++)
    EXPECT_EQ(t->decal_grid[c].count, 0);
  t->decals_hidden = 0;
  decal_grid_rebuild(t.get());
  EXPECT_EQ(list_of(&t->decal_grid[9]), ids({0, 1}));
}

TEST(TerrainDecal, LevelsOverADecalGoStale) {
  terrain_ptr t = decal_terrain();
  ASSERT_TRUE(t);
  t->pyr_level_count = 3;
  const int32_t levels[3][3] = {{0, 0, 16}, {64, 64, 32}, {0, 0, 128}};  // origin x, z, size (grid points)
  for (int i = 0; i < 3; i++) {
    t->pyr_origin[i][0] = levels[i][0];
    t->pyr_origin[i][1] = levels[i][1];
    t->pyr_size[i] = levels[i][2];
  }
  decal a = square(40, 40, 4);  // grid points 19..21
  ASSERT_TRUE(decal_insert(t.get(), &a, 0));
  EXPECT_EQ(t->pyr_flags[0], 0);
  EXPECT_EQ(t->pyr_flags[1], 0);
  EXPECT_EQ(t->pyr_flags[2], 1);
}

TEST(TerrainDecal, QuadsAndBatches) {
  terrain_ptr t = decal_terrain();
  ASSERT_TRUE(t);
  decal d = square(100, 50, 2, 7);
  d.aspect = 3.0f;
  d.angle = (float)M_PI / 2;
  d.sine = 1.0f;
  d.cosine = 0.0f;
  ASSERT_TRUE(decal_insert(t.get(), &d, 0));
  int32_t index = 0;
  growable_array one = {&index, 1, 1, 4};
  float v[DECAL_VERTICES * DECAL_VERTEX_FLOATS];
  decal_quads(t.get(), v, &one, 0, 1);
  // Length axis e = (cos, -sin) = (0, -1), L = 3; width axis f = (1, 0), W = 1.
  const float corners[4][2] = {{99, 53}, {99, 47}, {101, 47}, {101, 53}};
  const int order[6] = {0, 1, 3, 3, 1, 2};
  for (int k = 0; k < 6; k++) {
    const float *p = v + k * DECAL_VERTEX_FLOATS;
    EXPECT_FLOAT_EQ(p[0], corners[order[k]][0]) << k;
    EXPECT_EQ(p[1], -1.0f);
    EXPECT_FLOAT_EQ(p[2], corners[order[k]][1]) << k;
    EXPECT_EQ(p[3], d.uv[2 * order[k]]);
    EXPECT_EQ(p[4], d.uv[2 * order[k] + 1]);
  }
  float ex, ez;
  decal_half_extents(&d, &ex, &ez);
  EXPECT_FLOAT_EQ(ex, 1.0f);
  EXPECT_FLOAT_EQ(ez, 3.0f);

  // Runs of one colour texture become one batch each.
  const uint32_t colours[] = {7, 7, 3, 3, 3, 7, 9};
  t->decal_list.count = 0;
  t->decal_grid[0].count = 0;
  for (uint32_t c : colours) {
    decal s = square(5, 5, 1, c);
    s.normal_texture = c + 100;
    ASSERT_TRUE(decal_insert(t.get(), &s, t->decal_list.count));
  }
  growable_array batches;
  ASSERT_TRUE(arr_init(&batches, sizeof(decal_batch)));
  ASSERT_TRUE(decal_batches_build(t.get(), &t->decal_grid[0], &batches));
  ASSERT_EQ(batches.count, 4);
  const decal_batch want[4] = {{2, 7, 107, 0}, {3, 3, 103, 0}, {1, 7, 107, 0}, {1, 9, 109, 0}};
  for (int i = 0; i < 4; i++) {
    const decal_batch *b = (const decal_batch *)arr_at(&batches, i);
    EXPECT_EQ(b->count, want[i].count);
    EXPECT_EQ(b->colour_texture, want[i].colour_texture);
    EXPECT_EQ(b->normal_texture, want[i].normal_texture);
  }
  arr_free(&batches);
}

struct chunk_record {
  std::vector<size_t> offsets, sizes, totals;
  std::vector<float> data;
};

void record_chunk(void *context, size_t offset, size_t bytes, const float *data, size_t total) {
  chunk_record *r = (chunk_record *)context;
  r->offsets.push_back(offset);
  r->sizes.push_back(bytes);
  r->totals.push_back(total);
  r->data.insert(r->data.end(), data, data + bytes / sizeof(float));
}

// 1,500 decals in one cell fill their buffer in two pieces of at most 1024
// decals; together the pieces are exactly the cell's quads.
TEST(TerrainDecal, LargeCellUploadsInChunks) {
  terrain_ptr t = decal_terrain();
  ASSERT_TRUE(t);
  for (int i = 0; i < 1500; i++) {
    decal d = square(3.0f + (float)(i % 25), 3.0f + (float)(i / 60), 0.5f + (float)(i % 7) * 0.1f, (uint32_t)(i / 100));
    ASSERT_TRUE(decal_insert(t.get(), &d, t->decal_list.count));
  }
  ASSERT_EQ(t->decal_grid[0].count, 1500);
  chunk_record r;
  EXPECT_EQ(decal_upload_chunks(t.get(), &t->decal_grid[0], record_chunk, &r), 2);
  EXPECT_EQ(r.offsets, std::vector<size_t>({0, 122880}));
  EXPECT_EQ(r.sizes, std::vector<size_t>({122880, 476 * 120}));
  EXPECT_EQ(r.totals, std::vector<size_t>({180000, 180000}));
  std::vector<float> all(1500 * DECAL_VERTICES * DECAL_VERTEX_FLOATS);
  decal_quads(t.get(), all.data(), &t->decal_grid[0], 0, 1500);
  EXPECT_EQ(r.data, all);

  // A small cell goes in one piece; an empty one in none.
  chunk_record small;
  EXPECT_EQ(decal_upload_chunks(t.get(), &t->decal_grid[9], record_chunk, &small), 0);
  decal d = square(40, 40, 1);
  ASSERT_TRUE(decal_insert(t.get(), &d, t->decal_list.count));
  EXPECT_EQ(decal_upload_chunks(t.get(), &t->decal_grid[9], record_chunk, &small), 1);
  EXPECT_EQ(small.sizes, std::vector<size_t>({120}));
}

}  // namespace
