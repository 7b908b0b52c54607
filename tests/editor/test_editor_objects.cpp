// Checkpoints, billboards and statues edited on the default track.
#include "editor_track_fixture.h"

#include "editor/editor_gradient.h"

#include <cstring>

using namespace editor_test;

namespace {

constexpr float PI = 3.14159265358979f;

// A quiet place of the default track, found at set-up: nothing stands
// within 40 units.
float QX, QZ;

int near_anything(float x, float z, float r) {
  const game_state_record &g = game_state;
  for (int32_t i = ROOST_POOL_SIZE; i < g.billboards.count; i++)
    if (std::hypot(billboard_at(i)->x - x, billboard_at(i)->z - z) < r)
      return 1;
  for (int32_t i = 0; i < g.statues.count; i++)
    if (std::hypot(statue_at(i)->x - x, statue_at(i)->z - z) < r)
      return 1;
  for (int32_t i = 0; i < g.checkpoint_count; i++)
    if (std::hypot(g.checkpoints[i].centre[0] - x, g.checkpoints[i].centre[2] - z) < r + g.checkpoints[i].radius)
      return 1;
  return 0;
}

}  // namespace

class EditorObjects : public EditorTrack {
 protected:
  void SetUp() override {
    EditorTrack::SetUp();
    if (HasFatalFailure())
      return;
    int found = 0;
    for (float z = 60.0f; z < 1000.0f && !found; z += 40.0f)
      for (float x = 60.0f; x < 1000.0f && !found; x += 40.0f)
        if (!near_anything(x, z, 60.0f)) {
          QX = x;
          QZ = z;
          found = 1;
        }
    ASSERT_TRUE(found);
    editor_state.drag = 0;
  }
  // A checkpoint of radius 10 at the quiet corner facing +x.
  int32_t add_gate() {
    game_state_record &g = game_state;
    checkpoint &c = g.checkpoints[g.checkpoint_count];
    c = {};
    c.centre[0] = QX;
    c.centre[2] = QZ;
    c.direction[0] = 1.0f;
    c.radius = 10.0f;
    return g.checkpoint_count++;
  }
};

TEST_F(EditorObjects, GatePressesAndDrags) {
  editor_set_mode(EDITOR_MODE_TIMING_GATE);
  int32_t c = add_gate();
  checkpoint &g = game_state.checkpoints[c];
  // The front half of the disc selects without moving.
  cursor(QX + 5, QZ + 2);
  press();
  EXPECT_EQ(editor_state.current_checkpoint, c);
  EXPECT_EQ(editor_state.drag, 0);
  tics(3);
  release();
  EXPECT_FLOAT_EQ(g.centre[0], QX);
  // Behind it deselects.
  cursor(QX - 5, QZ + 2);
  press();
  release();
  EXPECT_EQ(editor_state.current_checkpoint, -1);
  // The centre moves it.
  cursor(QX + 0.5f, QZ);
  press();
  EXPECT_EQ(editor_state.drag, 1);
  cursor(QX + 3, QZ + 4);
  tics(1);
  release();
  EXPECT_FLOAT_EQ(g.centre[0], QX + 3);
  EXPECT_FLOAT_EQ(g.centre[2], QZ + 4);
  EXPECT_EQ(t->dirty_flags, 7);
  // The tip aims it; an aim back at the centre is ignored, never a NaN tip.
  cursor(QX + 3 + 10, QZ + 4);
  press();
  EXPECT_EQ(editor_state.drag, 2);
  cursor(QX + 3, QZ + 4 + 20);
  tics(1);
  EXPECT_FLOAT_EQ(g.radius, 20.0f);
  EXPECT_FLOAT_EQ(g.direction[2], 20.0f);
  cursor(QX + 3 + 0.5f, QZ + 4);
  tics(1);
  release();
  EXPECT_FLOAT_EQ(g.radius, 20.0f);
  EXPECT_FLOAT_EQ(g.direction[0], 0.0f);
  EXPECT_FLOAT_EQ(g.direction[2], 20.0f);
}

TEST_F(EditorObjects, SwitchPointTextsAndTheRefusedClear) {
  game_state_record &g = game_state;
  int32_t fresh = add_gate();
  editor_state.current_checkpoint = fresh;
  EXPECT_STREQ(gate_switch_text(), "Gate not referenced");
  // Checkpoint 2 is a plain entry of both laps.
  editor_state.current_checkpoint = 2;
  EXPECT_STREQ(gate_switch_text(), "Switch Point: Yes");
  EXPECT_EQ(gate_switch_clear(), 1);
  EXPECT_STREQ(gate_switch_text(), "Switch Point: No");
  gate_switch_set();
  EXPECT_STREQ(gate_switch_text(), "Switch Point: Yes");
  g.lap_gates[0] = 2 + TIMED_GATE_FLAG;
  EXPECT_STREQ(gate_switch_text(), "Switch Point: Mixed");
  // Lap lists of exactly three switch points: a clear would leave two,
  // which the next load refuses, so it does nothing.
  g.first_lap_length = g.normal_lap_length = 3;
  const int32_t lists[6] = {0, 1, 2, 0, 1, 2};
  memcpy(g.lap_gates, lists, sizeof lists);
  EXPECT_EQ(gate_switch_clear(), 0);
  EXPECT_STREQ(gate_switch_text(), "Switch Point: Yes");
  EXPECT_EQ(memcmp(g.lap_gates, lists, sizeof lists), 0);
}

TEST_F(EditorObjects, BillboardsPickPaintAndDelete) {
  game_state_record &g = game_state;
  editor_set_mode(EDITOR_MODE_BILLBOARDS);
  // No track billboard selected: "[none]" and a press copies nothing.
  editor_state.current_billboard = 5;  // a roost particle
  EXPECT_EQ(editor_selected_billboard(), nullptr);
  // A particle at the cursor is never picked.
  billboard *particle = billboard_at(7);
  ASSERT_NE(particle, nullptr);
  particle->x = QX;
  particle->z = QZ;
  int32_t before = g.billboards.count;
  cursor(QX, QZ);
  press();
  release();
  EXPECT_EQ(editor_state.current_billboard, 5);
  EXPECT_EQ(g.billboards.count, before);
  particle->x = particle->z = -1000.0f;

  // Size x second size 4, "Spacing" 1: painted copies stay 4 apart.
  int32_t b = billboard_add(QX, 1.5f, QZ, 2.0f, 2.0f, nullptr);
  ASSERT_GE(b, 0);
  press();
  release();
  EXPECT_EQ(editor_state.current_billboard, b);
  EXPECT_EQ(editor_billboard_height.value, 1.5);
  cursor(QX + 10, QZ);
  press();
  ASSERT_EQ(g.billboards.count, b + 2) << "a press beside it places a copy";
  for (float x = QX + 10; x <= QX + 30; x += 0.25f) {
    cursor(x, QZ + 0.1f * (x - QX));
    tics(1);
  }
  release();
  int32_t painted = g.billboards.count - (b + 1);
  EXPECT_GE(painted, 5);
  for (int32_t i = b; i < g.billboards.count; i++)
    for (int32_t j = i + 1; j < g.billboards.count; j++) {
      const billboard *p = billboard_at(i), *q = billboard_at(j);
      EXPECT_GE(std::hypot(p->x - q->x, p->z - q->z), 4.0f) << i << " " << j;
    }
  EXPECT_FLOAT_EQ(billboard_at(b + 1)->height, 1.5f);

  // "x" removes a track billboard, never a flagger's.
  cursor(QX + 10, QZ + 1.0f);
  int32_t count = g.billboards.count;
  EXPECT_EQ(key('x'), 1);
  EXPECT_EQ(g.billboards.count, count - 1);
  ASSERT_GT(g.first_script_billboard, ROOST_POOL_SIZE) << "the default track has flaggers";
  int32_t flagger = g.first_script_billboard - 1;
  billboard_at(flagger)->x = QX + 50;
  billboard_at(flagger)->z = QZ;
  cursor(QX + 50, QZ);
  key('x');
  EXPECT_EQ(g.billboards.count, count - 1);
  EXPECT_FLOAT_EQ(billboard_at(flagger)->x, QX + 50);
}

TEST_F(EditorObjects, StatueTurnsWrapAndKeepTheirKind) {
  editor_set_mode(EDITOR_MODE_STATUES);
  int32_t s = statue_add(QX, 0, QZ, 0.0f, nullptr, nullptr, nullptr);
  ASSERT_GE(s, 0);
  statue *st = statue_at(s);
  float q = 8.0f * editor_pick_radius(view());
  struct row {
    float angle;      // before the turn
    float dx, dz;     // cursor from the statue
    float expected;   // angle after
  } rows[] = {
      {0.0f, 0.0f, -q, 0.0f},                  // the handle itself
      {0.0f, q, 0.0f, -PI / 2},                // a quarter turn
      {0.0f, 0.0f, q, -PI},                    // behind: wrapped to -pi
      {-2 * PI - 1.0f, q, 0.0f, -PI / 2 - 4 * PI},  // upright stays upright
      {3.5f, q, 0.0f, 3.5f},                   // never turned
  };
  for (const row &r : rows) {
    st = statue_at(s);
    st->angle = r.angle;
    // Turning handle at (x - q sin a, z - q cos a).
    cursor(QX - q * std::sin(r.angle), QZ - q * std::cos(r.angle));
    if (r.angle <= -2 * PI)  // its handle as drawn: the same place
      cursor(QX - q * std::sin(r.angle), QZ - q * std::cos(r.angle));
    press();
    EXPECT_EQ(editor_state.current_statue, s);
    EXPECT_EQ(editor_state.drag, 2);
    cursor(QX + r.dx, QZ + r.dz);
    tics(1);
    release();
    EXPECT_NEAR(statue_at(s)->angle, r.expected, 1e-5) << r.angle << " " << r.dx << " " << r.dz;
  }
}

TEST_F(EditorObjects, StatueMoveDuplicateDeleteAndInterpolate) {
  game_state_record &g = game_state;
  editor_set_mode(EDITOR_MODE_STATUES);
  int32_t first = g.statues.count;
  for (int i = 0; i < 4; i++)
    ASSERT_GE(statue_add(QX + 10 * i, 0, QZ, 0.5f, nullptr, nullptr, nullptr), 0);
  // Moved: onto the ground at the cursor.
  cursor(QX + 30, QZ);
  press();
  EXPECT_EQ(editor_state.current_statue, first + 3);
  cursor(QX + 40, QZ + 20);
  tics(1);
  release();
  EXPECT_FLOAT_EQ(statue_at(first + 3)->x, QX + 40);
  EXPECT_FLOAT_EQ(statue_at(first + 3)->y, track_ground_height(t, QX + 40, QZ + 20));
  // "i" spaces the middle ones evenly between the first and the last.
  editor_state.current_statue = first;
  EXPECT_EQ(key('i'), 1);
  EXPECT_NEAR(statue_at(first + 1)->x, QX + 40.0f / 3, 1e-4);
  EXPECT_NEAR(statue_at(first + 2)->z, QZ + 40.0f / 3, 1e-4);
  // Among the last two: nothing.
  statue_at(first + 2)->x = QX + 77;
  editor_state.current_statue = first + 2;
  key('i');
  EXPECT_FLOAT_EQ(statue_at(first + 2)->x, QX + 77);
  // Another texture after the selected one: refused with the message.
  statue_at(first + 2)->texture = 12345;
  editor_state.current_statue = first;
  key('i');
  EXPECT_STREQ(editor_state.status, "Bad match for interpolate!");
  EXPECT_FLOAT_EQ(statue_at(first + 2)->x, QX + 77);
  statue_at(first + 2)->texture = 0;
  // Another model likewise (compared as the record, never drawn here).
  static char other_model;
  statue_at(first + 3)->model = (model_record *)&other_model;
  editor_state.status = "OK";
  key('i');
  EXPECT_STREQ(editor_state.status, "Bad match for interpolate!");
  statue_at(first + 3)->model = nullptr;
  // "d" copies the selected statue at the cursor; "x" removes one there.
  editor_state.current_statue = first;
  cursor(QX, QZ + 30);
  EXPECT_EQ(key('d'), 1);
  ASSERT_EQ(g.statues.count, first + 5);
  EXPECT_FLOAT_EQ(statue_at(first + 4)->angle, 0.5f);
  EXPECT_EQ(key('x'), 1);
  EXPECT_EQ(g.statues.count, first + 4);
  // The gate statues belong to the load: "x" leaves them.
  const statue *gate = statue_at(0);
  cursor(gate->x, gate->z);
  key('x');
  EXPECT_EQ(g.statues.count, first + 4);
}

TEST_F(EditorObjects, SnapToGradientBothWaysAndAtEndOne) {
  ASSERT_EQ(gradient_new(), 1);
  editor_gradient *gr = gradient_current();
  gr->x1 = QX;
  gr->z1 = QZ;
  gr->x2 = QX + 100;
  gr->z2 = QZ;
  gradient_reset_profile();  // points at 0 and 100
  int32_t s = statue_add(QX, 0, QZ, 0.0f, nullptr, nullptr, nullptr);
  editor_state.current_statue = s;
  // At end 1 (g = 0): nothing, no division by zero.
  statue_snap_to_gradient();
  EXPECT_FLOAT_EQ(statue_at(s)->x, QX);
  EXPECT_FLOAT_EQ(statue_at(s)->angle, 0.0f);
  // Near the axis, far from any profile radius: onto the axis, facing end 1.
  statue_at(s)->x = QX + 40;
  statue_at(s)->z = QZ + 3;
  statue_snap_to_gradient();
  EXPECT_FLOAT_EQ(statue_at(s)->x, QX + 40);
  EXPECT_FLOAT_EQ(statue_at(s)->z, QZ);
  EXPECT_NEAR(statue_at(s)->angle, -PI / 2, 1e-5);
  // Near the circle of radius 100, far from the axis: onto the circle.
  statue_at(s)->x = QX + 60;
  statue_at(s)->z = QZ + 78;
  statue_snap_to_gradient();
  float r = std::hypot(statue_at(s)->x - QX, statue_at(s)->z - QZ);
  EXPECT_NEAR(r, 100.0f, 1e-3);
  EXPECT_NEAR(std::atan2(statue_at(s)->z - QZ, statue_at(s)->x - QX), std::atan2(78.0f, 60.0f), 1e-5);
  EXPECT_EQ(t->dirty_flags, 7);
  // A degenerate gradient: nothing.
  gr->x2 = gr->x1;
  gr->z2 = gr->z1;
  float x = statue_at(s)->x;
  statue_snap_to_gradient();
  EXPECT_FLOAT_EQ(statue_at(s)->x, x);
}
