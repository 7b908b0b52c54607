// Terrain saving: round trips through the loader, exact height limits,
// shading images, the decal list without wheel marks, saves that go to the
// user folder only, and failed saves that leave every old file whole.
#include "core/mem.h"
#include "state/game_state.h"
#include "load_fixture.h"
#include "terrain/terrain_save.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <sys/stat.h>

using namespace load_fixture;

namespace {

// These two tables stand in for the texture registry, one for each direction: a save turns a
// decal's texture id into a name, and a load turns the name back into an id. Id 99 has a name but
// no way back, and id 55, used further down, is in neither table.
std::map<uint32_t, std::string> texture_names;
std::map<std::string, uint32_t> texture_ids;
// The pointer returned belongs to the map's string, so it holds only while that entry stays
// unchanged. An unknown id gives null, which marks a decal that can't be written.
const char *fake_name(uint32_t id) {
  auto it = texture_names.find(id);
  return it == texture_names.end() ? nullptr : it->second.c_str();
}
uint32_t fake_load(const char *name) {
  auto it = texture_ids.find(name);
  return it == texture_ids.end() ? 0 : it->second;
}

// Each test gets its own track folder and terrain record. The load steps and the lighting are
// globals, so they are copied when the fixture is constructed, before SetUp replaces the texture
// calls, and TearDown puts them back for the tests that follow.
struct save_test : ::testing::Test {
  track_tree tt;
  terrain_ptr t = terrain_new();
  terrain_load_step_calls saved_steps = terrain_load_steps;
  lighting_record saved_light = lighting;
  void SetUp() override {
    terrain_load_steps.texture_name = fake_name;
    terrain_load_steps.load_texture = fake_load;
    texture_names = {{11, "mud.png"}, {12, "@t/line.png"}, {99, "treadmarks"}};
    texture_ids = {{"mud.png", 11}, {"@t/line.png", 12}};
  }
  void TearDown() override {
    terrain_load_steps = saved_steps;
    lighting = saved_light;
  }
  // Loads a rough track of bits 3 (17 x 17).
  void load_rough() {
    tt.basic(3, rough_samples(17, 21));
    ASSERT_EQ(terrain_load(t.get(), "@t"), 1);
  }
  std::vector<float> heights() const { return std::vector<float>(t->heights, t->heights + (size_t)t->side * t->side); }
};

TEST_F(save_test, SavedHeightsComeBackWithinHalfAStep) {
  load_rough();
  // Heights that are no sample of the old range, one far below it.
  for (int i = 0; i < 17 * 17; i++)
    t->heights[i] = -3.0f + 0.37f * (float)((i * 7919) % 101) + 0.001f * (float)i;
  t->heights[40] = -25.5f;
  // A copy is needed because the load below writes into the same record.
  std::vector<float> before = heights();
  ASSERT_EQ(terrain_save_to(t.get(), "t"), 1);
  EXPECT_EQ(t->height_min, -25.5f);
  float max = t->height_max;
  // Half of one 16-bit sample step: the range is split into 65535 steps, and 131070 is twice that.
  // Here the range is about 60, so the bound is about 0.00046; the extra 1e-5 below leaves room
  // for float rounding.
  float step = (max - t->height_min) / 131070.0f;
  ASSERT_EQ(terrain_load(t.get(), "@t"), 1);
  EXPECT_EQ(t->height_min, -25.5f);
  // The limits are stored as text with six decimals. That holds -25.5 exactly, but the maximum may
  // be rounded, so it is only compared closely.
  EXPECT_NEAR(t->height_max, max, 1e-5);
  EXPECT_EQ(t->heights[40], -25.5f);
  for (int i = 0; i < 17 * 17; i++)
    EXPECT_NEAR(t->heights[i], before[(size_t)i], step + 1e-5f) << i;
}

TEST_F(save_test, LimitsAreRecomputedExactlyNotOnlyWidened) {
  load_rough();
  // An editor brush writes heights directly: the record's limits stay
  // those of the load until the save recomputes them.
  for (int i = 0; i < 17 * 17; i++)
    t->heights[i] = 5.0f + 0.25f * (float)(i % 9);
  // The other heights run from 5 to 7 (5 + 0.25 * 8), so this single point sets the maximum.
  t->heights[100] = 62.0f;
  ASSERT_EQ(terrain_save_to(t.get(), "t"), 1);
  EXPECT_EQ(t->height_min, 5.0f);
  EXPECT_EQ(t->height_max, 62.0f);
  EXPECT_EQ(tt.read("terrain.hf"), "3 2.000000 5.000000 62.000000\n");
  ASSERT_EQ(terrain_load(t.get(), "@t"), 1);
  EXPECT_EQ(t->heights[100], 62.0f);
  EXPECT_EQ(t->heights[0], 5.0f);
}

TEST_F(save_test, FlatGroundSavesEverySampleZero) {
  load_rough();
  for (int i = 0; i < 17 * 17; i++)
    t->heights[i] = 4.5f;
  // The lowest and highest heights are equal here, so the range is zero and can't be used as a
  // divisor when samples are scaled.
  ASSERT_EQ(terrain_save_to(t.get(), "t"), 1);
  ASSERT_EQ(terrain_load(t.get(), "@t"), 1);
  for (int i = 0; i < 17 * 17; i++)
    ASSERT_EQ(t->heights[i], 4.5f) << i;
}

TEST_F(save_test, TileMapAndDecalsAreWrittenForTheLoader) {
  load_rough();
  for (int i = 0; i < 64; i++)
    t->tile_map[i] = (uint8_t)(i % 4);
  decal d = {};
  d.colour_texture = 11;
  d.x = 10, d.z = 20, d.angle = 0.5f, d.size = 1, d.aspect = 2;
  ASSERT_EQ(decal_insert(t.get(), &d, 0), 1);
  decal wheel = d;
  wheel.colour_texture = 99;
  // Texture 99 does have a name in the table, so only its match with the wheel mark atlas can keep
  // this decal out of the file.
  t->treadmark_colour_atlas = 99;
  ASSERT_EQ(decal_insert(t.get(), &wheel, 1), 1);
  decal line = d;
  line.colour_texture = 12;
  line.x = 3.25f;
  ASSERT_EQ(decal_insert(t.get(), &line, 2), 1);
  decal unnamed = d;
  unnamed.colour_texture = 55;  // no registered name: cannot be written
  ASSERT_EQ(decal_insert(t.get(), &unnamed, 3), 1);
  ASSERT_EQ(terrain_save_to(t.get(), "t"), 1);
  EXPECT_EQ(tt.read("decals"), "[10.000000 20.000000] 0.500000 1.000000 2.000000 mud.png\n"
                               "[3.250000 20.000000] 0.500000 1.000000 2.000000 @t/line.png\n");
  std::string map = tt.read("tilemap");
  ASSERT_EQ(map.size(), 64u);
  for (int i = 0; i < 64; i++)
    EXPECT_EQ(map[(size_t)i], i % 4) << i;
  ASSERT_EQ(terrain_load(t.get(), "@t"), 1);
  // The record held four decals before this load, so a count of two also shows that loading
  // replaces the list instead of adding to it.
  ASSERT_EQ(t->decal_list.count, 2);
  const decal *back = (const decal *)arr_at(&t->decal_list, 0);
  EXPECT_EQ(back->colour_texture, 11u);
  EXPECT_EQ(back->x, 10.0f);
  EXPECT_EQ(back->angle, 0.5f);
  EXPECT_EQ(back->aspect, 2.0f);
  EXPECT_EQ(t->tile_map[7], 3);
}

TEST_F(save_test, ShadingImagesHoldHalfAndFullColours) {
  tt.basic(2, std::vector<uint16_t>(81, 1000));  // flat
  // Point 0 lies in full shadow.
  std::string pgm = "P5\n9 9\n255\n" + std::string(81, '\xff');
  // The pixels are the last 81 bytes, so this is the first of them, whatever the length of the
  // header.
  pgm[pgm.size() - 81] = 0;
  tt.write("shadows.pgm", pgm);
  ASSERT_EQ(terrain_load(t.get(), "@t"), 1);
  // The sun stands straight overhead and the ground is flat, so the lit points get the full sun
  // colour.
  lighting.sun_vector[0] = 0, lighting.sun_vector[1] = 1, lighting.sun_vector[2] = 0;
  lighting.sun_color[0] = lighting.sun_color[1] = lighting.sun_color[2] = 1;
  lighting.ambient[0] = 0, lighting.ambient[1] = 0, lighting.ambient[2] = 0;
  ASSERT_EQ(terrain_save_to(t.get(), "t"), 1);
  std::string half = tt.read("shadingx2.ppm"), full = tt.read("shading.ppm");
  const std::string header = "P6\n9 9\n255\n";
  // 9 x 9 points of three bytes each make 243. Point 40, checked below, is the centre of the grid.
  ASSERT_EQ(half.size(), header.size() + 243);
  ASSERT_EQ(half.substr(0, header.size()), header);
  ASSERT_EQ(full.substr(0, header.size()), header);
  // Lit and facing the sun: 127, doubled 254.
  EXPECT_EQ((uint8_t)half[header.size() + 3 * 40], 127);
  EXPECT_EQ((uint8_t)full[header.size() + 3 * 40], 254);
  // Full shadow: the ambient colour only.
  lighting.ambient[0] = 0.2f, lighting.ambient[1] = 0.4f, lighting.ambient[2] = 0.6f;
  lighting.sun_color[0] = 1.5f;  // a bright sun clamps the full image
  // There is no new load before this save, so the images must follow the lighting as it is at the
  // time of saving.
  ASSERT_EQ(terrain_save_to(t.get(), "t"), 1);
  half = tt.read("shadingx2.ppm");
  full = tt.read("shading.ppm");
  // Each value is the light times 127.5, cut to a whole number. Red in shadow is 0.2 * 127.5 =
  // 25.5, giving 25; lit red is (0.2 + 1.5) * 127.5 = 216.75, giving 216. The half image can
  // therefore hold light up to twice full brightness, where the full image stops at 255.
  const uint8_t shadowed[3] = {25, 51, 76}, lit[3] = {216, 178, 204};
  for (int c = 0; c < 3; c++) {
    EXPECT_EQ((uint8_t)half[header.size() + (size_t)c], shadowed[c]) << c;
    EXPECT_EQ((uint8_t)full[header.size() + (size_t)c], shadowed[c] * 2) << c;
    EXPECT_EQ((uint8_t)half[header.size() + 3 * 40 + (size_t)c], lit[c]) << c;
  }
  EXPECT_EQ((uint8_t)full[header.size() + 3 * 40], 255);
}

TEST_F(save_test, SavesGoToTheUserFolderOnly) {
  // The track lies in the game-data folder; the save writes the user
  // folder and leaves the game data alone.
  fixture::tree data_tree;
  std::string game = data_tree.data + "g/";
  std::string image_path = game + "terrain.png";
  fixture::write_file(game + "terrain.hf", "3 2 -10 50\n");
  fixture::make_dirs(game);
  std::vector<uint16_t> s = rough_samples(17, 4);
  ASSERT_EQ(img_write_png_grey16(image_path.c_str(), s.data(), 17, 17), 1);
  fixture::write_file(game + "tileinfo", tileinfo(2));
  fixture::write_file(game + "tilemap", std::string(64, '\1'));
  search_folders_free();
  ASSERT_EQ(terrain_load(t.get(), "@g"), 1);
  std::string old_png = fixture::read_file(image_path);
  // Without a changed height, a save into the wrong folder could write the same image bytes and go
  // unnoticed.
  t->heights[5] += 100;
  ASSERT_EQ(terrain_save_to(t.get(), "g"), 1);
  EXPECT_EQ(fixture::read_file(image_path), old_png);
  EXPECT_EQ(fixture::read_file(game + "terrain.hf"), "3 2 -10 50\n");
  EXPECT_TRUE(fixture::exists(data_tree.user + "g/terrain.png"));
  EXPECT_TRUE(fixture::exists(data_tree.user + "g/terrain.hf"));
  search_folders_free();
}

// Pairs the file whose temporary name is blocked with the console line the failed save must print
// last. The image reports "Can't write", the other files "Can't open".
struct blocked_case {
  const char *file;
  const char *message;
};

TEST_F(save_test, AFileThatCannotBeWrittenLeavesEveryOldFileWhole) {
  const char *files[] = {"terrain.png", "terrain.hf", "shading.ppm", "shadingx2.ppm", "tilemap", "decals"};
  const blocked_case cases[] = {
      {"terrain.png", "Can't write 'terrain.png'"}, {"terrain.hf", "Can't open 'terrain.hf'"},
      {"shading.ppm", "Can't open 'shading.ppm'"},  {"shadingx2.ppm", "Can't open 'shadingx2.ppm'"},
      {"tilemap", "Can't open 'tilemap'"},          {"decals", "Can't open 'decals'"},
  };
  load_rough();
  decal d = {};
  d.colour_texture = 11;
  ASSERT_EQ(decal_insert(t.get(), &d, 0), 1);
  ASSERT_EQ(terrain_save_to(t.get(), "t"), 1);
  std::map<std::string, std::string> old;
  for (const char *f : files)
    old[f] = tt.read(f);
  for (const blocked_case &c : cases) {
    // Tests run as root, so no permission stops a write: a folder standing
    // at the temporary name does.
    std::string blocker = tt.dir + c.file + ".tmp";
    ASSERT_EQ(mkdir(blocker.c_str(), 0777), 0) << blocker;
    // Failed saves don't undo edits in memory, so these add up over the six rounds: 240 on the
    // height and 6 on the tile.
    t->heights[3] += 40;  // changes every file's contents but the tile map's
    t->tile_map[0]++;
    EXPECT_EQ(terrain_save_to(t.get(), "t"), 0) << c.file;
    EXPECT_EQ(newest_console_line(), c.message);
    for (const char *f : files) {
      // All six files must still match the first save, whichever one was blocked, so no old file
      // may be replaced until every new one has been written.
      EXPECT_EQ(tt.read(f), old[f]) << "blocked " << c.file << ", changed " << f;
      struct stat st;
      std::string temp = tt.dir + f + ".tmp";
      // The blocking folder is the only thing allowed at a temporary name; an ordinary file there
      // is a leftover of the failed save.
      EXPECT_TRUE(stat(temp.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) << "left behind " << temp;
    }
    // Cleared each round so that the next one is blocked only at its own file.
    rmdir(blocker.c_str());
  }
  // With the way clear the changes are saved.
  ASSERT_EQ(terrain_save_to(t.get(), "t"), 1);
  EXPECT_NE(tt.read("terrain.png"), old["terrain.png"]);
  EXPECT_NE(tt.read("tilemap"), old["tilemap"]);
}

}  // namespace
