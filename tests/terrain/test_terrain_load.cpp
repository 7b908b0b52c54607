// Terrain loading from track folders written by the test: both sample
// forms, shadows, tiles, tile maps, decals with their companions, refused
// headers and missing files (each failure leaving the record empty), the
// ground-texture level coverages, and the default track from the game data.
#include "core/file_index.h"
#include "core/mem.h"
#include "load_fixture.h"
#include "terrain/terrain_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

using namespace load_fixture;

namespace {

// Textures that "exist" for the decal tests, by name.
std::map<std::string, uint32_t> known_textures;
uint32_t fake_load(const char *name) {
  auto it = known_textures.find(name);
  return it == known_textures.end() ? 0 : it->second;
}

struct steps_guard {
  terrain_load_step_calls saved = terrain_load_steps;
  steps_guard() { terrain_load_steps.load_texture = fake_load; }
  ~steps_guard() {
    terrain_load_steps = saved;
    known_textures.clear();
  }
};

// Every array of the record is gone and its counters are back to empty.
void expect_empty(const terrain_record *t) {
  EXPECT_EQ(t->heights, nullptr);
  EXPECT_EQ(t->heights_loaded, nullptr);
  EXPECT_EQ(t->shadows, nullptr);
  EXPECT_EQ(t->tile_map, nullptr);
  EXPECT_EQ(t->refine_bits, nullptr);
  EXPECT_EQ(t->dirty_blocks, nullptr);
  EXPECT_EQ(t->lod_thresholds, nullptr);
  EXPECT_EQ(t->lod_thresholds_next, nullptr);
  EXPECT_EQ(t->decal_list.data, nullptr);
  EXPECT_EQ(t->pyr_level_count, 0);
}

TEST(TerrainLoad, ImageSamplesGiveTheHeaderGridAndHeights) {
  track_tree tt;
  std::vector<uint16_t> s = rough_samples(257, 7);
  s[0] = 0;
  s[1] = 65535;
  tt.basic(7, s);
  terrain_ptr t = terrain_new();
  ASSERT_EQ(terrain_load(t.get(), "@t"), 1);
  EXPECT_EQ(t->bits, 7);
  EXPECT_EQ(t->side, 257);
  EXPECT_EQ(t->spacing, 2.0f);
  EXPECT_EQ(t->spacing_inv, 0.5f);
  EXPECT_EQ(t->tile_size, 4.0f);
  EXPECT_EQ(t->extent, 512.0f);
  EXPECT_EQ(t->height_min, -10.0f);
  EXPECT_EQ(t->height_max, 50.0f);
  EXPECT_EQ(t->change_count, 1);
  EXPECT_EQ(t->tile_count, 4);
  EXPECT_EQ(t->heights[0], -10.0f);
  EXPECT_EQ(t->heights[1], 50.0f);
  int wrong = 0;
  for (size_t i = 0; i < s.size(); i++)
    wrong += t->heights[i] != (float)(-10.0 + 60.0 * s[i] / 65535.0) || t->heights_loaded[i] != t->heights[i];
  EXPECT_EQ(wrong, 0);
  // No "shadows.pgm": fully lit.
  int shaded = 0;
  for (size_t i = 0; i < s.size(); i++)
    shaded += t->shadows[i] != 0;
  EXPECT_EQ(shaded, 0);
  EXPECT_NE(t->dirty_blocks, nullptr);
  EXPECT_NE(t->lod_thresholds, nullptr);
  EXPECT_EQ(t->lod_level, 7);
}

TEST(TerrainLoad, InlineSamplesGiveTheSameGround) {
  std::vector<uint16_t> s = rough_samples(257, 11);
  std::vector<float> from_image;
  {
    track_tree tt;
    tt.basic(7, s);
    terrain_ptr t = terrain_new();
    ASSERT_EQ(terrain_load(t.get(), "@t"), 1);
    from_image.assign(t->heights, t->heights + s.size());
  }
  track_tree tt;
  tt.basic(7, std::vector<uint16_t>(s.size(), 0));  // an image that must not be read
  tt.write("terrain.hf", "7 2 -10 50\n:" + sample_bytes(s));
  terrain_ptr t = terrain_new();
  ASSERT_EQ(terrain_load(t.get(), "@t"), 1);
  EXPECT_EQ(0, memcmp(t->heights, from_image.data(), s.size() * sizeof(float)));
}

TEST(TerrainLoad, MissingImageGivesFlatGroundAtTheMinimum) {
  track_tree tt;
  tt.basic(2, rough_samples(9, 1));
  remove((tt.dir + "terrain.png").c_str());
  terrain_ptr t = terrain_new();
  ASSERT_EQ(terrain_load(t.get(), "@t"), 1);
  for (int i = 0; i < 81; i++)
    ASSERT_EQ(t->heights[i], -10.0f) << i;
}

// Only a missing image means flat ground: one that is there but does not
// read fails the load.
TEST(TerrainLoad, UnreadableImageFailsTheLoad) {
  track_tree tt;
  tt.basic(2, rough_samples(9, 1));
  std::string png = tt.read("terrain.png");
  // A 65535 x 65535 header (its check value made to match) and junk.
  std::string huge = png.substr(0, 33);
  for (int at : {16, 20})
    huge.replace(at, 4, std::string("\0\0\xff\xff", 4));
  uint32_t crc = (uint32_t)crc32(0, (const Bytef *)huge.data() + 12, 17);
  for (int k = 0; k < 4; k++)
    huge[29 + k] = (char)(crc >> (24 - 8 * k));
  const std::string images[] = {png.substr(0, png.size() / 2), huge + std::string(4096, '\x5a'), "not a PNG"};
  for (const std::string &image : images) {
    tt.write("terrain.png", image);
    terrain_ptr t = terrain_new();
    EXPECT_EQ(terrain_load(t.get(), "@t"), 0) << image.size();
    EXPECT_EQ(newest_console_line(), "Error reading heights") << image.size();
    expect_empty(t.get());
  }
}

TEST(TerrainLoad, ShadowsOfTheWrongSizeFailTheLoad) {
  track_tree tt;
  tt.basic(7, rough_samples(257, 3));
  auto pgm = [](int side, uint8_t value) {
    return "P5\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n" +
           std::string((size_t)side * side, (char)value);
  };
  tt.write("shadows.pgm", pgm(256, 200));
  terrain_ptr t = terrain_new();
  EXPECT_EQ(terrain_load(t.get(), "@t"), 0);
  expect_empty(t.get());
  // The right size loads, stored complemented.
  tt.write("shadows.pgm", pgm(257, 200));
  ASSERT_EQ(terrain_load(t.get(), "@t"), 1);
  EXPECT_EQ(t->shadows[0], 55);
  EXPECT_EQ(t->shadows[257 * 257 - 1], 55);
  // An unreadable one fails with its message.
  tt.write("shadows.pgm", "P5\n257 257\n255\nshort");
  EXPECT_EQ(terrain_load(t.get(), "@t"), 0);
  EXPECT_EQ(newest_console_line(), "Error reading shadows");
  expect_empty(t.get());
}

TEST(TerrainLoad, TileMapBytesAreClampedToTheTiles) {
  track_tree tt;
  tt.basic(2, rough_samples(9, 5));
  std::string map(16, '\1');
  map[5] = 9;
  map[6] = 3;
  map[7] = (char)255;
  tt.write("tilemap", map);
  terrain_ptr t = terrain_new();
  ASSERT_EQ(terrain_load(t.get(), "@t"), 1);
  EXPECT_EQ(t->tile_map[4], 1);
  EXPECT_EQ(t->tile_map[5], 3);
  EXPECT_EQ(t->tile_map[6], 3);
  EXPECT_EQ(t->tile_map[7], 3);
  // A short one is zero-filled, with a warning, and still loads.
  tt.write("tilemap", std::string(10, '\2'));
  ASSERT_EQ(terrain_load(t.get(), "@t"), 1);
  EXPECT_EQ(t->tile_map[9], 2);
  for (int i = 10; i < 16; i++)
    EXPECT_EQ(t->tile_map[i], 0) << i;
}

TEST(TerrainLoad, DecalsStopAtAnEntryCutShortAndFindTheirCompanions) {
  track_tree tt;
  tt.basic(2, rough_samples(9, 5));
  steps_guard steps;
  known_textures = {{"mud.png", 11},      {"mud_tnorm.ppm", 12}, {"mud_tspec.png", 13}, {"mud_tspec.ppm", 14},
                    {"@t/line.png", 21},  {"@t/line_tnorm.png", 22}, {"plain", 31}};
  tt.write("decals", "[10 20] 0.5 1 2 mud.png\n"
                     "[1 2] 0 3 4 missing.png\n"  // colour does not load: skipped
                     "[3 4] 1.25 2 3 @t/line.png\n"
                     "[5 6] 0 1 1 plain\n"         // no '.': no companions
                     "[1e39 2] 0 1 1 mud.png\n"    // past the float range: skipped
                     "[1 2] nan 1 1 mud.png\n"
                     "[1 2] 0 inf 1 mud.png\n"
                     "[7 8] 1 2 3\n"              // cut short: reading ends
                     "[9 9] 1 2 3 mud.png\n");
  terrain_ptr t = terrain_new();
  ASSERT_EQ(terrain_load(t.get(), "@t"), 1);
  ASSERT_EQ(t->decal_list.count, 3);
  const decal *d = (const decal *)arr_at(&t->decal_list, 0);
  EXPECT_EQ(d->colour_texture, 11u);
  EXPECT_EQ(d->normal_texture, 12u);    // no _tnorm.png: the .ppm
  EXPECT_EQ(d->specular_texture, 13u);  // _tspec.png first
  EXPECT_EQ(d->x, 10.0f);
  EXPECT_EQ(d->z, 20.0f);
  EXPECT_EQ(d->angle, 0.5f);
  EXPECT_EQ(d->size, 1.0f);
  EXPECT_EQ(d->aspect, 2.0f);
  EXPECT_FLOAT_EQ(d->sine, std::sin(0.5f));
  EXPECT_FLOAT_EQ(d->cosine, std::cos(0.5f));
  const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  EXPECT_EQ(0, memcmp(d->uv, uv, sizeof uv));
  d = (const decal *)arr_at(&t->decal_list, 1);
  EXPECT_EQ(d->colour_texture, 21u);
  EXPECT_EQ(d->normal_texture, 22u);
  EXPECT_EQ(d->specular_texture, 0u);
  d = (const decal *)arr_at(&t->decal_list, 2);
  EXPECT_EQ(d->colour_texture, 31u);
  EXPECT_EQ(d->normal_texture, 0u);
  EXPECT_EQ(d->specular_texture, 0u);
  // Every decal is binned: the cell under the first holds it.
  const growable_array *cell = decal_grid_query(t.get(), 10, 20, 10, 20);
  ASSERT_GE(cell->count, 1);
  EXPECT_EQ(((int32_t *)cell->data)[0], 0);
}

// A "decals" file brings at most DECAL_FILE_MAX decals.
TEST(TerrainLoad, DecalsStopAtTheirLimit) {
  track_tree tt;
  tt.basic(2, rough_samples(9, 5));
  steps_guard steps;
  known_textures = {{"mud.png", 11}};
  std::string decals;
  for (int i = 0; i < DECAL_FILE_MAX + 5; i++)
    decals += "[10 20] 0.5 1 2 mud.png\n";
  tt.write("decals", decals);
  terrain_ptr t = terrain_new();
  ASSERT_EQ(terrain_load(t.get(), "@t"), 1);
  EXPECT_EQ(t->decal_list.count, DECAL_FILE_MAX);
}

TEST(TerrainLoad, BadHeadersAreRefusedAndNothingIsKept) {
  const char *headers[] = {"14 2 -10 50\n", "13 2 -10 50\n", "0 2 -10 50\n",  "7 0.001 -10 50\n",
                           "7 nan -10 50\n", "7 2 -inf 50\n", "7 2 50 -10\n", "7 2 -10\n"};
  for (const char *h : headers) {
    track_tree tt;
    tt.basic(2, rough_samples(9, 5));
    tt.write("terrain.hf", h);
    terrain_ptr t = terrain_new();
    EXPECT_EQ(terrain_load(t.get(), "@t"), 0) << h;
    EXPECT_EQ(newest_console_line(), "Error reading heights") << h;
    expect_empty(t.get());
  }
}

TEST(TerrainLoad, InlineSamplesCutShortFailTheLoad) {
  track_tree tt;
  tt.basic(2, rough_samples(9, 5));
  tt.write("terrain.hf", "2 2 -10 50\n:" + sample_bytes(rough_samples(9, 5)).substr(0, 161));
  terrain_ptr t = terrain_new();
  EXPECT_EQ(terrain_load(t.get(), "@t"), 0);
  expect_empty(t.get());
}

struct missing_case {
  const char *removed;
  int loads;
  const char *message;
};

TEST(TerrainLoad, MissingFilesFailOrAreDoneWithout) {
  const missing_case cases[] = {
      {"terrain.hf", 0, "Can't open '@t/terrain.hf'"},
      {"tilemap", 0, "Can't open '@t/tilemap'"},
      {"tileinfo", 0, "Can't open '@t/texturelist'"},
      {"shadows.pgm", 1, nullptr},
      {"decals", 1, nullptr},
  };
  for (const missing_case &c : cases) {
    track_tree tt;
    tt.basic(2, rough_samples(9, 5));
    remove((tt.dir + c.removed).c_str());
    terrain_ptr t = terrain_new();
    EXPECT_EQ(terrain_load(t.get(), "@t"), c.loads) << c.removed;
    if (c.message) {
      EXPECT_EQ(newest_console_line(), c.message) << c.removed;
    }
    if (!c.loads)
      expect_empty(t.get());
  }
  // A "texturelist" stands in for a missing "tileinfo".
  track_tree tt;
  tt.basic(2, rough_samples(9, 5));
  remove((tt.dir + "tileinfo").c_str());
  tt.write("texturelist", "0.8 4 12 dirt.png\ngrass.png\n");
  tt.write("tilemap", std::string(16, '\7'));
  terrain_ptr t = terrain_new();
  ASSERT_EQ(terrain_load(t.get(), "@t"), 1);
  EXPECT_EQ(t->tile_count, 2);
  EXPECT_EQ(t->tile_map[0], 1);
}

// Ground files that yield no tile fail the load instead of leaving every
// tile-map byte clamped to a tile that was never read.
TEST(TerrainLoad, NoGroundTilesFailTheLoad) {
  const char *files[][2] = {{"tileinfo", "name never added\nfriction 1 1\n"}, {"texturelist", "\n   \n"}};
  for (const auto &f : files) {
    track_tree tt;
    tt.basic(2, rough_samples(9, 5));
    remove((tt.dir + "tileinfo").c_str());
    tt.write(f[0], f[1]);
    terrain_ptr t = terrain_new();
    EXPECT_EQ(terrain_load(t.get(), "@t"), 0) << f[0];
    EXPECT_EQ(newest_console_line(), "No ground tiles") << f[0];
    expect_empty(t.get());
  }
}

TEST(TerrainLoad, ALoadReleasesTheOneBefore) {
  // Loading over a loaded record must not leak; the sanitizer tree's leak
  // check sees a lost block.
  track_tree tt;
  tt.basic(3, rough_samples(17, 9));
  terrain_ptr t = terrain_new();
  ASSERT_EQ(terrain_load(t.get(), "@t"), 1);
  float *first = t->heights;
  ASSERT_EQ(terrain_load(t.get(), "@t"), 1);
  EXPECT_EQ(t->side, 17);
  (void)first;
}

struct coverage_case {
  float spacing;
  int n, mask;
  std::vector<int> levels;
};

TEST(TerrainLoad, GroundTextureLevelsCoverNestedSquares) {
  const coverage_case cases[] = {
      {1, 1025, 5, {64, 256, 1024}},
      {1, 129, 5, {64, 128}},
      {1, 33, 5, {32}},               // smaller than the finest level: the whole terrain only
      {1, 1025, 0, {1024}},           // "None"
      {1, 1025, 15, {64, 128, 256, 512, 1024}},
      {0.5f, 1025, 1, {128, 1024}},   // finest level spans 64 ft
      {0.3f, 2049, 1, {256, 2048}},
      {1.0f / 64, 8193, 1, {4096, 8192}},
      {2, 513, 5, {64, 256, 512}},    // the default settings on the default track
  };
  for (const coverage_case &c : cases) {
    int32_t coverage[TERRAIN_LOAD_MAX_LEVELS];
    int count = terrain_level_coverages(c.spacing, c.n, c.mask, coverage);
    EXPECT_EQ(std::vector<int>(coverage, coverage + count), c.levels) << c.spacing << " " << c.n << " " << c.mask;
  }
}

TEST(TerrainLoad, LevelsOfTheLoadedTerrainStartStaleAtTheFarCorner) {
  track_tree tt;
  tt.basic(7, rough_samples(257, 3));
  terrain_ptr t = terrain_new();
  t->settings.level_mask = 5;
  t->settings.level_side = 512;
  ASSERT_EQ(terrain_load(t.get(), "@t"), 1);
  ASSERT_EQ(t->pyr_level_count, 3);
  const int sizes[3] = {64, 256, 256};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(t->pyr_size[i], sizes[i]) << i;
    EXPECT_EQ(t->pyr_origin[i][0], 256) << i;
    EXPECT_EQ(t->pyr_origin[i][1], 0) << i;
    EXPECT_EQ(t->pyr_flags[i], 1) << i;
  }
  EXPECT_EQ(t->pyr_size[TERRAIN_PYRAMID_TARGET], 256);
  EXPECT_EQ(t->pyr_current, TERRAIN_PYRAMID_TARGET);
  EXPECT_EQ(t->pyr_stage, 1);
  EXPECT_EQ(t->pyr_dims, 512);
}

TEST(TerrainLoad, StepsRunInOrderAndFreeingReleasesTheirObjects) {
  static std::string order;
  order.clear();
  steps_guard steps;
  terrain_load_steps.heights_ready = [](terrain_record *t) {
    order += "H";
    t->heights_texture = 5;
  };
  terrain_load_steps.thresholds = [](terrain_record *) { order += "L"; };
  terrain_load_steps.shadows_ready = [](terrain_record *) { order += "S"; };
  terrain_load_steps.tiles_ready = [](terrain_record *, const tile_texture_names *names) {
    order += "T" + std::to_string(names->count);
  };
  terrain_load_steps.tilemap_ready = [](terrain_record *) { order += "M"; };
  terrain_load_steps.pyramid_ready = [](terrain_record *t) { order += "P" + std::to_string(t->pyr_level_count); };
  terrain_load_steps.decals_ready = [](terrain_record *) { order += "D"; };
  terrain_load_steps.finished = [](terrain_record *) { order += "F"; };
  terrain_load_steps.release = [](terrain_record *t) { order += t->heights_texture == 5 ? "R5" : "R"; };
  track_tree tt;
  tt.basic(2, rough_samples(9, 5), 3);
  terrain_ptr t = terrain_new();
  ASSERT_EQ(terrain_load(t.get(), "@t"), 1);
  // The load first releases whatever the record held.
  EXPECT_EQ(order, "RLHST3MP1DF");
  order.clear();
  terrain_free(t.get());
  EXPECT_EQ(order, "R5");
  EXPECT_EQ(t->heights_texture, 0u);
  // A failure after the heights releases what the steps made.
  remove((tt.dir + "tilemap").c_str());
  order.clear();
  EXPECT_EQ(terrain_load(t.get(), "@t"), 0);
  EXPECT_EQ(order, "RLHST3R5");
}

TEST(TerrainLoad, DefaultTrackLoadsFromTheGameData) {
  // The game data of the build, with a stand-in tileinfo in the user
  // folder (found before the archive) until the track carries its own.
  fixture::tree tree;
  setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
  fixture::write_file(tree.user + "rabbithill/tileinfo", tileinfo(4));
  search_folders_free();
  file_index_free();
  ASSERT_NE(file_index_build(), nullptr);
  steps_guard steps;
  known_textures = {{"@rabbithill/startline.png", 1}, {"@rabbithill/arrow.png", 2},
                    {"@rabbithill/startline_tnorm.png", 3}, {"@rabbithill/arrow_tspec.png", 4}};
  terrain_ptr t = terrain_new();
  ASSERT_EQ(terrain_load(t.get(), "@rabbithill"), 1);
  EXPECT_EQ(t->bits, 8);
  EXPECT_EQ(t->side, 513);
  EXPECT_EQ(t->spacing, 2.0f);
  EXPECT_EQ(t->extent, 1024.0f);
  // Ground varies, within the header's limits.
  float lo = t->heights[0], hi = t->heights[0];
  for (size_t i = 0; i < 513u * 513u; i++) {
    lo = std::fmin(lo, t->heights[i]);
    hi = std::fmax(hi, t->heights[i]);
  }
  EXPECT_GE(lo, t->height_min);
  EXPECT_LE(hi, t->height_max);
  EXPECT_GT(hi - lo, 10.0f);
  // All four tiles are used, none beyond them.
  int used[256] = {};
  for (int i = 0; i < 256 * 256; i++)
    used[t->tile_map[i]]++;
  for (int k = 0; k < 4; k++)
    EXPECT_GT(used[k], 0) << k;
  EXPECT_EQ(used[0] + used[1] + used[2] + used[3], 256 * 256);
  // Some ground lies in cast shadow, most of it in full light.
  int dark = 0, lit = 0;
  for (size_t i = 0; i < 513u * 513u; i++) {
    dark += t->shadows[i] > 64;
    lit += t->shadows[i] == 0;
  }
  EXPECT_GT(dark, 0);
  EXPECT_GT(lit, 513 * 513 / 2);
  ASSERT_EQ(t->decal_list.count, 2);
  const decal *line = (const decal *)arr_at(&t->decal_list, 0);
  EXPECT_EQ(line->colour_texture, 1u);
  EXPECT_EQ(line->normal_texture, 3u);
  const decal *arrow = (const decal *)arr_at(&t->decal_list, 1);
  EXPECT_EQ(arrow->colour_texture, 2u);
  EXPECT_EQ(arrow->specular_texture, 4u);
  // The start line lies on the groomed bed.
  EXPECT_EQ(terrain_tile_at(t.get(), line->x, line->z), 0);
  t.reset();
  file_index_free();
  search_folders_free();
}

}  // namespace
