// The course geometry the track generators share: a closed, evenly sampled
// centreline with stations from the start line, nearest-point queries that
// invert course_at, feature profiles, berms on the outside of their bends,
// refused sources, and the default track's course itself.
#include "tools/course.h"
#include "tools/track_ground.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// A rounded square loop run clockwise on the map (east along the top,
// z growing southward), so every bend is a right turn.
const char square[] =
    "folder sq\nbits 6\nspacing 2\nwidth 20\nshoulder 10\n"
    "point 60 60\npoint 130 60\npoint 200 60\npoint 200 130\npoint 200 200\n"
    "point 130 200\npoint 60 200\npoint 60 130\n"
    "start 100 60 40\n";

course parse(const std::string &text) {
  course c;
  EXPECT_EQ(course_parse(text.c_str(), "test", &c), 1);
  return c;
}

double wrapped_gap(const course &c, double a, double b) {
  double d = std::fabs(course_wrap(&c, a) - course_wrap(&c, b));
  return std::fmin(d, c.length - d);
}

TEST(Course, CentrelineIsClosedEvenAndStartsAtTheStartLine) {
  course c = parse(square);
  EXPECT_EQ(c.extent, 256.0);
  EXPECT_GT(c.length, 420);
  EXPECT_LT(c.length, 600);
  // Station 0 is the centreline point nearest the start point.
  EXPECT_LT(wrapped_gap(c, course_station_of(&c, 100, 60), 0), 0.6);
  double x, z, tx, tz;
  course_at(&c, 0, &x, &z, &tx, &tz);
  EXPECT_NEAR(x, 100, 1);
  EXPECT_NEAR(z, 60, 4);
  EXPECT_GT(tx, 0.98);  // heading east
  double x1, z1;
  course_at(&c, c.length, &x1, &z1, &tx, &tz);
  EXPECT_NEAR(x1, x, 1e-9);
  EXPECT_NEAR(z1, z, 1e-9);
  course_at(&c, -c.step / 2, &x1, &z1, &tx, &tz);  // just before the start: no jump
  EXPECT_NEAR(std::hypot(x1 - x, z1 - z), c.step / 2, 0.05);
  for (size_t i = 0; i < c.line.size(); i++) {
    const course_sample &a = c.line[i], &b = c.line[(i + 1) % c.line.size()];
    ASSERT_NEAR(std::hypot(b.x - a.x, b.z - a.z), c.step, 0.02) << i;
    ASSERT_NEAR(std::hypot(a.tx, a.tz), 1, 1e-9) << i;
  }
  // One full clockwise loop: the heading turns by +2 pi.
  EXPECT_NEAR(course_turn(&c, 0, c.length - c.step), 2 * M_PI, 0.05);
}

TEST(Course, NearestPointInvertsCourseAt) {
  course c = parse(square);
  for (double s = 0; s < c.length; s += 13.7)
    for (double lateral : {-9.0, -2.5, 0.0, 4.0, 9.5}) {
      double x, z, tx, tz;
      course_at(&c, s, &x, &z, &tx, &tz);
      // Right of travel is (-tz, tx).
      double px = x - tz * lateral, pz = z + tx * lateral;
      course_place p;
      ASSERT_EQ(course_nearest(&c, px, pz, 20, &p), 1) << s << " " << lateral;
      EXPECT_LT(wrapped_gap(c, p.s, s), 0.6) << s << " " << lateral;
      EXPECT_NEAR(p.lateral, lateral, 0.05) << s << " " << lateral;
      EXPECT_NEAR(p.distance, std::fabs(lateral), 0.05);
    }
  course_place p;
  EXPECT_EQ(course_nearest(&c, 130, 130, 20, &p), 0);  // the infield, far from the line
  EXPECT_EQ(course_nearest(&c, 130, 130, 100, &p), 1);
}

TEST(Course, FeaturesShapeTheBedWhereTheySay) {
  course c = parse(std::string(square) +
                   "tabletop 120 60 4 10 20 15\n"
                   "whoops 200 100 5 10 1\n"
                   "mud 130 200 40 0.3\n"
                   "berm 200 200 80 3\n");
  ASSERT_EQ(c.features.size(), 4u);
  const course_feature &table = c.features[0];
  EXPECT_NEAR(table.s0, 20, 0.6);  // 20 ft past the start line
  EXPECT_NEAR(table.s1 - table.s0, 45, 1e-9);
  struct profile_case {
    double s, height;
  } table_cases[] = {{-1, 0}, {0, 0}, {5, 2}, {10, 4}, {20, 4}, {30, 4}, {37.5, 2}, {45, 0}, {46, 0}};
  for (const profile_case &k : table_cases)
    EXPECT_NEAR(course_profile(&c, table.s0 + k.s, 0), k.height, 1e-9) << k.s;
  const course_feature &whoops = c.features[1];
  EXPECT_NEAR(course_profile(&c, whoops.s0 + 5, 3), 1, 1e-9);    // bump tops
  EXPECT_NEAR(course_profile(&c, whoops.s0 + 45, 3), 1, 1e-9);
  EXPECT_NEAR(course_profile(&c, whoops.s0 + 10, 3), 0, 1e-9);   // troughs
  EXPECT_NEAR(course_profile(&c, whoops.s0 + 55, 3), 0, 1e-9);   // past the fifth
  const course_feature &mud = c.features[2];
  EXPECT_NEAR(course_profile(&c, mud.s0 + 20, 0), -0.3, 1e-9);
  EXPECT_EQ(course_strength(&c, COURSE_MUD, mud.s0 + 20), 1);
  EXPECT_EQ(course_strength(&c, COURSE_MUD, mud.s1 + 1), 0);
  EXPECT_GT(course_strength(&c, COURSE_MUD, mud.s0 + 3), 0);
  EXPECT_LT(course_strength(&c, COURSE_MUD, mud.s0 + 3), 1);
  // A right-hand bend: the berm is built on the left, outside.
  const course_feature &berm = c.features[3];
  EXPECT_EQ(berm.side, -1);
  double mid = (berm.s0 + berm.s1) / 2;
  EXPECT_NEAR(course_profile(&c, mid, -20), 3, 1e-9);  // the lip
  EXPECT_LT(course_profile(&c, mid, -5), 3);
  EXPECT_GT(course_profile(&c, mid, -5), course_profile(&c, mid, 0));
  EXPECT_EQ(course_profile(&c, mid, 8), 0);  // nothing on the inside
  EXPECT_GT(course_edge_extra(&c, mid, -11), 0);
  EXPECT_EQ(course_edge_extra(&c, mid, 11), 0);
}

TEST(Course, BadSourcesAreRefused) {
  const char *bad[] = {
      "folder x\nbits 6\nspacing 2\npoint 10 10\npoint 20 10\npoint 20 20\nstart 10 10 0\n",  // three points
      "folder x\nbits 6\nspacing 2\npoint 10 10\npoint 20 10\npoint 20 20\npoint 10 20\n",    // no start
      "folder x\nbits 6\nspacing 2\nponit 10 10\n",
      "folder x\nbits 6\nspacing two\n",
      "folder x\nbits 20\nspacing 2\n",
      "folder x\nbits 6\nspacing 2\npoint 10 10 10\n",
      // A point off the terrain.
      "folder x\nbits 6\nspacing 2\npoint 10 10\npoint 300 10\npoint 200 200\npoint 10 200\nstart 10 10 0\n",
      // A tabletop with no take-off face.
      "folder x\nbits 6\nspacing 2\npoint 60 60\npoint 200 60\npoint 200 200\npoint 60 200\nstart 60 60 0\n"
      "tabletop 100 60 4 0 10 10\n",
  };
  for (const char *text : bad) {
    course c;
    EXPECT_EQ(course_parse(text, "bad", &c), 0) << text;
  }
}

TEST(Course, DefaultTrackCourseHoldsItsSections) {
  course c;
  ASSERT_EQ(course_read(TORVALE_DATA_DIR "/rabbithill/course.txt", &c), 1);
  EXPECT_EQ(c.folder, "rabbithill");
  EXPECT_EQ(c.name, "Rabbit Hill");
  EXPECT_EQ(c.extent, 1024.0);
  int kinds[5] = {};
  for (const course_feature &f : c.features) {
    kinds[f.kind]++;
    // Nothing built on the start straight.
    EXPECT_GT(f.s0, c.start_length) << f.kind;
    if (f.kind == COURSE_BERM) {
      EXPECT_EQ(f.side, course_turn(&c, f.s0, f.s1) > 0 ? -1 : 1);
    }
  }
  EXPECT_GE(kinds[COURSE_TABLETOP], 2);
  EXPECT_LE(kinds[COURSE_TABLETOP], 3);
  EXPECT_EQ(kinds[COURSE_WHOOPS], 1);
  EXPECT_EQ(kinds[COURSE_RHYTHM], 1);
  EXPECT_EQ(kinds[COURSE_MUD], 1);
  EXPECT_GE(kinds[COURSE_BERM], 5);
  // Jumps and bump sections never overlap one another.
  for (const course_feature &a : c.features)
    for (const course_feature &b : c.features)
      if (&a < &b && a.kind != COURSE_BERM && b.kind != COURSE_BERM && a.kind != COURSE_MUD && b.kind != COURSE_MUD) {
        EXPECT_TRUE(a.s1 < b.s0 || b.s1 < a.s0) << a.kind << " " << b.kind;
      }
  // No two legs come near each other: away from a point's own stretch of
  // course, the centreline keeps clear of its bed and shoulders.
  for (size_t i = 0; i < c.line.size(); i += 7)
    for (size_t j = 0; j < c.line.size(); j += 7) {
      double gap = wrapped_gap(c, i * c.step, j * c.step);
      if (gap < 300)
        continue;
      double d = std::hypot(c.line[i].x - c.line[j].x, c.line[i].z - c.line[j].z);
      ASSERT_GT(d, c.width + 2 * c.shoulder + 8) << i << " " << j;
    }
}

TEST(Course, DefaultTrackGroundIsQuantisedAndFollowsTheBed) {
  course c;
  ASSERT_EQ(course_read(TORVALE_DATA_DIR "/rabbithill/course.txt", &c), 1);
  track_ground g;
  ASSERT_EQ(track_ground_build(&c, &g), 1);
  ASSERT_EQ(g.side, 513);
  EXPECT_EQ(g.height_min, std::floor(g.height_min));
  EXPECT_EQ(g.height_max, std::floor(g.height_max));
  int at_ends = 0;
  for (size_t i = 0; i < g.samples.size(); i++) {
    ASSERT_EQ(g.heights[i], (float)(g.height_min + (double)(g.height_max - g.height_min) * g.samples[i] / 65535))
        << i;
    at_ends += g.samples[i] == 0 || g.samples[i] == 65535;
  }
  EXPECT_EQ(at_ends, 0);  // a foot of room at both ends
  // Across the bed: dished (centre below the edges), and the bed smooth
  // along the start straight.
  for (double s = 10; s < c.start_length; s += 25) {
    double x, z, tx, tz;
    course_at(&c, s, &x, &z, &tx, &tz);
    float centre = track_ground_height(&g, x, z);
    float edge = track_ground_height(&g, x - tz * 11, z + tx * 11);
    EXPECT_LT(centre, edge + 0.05f) << s;
    double x2, z2;
    course_at(&c, s + 4, &x2, &z2, &tx, &tz);
    EXPECT_LT(std::fabs(track_ground_height(&g, x2, z2) - centre), 0.4f) << s;
  }
  // The top of the first tabletop stands its height above the ground
  // around it (the bed's own slope taken out).
  const course_feature *table = nullptr;
  for (const course_feature &f : c.features)
    if (f.kind == COURSE_TABLETOP && !table)
      table = &f;
  ASSERT_NE(table, nullptr);
  double x, z, tx, tz;
  course_at(&c, table->s0 - 1, &x, &z, &tx, &tz);
  float before = track_ground_height(&g, x, z);
  course_at(&c, table->s1 + 1, &x, &z, &tx, &tz);
  float after = track_ground_height(&g, x, z);
  course_at(&c, table->s0 + table->up + table->top / 2, &x, &z, &tx, &tz);
  EXPECT_NEAR(track_ground_height(&g, x, z) - (before + after) / 2, table->height, 0.5);
}

TEST(Course, PracticeFieldIsFlatOutsideItsDishedBed) {
  // Every track of the default data has a course source that builds.
  ASSERT_GE(course_track_folders().size(), 2u);
  for (const std::string &folder : course_track_folders()) {
    course c;
    EXPECT_EQ(course_read(course_source_path(folder).c_str(), &c), 1) << folder;
    EXPECT_EQ(c.folder, folder);
  }
  course c;
  ASSERT_EQ(course_read(course_source_path("practice").c_str(), &c), 1);
  EXPECT_EQ(c.relief, 0);
  EXPECT_TRUE(c.features.empty());
  track_ground g;
  ASSERT_EQ(track_ground_build(&c, &g), 1);
  ASSERT_EQ(g.side, 257);
  // The field around is level at 0; only the bed dishes, by at most its dish.
  float lowest = 0, highest = 0;
  for (float h : g.heights) {
    lowest = std::fmin(lowest, h);
    highest = std::fmax(highest, h);
  }
  EXPECT_NEAR(highest, 0, 0.01);
  EXPECT_NEAR(lowest, -c.dish, 0.01);
  EXPECT_NEAR(track_ground_natural(&c, 37, 411), 0, 1e-12);
  // The rolling default track keeps its swells (relief 1 is the default).
  ASSERT_EQ(course_read(course_source_path("rabbithill").c_str(), &c), 1);
  EXPECT_EQ(c.relief, 1);
  EXPECT_GT(std::fabs(track_ground_natural(&c, 37, 411)), 0.1);
  // A negative relief is refused.
  course bad;
  EXPECT_EQ(course_parse((std::string(square) + "relief -1\n").c_str(), "test", &bad), 0);
}

}  // namespace
