// Gradients: the profile maths, the panel buttons, Gradient Placement and
// Gradient Edit driven through the left button and editor_frame.
#include "editor_fixture.h"

#include <cmath>
#include <functional>
#include <vector>

namespace {

editor_gradient *current() { return gradient_current(); }
// Both accessors look the current gradient up again at each call, so they show the profile as the
// last edit left it.
profile_point point(int i) { return ((profile_point *)current()->points.data)[i]; }
int type(int i) { return ((uint8_t *)current()->types.data)[i]; }

// A current gradient from (x1, z1) to (x2, z2) with the given profile.
void make_gradient(float x1, float z1, float x2, float z2, std::vector<profile_point> points,
                   std::vector<uint8_t> types) {
  // gradient_new makes the new gradient current, and its ends and profile are then overwritten.
  // Nothing here checks that distances rise or that the last one equals the axis length, so a case
  // that needs this must pass it.
  ASSERT_EQ(gradient_new(), 1);
  editor_gradient *g = current();
  g->x1 = x1;
  g->z1 = z1;
  g->x2 = x2;
  g->z2 = z2;
  // Clearing the counts drops the default two points but leaves the storage in place for the
  // appends.
  g->points.count = g->types.count = 0;
  // Both arrays grow together so that they stay parallel. The loop runs over the points, so the
  // caller must give at least as many types.
  for (size_t i = 0; i < points.size(); i++) {
    ASSERT_TRUE(arr_append(&g->points, &points[i]));
    ASSERT_TRUE(arr_append(&g->types, &types[i]));
  }
}

// A left drag with the cursor at each point in turn, one tic each.
void drag(editor_fixture &f, float x0, float z0, std::vector<std::pair<float, float>> path) {
  // The cursor is set before the press, because the press picks what lies under it. An empty path
  // makes this a plain click, with no frame between press and release.
  f.cursor(x0, z0);
  editor_left_press_view();
  for (auto [x, z] : path) {
    f.cursor(x, z);
    editor_frame();
  }
  editor_left_release();
}

struct gradient_case {
  const char *name;
  // Each case gets a new fixture from the test below, so it starts without the gradients of the
  // case before.
  std::function<void(editor_fixture &)> run;
};

const std::vector<gradient_case> gradient_cases = {
    {"A new gradient is 50 long and flat",
     [](editor_fixture &f) {
       // End 1 lands at the cursor and end 2 lies 50 further along x: 8 + 50 = 58, with z
       // unchanged.
       f.cursor(8, 12);
       ASSERT_EQ(gradient_new(), 1);
       EXPECT_EQ(editor_state.current_gradient, 0);
       editor_gradient *g = current();
       EXPECT_EQ(g->x1, 8.0f);
       EXPECT_EQ(g->z1, 12.0f);
       EXPECT_EQ(g->x2, 58.0f);
       EXPECT_EQ(g->z2, 12.0f);
       ASSERT_EQ(g->points.count, 2);
       EXPECT_EQ(point(1).distance, 50.0f);
       EXPECT_EQ(point(1).height, 0.0f);
       EXPECT_EQ(type(0), GRADIENT_LINE);
       EXPECT_EQ(g->points.capacity, 16);
       // The point is 3 to the side of the axis, which a linear gradient ignores.
       EXPECT_EQ(gradient_linear_height(20, 3), 0.0f);
     }},
    {"Dragging end 1 of an unshaped gradient remakes the profile for the new length",
     [](editor_fixture &f) {
       make_gradient(10, 10, 20, 10, {{0, 0}, {10, 0}}, {0, 0});
       editor_set_mode(EDITOR_MODE_GRADIENT_PLACEMENT);
       // The press is a little off the end, yet the end lands exactly on the cursor at (4, 2): the
       // offset of the grab is not kept.
       drag(f, 10.2f, 10.1f, {{6, 7}, {4, 2}});
       // The drag value survives the release, so it can still be read here; 1 stands for end 1.
       EXPECT_EQ(editor_state.drag, 1);
       editor_gradient *g = current();
       EXPECT_EQ(g->x1, 4.0f);
       EXPECT_EQ(g->z1, 2.0f);
       EXPECT_EQ(g->x2, 20.0f);
       // From (4, 2) to (20, 10) is 16 by 8, about 17.89, and the flat profile must end there.
       EXPECT_FLOAT_EQ(point(1).distance, std::hypot(16.0f, 8.0f));
       EXPECT_EQ(f.t->dirty_flags, 7);
     }},
    {"An unshaped end dragged onto the other stops short of it",
     [](editor_fixture &f) {
       make_gradient(10, 10, 20, 10, {{0, 0}, {10, 0}}, {0, 0});
       editor_set_mode(EDITOR_MODE_GRADIENT_PLACEMENT);
       drag(f, 10, 10, {{15, 10}, {20, 10}});
       editor_gradient *g = current();
       // The step to (15, 10) is taken. The one to (20, 10) would leave no axis, so it is refused
       // and the end stays where it was.
       EXPECT_EQ(g->x1, 15.0f);
       EXPECT_GT(point(1).distance, 1e-3f);
       EXPECT_FALSE(gradient_degenerate(g));
       drag(f, 20, 10, {{15, 10}});  // end 2 onto end 1
       EXPECT_EQ(g->x2, 20.0f);
       EXPECT_TRUE(std::isfinite(gradient_linear_height(3, 3)));
     }},
    {"A shaped gradient moves whole by end 1 and keeps its length turning by end 2",
     [](editor_fixture &f) {
       make_gradient(10, 10, 20, 10, {{0, 0}, {5, 2}, {10, 0}}, {1, 1, 1});
       editor_set_mode(EDITOR_MODE_GRADIENT_PLACEMENT);
       // The cursor moves by (2, 4), and both ends follow by the same amount, because a change of
       // length would no longer fit the profile.
       drag(f, 10, 10, {{12, 14}});
       editor_gradient *g = current();
       EXPECT_EQ(g->x1, 12.0f);
       EXPECT_EQ(g->z1, 14.0f);
       EXPECT_EQ(g->x2, 22.0f);
       EXPECT_EQ(g->z2, 14.0f);
       drag(f, 22, 14, {{12, 30}});  // straight down, far beyond the length
       // The cursor gives only the direction: (0, 16) from end 1, cut to the length 10, puts z at
       // 14 + 10 = 24.
       EXPECT_NEAR(g->x2, 12.0f, 1e-5);
       EXPECT_NEAR(g->z2, 24.0f, 1e-5);
       EXPECT_EQ(g->points.count, 3);  // the release keeps a shaped profile
       drag(f, 12, 24, {{12, 14}});    // onto end 1: no direction, no step
       EXPECT_NEAR(g->z2, 24.0f, 1e-5);
     }},
    {"A press on no end picks the last gradient with an end there",
     [](editor_fixture &f) {
       // Gradients 0 and 1 share an end at (15, 5). The third is current because it was made last,
       // and it has no end near the press.
       make_gradient(5, 5, 15, 5, {{0, 0}, {10, 0}}, {0, 0});
       make_gradient(25, 25, 15, 5, {{0, 0}, {10, 0}}, {0, 0});
       make_gradient(1, 30, 9, 30, {{0, 0}, {8, 0}}, {0, 0});
       editor_set_mode(EDITOR_MODE_GRADIENT_PLACEMENT);
       drag(f, 15, 5, {});
       EXPECT_EQ(editor_state.current_gradient, 1);
       // This press selects and does not take hold of the end, so a second press is needed to drag
       // it.
       EXPECT_EQ(editor_state.drag, 0);
     }},
    {"An interior point dragged past its neighbour is deleted",
     [](editor_fixture &f) {
       make_gradient(2, 20, 22, 20, {{0, 0}, {5, 2}, {10, 1}, {20, 0}}, {0, 1, 0, 0});
       editor_set_mode(EDITOR_MODE_GRADIENT_EDIT);
       // Point 1 is drawn at (2 + 5, 20 - 2).
       drag(f, 7, 18, {{8, 17}});
       // On the drawn profile, distance is x - x1 and height is z1 - z, so (8, 17) gives 8 - 2 = 6
       // and 20 - 17 = 3.
       EXPECT_EQ(point(1).distance, 6.0f);
       EXPECT_EQ(point(1).height, 3.0f);
       // At x = 12.5 the distance is 10.5, past the neighbour at 10, and the point goes. The step
       // to 13 comes after that and must not move the neighbour, which is still at 10 below.
       drag(f, 8, 17, {{9, 17}, {12.5f, 17}, {13, 17}});
       EXPECT_EQ(current()->points.count, 3);
       EXPECT_EQ(current()->types.count, 3);
       EXPECT_EQ(point(1).distance, 10.0f);
       // The type goes with its point: the deleted one was a Curve, and the Line that followed it
       // is now at index 1.
       EXPECT_EQ(type(1), 0);
       EXPECT_EQ(editor_state.current_point, -1);
       EXPECT_EQ(editor_state.drag, 0);
       // The first and the last point only move up and down.
       drag(f, 2, 20, {{-3, 15}});
       EXPECT_EQ(point(0).distance, 0.0f);
       EXPECT_EQ(point(0).height, 5.0f);
     }},
    {"A press between two points inserts one with the segment's type",
     [](editor_fixture &f) {
       make_gradient(2, 20, 22, 20, {{0, 0}, {10, 1}, {20, 0}}, {1, 0, 0});
       editor_set_mode(EDITOR_MODE_GRADIENT_EDIT);
       // The press is at distance 6 - 2 = 4 and height 20 - 16 = 4. That is in the segment from 0
       // to 10, whose type is held by its first point, here 1.
       drag(f, 6, 16, {});
       ASSERT_EQ(current()->points.count, 4);
       EXPECT_EQ(point(1).distance, 4.0f);
       EXPECT_EQ(point(1).height, 4.0f);
       EXPECT_EQ(type(1), 1);
       EXPECT_EQ(editor_state.current_point, 1);
       // The new point is selected, and the widget follows it to show its type.
       EXPECT_EQ(editor_segment_type.index, 1);
       // "Segment Type" now changes that point's segment.
       editor_segment_type.index = 0;
       f.t->dirty_flags = 0;
       // The widget's change handler is called directly, so no click or panel layout is involved.
       gradient_segment_type_changed();
       EXPECT_EQ(type(1), 0);
       EXPECT_EQ(f.t->dirty_flags, 7);
     }},
    {"Granularity 0.5 takes (3.3, 1.26) to (3.5, 1.5)",
     [](editor_fixture &f) {
       make_gradient(10, 10, 20, 10, {{0, 0}, {2, 0}, {10, 0}}, {0, 0, 0});
       editor_set_mode(EDITOR_MODE_GRADIENT_EDIT);
       editor_granularity.value = 0.5;
       // The cursor asks for distance 3.3 and height 1.26. In steps of 0.5 these are 6.6 and 2.52,
       // which round to 7 and 3, hence 3.5 and 1.5.
       drag(f, 12, 10, {{13.3f, 10 - 1.26f}});
       EXPECT_EQ(point(1).distance, 3.5f);
       EXPECT_EQ(point(1).height, 1.5f);
     }},
    {"Two Curve segments meet with equal slopes; Lines make straight ramps",
     [](editor_fixture &f) {
       make_gradient(0, 0, 30, 0, {{0, 0}, {10, 4}, {20, 1}, {30, 3}}, {1, 1, 0, 0});
       (void)f;
       float e = 1e-2f;
       // One-sided differences over 0.01 on either side of the joint stand in for the two slopes,
       // hence the wide tolerance.
       float left = (gradient_profile_height(10) - gradient_profile_height(10 - e)) / e;
       float right = (gradient_profile_height(10 + e) - gradient_profile_height(10)) / e;
       EXPECT_NEAR(left, right, 5e-3);
       // Between two Curves the slope is the mean of the neighbouring chords: 4 / 10 up and 3 / 10
       // down give 0.05.
       EXPECT_FLOAT_EQ(gradient_slope_at(1), 0.5f * (0.4f - 0.3f));
       // The Curve meets the Line at point 2 with the Line's slope.
       EXPECT_FLOAT_EQ(gradient_slope_at(2), 0.2f);
       // Halfway from height 1 to height 3. Outside the profile, as the next two lines show, the
       // height of the nearest end holds.
       EXPECT_FLOAT_EQ(gradient_profile_height(25), 2.0f);
       EXPECT_FLOAT_EQ(gradient_profile_height(-5), 0.0f);
       EXPECT_FLOAT_EQ(gradient_profile_height(40), 3.0f);
       EXPECT_FLOAT_EQ(gradient_curve_value(0, 1.0f), 4.0f);
       EXPECT_FLOAT_EQ(gradient_linear_height(25, 17), 2.0f);
       // Radial: circles in front of end 1, bands behind it.
       EXPECT_FLOAT_EQ(gradient_radial_height(0, 25), 2.0f);
       // Behind end 1 the sideways distance 25 counts. The true distance, about 26.6, would give
       // about 2.3.
       EXPECT_FLOAT_EQ(gradient_radial_height(-9, 25), 2.0f);
     }},
    {"Set From Terrain on flat ground gives two points joined by one Line",
     [](editor_fixture &) {
       editor_fixture big(6);  // 129 points: room for a 100-unit axis
       // This gradient belongs to the larger track, so the dirty flags are read from big and not
       // from the fixture passed in.
       make_gradient(10, 10, 110, 10, {{0, 0}, {100, 0}}, {0, 0});
       gradient_set_from_terrain();
       ASSERT_EQ(current()->points.count, 2);
       EXPECT_EQ(point(0).distance, 0.0f);
       EXPECT_EQ(point(1).distance, 100.0f);
       EXPECT_EQ(type(0), GRADIENT_LINE);
       EXPECT_EQ(big.t->dirty_flags, 7);
     }},
    {"Set From Terrain keeps a bump as curves between straight runs",
     [](editor_fixture &f) {
       // Half a sine wave between x = 12 and x = 20, with its peak of 2 at x = 16, across the
       // whole track so that z does not matter.
       for (int z = 0; z < f.N; z++)
         for (int x = 0; x < f.N; x++)
           f.at(x, z) = x < 12 ? 0.0f : (x < 20 ? 2.0f * std::sin((x - 12) * 3.14159265f / 8.0f) : 0.0f);
       f.rebase();
       make_gradient(0, 16, 32, 16, {{0, 0}, {32, 0}}, {0, 0});
       gradient_set_from_terrain();
       editor_gradient *g = current();
       ASSERT_GE(g->points.count, 4);
       EXPECT_EQ(type(0), GRADIENT_LINE);  // the flat run from 0 to the bump
       EXPECT_EQ(point(1).distance, 12.0f);
       EXPECT_EQ(point(g->points.count - 1).distance, 32.0f);
       // Distances must rise strictly, since slopes divide by the gap between neighbours.
       for (int i = 1; i < g->points.count; i++)
         EXPECT_GT(point(i).distance, point(i - 1).distance);
       EXPECT_NEAR(gradient_profile_height(16), 2.0f, 0.05);
       EXPECT_EQ(editor_state.current_point, -1);
     }},
    {"Set From Terrain toward a far end does nothing",
     [](editor_fixture &) {
       // The second point has height 1, so a profile remade from the ground would show.
       make_gradient(0, 0, 1e7f, 0, {{0, 0}, {5, 1}}, {0, 0});
       gradient_set_from_terrain();
       EXPECT_EQ(current()->points.count, 2);
       EXPECT_EQ(point(1).height, 1.0f);
     }},
    {"Copy without a gradient says so; with one it shifts 10 sideways",
     [](editor_fixture &) {
       gradient_copy();
       EXPECT_STREQ(editor_state.status, "No gradient selected");
       EXPECT_EQ(editor_state.gradients.count, 0);
       make_gradient(0, 0, 0, 20, {{0, 0}, {7, 3}, {20, 1}}, {1, 0, 1});
       gradient_copy();
       ASSERT_EQ(editor_state.gradients.count, 2);
       EXPECT_EQ(editor_state.current_gradient, 1);
       editor_gradient *g = current();
       // The axis runs along z, so sideways is along x: both ends gain 10 in x and keep their z.
       EXPECT_FLOAT_EQ(g->x1, 10.0f);
       EXPECT_FLOAT_EQ(g->z1, 0.0f);
       EXPECT_FLOAT_EQ(g->x2, 10.0f);
       EXPECT_FLOAT_EQ(g->z2, 20.0f);
       ASSERT_EQ(g->points.count, 3);
       EXPECT_EQ(point(1).height, 3.0f);
       EXPECT_EQ(type(2), 1);
     }},
    {"A degenerate gradient is height 0 and Copy and Set From Terrain leave it",
     [](editor_fixture &) {
       // The profile is 3 high throughout, so a result of 0 comes from the missing axis and not
       // from the points.
       make_gradient(5, 5, 5, 5, {{0, 3}, {1, 3}}, {0, 0});
       EXPECT_EQ(gradient_linear_height(9, 9), 0.0f);
       EXPECT_EQ(gradient_radial_height(9, 9), 0.0f);
       gradient_copy();
       EXPECT_EQ(editor_state.gradients.count, 1);
       gradient_set_from_terrain();
       EXPECT_EQ(current()->points.count, 2);
       EXPECT_EQ(point(0).height, 3.0f);
     }},
    {"Flatten gives the flat profile of the current length",
     [](editor_fixture &) {
       make_gradient(0, 0, 3, 4, {{0, 1}, {2, 2}, {5, 3}}, {1, 1, 1});
       editor_state.current_point = 1;
       gradient_reset_profile();
       ASSERT_EQ(current()->points.count, 2);
       // The ends are 3 by 4 apart, so the new profile ends at 5.
       EXPECT_EQ(point(1).distance, 5.0f);
       EXPECT_EQ(point(0).height, 0.0f);
       EXPECT_EQ(type(0), 0);
       EXPECT_EQ(editor_state.current_point, -1);
     }},
    {"Flatten and a Placement release on an axis of no length keep one point",
     [](editor_fixture &) {
       make_gradient(16, 16, 16, 16, {{0, 0}}, {1});
       gradient_reset_profile();
       // Two points would both be at distance 0, which breaks the strict order, so one is kept.
       ASSERT_EQ(current()->points.count, 1);
       EXPECT_EQ(point(0).distance, 0.0f);
       // The handlers are called directly, and the release remakes the profile just as Flatten
       // does, so it meets the same zero length.
       gradient_placement_press(16, 16);
       gradient_placement_drag(16, 16);
       gradient_placement_release();
       ASSERT_EQ(current()->points.count, 1);
       EXPECT_TRUE(std::isfinite(gradient_profile_height(0.0f)));
       // With a single point there is no neighbour to take a slope from.
       EXPECT_TRUE(std::isfinite(gradient_slope_at(0)));
     }},
};

}  // namespace

TEST(EditorGradient, Cases) {
  for (const gradient_case &c : gradient_cases) {
    SCOPED_TRACE(c.name);
    // Constructed inside the loop, so editor state from one case does not reach the next. An
    // ASSERT inside a case ends that case and the loop goes on.
    editor_fixture f;
    c.run(f);
  }
}

// The gradient brushes paint towards the profile or add it.
TEST(EditorGradient, PaintAndAddFollowTheProfile) {
  editor_fixture f;
  // The profile rises 8 over 32, so the height at x is x / 4.
  make_gradient(0, 0, 32, 0, {{0, 0}, {32, 8}}, {0, 0});
  editor_focus.value = 1.0;
  editor_radius.value = 6.0;
  for (int z = 0; z < f.N; z++)
    for (int x = 0; x < f.N; x++)
      f.at(x, z) = 1.0f;
  f.rebase();
  editor_set_mode(EDITOR_MODE_LINEAR_PAINT);
  f.mouse(16, 16);
  f.stroke();
  EXPECT_FLOAT_EQ(f.at(16, 16), 4.0f);
  // Painting replaces the 1.0 already there: 14 / 4 = 3.5, and z = 17 has no effect.
  EXPECT_FLOAT_EQ(f.at(14, 17), 3.5f);
  // The painted ground becomes the base of the next stroke, so Add gives 4 + 4 = 8 at the same
  // spot.
  f.rebase();
  editor_set_mode(EDITOR_MODE_LINEAR_ADD);
  f.stroke();
  EXPECT_FLOAT_EQ(f.at(16, 16), 8.0f);
  // Radial around end 1 at (0, 0): distance 16 from it gives height 4.
  f.rebase();
  for (int z = 0; z < f.N; z++)
    for (int x = 0; x < f.N; x++)
      f.at(x, z) = 0.0f;
  f.rebase();
  editor_set_mode(EDITOR_MODE_RADIAL_PAINT);
  f.mouse(0, 16);
  f.stroke();
  // This spot has x = 0, where the linear height would be 0, so 4 shows that the distance from end
  // 1 is used.
  EXPECT_FLOAT_EQ(f.at(0, 16), 4.0f);
}
