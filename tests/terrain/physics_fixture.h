// A physics world for the contact tests: ODE started once, one world with
// the game's gravity and the shared contact group, made fresh per test and
// put into game_state as the race would.
#pragma once

#include "core/stream.h"
#include "state/game_state.h"
#include "terrain/terrain.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <unistd.h>

namespace fixture {

class physics : public ::testing::Test {
 protected:
  void SetUp() override {
    static int started = dInitODE2(0);
    (void)started;
    game_state.world = dWorldCreate();
    dWorldSetGravity(game_state.world, 0, -32, 0);
    game_state.contact_group = dJointGroupCreate(0);
  }
  void TearDown() override {
    dJointGroupDestroy(game_state.contact_group);
    dWorldDestroy(game_state.world);
    game_state.world = nullptr;
    game_state.contact_group = nullptr;
  }
  // A free body of mass m (a sphere of radius 1) at p.
  dBodyID body_at(double x, double y, double z, double m = 1.0) {
    dBodyID b = dBodyCreate(game_state.world);
    dMass mass;
    dMassSetSphereTotal(&mass, m, 1.0);
    dBodySetMass(b, &mass);
    dBodySetPosition(b, x, y, z);
    return b;
  }
  // Contact joints attached to the body now.
  static int contact_joints(dBodyID b) {
    int n = 0;
    for (int i = 0; i < dBodyGetNumJoints(b); i++)
      n += dJointGetType(dBodyGetJoint(b, i)) == dJointTypeContact;
    return n;
  }
  void step() {
    dWorldStep(game_state.world, 1.0 / 128.0);
    dJointGroupEmpty(game_state.contact_group);
  }
};

// Reads the terrain's tiles (tile 0 on) from tileinfo text.
inline void read_tiles(terrain_record *terrain, const std::string &text) {
  stream *s = stream_open_memory(text.data(), text.size());
  ASSERT_NE(s, nullptr);
  tile_texture_names names;
  memset(&names, 0, sizeof names);
  ASSERT_EQ(tileinfo_read(terrain, s, nullptr, &names), 1);
  tile_texture_names_free(&names);
  stream_close(s);
}

// Sum of all heights, in double.
inline double height_sum(const terrain_record &t) {
  double s = 0;
  for (int i = 0; i < t.side * t.side; i++)
    s += t.heights[i];
  return s;
}

// A scratch folder under /tmp, removed by the destructor.
struct scratch_dir {
  std::string path;
  scratch_dir() {
    char pattern[] = "/tmp/torvale-terrain-XXXXXX";
    const char *d = mkdtemp(pattern);
    path = d ? d : "/tmp";
  }
  ~scratch_dir() {
    if (path.compare(0, 21, "/tmp/torvale-terrain-") != 0)
      return;
    nftw(
        path.c_str(), [](const char *p, const struct stat *, int, struct FTW *) { return remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  std::string write(const std::string &name, const std::string &text) const {
    std::string p = path + "/" + name;
    FILE *f = fopen(p.c_str(), "wb");
    if (f) {
      fwrite(text.data(), 1, text.size(), f);
      fclose(f);
    }
    return p;
  }
};

}  // namespace fixture
