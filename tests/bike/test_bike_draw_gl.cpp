// Bikes drawn under Xvfb from the default data: a cr125 with its rider
// from a fixed camera matches the stored frame (tests/bike/golden) within
// 2 per channel and is written into the test output folder
// (test_output/bike/cr125_rider.png); drawing leaves the bodies as they
// were; the view types leave out what the rider's own eyes should not see;
// the super-debug markers show the followed line.
#include "bike_draw_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using bike_gl::lit_triangles;
using bike_gl::output_dir;

class BikeDrawGL : public bike_gl::fixture {};

const float bike_centre[3] = {0, 3.1f, 3.55f};

TEST_P(BikeDrawGL, Cr125WithItsRiderMatchesTheStoredFrame) {
  bike_record *b = cr125();
  ASSERT_NE(b, nullptr);
  begin(bike_centre);
  bike_draw(b, BIKE_VIEW_OUTSIDE, eye);
  std::vector<uint8_t> px = read_frame("cr125_rider");

  // The bike and rider fill a good part of the frame, and the frame ends
  // with the state the drawing promises.
  int covered = 0;
  for (size_t i = 0; i < (size_t)FW * FH; i++)
    covered += differs_from_sky(&px[i * 4]);
  EXPECT_GT(covered, FW * FH / 8);
  EXPECT_EQ(gl_program_table.current, GL_SLOT_UNLIT);
  expect_additive_blending();

  std::string golden_path = std::string(TORVALE_SOURCE_DIR) + "/tests/bike/golden/cr125_rider" + suffix() + ".png";
  uint8_t *golden = nullptr;
  int w = 0, h = 0, channels = 0;
  char *info = nullptr;
  ASSERT_EQ(img_read_png(golden_path.c_str(), &golden, &w, &h, &channels, &info), 1)
      << golden_path << " (the frame drawn is in " << output_dir() << ")";
  mem_free(info);
  ASSERT_EQ(w, FW);
  ASSERT_EQ(h, FH);
  int worst = 0, off = 0;
  for (int y = 0; y < FH; y++)
    for (int x = 0; x < FW; x++) {
      const uint8_t *g = &golden[((size_t)(FH - 1 - y) * FW + x) * channels];
      const uint8_t *p = &px[((size_t)y * FW + x) * 4];
      for (int c = 0; c < 3; c++) {
        int d = std::abs(g[c] - p[c]);
        worst = std::max(worst, d);
        off += d > 2;
      }
    }
  mem_free(golden);
  EXPECT_LE(worst, 2) << off << " channel values off; the frame drawn is in " << output_dir();
}

TEST_P(BikeDrawGL, DrawingLeavesEveryBodyAsItWas) {
  bike_record *b = cr125();
  ASSERT_NE(b, nullptr);
  // A pose the lean-back acts on, moving, with a foot dabbing.
  dBodySetPosition(b->bodies[BIKE_RIDER], 0.1, 4.4, 3.4);
  dMatrix3 R;
  dRFromAxisAndAngle(R, 0.2, 1, 0.1, 0.3);
  dBodySetRotation(b->bodies[BIKE_RIDER], R);
  dBodySetLinearVel(b->bodies[BIKE_RIDER], 3, 0.5, -20);
  b->dab_blend = 0.7f;
  bike_rider_pose pose;
  bike_rider_pose_compute(b, &pose);
  ASSERT_GT(pose.lean, 0.1f) << "the case needs the lean-back";
  struct saved {
    dReal position[3], rotation[12], quaternion[4], velocity[3], spin[3];
  } before[BIKE_BODY_COUNT], after[BIKE_BODY_COUNT];
  auto save = [&](saved *s) {
    memset(s, 0, sizeof(saved) * BIKE_BODY_COUNT);
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
      memcpy(s[i].position, dBodyGetPosition(b->bodies[i]), sizeof s[i].position);
      memcpy(s[i].rotation, dBodyGetRotation(b->bodies[i]), sizeof s[i].rotation);
      memcpy(s[i].quaternion, dBodyGetQuaternion(b->bodies[i]), sizeof s[i].quaternion);
      memcpy(s[i].velocity, dBodyGetLinearVel(b->bodies[i]), sizeof s[i].velocity);
      memcpy(s[i].spin, dBodyGetAngularVel(b->bodies[i]), sizeof s[i].spin);
    }
  };
  save(before);
  float feet[2][3];
  memcpy(feet[0], b->left_foot, sizeof feet[0]);
  memcpy(feet[1], b->right_foot, sizeof feet[1]);
  begin(bike_centre);
  for (int view = 0; view < 3; view++)
    bike_draw(b, view, eye);
  read_frame("");
  save(after);
  EXPECT_EQ(memcmp(before, after, sizeof before), 0);
  EXPECT_EQ(memcmp(feet[0], b->left_foot, sizeof feet[0]), 0);
  EXPECT_EQ(memcmp(feet[1], b->right_foot, sizeof feet[1]), 0);
}

TEST_P(BikeDrawGL, ViewTypesLeaveOutWhatTheRidersEyesShouldNotSee) {
  bike_record *b = cr125();
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->frame_model && b->swingarm_model && b->rear_wheel_model && b->rider_model && b->rider_fp_model &&
              b->head_model && b->rider_plate_model);
  // Only the lit pass counts: the full models (a bias far below every
  // level's distance never lets a lower level in), no reflections.
  model_settings.reflections = 0;
  model_settings.lod_bias = -100000;
  int frame = lit_triangles(b->frame_model), upper = lit_triangles(b->fork_upper_model),
      lower = lit_triangles(b->fork_lower_model), arm = lit_triangles(b->swingarm_model),
      front = lit_triangles(b->front_wheel_model), rear = lit_triangles(b->rear_wheel_model),
      rider = lit_triangles(b->rider_model), fp = lit_triangles(b->rider_fp_model), head = lit_triangles(b->head_model),
      sides = lit_triangles(b->side_plates_model), plate = lit_triangles(b->front_plate_model),
      back = lit_triangles(b->rider_plate_model);
  int bike = frame + upper + lower + front + sides + plate;
  struct {
    const char *what;
    int view, crash_timer, expected;
  } cases[] = {
      {"outside", 0, 0, bike + arm + rear + rider + head + back},
      {"first person, rider hidden", 1, 0, bike},
      {"first person, own body", 2, 0, bike + fp},
      {"first person, rider hidden, crashed", 1, 300, bike + arm + rear},
      {"first person, own body, crashed", 2, 300, bike + arm + rear + fp},
      {"outside, crashed", 0, 300, bike + arm + rear + rider + head + back},
  };
  begin(bike_centre);
  for (auto &c : cases) {
    b->crash_timer = c.crash_timer;
    render_counters.polygons = 0;
    bike_draw(b, c.view, eye);
    EXPECT_EQ(render_counters.polygons, c.expected) << c.what;
  }
  // Without a first-person body the ordinary one stands in.
  b->crash_timer = 0;
  b->rider_fp_model = nullptr;
  render_counters.polygons = 0;
  bike_draw(b, BIKE_VIEW_FIRST_PERSON_BODY, eye);
  EXPECT_EQ(render_counters.polygons, bike + rider);
  // With reflections on, the reflection meshes add to every part drawn.
  model_settings.reflections = 1;
  render_counters.polygons = 0;
  bike_draw(b, BIKE_VIEW_OUTSIDE, eye);
  EXPECT_GT(render_counters.polygons, bike + arm + rear + rider + head + back);
  read_frame("");
}

TEST_P(BikeDrawGL, ABikeWithoutModelsStillLeavesAdditiveBlending) {
  bike_record *b = cr125();
  ASSERT_NE(b, nullptr);
  bike_record bare = *b;
  bare.frame_model = bare.fork_upper_model = bare.fork_lower_model = bare.swingarm_model = nullptr;
  bare.front_wheel_model = bare.rear_wheel_model = bare.rider_model = bare.rider_fp_model = nullptr;
  bare.head_model = bare.side_plates_model = bare.front_plate_model = bare.rider_plate_model = nullptr;
  begin(bike_centre);
  render_counters.polygons = 0;
  bike_draw(&bare, BIKE_VIEW_OUTSIDE, eye);
  EXPECT_EQ(render_counters.polygons, 0);
  std::vector<uint8_t> px = read_frame("");
  int covered = 0;
  for (size_t i = 0; i < (size_t)FW * FH; i++)
    covered += differs_from_sky(&px[i * 4]);
  EXPECT_EQ(covered, 0);
  expect_additive_blending();
}

TEST_P(BikeDrawGL, SuperDebugMarksTheFollowedLine) {
  bike_record *b = cr125();
  ASSERT_NE(b, nullptr);
  // A line across the ground well ahead of the bike, seen from above;
  // point 2 is the current one, point 3 was recorded in the air.
  const autopilot_point points[5] = {
      {-8, 0, -40, 30, 0}, {-4, 0, -40, 30, 0}, {0, 0, -40, 30, 0}, {4, 0, -40, -30, 0}, {8, 0, -40, 30, 0}};
  for (const autopilot_point &p : points)
    arr_append(&b->path, &p);
  b->autopilot.path_index = 2;
  eye[0] = 0;
  eye[1] = 30;
  eye[2] = -39.9f;
  const float below[3] = {0, 0, -40};
  struct {
    int verbose;
    int markers;
  } cases[] = {{1, 0}, {2, 1}};
  for (auto &c : cases) {
    run_options.verbose = c.verbose;
    begin(below);
    bike_draw(b, BIKE_VIEW_OUTSIDE, eye);
    std::vector<uint8_t> px = read_frame(c.markers ? "line_markers" : "");
    // Pixels of the marker colours: white, blue-grey and grey tops.
    int white = 0, blue = 0, grey = 0;
    for (size_t i = 0; i < (size_t)FW * FH; i++) {
      const uint8_t *p = &px[i * 4];
      white += p[0] == 255 && p[1] == 255 && p[2] == 255;
      blue += std::abs(p[0] - 128) <= 1 && std::abs(p[1] - 128) <= 1 && p[2] == 255;
      grey += std::abs(p[0] - 128) <= 1 && std::abs(p[1] - 128) <= 1 && std::abs(p[2] - 128) <= 1;
    }
    if (c.markers) {
      EXPECT_GT(white, 50);
      EXPECT_GT(blue, 50);
      EXPECT_GT(grey, 3 * 50);
      EXPECT_LT(blue, grey);
      EXPECT_FALSE(t.IsEnabled(GL_BLEND)) << "the markers are drawn without blending";
    } else {
      EXPECT_EQ(white + blue + grey, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Contexts, BikeDrawGL, ::testing::ValuesIn(gl_context_kinds), gl_kind_name);

}  // namespace
