// The series standings screen: the blocks, their order and every kind of
// cell from fixture series, then the screen drawn on a real window (under
// Xvfb) with its PNG in the build's test_output/frontend/.
#include "frontend/menu.h"
#include "frontend/menu_records.h"
#include "frontend/menu_series.h"

#include "core/app.h"
#include "core/core_fixture.h"
#include "core/file_index.h"
#include "core/startup.h"
#include "game/game_gl_fixture.h"
#include "game/scene.h"
#include "game/splash.h"
#include "platform/velk.h"
#include "render/font.h"
#include "render/gl.h"
#include "render/gl_queue.h"
#include "render/gl_shaders.h"
#include "render/image_png.h"
#include "render/tex.h"
#include "state/setup_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// A series of competitors numbered 20, 21, ... and events added one by
// one: whether it scores, and per entrant (the player last) its finishing
// position and, at a scoring event, its overall place.
struct fixture_series {
  series s = {};
  std::vector<series_event> events;
  explicit fixture_series(int32_t competitors, const char *title = "Fixture Cup") {
    s.title = title;
    s.competitor_count = competitors;
    for (int32_t i = 0; i < competitors; i++)
      s.competitor_numbers[i] = 20 + i;
    events.reserve(64);
  }
  // Series points 10, 5, 3, 2, 1 by place (times scale), or none.
  void add(int scores, std::vector<int32_t> positions, std::vector<int32_t> places = {}, int32_t scale = 1) {
    series_event e = {};
    e.title = scores ? "Final" : "Moto";
    const int32_t points[] = {10, 5, 3, 2, 1};
    for (int32_t i = 0; i < 5 && scores; i++)
      e.series_points[i] = points[i] * scale;
    for (size_t i = 0; i < positions.size(); i++)
      e.positions[i] = positions[i];
    for (size_t i = 0; i < places.size(); i++)
      e.places[i] = places[i];
    events.push_back(e);
    s.events = events.data();
    s.event_count = (int32_t)events.size();
  }
  std::string cell(int32_t scoring_event, int32_t entrant) {
    char text[64];
    standings_cell_text(&s, scoring_event, entrant, text, sizeof text);
    return text;
  }
};

TEST(Standings, CellTexts) {
  fixture_series one(2), two(2), three(2);
  one.add(1, {1, 0, 2}, {1, 0, 2});
  one.add(1, {0, 1, 2}, {0, 1, 2});
  two.add(0, {2, 0, 1});
  two.add(1, {0, 1, 2}, {1, 0, 2});
  three.add(0, {0, 1, 2});
  three.add(0, {1, 0, 2});
  three.add(1, {2, 1, 0}, {1, 0, 2});
  struct {
    fixture_series *f;
    int32_t done, event, entrant;
    const char *text;
  } cases[] = {
      // One moto a round: points and the place.
      {&one, 1, 0, 0, "5 (2)"},
      {&one, 1, 0, 1, "10 (1)"},
      {&one, 1, 0, 2, "3 (3)"},
      {&one, 1, 1, 0, "-"},
      {&one, 2, 1, 0, "10 (1)"},
      // Two motos: the first moto's position alone, then both.
      {&two, 0, 1, 0, "-"},
      {&two, 1, 1, 0, "- (3-)"},
      {&two, 1, 1, 2, "- (2-)"},
      {&two, 2, 1, 0, "5 (3-1)"},
      {&two, 2, 1, 1, "10 (1-2)"},
      // Three motos: nothing until the third.
      {&three, 1, 2, 0, "-"},
      {&three, 2, 2, 0, "-"},
      {&three, 3, 2, 0, "5 (1-2-3)"},
      {&three, 3, 2, 2, "3 (3-3-1)"},
  };
  for (auto c : cases) {
    c.f->s.events_done = c.done;
    EXPECT_EQ(c.f->cell(c.event, c.entrant), c.text) << c.done << " " << c.event << " " << c.entrant;
  }
}

TEST(Standings, RowsByTotalThenByTheLatestPlace) {
  fixture_series f(2);
  f.add(1, {0, 1, 2}, {0, 1, 2});  // 10, 5, 3
  f.add(1, {1, 0, 2}, {1, 0, 2});  // 5, 10, 3: level on 15
  f.s.events_done = 2;
  standings_block block;
  standings_block_build(&f.s, 0, &block);
  ASSERT_EQ(block.row_count, 3);
  EXPECT_EQ(block.rounds, 2);
  EXPECT_EQ(block.more, 0);
  int32_t order[] = {1, 0, 2}, totals[] = {15, 15, 6};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(block.rows[i].entrant, order[i]) << i;
    EXPECT_EQ(block.rows[i].total, totals[i]) << i;
  }
  // Before any event is run the rows keep the entrants' order.
  f.s.events_done = 0;
  standings_block_build(&f.s, 0, &block);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(block.rows[i].entrant, i);
    EXPECT_EQ(block.rows[i].total, 0);
  }
}

TEST(Standings, TheSecondBlockCountsThroughRoundSixteen) {
  fixture_series f(2);
  for (int r = 0; r < 8; r++)
    f.add(1, {0, 1, 2}, {0, 1, 2});     // competitor 0 leads on 80
  f.add(1, {1, 0, 2}, {1, 0, 2}, 20);   // round 9: 200 for competitor 1
  f.add(0, {0, 1, 2});                  // an event of no round
  f.s.events_done = 9;
  standings_block block;
  standings_block_build(&f.s, 0, &block);
  EXPECT_EQ(block.rounds, 8);
  EXPECT_EQ(block.round_numbers[7], 8);
  EXPECT_EQ(block.more, 1);
  EXPECT_EQ(block.rows[0].entrant, 0);
  EXPECT_EQ(block.rows[0].total, 80);
  standings_block_build(&f.s, 1, &block);
  EXPECT_EQ(block.rounds, 1);
  EXPECT_EQ(block.round_numbers[0], 9);
  EXPECT_EQ(block.scoring_events[0], 8);
  EXPECT_EQ(block.more, 0);
  EXPECT_EQ(block.rows[0].entrant, 1);
  EXPECT_EQ(block.rows[0].total, 40 + 200);
  EXPECT_EQ(block.rows[1].total, 80 + 100);
  EXPECT_EQ(f.cell(8, 1), "200 (1)");
}

TEST(Standings, BandNamesTheNextEventOrTheFinalStandings) {
  fixture_series f(3, "Spring Cup");
  char text[1100];
  standings_band_text(&f.s, text, sizeof text);
  EXPECT_STREQ(text, "Spring Cup Final Standings");
  standings_block block;
  standings_block_build(&f.s, 0, &block);
  EXPECT_EQ(block.rounds, 0);
  EXPECT_EQ(block.more, 0);
  ASSERT_EQ(block.row_count, 4);
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(block.rows[i].total, 0);
  f.add(1, {0, 1, 2, 3}, {0, 1, 2, 3});
  f.events[0].title = "Opening Round";
  standings_band_text(&f.s, text, sizeof text);
  EXPECT_STREQ(text, "Next Event: Opening Round");
  f.s.events_done = 1;
  standings_band_text(&f.s, text, sizeof text);
  EXPECT_STREQ(text, "Spring Cup Final Standings");
  // A title beyond 900 characters is cut there.
  std::string long_title(1000, 'x');
  f.s.title = long_title.c_str();
  standings_band_text(&f.s, text, sizeof text);
  EXPECT_EQ(strlen(text), 900 + strlen(" Final Standings"));
}

// ---------------------------------------------------------------- picture

// The menus drawn on a 640 x 480 window over black and read back (RGBA,
// the bottom row first); each frame is written as a PNG.
class SetupPictures : public ::testing::Test {
 protected:
  velk_context *ctx = nullptr;
  fixture::tree dir;
  const int W = 640, H = 480;
  std::vector<uint8_t> px;
  void SetUp() override {
    open_game_window_gl(dir.root, W, H, &ctx);
    ASSERT_NE(ctx, nullptr);
    ASSERT_NE(file_index_build(), nullptr);
    font_load_all();
    game_state.window_width = W;
    game_state.window_height = H;
    menu_selection = 0;
  }
  void TearDown() override {
    if (ctx) {
      app_set_window(nullptr);
      title_texture = 0;
      tex_flush(1);
      font_free_all();
      gl_delete_programs();
      velk_destroy_gl_window(ctx);
    }
    menu_screen = -1;
    series_list = nullptr;
    series_count = 0;
    files_shutdown();
    velk_log_close();
  }
  void frame(const char *name) {
    ASSERT_NE(velk_begin_frame(ctx), nullptr);
    scene_set_projection(W, H, 110);
    gl_use_program(GL_SLOT_UNLIT);
    qzglClearColor(0, 0, 0, 1);
    qzglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    menu_draw();
    gl_queue_run();
    px.assign((size_t)W * H * 4, 0);
    std::vector<uint8_t> rgb((size_t)W * H * 3);
    qzglPixelStorei(GL_PACK_ALIGNMENT, 1);
    qzglReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    velk_swap(ctx);
    for (size_t i = 0; i < (size_t)W * H; i++)
      memcpy(&rgb[3 * i], &px[4 * i], 3);
    std::string folder = std::string(TORVALE_BUILD_DIR) + "/test_output/frontend";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(img_write_png_rgb((folder + "/" + name + ".png").c_str(), rgb.data(), W, H));
  }
  // The pixel at (x, y), y from the top.
  const uint8_t *at(int x, int y) const { return &px[4 * ((size_t)(H - 1 - y) * W + x)]; }
};

TEST_F(SetupPictures, StandingsShowThePlayersNumberInLightBlueAndBandEverySecondRow) {
  fixture_series f(4);
  f.add(1, {1, 2, 3, 4, 0}, {1, 2, 3, 4, 0});  // the player won
  f.add(1, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4});
  f.s.events_done = 1;
  series_list = &f.s;
  series_count = 1;
  series_selected = 0;
  menu_screen = MENU_SCREEN_STANDINGS;
  frame("standings");

  // The window is the 32-unit panel: 15 pixels a unit. The table's rows,
  // 2/3 unit high, begin 9.917 units down; row r spans that + r .. r + 1.
  const double unit = H / 32.0, row = unit * 2 / 3, top = 9.917 * unit;
  auto row_y = [&](int r) { return (int)(top + row * (r + 0.5)); };
  // Right of the cells, only the bands: light on rows 1 and 3.
  int x = (int)(30 * unit);
  for (int r = 0; r < 5; r++) {
    int v = at(x, row_y(r))[0];
    if (r % 2)
      EXPECT_GT(v, 60) << r;
    else
      EXPECT_LT(v, 40) << r;
  }
  // The "No." column: light blue only on the player's row, the first.
  auto blue = [&](int r) {
    int n = 0;
    for (int y = (int)(top + row * r); y < (int)(top + row * (r + 1)); y++)
      for (int xx = (int)(2.33 * unit); xx < (int)(4.33 * unit); xx++) {
        const uint8_t *p = at(xx, y);
        n += p[2] > 150 && p[2] > p[0] + 25 && p[2] > p[1] + 25;
      }
    return n;
  };
  EXPECT_GT(blue(0), 5);
  for (int r = 1; r < 5; r++)
    EXPECT_EQ(blue(r), 0) << r;
}

TEST_F(SetupPictures, BikeSetupScreensLayTheirRowsOut) {
  const double unit = H / 32.0, step = 1.375 * unit;
  menu_screen = MENU_SCREEN_BIKE_SETUP;
  frame("bike_setup");
  // The right column begins half a unit below item 1; the second column
  // of switches is level with item 16.
  EXPECT_NEAR(setup_bike.rect.y1 - setup_bike.rect.y0, unit, 1);
  const menu_item *items;
  menu_screen_items(MENU_SCREEN_BIKE_SETUP, &items);
  widget_rect *r1 = menu_item_rect(&items[1]), *r16 = menu_item_rect(&items[16]), *r20 = menu_item_rect(&items[20]);
  EXPECT_NEAR(setup_bike.rect.y1, r1->y1 + 0.5 * unit, 1);
  EXPECT_EQ(r20->y0, r16->y0);
  EXPECT_NEAR(r20->x0 - r16->x0, 21.66 * unit, 1);
  EXPECT_NEAR(menu_item_rect(&items[10])->y0 - setup_textures[3].rect.y0, 1.875 * unit, 1);
  EXPECT_LT(menu_item_rect(&items[24])->y1, H);

  menu_screen = MENU_SCREEN_SUSPENSION;
  frame("suspension_setup");
  menu_screen_items(MENU_SCREEN_SUSPENSION, &items);
  // 40-unit rows; half a unit more before each group.
  const double small = H / 40.0;
  EXPECT_NEAR(menu_item_rect(&items[2])->y0 - menu_item_rect(&items[1])->y0, 1.375 * small, 1);
  EXPECT_NEAR(menu_item_rect(&items[8])->y0 - menu_item_rect(&items[7])->y0, 1.875 * small, 1);
  EXPECT_LT(menu_item_rect(&items[20])->y1, H);
  // The fork spring rate's value in grey on its row, right of the bar's
  // middle.
  widget_rect *rate = menu_item_rect(&items[5]);
  int grey = 0;
  for (int y = rate->y0; y < rate->y1; y++)
    for (int x = (int)(30 * small); x < rate->x1; x++) {
      const uint8_t *p = at(x, y);
      grey += p[0] > 90 && p[0] < 160 && abs(p[0] - p[2]) < 8;
    }
  EXPECT_GT(grey, 10);

  menu_screen = MENU_SCREEN_STABILITY;
  frame("stability_setup");
  menu_screen_items(MENU_SCREEN_STABILITY, &items);
  EXPECT_NEAR(menu_item_rect(&items[1])->y0 - back_to_bike_setup.rect.y0, 2.875 * unit, 1);
  EXPECT_NEAR(menu_item_rect(&items[16])->y0 - menu_item_rect(&items[1])->y0, 15 * step, 2);
}

}  // namespace
