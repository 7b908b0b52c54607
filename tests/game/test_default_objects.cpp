// The default data's two tracks with their placed objects: both are
// listed (sorted by name), each loads with its statues, billboards and
// marshals and without a warning, and a race switches from one to the
// other and back; the saved statues and billboards land in the user
// folder and read back (or are reported when they cannot be opened); a
// bike's contact pass against the ground and the statues stops it at a
// hay bale, and tests a statue over a cell corner once.
#include "riding_fixture.h"
#include "track_load_fixture.h"

#include "bike/bike_step.h"
#include "core/stream.h"
#include "game/billboard.h"
#include "game/race_tic.h"
#include "game/statue.h"
#include "game/track_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// What one loaded track holds beside its gates.
struct loaded_objects {
  int32_t statues, shaped, modelled, billboards, tinted;
};

loaded_objects count_objects() {
  loaded_objects n = {};
  game_state_record &g = game_state;
  for (int32_t i = g.first_script_statue; i < g.statues.count; i++) {
    const statue *s = statue_at(i);
    n.statues++;
    n.shaped += s->shape != nullptr;
    n.modelled += s->model != nullptr && s->texture != 0;
  }
  for (int32_t i = g.first_script_billboard; i < g.billboards.count; i++) {
    const billboard *b = billboard_at(i);
    n.billboards++;
    n.tinted += b->texture != 0 && (b->color[0] != 255 || b->color[1] != 255 || b->color[2] != 255);
  }
  return n;
}

TEST_F(TrackLoadData, BothTracksLoadWithTheirObjectsAndSwitch) {
  // The list: both tracks, sorted by display name.
  ASSERT_EQ(track_list_count, 2);
  EXPECT_STREQ(track_list_names[0], "Practice Field");
  EXPECT_STREQ(track_list_folders[0], "practice");
  EXPECT_STREQ(track_list_names[1], "Rabbit Hill");
  EXPECT_STREQ(track_list_folders[1], "rabbithill");

  const struct {
    const char *folder, *name;
    int32_t side;
    int marshals_at_checkpoints;
  } tracks[] = {{"rabbithill", "Rabbit Hill", 513, 1}, {"practice", "Practice Field", 257, 1}, {"rabbithill", "Rabbit Hill", 513, 1}};
  int32_t grid[MAX_SLOTS] = {2};
  int loads = track_file_loads;
  for (const auto &t : tracks) {
    SCOPED_TRACE(t.folder);
    setting_track.index = track_list_find(t.folder);
    ASSERT_GE(setting_track.index, 0);
    size_t log_before = log().size();
    track_load(grid, 0, 0, 0, 3, 0);
    ASSERT_NE(game_state.track_folder, nullptr);
    EXPECT_STREQ(game_state.track_folder, t.folder);
    EXPECT_STREQ(game_state.track_name, t.name);
    EXPECT_EQ(terrain.side, t.side);
    EXPECT_GT(game_state.checkpoint_count, 0);
    EXPECT_GT(game_state.normal_lap_length, 0);
    EXPECT_GT(game_state.gate_count, 0);
    EXPECT_NE(track_map_texture_id, 0u);
    loaded_objects n = count_objects();
    EXPECT_GT(n.statues, 0);
    EXPECT_EQ(n.shaped, n.statues) << "every statue of the default data can be hit";
    EXPECT_EQ(n.modelled, n.statues) << "every statue is drawn";
    EXPECT_GT(n.billboards, 0);
    EXPECT_GT(n.tinted, 0) << "the banners carry tints";
    EXPECT_GE(start_flagger.billboard, 0);
    EXPECT_GE(lap_flagger.billboard, 0);
    for (int k = 0; k < 5; k++)
      EXPECT_NE(start_flagger.textures[k], 0) << k;
    for (int k = 0; k < 4; k++)
      EXPECT_NE(lap_flagger.textures[k], 0) << k;
    EXPECT_GT(checkpoint_flaggers.count, 0);
    // Statues with shapes are in the grid.
    int32_t listed = 0;
    for (int32_t cz = 0; cz < STATUE_GRID_SIDE; cz++)
      for (int32_t cx = 0; cx < STATUE_GRID_SIDE; cx++) {
        int32_t count = 0;
        statue_grid_list(cx, cz, &count);
        listed += count;
      }
    EXPECT_GE(listed, n.shaped);
    std::string text = log().substr(log_before);
    EXPECT_EQ(text.find("Warning"), std::string::npos) << text;
    EXPECT_EQ(text.find("Can't"), std::string::npos) << text;
  }
  EXPECT_EQ(track_file_loads, loads + 3) << "each change of track reads the new track's files";
}

// Lines of a text.
int32_t line_count(const std::string &text) { return (int32_t)std::count(text.begin(), text.end(), '\n'); }

TEST_F(TrackLoadData, SavedObjectsLandInTheUserFolderAndReadBack) {
  int32_t grid[MAX_SLOTS] = {2};
  track_load(grid, 0, 0, 0, 3, 0);
  ASSERT_STREQ(game_state.track_folder, "rabbithill");
  loaded_objects n = count_objects();
  ASSERT_GT(n.statues, 0);
  ASSERT_GT(n.billboards, 0);
  ASSERT_EQ(statues_save(), 1);
  ASSERT_EQ(billboards_save(), 1);
  std::string statues_text = fixture::read_file(dir.user + "rabbithill/statues");
  std::string billboards_text = fixture::read_file(dir.user + "rabbithill/billboards");
  EXPECT_EQ(line_count(statues_text), n.statues) << "the track's own statues, not the gates";
  EXPECT_EQ(line_count(billboards_text), n.billboards) << "the track's own billboards, not roost or flaggers";
  // What was written reads back as many objects.
  int32_t first_statue = game_state.statues.count, first_billboard = game_state.billboards.count;
  stream *s = stream_open_memory(statues_text.data(), statues_text.size());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(statues_read(s), n.statues);
  stream_close(s);
  s = stream_open_memory(billboards_text.data(), billboards_text.size());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(billboards_read(s), n.billboards);
  stream_close(s);
  EXPECT_EQ(game_state.statues.count - first_statue, n.statues);
  EXPECT_EQ(game_state.billboards.count - first_billboard, n.billboards);

  // A file where the track's folder should be: neither file opens.
  std::filesystem::remove_all(dir.user + "rabbithill");
  { std::ofstream(dir.user + "rabbithill") << "in the way\n"; }
  EXPECT_EQ(statues_save(), 0);
  EXPECT_NE(log().find("Can't open 'statues'"), std::string::npos);
  EXPECT_EQ(billboards_save(), 0);
  EXPECT_NE(log().find("Can't open 'billboards'"), std::string::npos);
}

class StatueContacts : public riding::world {
 protected:
  void TearDown() override {
    for (int32_t i = 0; i < game_state.statues.count; i++)
      statue_release(statue_at(i));
    statue_grid_free();
    arr_free(&game_state.statues);
    riding::world::TearDown();
  }
  // Runs a bike rolling toward -z at 25 ft/s for 3 s through the contact
  // pass; the least z its frame body reached.
  float ride(bike_record *b) {
    for (dBodyID body : b->bodies)
      dBodySetLinearVel(body, 0, 0, -25);
    float least = 1e9f;
    for (int i = 0; i < 3 * 128; i++) {
      bike_collide_track(b);
      race_tic_world_step();
      bike_step(b);
      game_state.current_tic++;
      least = std::min(least, (float)dBodyGetPosition(bike_frame_body(b))[2]);
    }
    return least;
  }
};

TEST_F(StatueContacts, BikeCollideTrackStopsABikeAtAStatue) {
  make_flat_ground();
  arr_init(&game_state.statues, sizeof(statue));
  game_state.current_tic = 1;
  // Nothing in the way: the bike rolls on well past z = 480.
  bike_record *free_bike = place(0, 500, 0.05f, 500);
  ASSERT_NE(free_bike, nullptr);
  statue_grid_build();
  EXPECT_LT(ride(free_bike), 470);
  bike_free(free_bike);
  game_state.bikes[0] = nullptr;

  // A hay bale across its path at z = 480, with no model: it is still hit.
  int32_t bale = statue_add(500, 0, 480, 0, "null", "null", "@haybale.shp");
  ASSERT_EQ(bale, 0);
  ASSERT_NE(statue_at(bale)->shape, nullptr);
  statue_grid_build();
  bike_record *b = place(0, 500, 0.05f, 500);
  ASSERT_NE(b, nullptr);
  float least = ride(b);
  EXPECT_GT(least, 481.2f) << "the frame stopped on the near side of the bale";
  EXPECT_GT(statue_at(bale)->contact_tic, 1) << "the bale was touched";
  EXPECT_TRUE(riding::bodies_finite(b));
}

TEST_F(StatueContacts, AStatueOverACellCornerIsListedOnceNearIt) {
  make_flat_ground();
  arr_init(&game_state.statues, sizeof(statue));
  // The cells 3 and 4 meet halfway across the terrain along x and z.
  float e = game_state.terrain->extent, m = e / 2;
  ASSERT_EQ(statue_grid_cell(m - 1, e), 3);
  ASSERT_EQ(statue_grid_cell(m + 1, e), 4);
  int32_t corner = statue_add(m, 0, m, 0, "null", "null", "@haybale.shp");
  int32_t beside = statue_add(m + 3, 0, m - 4, 0, "null", "null", "@haybale.shp");
  int32_t far = statue_add(m + 200, 0, m + 200, 0, "null", "null", "@haybale.shp");
  int32_t unshaped = statue_add(m + 1, 0, m + 1, 0, "null", "null", nullptr);
  ASSERT_EQ(corner, 0);
  ASSERT_EQ(far, 2);
  ASSERT_EQ(unshaped, 3);
  statue_grid_build();
  for (int32_t cz = 3; cz <= 4; cz++)
    for (int32_t cx = 3; cx <= 4; cx++) {
      int32_t count = 0;
      const int32_t *list = statue_grid_list(cx, cz, &count);
      ASSERT_GE(count, 1) << cx << "," << cz;
      EXPECT_EQ(list[0], corner) << "the corner statue is in all four cells";
    }
  // A bike at the corner: the four cells' lists merged, each statue once,
  // in increasing order; the far one and the one without shape are not.
  int32_t count = 0;
  const int32_t *near = statue_grid_near(m - 0.5f, m + 0.5f, &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(near[0], corner);
  EXPECT_EQ(near[1], beside);
  // Deep inside one cell the cell's own list is used.
  float inside = e * (0.125f + 6.5f * 0.75f / 8);
  near = statue_grid_near(inside, inside, &count);
  const int32_t *own = statue_grid_list(6, 6, &count);
  EXPECT_EQ(near, own);
}

}  // namespace
