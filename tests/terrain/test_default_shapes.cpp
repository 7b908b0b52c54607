// The bikes' default collision shapes in the built game data: all seven
// are there and load, carry the common surface values, and at the rest
// pose keep clear of the ground while the tyres carry the bike.
#include "terrain/sphere_set.h"

#include "core/core_fixture.h"
#include "physics_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

// The archive's members by name.
std::map<std::string, std::string> archive_members() {
  std::map<std::string, std::string> out;
  std::string bytes = fixture::read_file(std::string(TORVALE_GAME_DIR) + "/zzzz.dpk");
  size_t end = bytes.find("\n-\n");
  if (end == std::string::npos)
    return out;
  size_t at = 0, data = end + 3;
  while (at < end + 1) {
    size_t eol = bytes.find('\n', at);
    std::string line = bytes.substr(at, eol - at);
    at = eol + 1;
    size_t blank = line.find(' ');
    size_t size = std::stoul(line.substr(0, blank));
    out[line.substr(blank + 1)] = bytes.substr(data, size);
    data += size;
  }
  return out;
}

struct owner {
  const char *shape;
  float rest[3];  // the owner body's rest position (ground at y = 0)
};

// Rest positions of the shared bike geometry.
const owner owners[] = {
    {"generic_frame.shp", {0, 1.98f, 3.6f}},       {"generic_fork_upper.shp", {0, 2.9f, 2.16f}},
    {"generic_fork_lower.shp", {0, 1.77f, 1.59f}}, {"generic_swingarm.shp", {0, 1.34f, 4.99f}},
    {"generic_rider.shp", {0, 4.5f, 4.12f}},       {"front_wheel.shp", {0, 1.09f, 1.11f}},
    {"rear_wheel.shp", {0, 1.04f, 6.0f}},
};

TEST(DefaultShapes, AllSevenLoadAndClearTheGroundAtRest) {
  std::map<std::string, std::string> members = archive_members();
  fixture::scratch_dir dir;
  const float tube = 0.333333f;
  for (const owner &o : owners) {
    auto it = members.find(o.shape);
    ASSERT_NE(it, members.end()) << o.shape;
    std::string path = dir.write(o.shape, it->second);
    sphere_set *set = sphere_set_load(path.c_str());
    ASSERT_NE(set, nullptr) << o.shape;
    EXPECT_GT(set->count, 0) << o.shape;
    for (int i = 0; i < set->count; i++) {
      const sphere_entry &s = set->spheres[i];
      EXPECT_EQ(s.friction, 0.8f) << o.shape;
      EXPECT_EQ(s.stiffness, 10000.0f) << o.shape;
      EXPECT_EQ(s.damping, 200.0f) << o.shape;
      float x = o.rest[0] + s.centre[0], y = o.rest[1] + s.centre[1];
      // Upright at rest, and leant 45 degrees about the tube-centre line
      // toward the sphere's side.
      EXPECT_GT(y - s.radius, 0.05f) << o.shape << " sphere " << i;
      float leant = tube + (y - tube - std::fabs(x)) * 0.70710678f;
      EXPECT_GT(leant - s.radius, 0.05f) << o.shape << " sphere " << i;
    }
  }
  // The wheel shapes: eight spheres on the rim circle about the axle (x),
  // each inside the tyre tube.
  const struct {
    const char *name;
    float R;
  } wheels[] = {{"front_wheel.shp", 0.833333f}, {"rear_wheel.shp", 0.75f}};
  for (const auto &w : wheels) {
    sphere_set *set = sphere_set_load((dir.path + "/" + w.name).c_str());
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->count, 8);
    for (int i = 0; i < 8; i++) {
      const float *c = set->spheres[i].centre;
      EXPECT_EQ(c[0], 0.0f);
      EXPECT_NEAR(std::sqrt(c[1] * c[1] + c[2] * c[2]), w.R, 1e-5) << w.name;
      EXPECT_LT(set->spheres[i].radius, tube - 0.1f) << w.name;
    }
  }
  sphere_set_free_all();
}

}  // namespace
