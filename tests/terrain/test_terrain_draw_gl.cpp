// Terrain mesh drawing read back under Xvfb: no cracks at level-of-detail
// seams in either mesh mode, the stitched patch variants, the wire-frame
// pass and its triangle count, and the height-block upload.
#include "terrain_gl_fixture.h"
#include "terrain_sim/terrain_fixture.h"

#include <set>

// With this glibc the sanitizer's record of dynamically allocated
// thread-local blocks goes wrong once the GL driver's libraries take such
// a block on the main thread while the terrain is drawn, and the leak
// check at exit then crashes ("Tracer caught signal 11"). Those blocks
// hold nothing of ours, so this test program keeps no record of them.
// Read by sanitized builds only.
extern "C" const char *__asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace {

// ---------------------------------------------------------------- patch variants

struct variant_case {
  int n, mask, triangles;
};

// Twice the signed area of a triangle of patch vertices (in vertex steps).
long twice_area(int v, const uint32_t *t) {
  long ax = t[0] % v, az = t[0] / v, bx = t[1] % v, bz = t[1] / v, cx = t[2] % v, cz = t[2] / v;
  return (bx - ax) * (cz - az) - (bz - az) * (cx - ax);
}

TEST(TerrainPatch, VariantsCoverThePatchWithTheirTriangleCounts) {
  const variant_case cases[] = {
      {16, 0, 2048}, {16, 15, 1984}, {16, 1, 2032}, {16, 5, 2016}, {16, 10, 2016},
      {4, 15, 112},  {1, 0, 8},      {1, 15, 4},    {2, 6, 28},
  };
  for (const variant_case &c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n) + " mask " + std::to_string(c.mask));
    std::vector<uint32_t> idx((size_t)24 * c.n * c.n);
    int count = terrain_patch_triangles(c.n, c.mask, idx.data());
    ASSERT_EQ(count, c.triangles);
    int v = 2 * c.n + 1;
    // All triangles wind the same way and together cover the square of
    // (2n)^2 vertex steps once.
    long area = 0;
    std::set<uint32_t> used;
    for (int i = 0; i < count; i++) {
      long a = twice_area(v, &idx[(size_t)3 * i]);
      ASSERT_LT(a, 0) << "triangle " << i;
      area -= a;
      for (int k = 0; k < 3; k++)
        used.insert(idx[(size_t)3 * i + k]);
    }
    EXPECT_EQ(area, 2L * (2 * c.n) * (2 * c.n));
    // A stitched edge uses no midpoint of a block edge; an unstitched one all.
    for (int k = 0; k < c.n; k++) {
      int mid = 2 * k + 1;
      EXPECT_EQ(used.count((uint32_t)mid), (c.mask & TERRAIN_STITCH_NORTH) ? 0u : 1u);
      EXPECT_EQ(used.count((uint32_t)(mid * v)), (c.mask & TERRAIN_STITCH_WEST) ? 0u : 1u);
      EXPECT_EQ(used.count((uint32_t)((v - 1) * v + mid)), (c.mask & TERRAIN_STITCH_SOUTH) ? 0u : 1u);
      EXPECT_EQ(used.count((uint32_t)(mid * v + v - 1)), (c.mask & TERRAIN_STITCH_EAST) ? 0u : 1u);
    }
  }
}

// Stitch masks and texture levels of nodes, from refine bits set by hand.
TEST(TerrainPatch, StitchMasksAndTextureLevelsOfNodes) {
  terrain_ptr t = terrain_flat(4, 1.0f);  // levels 0..4, 32 cells
  int64_t nodes = terrain_lod_nodes(4);
  std::vector<uint8_t> bits((size_t)(nodes + 7) / 8, 0);
  t->refine_bits = bits.data();
  auto refine = [&](int level, int x, int z) {
    int64_t node = terrain_lod_offset(level) + ((int64_t)z << level) + x;
    bits[(size_t)(node >> 3)] |= (uint8_t)(1u << (node & 7));
  };
  refine(0, 0, 0);
  refine(1, 0, 0);
  refine(1, 1, 1);
  struct {
    int level, x, z, mask;
  } cases[] = {
      {0, 0, 0, 0},                                        // the root never stitches
      {1, 0, 0, 0},                                        // level 1 edges are all on the border
      {2, 1, 1, TERRAIN_STITCH_SOUTH | TERRAIN_STITCH_EAST},  // across: (1, 0, 1) and (1, 1, 0), unrefined
      {2, 2, 2, TERRAIN_STITCH_NORTH | TERRAIN_STITCH_WEST},  // across: (1, 1, 0) and (1, 0, 1)
      {2, 3, 3, 0},                                        // south and east edges lie on the grid border
      {2, 0, 3, 0},                                        // west border; south border
      {2, 2, 1, 0},                                        // across: (1, 1, 1) and (1, 0, 0), refined
  };
  for (const auto &c : cases)
    EXPECT_EQ(terrain_patch_stitch_mask(t.get(), c.level, c.x, c.z), c.mask) << c.level << " " << c.x << " " << c.z;

  // Texture levels: a 16-element level at (8, 8), then the whole terrain.
  t->pyr_level_count = 2;
  t->pyr_origin[0][0] = 8, t->pyr_origin[0][1] = 8, t->pyr_size[0] = 16;
  t->pyr_origin[1][0] = 0, t->pyr_origin[1][1] = 0, t->pyr_size[1] = 32;
  EXPECT_EQ(terrain_node_texture_level(t.get(), 2, 1, 1), 0);  // elements 8..16: inside
  EXPECT_EQ(terrain_node_texture_level(t.get(), 1, 0, 0), 1);  // 0..16: not inside, the last
  EXPECT_EQ(terrain_node_texture_level(t.get(), 3, 5, 5), 0);  // 20..24: reaches the far edge
  EXPECT_EQ(terrain_node_texture_level(t.get(), 3, 6, 5), 1);  // 24..28: beyond it
  EXPECT_EQ(terrain_node_texture_level(t.get(), 3, 7, 2), 1);  // 28..32 outside
  t->pyr_level_count = 1;
  EXPECT_EQ(terrain_node_texture_level(t.get(), 3, 7, 2), 0);
  t->refine_bits = nullptr;
}

// ---------------------------------------------------------------- drawing

class TerrainDrawGL : public TerrainGL {};

// The leaves a patch walk would draw (no culling): their levels and masks.
void patch_leaves(const terrain_record *t, int level, int x, int z, std::set<int> *levels, std::set<int> *masks) {
  if (level < t->bits - terrain_meshes.shift && terrain_lod_refined(t, level, x, z)) {
    for (int k = 0; k < 4; k++)
      patch_leaves(t, level + 1, 2 * x + (k & 1), 2 * z + (k >> 1), levels, masks);
    return;
  }
  levels->insert(level);
  masks->insert(terrain_patch_stitch_mask(t, level, x, z));
}

struct crack_case {
  const char *name;
  int patch_mode;
  int shift;
  int bits;
  float spacing;
  float tolerance;
  int min_triangles;
};

// White ground over a red clear colour, seen obliquely from inside the
// terrain so that the ground fills the whole frame: any red pixel is a
// crack between pieces of different detail.
TEST_P(TerrainDrawGL, RoughGroundShowsNoCracksInEitherMode) {
  // The same 256 ft square each time, with patches small enough to meet
  // at several levels in view.
  // The fine fan case holds more vertices than one fan batch, so the walk
  // flushes in the middle and carries its texture state over.
  const crack_case cases[] = {{"patch_4x4", 1, 2, 6, 2.0f, 0.5f, 1000},
                              {"patch_16x16", 1, 4, 8, 0.5f, 0.5f, 10000},
                              {"fan", 0, 4, 6, 2.0f, 0.5f, 200},
                              {"fan_fine", 0, 4, 7, 1.0f, 0.0025f, 2 * TERRAIN_FAN_VERTICES / 3}};
  make_frame(512, 512);
  for (const crack_case &c : cases) {
    SCOPED_TRACE(c.name);
    terrain_settings s = default_terrain_settings();
    s.patch_mode = c.patch_mode;
    s.mesh_shift = c.shift;
    s.lod_tolerance = c.tolerance;
    load_fixture::terrain_ptr t = build(c.bits, c.spacing, s, rough_height);
    float eye[3] = {128, 50, 40}, target[3] = {128, 0, 100};
    camera(t.get(), eye, target, 50);
    settle(t.get());
    camera(t.get(), eye, target, 50);
    clear_frame(1, 0, 0);
    qzglEnable(GL_DEPTH_TEST);
    qzglDepthFunc(GL_LEQUAL);
    terrain_draw_mesh(t.get());
    qzglDisable(GL_DEPTH_TEST);
    EXPECT_GT(t->stat_triangles, c.min_triangles);
    if (c.patch_mode) {
      std::set<int> levels, masks;
      patch_leaves(t.get(), 0, 0, 0, &levels, &masks);
      EXPECT_GE(levels.size(), 2u) << "the view must hold seams between levels";
      EXPECT_GE(masks.size(), 2u);
    }
    std::vector<uint8_t> px = read_frame(std::string("no_cracks_") + c.name);
    int red = 0, lit = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
      if (px[i] > 200 && px[i + 1] < 40 && px[i + 2] < 40)
        red++;
      else if (px[i + 1] > 100)
        lit++;

    }
    EXPECT_EQ(red, 0) << "red pixels inside the ground";
    EXPECT_EQ(lit, FW * FH) << "every pixel is ground";
  }
}

// The wire-frame pass draws black lines over the solid pass and is not
// counted in stat_triangles.
TEST_P(TerrainDrawGL, WireFramePassDrawsBlackLinesAndCountsOnlyTheSolidPass) {
  make_frame(256, 256);
  for (int patch_mode = 0; patch_mode < 2; patch_mode++) {
    SCOPED_TRACE(patch_mode ? "patch" : "fan");
    terrain_settings s = default_terrain_settings();
    s.patch_mode = patch_mode;
    s.mesh_shift = 2;
    load_fixture::terrain_ptr t = build(5, 2.0f, s, [](int, int) { return 0.0f; });
    float eye[3] = {64, 200, 64.5f}, target[3] = {64, 0, 64};
    int counts[2], dark[2];
    for (int wire = 0; wire < 2; wire++) {
      t->settings.wireframe = wire;
      camera(t.get(), eye, target, 40);
      settle(t.get());
      camera(t.get(), eye, target, 40);
      clear_frame(1, 0, 0);
      terrain_draw_mesh(t.get());
      counts[wire] = t->stat_triangles;
      std::vector<uint8_t> px = read_frame(wire ? (patch_mode ? "wire_patch" : "wire_fan") : "");
      dark[wire] = 0;
      for (size_t i = 0; i < px.size(); i += 4)
        dark[wire] += px[i] < 30 && px[i + 1] < 30 && px[i + 2] < 30;
    }
    EXPECT_GT(counts[0], 0);
    EXPECT_EQ(counts[1], counts[0]);
    EXPECT_EQ(dark[0], 0);
    EXPECT_GT(dark[1], 500) << "lines drawn";
  }
}

// Culling: a camera looking away from the whole terrain draws nothing; a
// zero view direction culls nothing.
TEST_P(TerrainDrawGL, CullingSkipsGroundBehindTheCamera) {
  load_fixture::terrain_ptr t = build(5, 2.0f, default_terrain_settings(), rough_height);
  float eye[3] = {-10, 20, 64}, away[3] = {-50, 20, 64};
  camera(t.get(), eye, away);
  terrain_draw_mesh(t.get());
  EXPECT_EQ(t->stat_triangles, 0);
  float middle[3] = {90, 20, 64}, toward[3] = {120, 0, 64};
  camera(t.get(), middle, toward);
  terrain_draw_mesh(t.get());
  int some = t->stat_triangles;
  EXPECT_GT(some, 0);
  t->camera_dir[0] = t->camera_dir[1] = t->camera_dir[2] = 0;
  terrain_draw_mesh(t.get());
  EXPECT_GT(t->stat_triangles, some) << "nothing culled";
  // Looking straight down culls with height_min, up with height_max.
  t->camera_pos[0] = 64, t->camera_pos[1] = t->height_min - 0.5f, t->camera_pos[2] = 64;
  t->camera_dir[0] = 0, t->camera_dir[1] = -1, t->camera_dir[2] = 0;
  EXPECT_EQ(terrain_node_culled(t.get(), 0, 0, 0), 1);
  t->camera_pos[1] = t->height_min + 0.5f;
  EXPECT_EQ(terrain_node_culled(t.get(), 0, 0, 0), 0);
  t->camera_dir[1] = 1;
  t->camera_pos[1] = t->height_max + 0.5f;
  EXPECT_EQ(terrain_node_culled(t.get(), 0, 0, 0), 1);
  t->camera_pos[1] = t->height_max - 0.5f;
  EXPECT_EQ(terrain_node_culled(t.get(), 0, 0, 0), 0);
}

// Culling to the view volume: a patch ahead of the camera plane but
// outside the narrow field of view is turned away, fewer triangles are
// drawn than without culling, and the frame is the same either way.
TEST_P(TerrainDrawGL, PatchesOutsideTheViewAreNotDrawnAndTheFrameStaysTheSame) {
  make_frame(256, 256);
  for (int patch_mode = 1; patch_mode >= 0; patch_mode--) {
    SCOPED_TRACE(patch_mode ? "patch" : "fan");
    terrain_settings s = default_terrain_settings();
    s.patch_mode = patch_mode;
    s.mesh_shift = 2;
    s.lod_tolerance = 0.5f;
    load_fixture::terrain_ptr t = build(6, 2.0f, s, rough_height);
    // From the west edge along +x, 30 degrees wide, looking a little down.
    float eye[3] = {10, 30, 128}, target[3] = {200, 0, 128};
    camera(t.get(), eye, target, 30);
    settle(t.get());

    // Node checks at the finest patch level (16 ft squares): straight
    // ahead is kept; far to the north, still ahead of the camera plane, is
    // outside the view.
    camera(t.get(), eye, target, 30);
    terrain_view_planes(t.get());
    int level = t->bits - terrain_meshes.shift;
    EXPECT_EQ(terrain_node_culled(t.get(), level, 8, 8), 0);
    EXPECT_EQ(terrain_node_outside_view(t.get(), level, 8, 8), 0) << "straight ahead";
    EXPECT_EQ(terrain_node_culled(t.get(), level, 12, 0), 0) << "ahead of the camera plane";
    EXPECT_EQ(terrain_node_outside_view(t.get(), level, 12, 0), 1) << "north of the field of view";
    EXPECT_EQ(terrain_node_outside_view(t.get(), level, 12, 15), 1) << "south of the field of view";

    std::vector<uint8_t> frames[2];
    int triangles[2];
    for (int cull = 1; cull >= 0; cull--) {
      camera(t.get(), eye, target, 30);
      if (!cull)
        t->camera_dir[0] = t->camera_dir[1] = t->camera_dir[2] = 0;  // culls nothing
      clear_frame(1, 0, 0);
      qzglEnable(GL_DEPTH_TEST);
      qzglDepthFunc(GL_LEQUAL);
      terrain_draw_mesh(t.get());
      qzglDisable(GL_DEPTH_TEST);
      triangles[cull] = t->stat_triangles;
      frames[cull] = read_frame(cull ? (patch_mode ? "view_culled_patch" : "view_culled_fan") : "");
    }
    EXPECT_GT(triangles[1], 0);
    EXPECT_LT(triangles[1], triangles[0] * 3 / 4) << "the view volume turns away a good part of the ground";
    int differ = 0, ground = 0;
    for (size_t i = 0; i < frames[1].size(); i++)
      differ += std::abs((int)frames[1][i] - (int)frames[0][i]) > 2;
    for (size_t i = 0; i < frames[1].size(); i += 4)
      ground += !(frames[1][i] > 200 && frames[1][i + 1] < 40);
    EXPECT_EQ(differ, 0) << "the frame with culling equals the frame without";
    EXPECT_GT(ground, 256 * 256 / 4) << "the view holds ground";
    // Outside a draw the volume is gone: a walk of its own culls nothing by it.
    EXPECT_EQ(terrain_node_outside_view(t.get(), level, 12, 0), 0);
  }
}

// Changed blocks go up one call at a time from the cursor; the ground
// drawn afterwards follows the new heights.
TEST_P(TerrainDrawGL, HeightBlocksUploadCyclicallyFromTheCursor) {
  load_fixture::terrain_ptr t = build(7, 1.0f, default_terrain_settings(), [](int, int) { return 0.0f; });
  ASSERT_EQ(terrain_block_count(t.get()), 2);
  terrain_mark_dirty(t.get(), 130, 0, 130, 0);  // block 1 (the round-up stays in the grid)
  ASSERT_EQ(t->dirty_blocks[0], 0b10);
  terrain_mark_dirty(t.get(), 200, 200, 200, 200);  // block 3
  EXPECT_EQ(terrain_height_texture_update(t.get(), 0), 1) << "no budget: nothing, answer 1";
  EXPECT_EQ(t->dirty_blocks[0], 0b1010);
  EXPECT_EQ(terrain_height_texture_update(t.get(), 1), 0);
  EXPECT_EQ(t->dirty_blocks[0], 0b1000);
  EXPECT_EQ(t->dirty_cursor, 2);
  EXPECT_EQ(terrain_height_texture_update(t.get(), 1), 1) << "the last block examined was block 3";
  EXPECT_EQ(t->dirty_blocks[0], 0);
  EXPECT_EQ(t->dirty_cursor, 0);
  EXPECT_EQ(terrain_height_texture_update(t.get(), 5), 1) << "all four visited, ending on block 3";

  // A raised square in block 3 reaches the GPU: seen from above with the
  // ground below the camera's near range, the raised part is closer and
  // wins the depth test against a plane drawn at height 5.
  for (int iz = 150; iz < 250; iz++)
    for (int ix = 150; ix < 250; ix++)
      t->heights[(size_t)iz * t->side + ix] = 10.0f;
  t->height_max = 10.0f;
  terrain_mark_dirty(t.get(), 150, 150, 250, 250);
  t->change_count++;
  terrain_lod_rebuild(t.get());
  EXPECT_EQ(t->dirty_blocks[0], 0);
  EXPECT_EQ(t->lod_version, t->change_count) << "the whole pass at once";
  EXPECT_EQ(t->camera_cell[0], -1000000);
  EXPECT_EQ(t->camera_cell[1], -1000000);
  make_frame(64, 64);
  float eye[3] = {128, 300, 128.5f}, target[3] = {128, 0, 128};
  camera(t.get(), eye, target, 60);
  settle(t.get());
  camera(t.get(), eye, target, 60);
  // A blue plane at height 5 drawn over the ground with the depth test
  // hides the low ground and not the raised square.
  qzglEnable(GL_DEPTH_TEST);
  clear_frame(1, 0, 0);
  terrain_draw_mesh(t.get());
  qzglDepthFunc(GL_LESS);
  gl_use_program(GL_SLOT_UNLIT);
  qzglBindTexture(GL_TEXTURE_2D, gl_white_texture);
  imm_begin(GL_QUADS);
  imm_color(0, 0, 1, 1);
  imm_vertex3(0, 5, 0);
  imm_vertex3(256, 5, 0);
  imm_vertex3(256, 5, 256);
  imm_vertex3(0, 5, 256);
  imm_end();
  imm_color(1, 1, 1, 1);
  qzglDisable(GL_DEPTH_TEST);
  std::vector<uint8_t> px = read_frame("height_upload");
  auto at = [&](float wx, float wz) {
    // World to frame: the camera looks straight down, x to the right and
    // z toward the bottom of the frame (rows are stored bottom first).
    double scale = 32.0 / (300.0 * std::tan(30 * M_PI / 180));
    int fx = (int)(32 + (wx - 128) * scale), fy = (int)(32 - (wz - 128) * scale);
    return &px[((size_t)fy * 64 + fx) * 4];
  };
  EXPECT_GT(at(220, 220)[0], 100) << "raised ground above the plane";
  EXPECT_GT(at(40, 40)[2], 200) << "the plane covers the low ground";
  EXPECT_LT(at(40, 40)[0], 50);
}

GL_FIXTURE_KINDS(TerrainDrawGL);

}  // namespace
