// The height brushes and Snap, tic by tic on a 33-point grid of spacing 1,
// and the block and ground-texture marking of their changes.
#include "editor_fixture.h"

#include "terrain/terrain_pyramid.h"

#include <functional>
#include <vector>

namespace {

// A bumpy, non-planar base: no brush result matches it by chance.
float bumpy(int x, int z) { return (float)((x * 7 + z * 13) % 5); }

// Writing the heights alone would leave the old ground in the undo base that strokes start from,
// so the new heights are made the base before the brush runs.
void fill(editor_fixture &f, float (*height)(int, int)) {
  for (int z = 0; z < f.N; z++)
    for (int x = 0; x < f.N; x++)
      f.at(x, z) = height(x, z);
  f.rebase();
}

struct brush_case {
  const char *name;
  std::function<void(editor_fixture &)> run;
};

// In the case names B is the base height, A the brush's amount, R its radius and D the distance
// from the cursor. A is 2 to the power of Strength: 1 gives 2, 3 gives 8 and -5 gives 1/32. Cases
// that set no mode rely on Raise being current after the editor starts, and a setting they leave
// alone has the fixture's value.
const std::vector<brush_case> brush_cases = {
    {"Raise with Focus 1 is B + A inside R and nothing at D = R",
     [](editor_fixture &f) {
       editor_strength.value = 1.0;  // A = 2
       editor_focus.value = 1.0;
       editor_radius.value = 4.0;
       f.mouse(16, 16);
       f.stroke();
       for (int z = 0; z < f.N; z++)
         for (int x = 0; x < f.N; x++) {
           // With Focus 1 the full amount applies up to the rim, so the comparison can be exact.
           // The radius itself is excluded: (20, 16) lies at D = 4 and stays at 0.
           float d = std::hypot(x - 16.0f, z - 16.0f);
           EXPECT_EQ(f.at(x, z), d < 4.0f ? 2.0f : 0.0f) << x << "," << z;
         }
       EXPECT_EQ(f.at(20, 16), 0.0f);
       EXPECT_STREQ(editor_state.status, "OK");  // the release's snapshot
     }},
    {"Raise with Focus 0 is B + A/2 at D = R/2",
     [](editor_fixture &f) {
       fill(f, bumpy);
       editor_strength.value = 1.0;
       editor_focus.value = 0.0;
       editor_radius.value = 4.0;
       f.mouse(16, 16);
       f.stroke();
       // D is 2 at both of these points, half the radius, so half of A = 2 is added; the centre
       // gets all of it.
       EXPECT_FLOAT_EQ(f.at(18, 16), bumpy(18, 16) + 1.0f);
       EXPECT_FLOAT_EQ(f.at(16, 14), bumpy(16, 14) + 1.0f);
       EXPECT_FLOAT_EQ(f.at(16, 16), bumpy(16, 16) + 2.0f);
     }},
    {"Raise held still 100 tics is still B + A",
     [](editor_fixture &f) {
       fill(f, bumpy);
       editor_strength.value = 1.0;
       editor_radius.value = 4.0;
       f.mouse(16, 16);
       editor_left_press_view();
       f.tics(1);
       // A held brush works from the base and does not add up, so this height after one tic must
       // still stand after 99 more.
       float edge = f.at(19, 16);
       f.tics(99);
       EXPECT_FLOAT_EQ(f.at(16, 16), bumpy(16, 16) + 2.0f);
       EXPECT_FLOAT_EQ(f.at(19, 16), edge);
       EXPECT_EQ(editor_state.frame_count, 100);
       // Passing on: the centre's lower weight now cannot take it down.
       editor_state.stroke_last[0] = -1.0f;
       // The centre is now 3 units from the cursor with a radius of 4. Its own weight would give
       // less than B + 2, so the higher result already there has to win.
       f.mouse(19, 16);
       f.tics(1);
       EXPECT_FLOAT_EQ(f.at(16, 16), bumpy(16, 16) + 2.0f);
       editor_left_release();
     }},
    {"Lower with Raise Only changes nothing",
     [](editor_fixture &f) {
       fill(f, bumpy);
       editor_set_mode(EDITOR_MODE_LOWER);
       // Lowering can only give heights under the base, and this submode rejects those, so the
       // whole grid must match exactly.
       editor_submode.index = EDITOR_SUBMODE_RAISE_ONLY;
       f.mouse(16, 16);
       f.stroke(5);
       for (int z = 0; z < f.N; z++)
         for (int x = 0; x < f.N; x++)
           ASSERT_EQ(f.at(x, z), bumpy(x, z)) << x << "," << z;
     }},
    {"Smooth at Strength 0 averages a spike with its left and right neighbours only",
     [](editor_fixture &f) {
       f.at(16, 16) = 9.0f;
       // The spike was written straight into the heights and has to enter the base as well.
       f.rebase();
       editor_set_mode(EDITOR_MODE_SMOOTH);
       editor_strength.value = 0.0;  // v = 1: one kernel row of three
       editor_focus.value = 1.0;
       editor_radius.value = 3.0;
       f.mouse(16, 16);
       f.stroke();
       // Each kernel holds three samples in one row, so 9 / 3 = 3 wherever it includes the spike.
       // The kernel at x = 14 covers 13 to 15 and misses it.
       EXPECT_FLOAT_EQ(f.at(16, 16), 3.0f);
       EXPECT_FLOAT_EQ(f.at(15, 16), 3.0f);
       EXPECT_FLOAT_EQ(f.at(17, 16), 3.0f);
       EXPECT_EQ(f.at(14, 16), 0.0f);
       EXPECT_EQ(f.at(16, 15), 0.0f);  // no sample from the row above
       EXPECT_EQ(f.at(16, 17), 0.0f);
     }},
    {"Smooth's running sum agrees with a sum made afresh",
     [](editor_fixture &f) {
       fill(f, bumpy);
       editor_set_mode(EDITOR_MODE_SMOOTH);
       editor_strength.value = 2.0;  // v = 4, w = 4, 3, 3, 2
       editor_focus.value = 1.0;
       editor_radius.value = 30.0;
       f.mouse(16, 16);
       f.stroke();
       // Half-widths of the kernel rows by distance from the middle row: a disc of radius 4, where
       // row 1 gives sqrt(16 - 1), cut to 3. The seven rows hold 9 + 2 * (7 + 7 + 5) = 47 samples.
       const int w[4] = {4, 3, 3, 2};
       // Edges and corners are included because samples beyond the grid repeat the nearest edge
       // point and still count towards the 47. The farthest corner is about 22.6 units from the
       // cursor, inside the radius of 30.
       for (int z : {0, 5, 16, 32})
         for (int x : {0, 1, 9, 20, 32}) {
           double sum = 0;
           int n = 0;
           for (int k = -3; k <= 3; k++)
             for (int c = x - w[std::abs(k)]; c <= x + w[std::abs(k)]; c++, n++)
               sum += bumpy(std::clamp(c, 0, 32), std::clamp(z + k, 0, 32));
           EXPECT_NEAR(f.at(x, z), sum / n, 1e-5) << x << "," << z;
         }
     }},
    {"Smudge moved less than one unit does nothing",
     [](editor_fixture &f) {
       fill(f, bumpy);
       editor_zoom.value = 2.0;  // a quarter unit per pixel
       editor_set_mode(EDITOR_MODE_SMUDGE);
       editor_focus.value = 1.0;
       f.mouse(16, 16);
       editor_left_press_view();
       f.mouse(19, 16);  // 0.75 units
       f.tics(3);
       for (int z = 0; z < f.N; z++)
         for (int x = 0; x < f.N; x++)
           ASSERT_EQ(f.at(x, z), bumpy(x, z)) << x << "," << z;
       // The short move was not taken as a step, so distance is still measured from the press: 8
       // pixels at a quarter unit make 2 units.
       EXPECT_EQ(editor_state.stroke_last[0], -1.0f);
       f.mouse(24, 16);  // 2 units: now the ground is dragged
       f.tics(1);
       int changed = 0;
       for (int z = 0; z < f.N; z++)
         for (int x = 0; x < f.N; x++)
           changed += f.at(x, z) != bumpy(x, z);
       EXPECT_GT(changed, 0);
       editor_left_release();
     }},
    {"Snap at Strength -5 changes nothing",
     [](editor_fixture &f) {
       fill(f, bumpy);
       editor_set_mode(EDITOR_MODE_SNAP);
       // The amount is 1/32, far below the grid spacing of 1, so even 40 tics must leave every
       // point alone.
       editor_strength.value = -5.0;
       f.mouse(20, 12);
       f.stroke(40);
       for (int z = 0; z < f.N; z++)
         for (int x = 0; x < f.N; x++)
           ASSERT_EQ(f.at(x, z), bumpy(x, z)) << x << "," << z;
     }},
    {"Snap at Strength 3 lays an 8-cell block onto its two triangles",
     [](editor_fixture &f) {
       fill(f, bumpy);
       editor_set_mode(EDITOR_MODE_SNAP);
       editor_strength.value = 3.0;  // A = 8: g = 8
       f.mouse(20, 12);              // block (2, 1): 16..24 x 8..16, split (24, 8)-(16, 16)
       f.stroke(1);
       // The block's four corners keep their heights and define its two planes. Here they are 1,
       // 2, 0 and 1, so the middle of the split is (2 + 0) / 2 = 1.
       float h00 = bumpy(16, 8), h10 = bumpy(24, 8), h01 = bumpy(16, 16), h11 = bumpy(24, 16);
       EXPECT_EQ(f.at(16, 8), h00);
       EXPECT_EQ(f.at(24, 16), h11);
       EXPECT_FLOAT_EQ(f.at(20, 12), 0.5f * (h10 + h01));           // on the split
       // One cell in from the corner along both axes adds an eighth of each edge's height
       // difference.
       EXPECT_FLOAT_EQ(f.at(17, 9), h00 + (h10 - h00) / 8 + (h01 - h00) / 8);  // upper triangle
       EXPECT_FLOAT_EQ(f.at(23, 15), h11 + (h01 - h11) / 8 + (h10 - h11) / 8);  // lower triangle
       // Points just past the block's right and lower edges belong to other blocks, which this
       // stroke must not touch.
       EXPECT_EQ(f.at(25, 12), bumpy(25, 12));
       EXPECT_EQ(f.at(20, 17), bumpy(20, 17));
     }},
    {"A stroke from outside the grid touches only the clamped edge",
     [](editor_fixture &f) {
       editor_focus.value = 1.0;
       editor_radius.value = 12.0;
       // The cursor is 10 units left of the grid. In row 16 the point x = 1 is at D = 11 and rises
       // by 8, while x = 2 is at D = 12, the radius, and stays.
       f.mouse(-10, 16);
       f.stroke();
       for (int z = 0; z < f.N; z++)
         for (int x = 0; x < f.N; x++) {
           float d = std::hypot(x + 10.0f, z - 16.0f);
           EXPECT_EQ(f.at(x, z), d < 12.0f ? 8.0f : 0.0f) << x << "," << z;
         }
       EXPECT_EQ(f.at(1, 16), 8.0f);
       EXPECT_EQ(f.at(2, 16), 0.0f);
     }},
    {"A gradient brush at Strength -5 needs 32 tics",
     [](editor_fixture &f) {
       fill(f, [](int, int) { return 5.0f; });
       editor_set_mode(EDITOR_MODE_LINEAR_PAINT);  // no gradient: pulls to 0
       editor_strength.value = -5.0;
       editor_focus.value = 1.0;
       editor_radius.value = 3.0;
       f.mouse(16, 16);
       editor_left_press_view();
       // Each tic removes 1/32 of the starting 5, so after 31 tics 5/32 is left and the next one
       // lands on 0.
       f.tics(31);
       EXPECT_GT(f.at(16, 16), 0.0f);
       EXPECT_FLOAT_EQ(f.at(16, 16), 5.0f / 32.0f);
       f.tics(1);
       EXPECT_EQ(f.at(16, 16), 0.0f);
       f.tics(10);
       EXPECT_EQ(f.at(16, 16), 0.0f);  // no overshoot
       editor_left_release();
     }},
    {"A locked terrain keeps its heights but marks, counts and says so",
     [](editor_fixture &f) {
       f.t->heights_locked = 1;
       // Cleared so that the bit tested below can only come from this stroke.
       f.t->dirty_blocks[0] = 0;
       int count = f.t->change_count;
       f.mouse(16, 16);
       editor_left_press_view();
       f.tics(1);
       for (int z = 0; z < f.N; z++)
         for (int x = 0; x < f.N; x++)
           ASSERT_EQ(f.at(x, z), 0.0f);
       // These checks come before the release, whose snapshot would change the status. The block
       // is marked and the change counted, but no dirty flag is set because no height moved.
       EXPECT_EQ(f.t->dirty_blocks[0] & 1, 1);
       EXPECT_EQ(f.t->change_count, count + 1);
       EXPECT_STREQ(editor_state.status, "Update needed!");
       EXPECT_EQ(f.t->dirty_flags, 0);
       editor_left_release();
     }},
};

}  // namespace

TEST(EditorBrush, Cases) {
  for (const brush_case &c : brush_cases) {
    SCOPED_TRACE(c.name);
    // A new fixture per case restores the grid, settings and editor state. A failed ASSERT leaves
    // only that case's function, so the remaining cases still run.
    editor_fixture f;
    c.run(f);
  }
}

TEST(EditorBrush, ChangeSetsFlagsAndPendingSnapshot) {
  editor_fixture f;
  EXPECT_EQ(f.t->dirty_flags, 0);
  f.mouse(16, 16);
  editor_left_press_view();
  f.tics(1);
  // The three low bits are set by the stroke; the release removes the heights bit, 4, and leaves
  // 3.
  EXPECT_EQ(f.t->dirty_flags, 7);
  EXPECT_EQ(editor_state.snapshot_pending, 1);
  editor_left_release();
  EXPECT_EQ(f.t->dirty_flags, 3);  // the snapshot clears only the heights bit
  EXPECT_EQ(editor_state.undo_count, 2);
  // A change from outside the brushes (erosion, say) asks for a snapshot.
  f.t->dirty_flags |= EDITOR_CHANGED_HEIGHTS;
  // No button is down here, so the frame itself has to notice the flag.
  editor_frame();
  EXPECT_EQ(editor_state.snapshot_pending, 1);
  EXPECT_STREQ(editor_state.status, "Update needed!");
}

TEST(EditorBrush, PanningKeepsTheGroundUnderTheCursor) {
  editor_fixture f;
  f.mouse(10, 10);
  editor_view_values before = editor_view_values_now();
  // The pan state is set by hand in place of a button press, with the last position equal to the
  // current mouse.
  editor_state.panning = 1;
  editor_state.pan_last_x = 10;
  editor_state.pan_last_y = 10;
  f.mouse(14, 7);
  editor_frame();
  editor_view_values after = editor_view_values_now();
  // The mouse moves 4 pixels right, so the view centre goes from 16 to 12 and the cursor's world
  // point stays at 12 + (14 - 16) = 10.
  EXPECT_FLOAT_EQ(after.cx, before.cx);
  EXPECT_FLOAT_EQ(after.cz, before.cz);
  EXPECT_FLOAT_EQ(editor_state.view_x, 12.0f);
}

// On a 257-point grid (2 x 2 blocks of 128 cells) with ground-texture
// levels set by hand.
TEST(EditorBrush, MarkingWidensByOnePointAndStalesTheLevelsItMeets) {
  editor_fixture f(7);
  ASSERT_EQ(f.N, 257);
  terrain_record *t = f.t;
  editor_focus.value = 1.0;
  editor_radius.value = 3.0;
  // Each row is a level's origin, its size and whether it should go stale. Ranges are inclusive:
  // size 126 ends just short of column 127 and size 127 reaches it. The level at 136 starts one
  // past the area, and the one at (135, 64) meets it in a single corner.
  struct level {
    int x, z, size, stale;
  } levels[] = {{0, 0, 126, 0}, {0, 0, 127, 1}, {136, 0, 10, 0}, {135, 64, 5, 1}, {0, 200, 50, 0}};
  t->pyr_level_count = 5;
  for (int i = 0; i < 5; i++) {
    t->pyr_origin[i][0] = levels[i].x;
    t->pyr_origin[i][1] = levels[i].z;
    t->pyr_size[i] = levels[i].size;
    t->pyr_flags[i] = 0;
  }
  t->dirty_blocks[0] = 0;
  // Cells 128..134 x 57..63: widened to 127..135 x 56..64.
  f.mouse(131, 60);
  f.stroke();
  EXPECT_EQ(f.at(129, 60), 8.0f);
  EXPECT_EQ(f.at(128, 60), 0.0f);  // D = R
  EXPECT_EQ(t->dirty_blocks[0] & 1, 1) << "block column 0 from the widened column 127";
  // Columns from 128 on belong to the second block, which has bit 1.
  EXPECT_EQ(t->dirty_blocks[0] & 2, 2);
  for (int i = 0; i < 5; i++)
    EXPECT_EQ(t->pyr_flags[i] & 1, levels[i].stale) << i;

  // Cleared so that the second stroke is judged alone. Even widened by a point it stays inside the
  // block at column 1, row 1, which has bit 1 * 2 + 1 = 3.
  t->dirty_blocks[0] = 0;
  f.mouse(192, 192);
  f.stroke();
  EXPECT_EQ(t->dirty_blocks[0], 1 << 3) << "only block (1, 1)";
}

TEST(EditorBrush, BaseHeightFollowsTheTerrainTriangles) {
  editor_fixture f;
  fill(f, bumpy);
  // Positions beyond 0 to 32 are included, so both functions must also agree on how they treat
  // points off the grid. The comparison is exact and works only while heights and base are equal,
  // which is why it precedes the edit below.
  for (float x : {0.25f, 3.5f, 7.75f, 16.1f, 31.9f, -3.0f, 40.0f})
    for (float z : {0.5f, 2.25f, 9.9f, 33.0f})
      EXPECT_EQ(editor_base_height_at(x, z), terrain_height_at(f.t, x, z)) << x << "," << z;
  f.at(3, 3) = 100.0f;  // heights change, the base does not
  EXPECT_EQ(editor_base_height_at(3, 3), bumpy(3, 3));
  EXPECT_EQ(editor_height_at(3, 3), 100.0f);
}
