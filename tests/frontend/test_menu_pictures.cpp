// The menu screens drawn on a real window (under Xvfb) and read back:
// the disclaimer's fade, the selected item's lighter box, the panel's
// place in a wide window, the new-race and graphics screens, the console
// scrolled back, the title's black bands, the hover selection, the series
// standings' bands and player's number, and the bike setup layouts. Every
// frame is written as a PNG to the build's test_output/frontend/.
#include "frontend/menu.h"
#include "frontend/menu_records.h"
#include "series_fixture.h"

#include "core/app.h"
#include "core/console.h"
#include "core/core_fixture.h"
#include "core/file_index.h"
#include "core/loading.h"
#include "core/startup.h"
#include "game/game_gl_fixture.h"
#include "game/input_dispatch.h"
#include "game/menu_hooks.h"
#include "game/scene.h"
#include "game/series.h"
#include "game/splash.h"
#include "platform/velk.h"
#include "render/font.h"
#include "render/gl.h"
#include "render/gl_queue.h"
#include "render/gl_shaders.h"
#include "render/image_png.h"
#include "render/tex.h"
#include "state/game_state.h"
#include "state/settings.h"
#include "state/setup_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// A frame read back: RGBA rows, the bottom row first.
struct picture {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  // The pixel at (x, y) with y measured from the top, as hit rectangles are.
  const uint8_t *at(int x, int y) const { return &px[4 * ((size_t)(h - 1 - y) * w + x)]; }
  int brightest(int x0, int y0, int x1, int y1) const {
    int best = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) {
        const uint8_t *p = at(x, y);
        int v = std::min(std::min(p[0], p[1]), p[2]);
        best = std::max(best, v);
      }
    return best;
  }
  int count(int x0, int y0, int x1, int y1, bool (*test)(const uint8_t *)) const {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++)
        n += test(at(x, y));
    return n;
  }
};

class MenuPictures : public ::testing::Test {
 protected:
  velk_context *ctx = nullptr;
  fixture::tree dir;
  int W = 0, H = 0;

  void TearDown() override {
    close();
    menu_screen = -1;
    menu_selection = 0;
    game_clock = 0;
    console_scroll = 0;
    files_shutdown();
    velk_log_close();
  }

  void open(int w, int h) {
    W = w;
    H = h;
    open_game_window_gl(dir.root, w, h, &ctx);
    ASSERT_NE(ctx, nullptr);
    ASSERT_NE(file_index_build(), nullptr);
    font_load_all();
    game_state.window_width = w;
    game_state.window_height = h;
  }

  void close() {
    if (!ctx)
      return;
    app_set_window(nullptr);
    title_texture = 0;
    tex_flush(1);
    font_free_all();
    gl_delete_programs();
    velk_destroy_gl_window(ctx);
    ctx = nullptr;
  }

  // A black frame with the open menu over it, read back and written.
  picture frame(const char *name, void (*draw)() = menu_draw) {
    EXPECT_NE(velk_begin_frame(ctx), nullptr);
    scene_set_projection(W, H, 110);
    gl_use_program(GL_SLOT_UNLIT);
    qzglClearColor(0, 0, 0, 1);
    qzglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw();
    gl_queue_run();
    picture p;
    p.w = W;
    p.h = H;
    p.px.resize((size_t)W * H * 4);
    qzglPixelStorei(GL_PACK_ALIGNMENT, 1);
    qzglReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, p.px.data());
    std::vector<uint8_t> rgb((size_t)W * H * 3);
    for (size_t i = 0; i < (size_t)W * H; i++)
      memcpy(&rgb[3 * i], &p.px[4 * i], 3);
    std::string folder = std::string(TORVALE_BUILD_DIR) + "/test_output/frontend";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(img_write_png_rgb((folder + "/" + name + ".png").c_str(), rgb.data(), W, H));
    velk_swap(ctx);
    return p;
  }
};

bool greenish(const uint8_t *p) { return p[1] > p[0] + 30 && p[1] > p[2] + 30; }
bool reddish(const uint8_t *p) { return p[0] > 150 && p[1] < 60 && p[2] < 60; }
bool lit(const uint8_t *p) { return p[0] > 90; }

TEST_F(MenuPictures, DisclaimerShowsThenFadesAndIsGoneBy10Seconds) {
  open(640, 480);
  menu_screen = MENU_SCREEN_MAIN;
  // The disclaimer's lines: the bottom 3/40 of the window, left of the
  // build text in the corner.
  int y0 = H - 3 * H / 40, x0 = W / 10, x1 = W * 6 / 10;
  struct {
    double clock;
    int low, high;
    const char *name;
  } cases[] = {{5, 235, 255, "main_menu_5s"}, {9.5, 110, 170, "main_menu_9_5s"}, {11, 0, 60, "main_menu_11s"}};
  for (auto c : cases) {
    game_clock = c.clock;
    picture p = frame(c.name);
    int b = p.brightest(x0, y0, x1, H);
    EXPECT_GE(b, c.low) << c.clock;
    EXPECT_LE(b, c.high) << c.clock;
  }
}

TEST_F(MenuPictures, TheSelectedItemsBoxIsLighter) {
  open(640, 480);
  menu_screen = MENU_SCREEN_MAIN;
  game_clock = 20;
  menu_selection = 2;
  picture p = frame("main_menu_selected");
  // Inside each box, clear of its centred label.
  auto box = [&](int item) {
    const widget_rect &r = main_menu_buttons[item].rect;
    return (int)p.at(r.x0 + 4, (r.y0 + r.y1) / 2)[0];
  };
  EXPECT_GT(box(2), box(1) + 60);
  EXPECT_GT(box(2), box(3) + 60);
  EXPECT_NEAR(box(1), box(3), 2);
}

TEST_F(MenuPictures, WideWindowCentresThePanel) {
  open(1280, 720);
  menu_screen = MENU_SCREEN_MAIN;
  game_clock = 20;
  frame("main_menu_1280x720");
  EXPECT_NEAR(main_menu_buttons[0].rect.x0, 160, 1);
  // Nine rows, one row step (1.375 of 32 units of 720 px) apart.
  EXPECT_NEAR(main_menu_buttons[8].rect.y0 - main_menu_buttons[0].rect.y0, 8 * 1.375 * 720 / 32, 2);
}

TEST_F(MenuPictures, TheBackgroundGreysTheViewAndCarriesTheBuildText) {
  open(640, 480);
  menu_screen = MENU_SCREEN_MAIN;
  game_clock = 20;
  picture p = frame("main_menu_background");
  // Grey 0.2 at half alpha over black, away from every button.
  const uint8_t *q = p.at(W - 20, H / 2);
  EXPECT_NEAR(q[0], 26, 2);
  EXPECT_NEAR(q[2], 26, 2);
  // The build text in the bottom-right corner, one line of 32.
  EXPECT_GT(p.count(W - W / 4, H - H / 32, W, H, lit), 10);
}


TEST_F(MenuPictures, NewRaceScreenWithItsGatePanel) {
  open(640, 480);
  menu_screen = MENU_SCREEN_NEW_RACE;
  menu_selection = 0;
  picture p = frame("new_race");
  const widget_rect &s = start_button.rect;
  EXPECT_GT(p.count(s.x0 + 1, s.y0 + 1, s.x1 - 1, s.y1 - 1, greenish), (s.x1 - s.x0) * (s.y1 - s.y0) / 3);
  // Gate 1 and Gate 21 side by side, Gate 20 at the left column's foot.
  EXPECT_EQ(gate_choices[0].rect.y0, gate_choices[20].rect.y0);
  EXPECT_GT(gate_choices[20].rect.x0, gate_choices[0].rect.x1);
  EXPECT_GT(gate_choices[19].rect.y0, gate_choices[0].rect.y0);
  EXPECT_LT(gate_choices[19].rect.y1, H);
  // The right column starts on the back button's row.
  EXPECT_EQ(setting_track.rect.y0, back_to_main.rect.y0);
}

TEST_F(MenuPictures, GraphicsScreenWithItsNoticeInRed) {
  open(640, 480);
  menu_screen = MENU_SCREEN_GRAPHICS;
  picture p = frame("graphics_sound");
  EXPECT_GT(p.count(0, 0, W, H, reddish), 50);
  // The first video row lies under the last preset button.
  EXPECT_GT(setting_video_mode.rect.y0, preset_buttons[3].rect.y1);
  EXPECT_LT(setting_comp_volume.rect.y1, H);
}

TEST_F(MenuPictures, ConsoleScrolledBackShowsTheOldestLinesAndTheMarker) {
  open(640, 480);
  console_clear();
  console_lines.write_index = 0;
  for (int i = 0; i < 49; i++)
    console_print("oldest line");
  console_lines.write_index = 0;  // the ring has wrapped: entries 0..48 are the oldest
  menu_screen = MENU_SCREEN_CONSOLE;
  int marker_y = 49 * H / 53;  // top of line 49 (line 0 ends 1 unit down)
  console_scroll = 0;
  picture now = frame("console_now");
  console_scroll = 950;
  picture back = frame("console_back_950");
  int text_rows = (int)(40.0f * H / 53);
  EXPECT_EQ(now.count(0, 0, W, text_rows, lit), 0) << "the newest 50 entries are empty";
  EXPECT_GT(back.count(0, 0, W, text_rows, lit), 400);
  // The marker: five carets centred on line 49.
  int marker = back.count(W / 4, marker_y - 2, W * 3 / 4, marker_y + H / 53 + 2, lit);
  EXPECT_GT(marker, 4);
  EXPECT_EQ(now.count(W / 4, marker_y - 2, W * 3 / 4, marker_y + H / 53 + 2, lit), 0);
  console_clear();
}

TEST_F(MenuPictures, RosterTableOnlyWhileRacingOnAServer) {
  open(640, 480);
  menu_screen = MENU_SCREEN_MULTIPLAYER;
  menu_selection = 0;
  static int state;
  menu_net.socket_open = [] { return 1; };
  menu_net.connection_state = [] { return state; };
  menu_net.roster_status = [](int32_t slot) { return slot == 3 ? 1 : slot == 7 ? 5 : slot == 9 ? 2 : 0; };
  menu_net.slot_ping = [](int32_t) { return 12; };
  menu_net.rider_number = [](int32_t) -> const char * { return "123456"; };
  menu_net.bike_model = [](int32_t) -> const char * { return "cr125"; };
  state = 5;  // still connecting
  picture connecting = frame("multiplayer_connecting");
  state = 11;
  picture racing = frame("multiplayer_racing");
  menu_net = {};
  EXPECT_STREQ(connect_button.label, "Disconnect");
  // Below the server field: the header band, then two listed riders, the
  // second on a light band.
  const widget_rect &f = setting_server_name.rect;
  int unit = H / 32;
  auto band_row = [&](const picture &p, int line) {
    int y = f.y1 + (int)((2.375 + line) * unit) - unit / 2;
    return (int)p.at(W / 2 + 40, y)[0];
  };
  EXPECT_EQ(band_row(connecting, 0), band_row(connecting, 2));
  EXPECT_GT(band_row(racing, 2), band_row(racing, 1) + 30) << "the second rider's band";
  EXPECT_NEAR(band_row(racing, 3), band_row(connecting, 3), 2) << "slot 9 (status 2) is not listed";
  connect_button.label = "Connect";
}

bool drawn(const widget_rect &r) { return r.x0 >= 0 && r.x1 > r.x0 && r.y1 > r.y0; }

TEST_F(MenuPictures, ShortListsLeaveEntriesUndrawnAndPageButtonsFollowTheSeriesCount) {
  open(640, 480);
  // The demo list: no demos, both page buttons still there.
  demo_list_page(0);
  menu_screen = MENU_SCREEN_DEMOS;
  frame("demo_list_empty");
  for (const widget_button &b : demo_list.entries)
    EXPECT_EQ(b.rect.x0, -1);
  EXPECT_TRUE(drawn(prev_page_button.rect));
  EXPECT_TRUE(drawn(next_page_button.rect));
  EXPECT_GT(next_page_button.rect.y0, prev_page_button.rect.y1);
  // The series list: Next Page only before the last page, Prev Page only
  // after the first.
  series s[21] = {};
  for (series &one : s)
    one.title = "Cup";
  series_list = s;
  struct {
    int32_t count, page;
    bool prev, next;
    int shown;
  } cases[] = {{20, 0, false, false, 20}, {21, 0, false, true, 20}, {21, 1, true, false, 1}};
  menu_screen = MENU_SCREEN_SERIES;
  for (auto c : cases) {
    series_count = c.count;
    series_list_page(c.page);
    frame("series_list");
    EXPECT_EQ(drawn(prev_page_button.rect), c.prev) << c.count << "/" << c.page;
    EXPECT_EQ(drawn(next_page_button.rect), c.next) << c.count << "/" << c.page;
    int shown = 0;
    for (const widget_button &b : series_list_entries.entries)
      shown += drawn(b.rect);
    EXPECT_EQ(shown, c.shown);
  }
  series_list = nullptr;
  series_count = 0;
  series_list_page(0);
}

TEST_F(MenuPictures, EveryScreenDrawsItsItemsAndOtherIdsDrawNothing) {
  open(640, 480);
  for (int32_t screen = -1; screen <= 19; screen++) {
    menu_screen = screen;
    menu_selection = 0;
    const menu_item *items;
    int32_t n = menu_screen_items(screen, &items);
    for (int32_t i = 0; i < n; i++)
      *menu_item_rect(&items[i]) = {-2, -2, -2, -2};
    std::string name = "screen_" + std::to_string(screen);
    picture p = frame(name.c_str());
    int any = p.count(0, 0, W, H, [](const uint8_t *q) { return q[0] > 0 || q[1] > 0 || q[2] > 0; });
    bool has_screen = (screen >= 0 && screen <= 13) || screen == 16 || screen == 18;
    EXPECT_EQ(any > 0, has_screen) << name;
    // Item 0 (the back button, the first main-menu button, the console's
    // input) is drawn wherever there are items.
    if (n > 0) {
      EXPECT_TRUE(drawn(*menu_item_rect(&items[0]))) << name;
    }
  }
}

void draw_title() { splash_draw(""); }

TEST_F(MenuPictures, ATitleWiderThan2To1LeavesBlackBands) {
  open(1200, 400);
  title_texture = (int32_t)tex_load("!@title.png");
  ASSERT_NE(title_texture, 0);
  picture p = frame("title_wide", draw_title);
  // The whole 2:1 picture over the full height: 800 of the 1200 columns,
  // with 200 black columns on either side.
  bool (*any)(const uint8_t *) = [](const uint8_t *q) { return q[0] > 8 || q[1] > 8 || q[2] > 8; };
  EXPECT_GT(p.count(W / 2 - 20, 0, W / 2 + 20, H - 40, any), 0);
  EXPECT_EQ(p.count(0, 0, 190, H / 2, any), 0) << "a band on the left";
  EXPECT_EQ(p.count(W - 190, 0, W, H / 2, any), 0) << "a band on the right";
  // A narrow window cuts the sides instead: picture from edge to edge.
  close();
  open(400, 400);
  title_texture = (int32_t)tex_load("!@title.png");
  picture q = frame("title_narrow", draw_title);
  EXPECT_GT(q.count(0, 0, 4, H - 40, any), 0);
  EXPECT_GT(q.count(W - 4, 0, W, H - 40, any), 0);
}

TEST_F(MenuPictures, HoveringItem3SelectsIt) {
  open(640, 480);
  menu_hooks = {menu_draw, menu_key, menu_item_at_mouse};
  menu_screen = MENU_SCREEN_MAIN;
  menu_selection = 0;
  frame("hover_before");
  const widget_rect &r = main_menu_buttons[3].rect;
  input_menu_pointer((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
  EXPECT_EQ(menu_selection, 3);
  // Off every item the selection stays.
  input_menu_pointer(2, 2);
  EXPECT_EQ(menu_selection, 3);
  picture p = frame("hover_item_3");
  EXPECT_GT(p.at(r.x0 + 4, (r.y0 + r.y1) / 2)[0], 150);
  menu_hooks = {};
}

// ---------------------------------------------------------------- standings and setup

TEST_F(MenuPictures, StandingsShowThePlayersNumberInLightBlueAndBandEverySecondRow) {
  open(640, 480);
  standings_fixture::fixture_series f(4);
  f.add(1, {1, 2, 3, 4, 0}, {1, 2, 3, 4, 0});  // the player won
  f.add(1, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4});
  f.s.events_done = 1;
  series_list = &f.s;
  series_count = 1;
  series_selected = 0;
  menu_screen = MENU_SCREEN_STANDINGS;
  picture p = frame("standings");
  series_list = nullptr;
  series_count = 0;

  // The window is the 32-unit panel: 15 pixels a unit. The table's rows,
  // 2/3 unit high, begin 9.917 units down; row r spans that + r .. r + 1.
  const double unit = H / 32.0, row = unit * 2 / 3, top = 9.917 * unit;
  auto row_y = [&](int r) { return (int)(top + row * (r + 0.5)); };
  // Right of the cells, only the bands: light on rows 1 and 3.
  int x = (int)(30 * unit);
  for (int r = 0; r < 5; r++) {
    int v = p.at(x, row_y(r))[0];
    if (r % 2)
      EXPECT_GT(v, 60) << r;
    else
      EXPECT_LT(v, 40) << r;
  }
  // The "No." column: light blue only on the player's row, the first.
  auto blue = [&](int r) {
    return p.count((int)(2.33 * unit), (int)(top + row * r), (int)(4.33 * unit), (int)(top + row * (r + 1)),
                   [](const uint8_t *q) { return q[2] > 150 && q[2] > q[0] + 25 && q[2] > q[1] + 25; });
  };
  EXPECT_GT(blue(0), 5);
  for (int r = 1; r < 5; r++)
    EXPECT_EQ(blue(r), 0) << r;
}

TEST_F(MenuPictures, BikeSetupScreensLayTheirRowsOut) {
  open(640, 480);
  const double unit = H / 32.0, step = 1.375 * unit;
  menu_screen = MENU_SCREEN_BIKE_SETUP;
  frame("bike_setup");
  // The right column begins half a unit below item 1; the second column
  // of switches is level with item 16.
  const menu_item *items;
  menu_screen_items(MENU_SCREEN_BIKE_SETUP, &items);
  widget_rect *r1 = menu_item_rect(&items[1]), *r16 = menu_item_rect(&items[16]), *r20 = menu_item_rect(&items[20]);
  EXPECT_NEAR(setup_bike.rect.y1 - setup_bike.rect.y0, unit, 1);
  EXPECT_NEAR(setup_bike.rect.y1, r1->y1 + 0.5 * unit, 1);
  EXPECT_EQ(r20->y0, r16->y0);
  EXPECT_NEAR(r20->x0 - r16->x0, 21.66 * unit, 1);
  EXPECT_NEAR(menu_item_rect(&items[10])->y0 - setup_textures[3].rect.y0, 1.875 * unit, 1);
  EXPECT_LT(menu_item_rect(&items[24])->y1, H);

  menu_screen = MENU_SCREEN_SUSPENSION;
  picture p = frame("suspension_setup");
  menu_screen_items(MENU_SCREEN_SUSPENSION, &items);
  // 40-unit rows; half a unit more before each group.
  const double small = H / 40.0;
  EXPECT_NEAR(menu_item_rect(&items[2])->y0 - menu_item_rect(&items[1])->y0, 1.375 * small, 1);
  EXPECT_NEAR(menu_item_rect(&items[8])->y0 - menu_item_rect(&items[7])->y0, 1.875 * small, 1);
  EXPECT_LT(menu_item_rect(&items[20])->y1, H);
  // The fork spring rate's value in grey on its row, over the bar's right
  // half.
  widget_rect *rate = menu_item_rect(&items[5]);
  EXPECT_GT(p.count((int)(30 * small), rate->y0, rate->x1, rate->y1,
                    [](const uint8_t *q) { return q[0] > 90 && q[0] < 160 && abs(q[0] - q[2]) < 8; }),
            10);

  menu_screen = MENU_SCREEN_STABILITY;
  frame("stability_setup");
  menu_screen_items(MENU_SCREEN_STABILITY, &items);
  EXPECT_NEAR(menu_item_rect(&items[1])->y0 - back_to_bike_setup.rect.y0, 2.875 * unit, 1);
  EXPECT_NEAR(menu_item_rect(&items[16])->y0 - menu_item_rect(&items[1])->y0, 15 * step, 2);
}

}  // namespace
