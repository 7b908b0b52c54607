// Track objects: the tint prefix of a billboard's texture name, the statue
// grid's cells, the ground height against the terrain's own query, the
// "billboards" and "statues" files read and written back (bad lines and
// unsafe names reported, never used), and the "flaggers" file.
#include "core/console.h"
#include "file_roundtrip.h"
#include "game/billboard.h"
#include "game/game_gl_fixture.h"
#include "game/statue.h"
#include "game/track_objects.h"
#include "render/model.h"
#include "platform/velk.h"
#include "render/tex.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

std::string newest_console_line() {
  int32_t i = (console_lines.write_index + CONSOLE_LINE_COUNT - 1) % CONSOLE_LINE_COUNT;
  return console_lines.lines[i];
}

void free_billboards() {
  arr_free(&game_state.billboards);
  arr_free(&game_state.billboard_keys);
  game_state.first_script_billboard = game_state.first_script_statue = 0;
}

// A 5 x 5 grid, 2 ft apart, with uneven heights h(c, r) = c * 1.5 + r * r * 0.25 + (c ^ r).
struct uneven_ground {
  terrain_record *t = (terrain_record *)calloc(1, sizeof(terrain_record));
  uneven_ground() {
    terrain_grid_create(t, 1, 2.0f);
    for (int32_t r = 0; r < t->side; r++)
      for (int32_t c = 0; c < t->side; c++)
        t->heights[r * t->side + c] = sample(c, r);
    game_state.terrain = t;
  }
  static float sample(int c, int r) { return (float)c * 1.5f + (float)(r * r) * 0.25f + (float)(c ^ r); }
  ~uneven_ground() {
    game_state.terrain = nullptr;
    terrain_grid_free(t);
    free(t);
  }
};

}  // namespace

TEST(TrackObjects, TintPrefixEdges) {
  struct tint_case {
    const char *name;
    int tinted;
    uint8_t rgb[3];
    const char *rest;
  } cases[] = {
      {"#ff8000#@tree.png", 1, {255, 128, 0}, "@tree.png"},
      {"#FFa0B1#@x", 1, {255, 160, 177}, "@x"},
      {"#000000#", 1, {0, 0, 0}, ""},                // 8 characters: a tint and no name
      {"#ff8000#", 1, {255, 128, 0}, ""},
      {"#ff800#", 0, {}, "#ff800#"},                 // 7 characters: too short
      {"#ff80g0#@tree.png", 0, {}, "#ff80g0#@tree.png"},  // not a hex digit
      {"#ff8000x@tree.png", 0, {}, "#ff8000x@tree.png"},  // 8th is not '#'
      {"ff8000#@tree.png", 0, {}, "ff8000#@tree.png"},    // no leading '#'
      {"#ff80000#@t", 0, {}, "#ff80000#@t"},              // second '#' one late
  };
  for (const tint_case &c : cases) {
    uint8_t rgb[3] = {7, 7, 7};
    const char *rest = name_after_tint(c.name, rgb);
    EXPECT_STREQ(rest, c.rest) << c.name;
    for (int i = 0; i < 3; i++)
      EXPECT_EQ(rgb[i], c.tinted ? c.rgb[i] : 7) << c.name << " channel " << i;
  }
  EXPECT_EQ(name_after_tint(nullptr, nullptr), nullptr);
}

TEST(TrackObjects, StatueGridCellEdges) {
  // Extent 1024: the middle three quarters (128..896) split in cells of 96.
  struct cell_case {
    float p;
    int32_t cell;
  } cases[] = {
      {-50.0f, 0}, {0.0f, 0}, {128.0f, 0}, {223.9f, 0}, {224.0f, 1}, {512.0f, 4},
      {511.9f, 3}, {800.0f, 7}, {799.9f, 6}, {895.9f, 7}, {896.0f, 7}, {1024.0f, 7}, {5000.0f, 7},
      {NAN, 0},
  };
  for (const cell_case &c : cases)
    EXPECT_EQ(statue_grid_cell(c.p, 1024.0f), c.cell) << c.p;
}

TEST(TrackObjects, GroundHeightAgreesWithTerrain) {
  uneven_ground ground;
  auto h = uneven_ground::sample;
  // Samples, halfway along edges (the mean of the two ends), and inside
  // the two triangles of an odd and an even cell (grid spacing 2).
  struct height_case {
    float x, z, expected;
  } cases[] = {
      {0, 0, h(0, 0)}, {4, 6, h(2, 3)}, {8, 8, h(4, 4)},
      {3, 4, (h(1, 2) + h(2, 2)) / 2}, {4, 5, (h(2, 2) + h(2, 3)) / 2},
      // Cell (1, 0) is odd: diagonal from (2, 0) to (1, 1).
      {2.5f, 0.5f, h(1, 0) + 0.25f * (h(2, 0) - h(1, 0)) + 0.25f * (h(1, 1) - h(1, 0))},
      {3.5f, 1.5f, h(2, 1) + 0.25f * (h(1, 1) - h(2, 1)) + 0.25f * (h(2, 0) - h(2, 1))},
      // Cell (0, 0) is even: diagonal from (0, 0) to (1, 1).
      {1.5f, 0.5f, h(1, 0) + 0.25f * (h(0, 0) - h(1, 0)) + 0.25f * (h(1, 1) - h(1, 0))},
      {0.5f, 1.5f, h(0, 1) + 0.25f * (h(1, 1) - h(0, 1)) + 0.25f * (h(0, 0) - h(0, 1))},
      // Outside the grid: clamped to the border samples.
      {-10, -10, h(0, 0)}, {50, 50, h(4, 4)},
  };
  for (const height_case &c : cases) {
    EXPECT_NEAR(track_ground_height(ground.t, c.x, c.z), c.expected, 1e-5f) << c.x << ", " << c.z;
    EXPECT_NEAR(terrain_height_at(ground.t, c.x, c.z), c.expected, 1e-5f) << c.x << ", " << c.z;
  }
}

TEST(TrackObjects, StatuesFileReadWrittenAndChecked) {
  game_state.terrain = nullptr;
  free_statues();
  console_clear();
  read_text("[ 1 2 3 ] 0.5 null null @nope.shp\n", [](stream *s) { EXPECT_EQ(statues_read(s), 1); });
  EXPECT_EQ(newest_console_line(), "Warning: missing shape file @nope.shp");
  ASSERT_EQ(game_state.statues.count, 1);
  EXPECT_EQ(statue_at(0)->shape, nullptr);
  EXPECT_FLOAT_EQ(statue_at(0)->y, 2.0f);
  // Unsafe names are refused with the line's text; the reading goes on. A
  // line that does not match ends it, keeping what came before.
  struct bad_case {
    const char *line;
  } bad[] = {
      {"[ 1 2 3 ] 0 /etc/passwd null null"},
      {"[ 1 2 3 ] 0 null @../x.png null"},
      {"[ 1 2 3 ] 0 null null @a:b.shp"},
      {"[ 1 nan 3 ] 0 null null null"},
  };
  for (const bad_case &c : bad) {
    read_text(std::string(c.line) + "\n[ 4 5 6 ] 1 null null null\n", [](stream *s) { EXPECT_EQ(statues_read(s), 1); });
    EXPECT_NE(newest_console_line().find(c.line), std::string::npos) << c.line;
  }
  read_text("[ 7 8 9 ] 1 null null null\n[ 1 2 ] x\n[ 4 5 6 ] 1 null null null\n",
            [](stream *s) { EXPECT_EQ(statues_read(s), 1); });
  EXPECT_NE(newest_console_line().find("[ 1 2 ] x"), std::string::npos);
  ASSERT_EQ(game_state.statues.count, 1 + 4 + 1);
  game_state.first_script_statue = 4;
  EXPECT_EQ(written_text(statues_write),
            "[4.000000 5.000000 6.000000] 1.000000 null null null\n"
            "[7.000000 8.000000 9.000000] 1.000000 null null null\n");
  free_statues();
  game_state.first_script_statue = 0;
}

// A quoted line is cut to 80 bytes with its control and high bytes
// escaped: a track file cannot write raw bytes into the log or onto the
// terminal.
TEST(TrackObjects, WarningsQuoteLinesPrintably) {
  game_state.terrain = nullptr;
  free_statues();
  console_clear();
  std::string line = "[ 1 2 3 ] 0 \x1b]0;owned\x07 \xff" + std::string(100, 'z');
  read_text(line + "\n", [](stream *s) { EXPECT_EQ(statues_read(s), 0); });
  EXPECT_EQ(newest_console_line(), "Warning: can't read 'statues' line: [ 1 2 3 ] 0 \\x1b]0;owned\\x07 \\xff" +
                                       std::string(80 - 24, 'z'));
  free_statues();
}

// A track file adds at most 65536 statues or billboards, with one line in
// the log for the rest.
TEST(TrackObjects, FilesStopAtTheirObjectLimit) {
  std::string dir = fixture::make_temp_dir();
  setenv("VELK_LOGFILE", (dir + "/log.txt").c_str(), 1);
  velk_log_restart();
  game_state.terrain = nullptr;
  free_statues();
  free_billboards();
  std::string statues, billboards;
  for (int i = 0; i < TRACK_FILE_OBJECTS_MAX + 3; i++) {
    statues += "[ 1 2 3 ] 0 null null null\n";
    billboards += "[ 1 2 3 ] 1 1 @white.png\n";
  }
  read_text(statues, [](stream *s) { EXPECT_EQ(statues_read(s), TRACK_FILE_OBJECTS_MAX); });
  read_text(billboards, [](stream *s) { EXPECT_EQ(billboards_read(s), TRACK_FILE_OBJECTS_MAX); });
  EXPECT_EQ(game_state.statues.count, TRACK_FILE_OBJECTS_MAX);
  velk_log_close();
  std::string log = fixture::read_file(dir + "/log.txt");
  for (const char *line : {"'statues' holds more than 65536 statues: the rest are ignored\n",
                           "'billboards' holds more than 65536 billboards: the rest are ignored\n"}) {
    size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << line << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "one line only: " << line;
  }
  free_statues();
  free_billboards();
  fixture::remove_tree(dir);
}

TEST(TrackObjects, StatueAddRefusesWhenTheArrayCannotGrow) {
  free_statues();
  // A foreign element size with elements in it: the array cannot take statues.
  ASSERT_TRUE(arr_init(&game_state.statues, 4));
  int32_t v = 1;
  ASSERT_TRUE(arr_append(&game_state.statues, &v));
  EXPECT_EQ(statue_add(0, 0, 0, 0, nullptr, nullptr, nullptr), -1);
  arr_free(&game_state.statues);
  free_billboards();
  ASSERT_TRUE(arr_init(&game_state.billboards, 4));
  ASSERT_TRUE(arr_append(&game_state.billboards, &v));
  EXPECT_EQ(billboard_add(0, 0, 0, 1, 1, nullptr), -1);
  EXPECT_EQ(billboard_at(0), nullptr);
  free_billboards();
}

TEST_F(GameWindowGL, BillboardTintReadAndWrittenBack) {
  const uint8_t grey[3] = {128, 128, 128};
  ASSERT_TRUE(img_write_png_rgb((dir.user + "tree.png").c_str(), grey, 1, 1));
  ASSERT_NE(file_index_build(), nullptr);
  uneven_ground ground;
  free_billboards();
  const std::string file = "[2.000000 1.000000 4.000000] 3.000000 0.500000 #ff8000#@tree.png\n"
                           "[1.000000 0.000000 1.000000] 2.000000 1.000000 @tree.png\n"
                           "[1.000000 0.000000 1.000000] 2.000000 1.000000 #ffffff#@tree.png\n"
                           "[1.000000 0.000000 1.000000] 2.000000 1.000000 #ff80g0#@tree.png\n"
                           "[1.000000 0.000000 1.000000] 2.000000 1.000000 @nothing.png\n";
  read_text(file, [](stream *s) { EXPECT_EQ(billboards_read(s), 4); });  // the unsafe name is refused
  ASSERT_EQ(game_state.billboards.count, 4);
  EXPECT_EQ(game_state.billboard_keys.count, 8);
  const billboard *b = billboard_at(0);
  EXPECT_EQ(b->color[0], 255);
  EXPECT_EQ(b->color[1], 128);
  EXPECT_EQ(b->color[2], 0);
  EXPECT_EQ(b->color[3], 255);
  EXPECT_STREQ(tex_name((GLuint)b->texture), "@tree.png");
  EXPECT_NEAR(b->y, track_ground_height(ground.t, 2, 4) + 1.0f, 1e-5f);
  EXPECT_EQ(billboard_at(3)->texture, 0);
  // Tinted to white is written plainly; a billboard without texture is left out.
  EXPECT_EQ(written_text(billboards_write), "[2.000000 1.000000 4.000000] 3.000000 0.500000 #ff8000#@tree.png\n"
                                            "[1.000000 0.000000 1.000000] 2.000000 1.000000 @tree.png\n"
                                            "[1.000000 0.000000 1.000000] 2.000000 1.000000 @tree.png\n");
  free_billboards();
  tex_flush(1);
}

TEST(TrackObjects, FlaggersFile) {
  game_state.terrain = nullptr;
  free_billboards();
  game_state.checkpoint_count = 3;
  struct flagger_case {
    const char *text;
    int lap;            // lap flagger made
    int32_t checkpoints;  // checkpoint flaggers
  } cases[] = {
      {"[1 0 2] [3 0 4] 5 0.5 2  @a @b @c @d @e", 0, 0},
      {"[1 0 2] [3 0 4] 5 0.5 2  @a @b @c @d @e [5 0 5] 4 1 @f @g @h @i", 1, 0},
      {"[1 0 2] [3 0 4] 5 0.5 2  @a @b @c @d @e [5 0 5] 4 1 @f @g @h @i [6 0 6] 1 1 -5 0 2 9 @j @k "
       "[6 0 6] 1 1 0 1", 1, 1},
      {"[1 0 2] [3 0] 5", 0, 0},
  };
  for (const flagger_case &c : cases) {
    free_billboards();
    read_text(c.text, [](stream *s) { flaggers_read(s); });
    int started = strstr(c.text, "@a") != nullptr;
    EXPECT_EQ(start_flagger.billboard, started ? 0 : -1) << c.text;
    EXPECT_EQ(lap_flagger.billboard, c.lap ? 1 : -1) << c.text;
    EXPECT_EQ(checkpoint_flaggers.count, c.checkpoints) << c.text;
  }
  read_text(cases[2].text, [](stream *s) { flaggers_read(s); });
  const checkpoint_flagger *f = (const checkpoint_flagger *)arr_at(&checkpoint_flaggers, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->billboard, 2);
  const int32_t expected[4] = {-1, 0, 2, 2};  // clamped to -1..checkpoint_count - 1
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(f->checkpoints[i], expected[i]) << i;
  flaggers_read(nullptr);
  EXPECT_EQ(start_flagger.billboard, -1);
  EXPECT_FLOAT_EQ(start_flagger.walk_seconds, 1.0f);
  EXPECT_EQ(checkpoint_flaggers.count, 0);
  game_state.checkpoint_count = 0;
  free_billboards();
}
