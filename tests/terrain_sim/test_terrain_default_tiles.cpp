// The ground materials of the default track as the data builder made
// them: read straight out of the archive, they must give the four tiles
// the tile map numbers, without a warning, and name images that exist.
#include "terrain_fixture.h"

#include "core/console.h"
#include "core/stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// The members of one built archive by name, added to out.
void read_archive(const char *path, std::map<std::string, std::string> &out) {
  FILE *f = fopen(path, "rb");
  if (!f)
    return;
  std::string data;
  char block[65536];
  size_t n;
  while ((n = fread(block, 1, sizeof block, f)) > 0)
    data.append(block, n);
  fclose(f);
  size_t end = data.find("\n-\n");
  if (end == std::string::npos)
    return;
  size_t at = 0, offset = end + 3;
  while (at < end + 1) {
    size_t eol = data.find('\n', at);
    std::string line = data.substr(at, eol - at);
    at = eol + 1;
    if (line == "-")
      break;
    size_t blank = line.find(' ');
    size_t size = std::stoul(line.substr(0, blank));
    out[line.substr(blank + 1)] = data.substr(offset, size);
    offset += size;
  }
}

// The game data and the default track's own archive.
std::map<std::string, std::string> archive_members() {
  std::map<std::string, std::string> out;
  read_archive(TORVALE_GAME_DIR "/zzzz.dpk", out);
  read_archive(TORVALE_GAME_DIR "/rabbithill.dpk", out);
  return out;
}

// Width and height from a PNG's header chunk; 0 when it is not a PNG.
void png_size(const std::string &png, int *w, int *h) {
  *w = *h = 0;
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0)
    return;
  auto word = [&](size_t i) {
    return (int)((uint8_t)png[i] << 24 | (uint8_t)png[i + 1] << 16 | (uint8_t)png[i + 2] << 8 | (uint8_t)png[i + 3]);
  };
  *w = word(16);
  *h = word(20);
}

bool power_of_two(int v) { return v > 0 && (v & (v - 1)) == 0; }

void expect_image(const std::map<std::string, std::string> &files, const std::string &at_name) {
  SCOPED_TRACE(at_name);
  ASSERT_EQ(at_name[0], '@');
  auto it = files.find(at_name.substr(1));
  ASSERT_NE(it, files.end());
  int w, h;
  png_size(it->second, &w, &h);
  EXPECT_TRUE(power_of_two(w) && power_of_two(h)) << w << "x" << h;
}

TEST(DefaultTrackTiles, TileinfoGivesTheFourTilesCleanly) {
  std::map<std::string, std::string> files = archive_members();
  ASSERT_TRUE(files.count("rabbithill/tileinfo"));
  const std::string &text = files["rabbithill/tileinfo"];
  terrain_ptr t = terrain_empty();
  tile_texture_names names = {};
  stream *s = stream_open_memory(text.data(), text.size());
  int mark = console_lines.write_index;
  ASSERT_TRUE(tileinfo_read(t.get(), s, nullptr, &names));
  stream_close(s);
  EXPECT_EQ(console_lines.write_index, mark) << console_lines.lines[mark];
  ASSERT_EQ(t->tile_count, 4);
  const char *expected[4] = {"groomed dirt", "loose dirt", "grass", "mud"};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(expected[i]);
    EXPECT_STREQ(t->tile_names[i], expected[i]);
    ASSERT_NE(names.names[i], nullptr);
    expect_image(files, names.names[i]);
    EXPECT_GE(t->erode_params[i].erode_limit_count, 2);
    EXPECT_EQ(t->roost_types[i][0].roost_kind, i == 3 ? ROOST_SPLASH : ROOST_DIRT);
    const treadmark_type &m = t->treadmark_types[i][0];
    ASSERT_EQ(m.tread_valid, 1);
    ASSERT_NE(m.tread_texture_name, nullptr);
    EXPECT_GT(m.spacing, 0.01f);
    std::string tread = m.tread_texture_name;
    expect_image(files, tread);
    std::string stem = tread.substr(0, tread.rfind('.'));
    expect_image(files, stem + "_tnorm.png");
    expect_image(files, stem + "_tspec.png");
    // Friction rises to a peak with slip, then falls.
    EXPECT_GT(t->friction_coef[i][1], t->friction_coef[i][0]);
    EXPECT_LT(t->friction_coef[i][3], t->friction_coef[i][1]);
  }
  // Mud grips least and rolls heaviest; groomed dirt grips most.
  EXPECT_LT(t->friction_coef[3][1], t->friction_coef[2][1]);
  EXPECT_GT(t->friction_coef[0][1], t->friction_coef[1][1]);
  EXPECT_GT(t->roll_resist[3][0].roll_resist_high, t->roll_resist[0][0].roll_resist_high);
  expect_image(files, "@roost.png");
  tile_texture_names_free(&names);

  // The texturelist names the same textures in the same order.
  const std::string &list = files["rabbithill/texturelist"];
  tile_texture_names list_names = {};
  terrain_ptr t2 = terrain_empty();
  s = stream_open_memory(list.data(), list.size());
  ASSERT_TRUE(texturelist_read(t2.get(), s, nullptr, &list_names));
  stream_close(s);
  ASSERT_EQ(t2->tile_count, 4);
  stream *again = stream_open_memory(text.data(), text.size());
  terrain_ptr t3 = terrain_empty();
  ASSERT_TRUE(tileinfo_read(t3.get(), again, nullptr, &names));
  stream_close(again);
  for (int i = 0; i < 4; i++)
    EXPECT_STREQ(list_names.names[i], names.names[i]);
  tile_texture_names_free(&names);
  tile_texture_names_free(&list_names);
}

}  // namespace
