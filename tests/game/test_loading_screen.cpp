// The loading screen's drawing on a real window (under Xvfb): the busy row
// that shows its counter bit by bit, the title screen under a step text,
// and the busy ticks of long steps drawing through the registered drawer.
// Each frame read back is also written as a PNG beside the build.
#include "core/file_index.h"
#include "game/game_gl_fixture.h"
#include "game/loading.h"
#include "game/scene.h"
#include "game/script_host.h"
#include "game/splash.h"
#include "state/game_state.h"

TEST_F(GameWindowGL, BusyRowShowsTheCounterBitByBit) {
  ASSERT_NE(velk_begin_frame(ctx), nullptr);
  scene_set_projection(W, H, 110);
  // The first busy frame ever fades the row in from nothing.
  loading_busy_draw(5);
  std::vector<uint8_t> faded = read_frame("loading_busy_first");
  velk_swap(ctx);
  float v = game_state.view_tan_y;
  // The glow fades from grey 0.5 in the middle to 0.25 at 2 V.
  auto glow = [&](float x, float y) { return 255 * (0.5 - 0.125 * std::sqrt(x * x + y * y) / v); };
  EXPECT_NEAR(red_at(faded, v, 0), glow(v, 0), 3) << "no square before the fade-in";

  velk_sleep(0, 600000);
  ASSERT_NE(velk_begin_frame(ctx), nullptr);
  scene_set_projection(W, H, 110);
  const uint32_t count = 0x80000005u;  // bits 0, 2 and 31
  loading_busy_draw(count);
  std::vector<uint8_t> px = read_frame("loading_busy");
  velk_swap(ctx);
  // Square j sits at x = V (1 - j / 16): bit 0 at the right end.
  for (int j = 0; j < 32; j++) {
    int expected = (count >> j) & 1 ? 223 : 191;  // grey 0.875 lit, 0.75 dark
    EXPECT_NEAR(red_at(px, v * (1 - j / 16.0f), 0), expected, 1) << "square " << j;
  }
  // Between and around the squares, the glow.
  struct point {
    float x, y;
  } points[] = {{0, 0.5f * v}, {0, -0.9f * v}, {0.7f * v, 0.7f * v}, {-1.3f * v, 0.95f * v}, {v * 31 / 32, 0}};
  for (const point &p : points)
    EXPECT_NEAR(red_at(px, p.x, p.y), glow(p.x, p.y), 3) << p.x / v << ", " << p.y / v;
}

TEST_F(GameWindowGL, TitleScreenUnderTheStepText) {
  ASSERT_NE(file_index_build(), nullptr);
  font_load_all();
  ASSERT_NE(velk_begin_frame(ctx), nullptr);
  scene_set_projection(W, H, 110);
  splash_draw("Loading terrain");
  std::vector<uint8_t> px = read_frame("loading_title");
  velk_swap(ctx);
  auto count_in = [&](int x0, int y0, int x1, int y1, auto test) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++)
        n += test(&px[4 * ((size_t)y * W + x)]);
    return n;
  };
  auto white = [](const uint8_t *p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
  auto lit = [](const uint8_t *p) { return p[0] > 60; };
  // The step text: white on the top line (rows are bottom first), the
  // top-left corner of a line 1/25 of the window high.
  EXPECT_GT(count_in(0, H - H / 25, W / 3, H, white), 30);
  EXPECT_EQ(count_in(0, H - 2 * H / 25 - 4, W / 3, H - H / 25 - 4, white), 0) << "one line only";
  // The build text in the bottom-right corner, in grey, not white.
  EXPECT_GT(count_in(W - W / 4, 0, W, H / 32 + 2, lit), 10);
  EXPECT_EQ(count_in(W - W / 4, 0, W, H / 32 + 2, white), 0);
  // Black elsewhere at the left edge.
  EXPECT_EQ(count_in(0, H / 4, 8, H / 2, lit), 0);
}

TEST_F(GameWindowGL, BusyTicksDrawThroughTheRegisteredDrawer) {
  game_state.view_tan_x = game_state.view_tan_y = 0;
  loading_busy_tick();
  EXPECT_EQ(game_state.view_tan_y, 0) << "nothing draws before the loading screen starts";
  velk_sleep(0, 70000);
  loading_screen_start();
  loading_busy_tick();
  // The drawer set the projection for the window's drawable.
  float tx, ty;
  scene_view_extents(W, H, 110, &tx, &ty);
  EXPECT_FLOAT_EQ(game_state.view_tan_y, ty);
  EXPECT_FLOAT_EQ(game_state.view_tan_x, tx);
}

TEST(SceneProjection, ExtentsKeepTheFieldOfViewAt4To3) {
  struct extent_case {
    int w, h;
    float fov, tan_x, tan_y;
  } cases[] = {
      {640, 480, 90, 1.0f, 0.75f},       // 4:3: horizontal field of view
      {480, 480, 90, 1.0f, 1.0f},        // narrower: still horizontal
      {1280, 480, 90, 2.0f, 0.75f},      // wider: the vertical extent of 4:3
      {800, 600, 120, 1.7320508f, 1.2990381f},
  };
  for (const extent_case &c : cases) {
    float tx, ty;
    scene_view_extents(c.w, c.h, c.fov, &tx, &ty);
    EXPECT_NEAR(tx, c.tan_x, 1e-5) << c.w << "x" << c.h;
    EXPECT_NEAR(ty, c.tan_y, 1e-5) << c.w << "x" << c.h;
  }
}

// The close box while a track script's top-level code runs: the loading
// screen's input check sees it, the script stops at once (its own limit is
// a minute here) and the close stays queued for the frame loop.
TEST_F(GameWindowGL, CloseBoxStopsALoadingScript) {
  int saved = script_limit_load_ms;
  script_limit_load_ms = 60000;
  quit_requested = 0;
  fixture::write_file(dir.user + "track/frills.js",
                      "for (;;) /^(a|a)*$/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!');");
  velk_event_post_now(ctx, VELK_CLOSE, 1);
  int64_t start = velk_time_ms();
  EXPECT_EQ(script_load("@track/frills.js"), 1);
  EXPECT_LT(velk_time_ms() - start, 5000);
  EXPECT_EQ(quit_requested, 1);
  uint32_t code = 0;
  int pressed = 0;
  EXPECT_TRUE(velk_next_event(ctx, &code, &pressed));
  EXPECT_EQ(code, (uint32_t)VELK_CLOSE);
  script_unload();
  quit_requested = 0;
  script_limit_load_ms = saved;
}
