// Decal editing (mode 15) on the default track's terrain with decals made
// here: placing with each orientation, the drawing-order levels, group
// copies, moves, scaling, selection and deletion.
#include "editor_track_fixture.h"

#include <vector>

using namespace editor_test;

namespace {

constexpr float PI = 3.14159265358979f;

int fixed_random() { return 8192; }  // a quarter of the range: -pi / 2

}  // namespace

class EditorDecals : public EditorTrack {
 protected:
  void SetUp() override {
    EditorTrack::SetUp();
    if (HasFatalFailure())
      return;
    editor_set_mode(EDITOR_MODE_DECALS);
    editor_decal_random = fixed_random;
    // Flat ground under the test decals, so Uphill has no slope there.
    while (t->decal_list.count)
      decal_remove(t, t->decal_list.count - 1);
    decal_grid_rebuild(t);
  }
  void TearDown() override {
    editor_decal_random = []() { return 0; };
    EditorTrack::TearDown();
  }
  int32_t add(float x, float z, float angle, uint32_t texture, float size = 2.0f) {
    decal d = {};
    d.colour_texture = texture;
    d.x = x;
    d.z = z;
    d.angle = angle;
    d.sine = std::sin(angle);
    d.cosine = std::cos(angle);
    d.size = size;
    d.aspect = 1.0f;
    int32_t i = t->decal_list.count;
    EXPECT_EQ(decal_insert(t, &d, i), 1);
    return i;
  }
  decal &at(int32_t i) { return *(decal *)arr_at(&t->decal_list, i); }
  int32_t count() { return t->decal_list.count; }
};

TEST_F(EditorDecals, PlacedAnglesByOrientation) {
  // Flat: the ground under (200, 200) may slope, so Uphill's "flat" case
  // is made by a level ground there.
  for (int z = 90; z <= 110; z++)
    for (int x = 90; x <= 110; x++)
      t->heights[z * t->side + x] = 10.0f;
  struct row {
    int orientation;
    float expected;  // angle of the decal placed at the cursor
  } rows[] = {
      {DECAL_ORIENT_COPY, 0.3f},
      {DECAL_ORIENT_RANDOM, 8192 * 0.00019175345f - PI},
      {DECAL_ORIENT_FLOW, std::atan2(200.0f - 205.0f, 200.0f - 200.0f)},
      {DECAL_ORIENT_UPHILL, 8192 * 0.00019175345f - PI},  // flat: random
  };
  for (const row &r : rows) {
    editor_orientation.index = r.orientation;
    int32_t c = add(200, 200, 0.3f, 1);
    editor_state.current_decal = c;
    cursor(205, 200);
    ASSERT_EQ(decal_place(0), 1);
    const decal &d = at(editor_state.current_decal);
    EXPECT_NEAR(d.angle, r.expected, 1e-5) << r.orientation;
    EXPECT_NEAR(d.sine, std::sin(r.expected), 1e-5);
    EXPECT_GE(d.angle, -PI);
    EXPECT_LE(d.angle, PI);
  }
}

TEST_F(EditorDecals, UphillFacesDownTheSlope) {
  // Ground rising along +x around (300, 300): the normal leans to -x.
  int c = (int)(300 * t->spacing_inv);
  for (int z = c - 10; z <= c + 10; z++)
    for (int x = c - 10; x <= c + 10; x++)
      t->heights[z * t->side + x] = 0.5f * (float)x;
  editor_orientation.index = DECAL_ORIENT_UPHILL;
  editor_state.current_decal = add(290, 300, 0.3f, 1);
  cursor(300, 300);
  ASSERT_EQ(decal_place(0), 1);
  EXPECT_NEAR(at(editor_state.current_decal).angle, -PI / 2, 1e-4);
}

TEST_F(EditorDecals, FlowTwoMeetsTheBackOfTheCurrentDecal) {
  editor_orientation.index = DECAL_ORIENT_FLOW2;
  int32_t c = add(300, 300, 0.0f, 1, 4.0f);
  editor_state.current_decal = c;
  float s = 4.0f * (float)editor_decal_spacing.value;
  cursor(300, 300 - 10);
  ASSERT_EQ(decal_place(1), 1);
  const decal &d = at(editor_state.current_decal);
  // c's back point lies s/2 along -(sin, cos); the new front meets it.
  float bx = 300.0f, bz = 300.0f - 0.5f * s;
  EXPECT_NEAR(d.x + std::sin(d.angle) * 0.5f * s, bx, 1e-4);
  EXPECT_NEAR(d.z + std::cos(d.angle) * 0.5f * s, bz, 1e-4);
}

TEST_F(EditorDecals, InsertIndexByLevel) {
  // Textures 1 1 2 2 3: the current decal is index 2 (texture 2).
  for (uint32_t tex : {1u, 1u, 2u, 2u, 3u})
    add(100, 100, 0, tex);
  struct row {
    int level;
    int32_t expected;
  } rows[] = {
      {DECAL_LEVEL_TOP, 5},
      {DECAL_LEVEL_BOTTOM, 0},
      {DECAL_LEVEL_OVER_CURRENT, 4},
      {DECAL_LEVEL_UNDER_CURRENT, 2},
  };
  for (const row &r : rows) {
    editor_level.index = r.level;
    EXPECT_EQ(decal_insert_index(2), r.expected) << r.level;
    EXPECT_EQ(decal_insert_index(3), r.level == DECAL_LEVEL_UNDER_CURRENT ? 2 : r.expected) << r.level;
  }
}

TEST_F(EditorDecals, PlacingWithTwoSelectedCopiesTheGroup) {
  editor_orientation.index = DECAL_ORIENT_COPY;
  editor_level.index = DECAL_LEVEL_TOP;
  int32_t c = add(400, 400, 0.0f, 1);
  int32_t a = add(405, 400, 0.5f, 2);
  int32_t b = add(400, 410, -0.5f, 3);
  editor_state.current_decal = c;
  cursor(405, 400);
  EXPECT_EQ(key('m'), 1);
  cursor(400, 410);
  EXPECT_EQ(key('M'), 1);
  ASSERT_EQ(editor_state.decal_selection.count, 2);
  // "d" with the cursor on the current decal: no direction, nothing.
  cursor(400, 400);
  EXPECT_EQ(key('d'), 1);
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(editor_state.current_decal, c);
  // Towards +z: three more, the copies at their offsets from the new one.
  cursor(400, 450);
  key('d');
  ASSERT_EQ(count(), 6);
  const decal &n = at(editor_state.current_decal);
  float s = 2.0f * (float)editor_decal_spacing.value;
  EXPECT_NEAR(n.x, 400.0f, 1e-4);
  EXPECT_NEAR(n.z, 400.0f + s, 1e-4);
  const int32_t *sel = (const int32_t *)editor_state.decal_selection.data;
  for (int k = 0; k < 2; k++) {
    const decal &copy = at(sel[k]);
    const decal &orig = copy.colour_texture == 2 ? at(a) : at(b);
    EXPECT_NEAR(copy.x - n.x, orig.x - 400.0f, 1e-4);
    EXPECT_NEAR(copy.z - n.z, orig.z - 400.0f, 1e-4);
    EXPECT_FLOAT_EQ(copy.angle, orig.angle);
  }
  EXPECT_EQ(t->dirty_flags, 7);
}

TEST_F(EditorDecals, DragCarriesAndTurnsTheSelection) {
  int32_t c = add(500, 500, 0.0f, 1);
  int32_t a = add(510, 500, 0.0f, 2);
  editor_state.current_decal = c;
  cursor(510, 500);
  key('m');
  ASSERT_EQ(editor_state.decal_selection.count, 1);
  // Move: the selected one follows.
  cursor(500, 500);
  press();
  EXPECT_EQ(editor_state.drag, 1);
  cursor(520, 530);
  tics(1);
  release();
  EXPECT_NEAR(at(a).x, 530.0f, 1e-4);
  EXPECT_NEAR(at(a).z, 530.0f, 1e-4);
  // Turn by the handle: a quarter turn takes the offset (10, 0) to (0, -10).
  float q = 8.0f * editor_pick_radius(view());
  cursor(520, 530 - q);
  press();
  EXPECT_EQ(editor_state.drag, 2);
  cursor(520 - q, 530);
  tics(1);
  release();
  EXPECT_NEAR(at(c).angle, PI / 2, 1e-5);
  EXPECT_NEAR(at(a).x, 520.0f, 1e-3);
  EXPECT_NEAR(at(a).z, 520.0f, 1e-3);
  // "}" then "{": back to the same distance.
  float before = std::hypot(at(a).x - 520.0f, at(a).z - 530.0f);
  key('}');
  EXPECT_NEAR(std::hypot(at(a).x - 520.0f, at(a).z - 530.0f), before * 1.0666667f, 1e-3);
  key('{');
  EXPECT_NEAR(std::hypot(at(a).x - 520.0f, at(a).z - 530.0f), before, 1e-4);
}

TEST_F(EditorDecals, DeletingTheCurrentMakesTheTopmostOfItsTextureCurrent) {
  add(600, 600, 0, 1);
  add(650, 600, 0, 1);
  int32_t c = add(700, 600, 0, 1);
  add(750, 600, 0, 2);
  editor_state.current_decal = c;
  cursor(750, 600);
  key('m');
  ASSERT_EQ(editor_state.decal_selection.count, 1);
  cursor(700, 600);
  EXPECT_EQ(key('x'), 1);
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(editor_state.current_decal, 1) << "the last decal of texture 1";
  EXPECT_EQ(editor_state.decal_selection.count, 0);
  // "X" takes all within the brush radius.
  cursor(625, 600);
  EXPECT_EQ(key('X'), 1);
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(at(0).colour_texture, 2u);
  EXPECT_EQ(editor_state.current_decal, -1);
}

TEST_F(EditorDecals, PressPicksOrPlacesAndPaintsAChain) {
  editor_orientation.index = DECAL_ORIENT_FLOW;
  editor_level.index = DECAL_LEVEL_TOP;
  int32_t c = add(300, 600, 0, 1);
  // Picking another decal empties the selection.
  int32_t o = add(330, 600, 0, 1);
  editor_state.current_decal = c;
  cursor(330, 600);
  key('m');
  cursor(300, 600);
  press();
  release();
  EXPECT_EQ(editor_state.decal_selection.count, 1) << "the current one again keeps it";
  cursor(330, 600);
  press();
  release();
  EXPECT_EQ(editor_state.current_decal, o);
  EXPECT_EQ(editor_state.decal_selection.count, 0);
  // A press on nothing places a copy; dragging lays a chain s apart.
  cursor(330, 620);
  press();
  EXPECT_EQ(count(), 3);
  for (float z = 620; z <= 640; z += 0.25f) {
    cursor(330, z);
    tics(1);
  }
  release();
  float s = 2.0f * (float)editor_decal_spacing.value;
  // Each link is placed once the cursor is more than s away, in steps
  // of 0.25.
  EXPECT_GE(count(), 3 + (int)(20.0f / (s + 0.25f)) - 1);
  for (int32_t i = 3; i < count(); i++) {
    float link = std::hypot(at(i).x - at(i - 1).x, at(i).z - at(i - 1).z);
    EXPECT_GT(link, s);
    EXPECT_LE(link, s + 0.25f);
  }
}

TEST_F(EditorDecals, NothingWithoutACurrentDecalUnderHideDifferent) {
  add(800, 800, 0, 1);
  editor_state.current_decal = -1;
  editor_hide_different.index = 1;
  cursor(800, 800);
  key('x');
  key('m');
  press();
  release();
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(editor_state.decal_selection.count, 0);
  EXPECT_EQ(editor_state.current_decal, -1);
  EXPECT_EQ(decal_place(0), 0);
}
