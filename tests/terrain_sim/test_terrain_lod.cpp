// Level-of-detail thresholds: a pass cut into many budgeted calls against
// one unlimited call, the closed form on flat ground, height changes
// during a pass, the triangle scan, and the refine-bit marking.
#include "terrain_fixture.h"

#include "core/mem.h"
#include "terrain/terrain_lod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

namespace {

// A grid with both threshold arrays and the refine bits, freed with it.
struct lod_terrain {
  terrain_ptr t;
  lod_terrain(int bits, float spacing, int patch_mode, int shift) : t(terrain_flat(bits, spacing)) {
    int64_t nodes = terrain_lod_nodes(bits);
    t->lod_thresholds = (float *)mem_calloc((size_t)nodes, sizeof(float));
    t->lod_thresholds_next = (float *)mem_calloc((size_t)nodes, sizeof(float));
    t->refine_bits = (uint8_t *)mem_calloc((size_t)(nodes + 7) / 8, 1);
    t->settings.patch_mode = patch_mode;
    t->settings.mesh_shift = shift;
    t->lod_tolerance = 0.0025f;
    terrain_lod_reset(t.get());
  }
  ~lod_terrain() {
    mem_free(t->lod_thresholds);
    mem_free(t->lod_thresholds_next);
    mem_free(t->refine_bits);
  }
  std::vector<float> thresholds() const {
    return std::vector<float>(t->lod_thresholds, t->lod_thresholds + terrain_lod_nodes(t->bits));
  }
  int64_t nodes() const { return terrain_lod_nodes(t->bits); }
};

// Rough ground from an integer hash: hills of a few feet with sparse
// spikes of differing heights, so that the largest deviation of a node
// sits at one sample and a scan that skips samples gets a different one.
void fill_rough(terrain_record *t, uint32_t seed) {
  for (int iz = 0; iz < t->side; iz++)
    for (int ix = 0; ix < t->side; ix++) {
      uint32_t h = (uint32_t)ix * 73856093u ^ (uint32_t)iz * 19349663u ^ seed * 83492791u;
      h ^= h >> 13;
      h *= 0x5bd1e995u;
      h ^= h >> 15;
      float noise = (h >> 16) % 997 == 0 ? (float)(h & 1023) / 256.0f : 0.0f;
      terrain_point(t, ix, iz) = 6.0f * std::sin((float)ix * 0.11f) * std::cos((float)iz * 0.07f) + noise;
    }
}

// Calls of the given budget until the pass is complete; the number made.
int run_pass(terrain_record *t, int32_t budget) {
  int calls = 0;
  do {
    terrain_lod_errors(t, budget);
    calls++;
  } while (t->lod_version < 0 && calls < 10000000);
  return calls;
}

// ---------------------------------------------------------------- resuming

struct resume_case {
  const char *name;
  int bits;
  int patch_mode;
  int shift;
  int32_t budget;
};

class LodResume : public ::testing::TestWithParam<resume_case> {};

// The pass stops inside triangle rows, between the two triangles of a
// sub-cell and between sub-cells of a patch row; a resume that restarts
// any of those at the wrong place changes some threshold.
TEST_P(LodResume, BudgetedCallsMatchOneUnlimitedCall) {
  const resume_case &c = GetParam();
  lod_terrain whole(c.bits, 2.0f, c.patch_mode, c.shift), pieces(c.bits, 2.0f, c.patch_mode, c.shift);
  fill_rough(whole.t.get(), 7);
  fill_rough(pieces.t.get(), 7);
  terrain_lod_errors(whole.t.get(), TERRAIN_LOD_UNLIMITED);
  ASSERT_EQ(whole.t->lod_version, 1) << "one unlimited call finishes the pass";
  int calls = run_pass(pieces.t.get(), c.budget);
  EXPECT_GT(calls, 20) << "the budget must really cut the pass";
  EXPECT_EQ(pieces.t->lod_version, 1);
  std::vector<float> a = whole.thresholds(), b = pieces.thresholds();
  ASSERT_EQ(memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << "thresholds differ";
  // The pass position is back at its start.
  EXPECT_EQ(pieces.t->lod_level, c.bits);
  EXPECT_EQ(pieces.t->lod_x, 0);
  EXPECT_EQ(pieces.t->lod_z, 0);
  EXPECT_EQ(pieces.t->lod_sub_x, 0);
  EXPECT_EQ(pieces.t->lod_sub_z, 0);
  EXPECT_EQ(pieces.t->lod_tri_row, 0);
  EXPECT_EQ(pieces.t->lod_half_done, 0);
  // Rough ground raises some threshold above the flat-ground term of its
  // level (the scan saw the heights at all).
  int raised = 0;
  for (int level = 0; level <= c.bits; level++) {
    float a_term = (float)((double)whole.t->extent * 0.7071067811865476) * std::ldexp(1.0f, -level);
    for (int64_t i = terrain_lod_offset(level); i < terrain_lod_offset(level + 1); i++)
      raised += a[(size_t)i] > a_term * a_term * 1.01f;
  }
  EXPECT_GT(raised, 0);
}

const resume_case resume_cases[] = {
    {"Patch16x16Budget8000", 7, 1, 4, 8000},
    {"Patch4x4Budget8000", 6, 1, 2, 8000},
    {"Patch1x1Budget25", 5, 1, 0, 25},
    {"Patch16x16Budget1", 6, 1, 4, 1},
    {"FanBudget8000", 7, 0, 4, 8000},
    {"FanBudget3", 5, 0, 4, 3},
};

INSTANTIATE_TEST_SUITE_P(Cases, LodResume, ::testing::ValuesIn(resume_cases),
                         [](const ::testing::TestParamInfo<resume_case> &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- flat ground

// Flat ground has no deviation: the finest level holds
// (extent sqrt(1/2) 2^-bits)^2 and each coarser level the larger of its own
// term, the neighbour reach over its children and the children themselves;
// the root's children have no neighbours inside the grid.
TEST(LodThresholds, FlatGroundGivesTheClosedForm) {
  for (int patch_mode = 0; patch_mode < 2; patch_mode++) {
    SCOPED_TRACE(patch_mode ? "patch mode" : "fan mode");
    lod_terrain g(5, 1.5f, patch_mode, 2);
    for (int i = 0; i < g.t->side * g.t->side; i++)
      g.t->heights[i] = 12.5f;
    terrain_lod_errors(g.t.get(), TERRAIN_LOD_UNLIMITED);
    std::vector<float> v = g.thresholds();
    float e = g.t->extent;
    ASSERT_EQ(e, 96.0f);
    std::vector<float> want(6);
    for (int level = 5; level >= 0; level--) {
      float a = (float)((double)e * 0.7071067811865476) * std::ldexp(1.0f, -level);
      float own = a * a;
      if (level == 5) {
        want[5] = own;
        continue;
      }
      float m = level == 0 ? 0.0f : want[level + 1];
      float root = (float)std::sqrt((double)m);
      float sum = (float)((double)root + (double)e * 1.5826829301659018 * std::ldexp(1.0, -(level + 1)));
      float reach = sum * sum;
      want[level] = std::max({own, reach, want[level + 1]});
    }
    for (int level = 0; level <= 5; level++)
      for (int64_t i = terrain_lod_offset(level); i < terrain_lod_offset(level + 1); i++)
        ASSERT_EQ(v[(size_t)i], want[level]) << "level " << level << " node " << i;
    // The finest level is the own term alone: 96 * 0.7071 / 32 squared.
    EXPECT_NEAR(want[5], 4.5f, 1e-5f);
  }
}

// ---------------------------------------------------------------- changes

TEST(LodThresholds, UnchangedHeightsLeaveThePassAlone) {
  lod_terrain g(4, 2.0f, 1, 4);
  fill_rough(g.t.get(), 3);
  terrain_lod_errors(g.t.get(), TERRAIN_LOD_UNLIMITED);
  g.t->lod_thresholds[0] = -5.0f;
  g.t->lod_budget = 1234;
  terrain_lod_errors(g.t.get(), 8000);
  EXPECT_EQ(g.t->lod_thresholds[0], -5.0f);
  EXPECT_EQ(g.t->lod_budget, 1234) << "returns before taking the budget";
  EXPECT_EQ(g.t->lod_version, 1);
}

// A change in the middle of a pass: the pass runs on and completes for the
// count it started with; the next call starts a pass for the new count,
// whose thresholds equal a fresh pass over the changed heights.
TEST(LodThresholds, ChangeDuringAPassIsPickedUpByTheNext) {
  for (int patch_mode = 0; patch_mode < 2; patch_mode++) {
    SCOPED_TRACE(patch_mode ? "patch mode" : "fan mode");
    lod_terrain g(6, 2.0f, patch_mode, 3), fresh(6, 2.0f, patch_mode, 3);
    fill_rough(g.t.get(), 11);
    terrain_lod_errors(g.t.get(), TERRAIN_LOD_UNLIMITED);
    std::vector<float> before = g.thresholds();

    // A big hill changes the heights; the pass for it starts.
    terrain_bump(g.t.get(), 60.0f, 70.0f, 30.0f, 40.0f);
    ASSERT_EQ(g.t->change_count, 2);
    terrain_lod_errors(g.t.get(), 500);
    ASSERT_EQ(g.t->lod_version, -2);
    EXPECT_EQ(g.thresholds(), before) << "drawing keeps the complete set while a pass runs";
    // Another change mid-pass.
    terrain_bump(g.t.get(), 20.0f, 200.0f, 20.0f, -25.0f);
    ASSERT_EQ(g.t->change_count, 3);
    run_pass(g.t.get(), 500);
    EXPECT_EQ(g.t->lod_version, 2) << "the pass completes for the count it began with";
    terrain_lod_errors(g.t.get(), 500);
    EXPECT_EQ(g.t->lod_version, -3) << "the next call starts a pass for the new count";
    run_pass(g.t.get(), 8000);
    EXPECT_EQ(g.t->lod_version, 3);

    memcpy(fresh.t->heights, g.t->heights, (size_t)g.t->side * g.t->side * sizeof(float));
    terrain_lod_errors(fresh.t.get(), TERRAIN_LOD_UNLIMITED);
    std::vector<float> want = fresh.thresholds(), got = g.thresholds();
    EXPECT_EQ(memcmp(want.data(), got.data(), want.size() * sizeof(float)), 0);
    EXPECT_NE(got, before);
  }
}

// ---------------------------------------------------------------- triangle scan

struct scan_case {
  const char *what;
  int x0, z0, x1, z1;
  int spike_x, spike_z;  // grid point raised by 3 ft (-1: none)
  float want;
};

// Ground tilted as a plane, so only the spike deviates.
TEST(LodThresholds, TriangleScanCoversTheClosedTriangleOnly) {
  const scan_case cases[] = {
      {"plane only", 0, 0, 8, 8, -1, -1, 0.0f},
      {"spike inside", 0, 0, 8, 8, 2, 3, 3.0f},
      {"spike on the hypotenuse", 0, 0, 8, 8, 4, 4, 3.0f},
      {"spike at a far corner tilts the plane", 0, 0, 8, 8, 8, 0, 2.625f},
      {"spike beyond the hypotenuse", 0, 0, 8, 8, 5, 4, 0.0f},
      {"legs running backwards", 8, 8, 0, 0, 5, 4, 3.0f},
      {"legs running backwards, spike outside", 8, 8, 0, 0, 2, 3, 0.0f},
      {"mixed directions", 0, 8, 8, 0, 1, 6, 3.0f},
  };
  for (const scan_case &c : cases) {
    SCOPED_TRACE(c.what);
    lod_terrain g(3, 1.0f, 1, 0);
    for (int iz = 0; iz < g.t->side; iz++)
      for (int ix = 0; ix < g.t->side; ix++)
        terrain_point(g.t.get(), ix, iz) = 0.5f * (float)ix - 0.25f * (float)iz;
    if (c.spike_x >= 0)
      terrain_point(g.t.get(), c.spike_x, c.spike_z) += 3.0f;
    g.t->lod_dev = 0;
    g.t->lod_budget = 1000;
    EXPECT_EQ(terrain_tri_deviation(g.t.get(), c.x0, c.z0, c.x1, c.z1), 1);
    EXPECT_NEAR(g.t->lod_dev, c.want, 1e-5f);
    EXPECT_EQ(g.t->lod_tri_row, 0);
    // 10 units and n - (i + 1) per row: 10 + (7 + 6 + ... + 0 - 1) = 37.
    EXPECT_EQ(g.t->lod_budget, 1000 - 37);
  }
}

TEST(LodThresholds, TriangleScanStopsAfterTheRowThatSpendsTheBudget) {
  lod_terrain g(3, 1.0f, 1, 0);
  terrain_point(g.t.get(), 1, 6) = 2.0f;  // row 6 of the scan from (0, 0)
  g.t->lod_budget = 20;                   // 10, then rows cost 7, 6: below 0 after row 1
  EXPECT_EQ(terrain_tri_deviation(g.t.get(), 0, 0, 8, 8), 0);
  EXPECT_EQ(g.t->lod_tri_row, 2);
  EXPECT_EQ(g.t->lod_dev, 0.0f);
  g.t->lod_budget = 1000;
  EXPECT_EQ(terrain_tri_deviation(g.t.get(), 0, 0, 8, 8), 1);
  EXPECT_EQ(g.t->lod_dev, 2.0f) << "the resumed scan reaches the later rows";
}

// In patch mode nodes finer than bits - s are never scanned.
TEST(LodThresholds, PatchModeNodesBelowThePatchSizeHaveNoDeviation) {
  lod_terrain g(5, 2.0f, 1, 2);
  fill_rough(g.t.get(), 5);
  terrain_lod_errors(g.t.get(), TERRAIN_LOD_UNLIMITED);
  float a = (float)((double)g.t->extent * 0.7071067811865476) * std::ldexp(1.0f, -5);
  for (int64_t i = terrain_lod_offset(5); i < terrain_lod_offset(6); i++)
    ASSERT_EQ(g.t->lod_thresholds[i], a * a);
  // Level 2 is scanned with sub-cells of 2 cells (at level 3 = bits - s
  // the sub-cells are single cells, which the mesh draws exactly): its
  // nodes differ on rough ground.
  std::set<float> level2;
  for (int64_t i = terrain_lod_offset(2); i < terrain_lod_offset(3); i++)
    level2.insert(g.t->lod_thresholds[i]);
  EXPECT_GT(level2.size(), 4u);
}

// ---------------------------------------------------------------- refine bits

std::set<std::tuple<int, int, int>> refined_nodes(const terrain_record *t) {
  std::set<std::tuple<int, int, int>> out;
  for (int level = 0; level <= t->bits; level++)
    for (int z = 0; z < (1 << level); z++)
      for (int x = 0; x < (1 << level); x++)
        if (terrain_lod_refined(t, level, x, z))
          out.insert({level, x, z});
  return out;
}

TEST(LodRefine, DistanceMarkingRefinesNodesCloserThanTheirThreshold) {
  lod_terrain g(4, 1.0f, 1, 4);
  // Thresholds by hand: the root and its child (1, 1, 0) reach far; every
  // other node reaches 1 ft.
  for (int64_t i = 0; i < g.nodes(); i++)
    g.t->lod_thresholds[i] = 1.0f;
  g.t->lod_thresholds[0] = 1e9f;
  g.t->lod_thresholds[terrain_lod_offset(1) + 1] = 1e9f;  // (1, x 1, z 0)
  g.t->lod_thresholds[terrain_lod_offset(2) + 2] = 1e9f;  // (2, 2, 0): below a refined node
  g.t->lod_thresholds[terrain_lod_offset(2) + 4] = 1e9f;  // (2, 0, 1): its parent is not refined
  g.t->camera_pos[0] = 3.0f;
  g.t->camera_pos[2] = 30.0f;
  g.t->pyr_level_count = 0;
  terrain_lod_refine(g.t.get());
  std::set<std::tuple<int, int, int>> want = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}};
  EXPECT_EQ(refined_nodes(g.t.get()), want);

  // The camera exactly at a threshold's distance does not refine.
  for (int64_t i = 0; i < g.nodes(); i++)
    g.t->lod_thresholds[i] = 0.0f;
  g.t->lod_thresholds[0] = 16.0f * 16.0f + 4.0f * 4.0f;  // root centre (16, 16)
  g.t->camera_pos[0] = 16.0f;
  g.t->camera_pos[2] = 12.0f;  // distance^2 = 16: below
  terrain_lod_refine(g.t.get());
  EXPECT_EQ(refined_nodes(g.t.get()).size(), 1u);
  g.t->lod_thresholds[0] = 16.0f;
  terrain_lod_refine(g.t.get());
  EXPECT_TRUE(refined_nodes(g.t.get()).empty());
}

// A texture level refines the nodes of half its side under its square and
// their ancestors with one node of margin.
TEST(LodRefine, TextureLevelsRefineTheNodesUnderThem) {
  lod_terrain g(6, 1.0f, 1, 4);  // N = 129, 128 cells
  for (int64_t i = 0; i < g.nodes(); i++)
    g.t->lod_thresholds[i] = 0.0f;
  g.t->pyr_level_count = 1;
  g.t->pyr_size[0] = 64;
  g.t->pyr_origin[0][0] = 48;
  g.t->pyr_origin[0][1] = 16;
  terrain_lod_refine(g.t.get());
  // d = log2(16) = 4: level 2 (nodes of 32 cells), columns 48>>5 = 1 to
  // 111>>5 = 3, rows 0 to 79>>5 = 2. Level 1: columns (1-1)/2 = 0 to
  // (3+1)/2 = 2 -> 1, rows 0 to 1. Level 0: the root.
  std::set<std::tuple<int, int, int>> want;
  for (int z = 0; z <= 2; z++)
    for (int x = 1; x <= 3; x++)
      want.insert({2, x, z});
  for (int z = 0; z <= 1; z++)
    for (int x = 0; x <= 1; x++)
      want.insert({1, x, z});
  want.insert({0, 0, 0});
  EXPECT_EQ(refined_nodes(g.t.get()), want);

  // The whole-terrain level at its creation origin (N - 1, 0): columns
  // start past the grid, so only the margin reaches in.
  g.t->pyr_size[0] = 128;
  g.t->pyr_origin[0][0] = 128;
  g.t->pyr_origin[0][1] = 0;
  terrain_lod_refine(g.t.get());
  // d = 5, level 1: columns 128>>6 = 2 .. 255>>6 = 3 -> clamped to 1: 2..1
  // is empty; level 0: columns (2-1)/2 = 0 .. (1+1)/2 = 1 -> 0: the root.
  want = {{0, 0, 0}};
  EXPECT_EQ(refined_nodes(g.t.get()), want);
}

}  // namespace
