// The frame loop's pause banner on a real window (under Xvfb): "Paused" in
// white, centred on the second of 30 lines while the race is paused,
// nothing with "--hidden-pause" or while running. Frames are written as
// PNGs beside the build.
#include "core/file_index.h"
#include "game/frame_loop.h"
#include "game/game_gl_fixture.h"
#include "game/net_hooks.h"
#include "state/run_options.h"
#include "game/scene.h"

namespace {

class PauseBannerGL : public GameWindowGL {
 protected:
  void TearDown() override {
    paused = 0;
    start_options.show_pause_banner = 1;
    GameWindowGL::TearDown();
  }
  // A black frame with the banner as the pause state asks.
  std::vector<uint8_t> frame(const char *name, int is_paused, int show) {
    EXPECT_NE(velk_begin_frame(ctx), nullptr);
    scene_set_projection(W, H, 110);
    gl_use_program(GL_SLOT_UNLIT);
    qzglClearColor(0, 0, 0, 1);
    qzglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    paused = is_paused;
    start_options.show_pause_banner = show;
    frame_draw_pause_banner();
    std::vector<uint8_t> px = read_frame(name);
    velk_swap(ctx);
    return px;
  }
};

struct white_count {
  int in_line = 0, elsewhere = 0;
  double sum_x = 0;
};

// White pixels on line `line` (0 the top) of 30, with a margin of 2 pixels,
// and anywhere else.
white_count count_white(const std::vector<uint8_t> &px, int line) {
  white_count c;
  for (int row = 0; row < H; row++) {
    int y = H - 1 - row;  // read back bottom row first
    for (int x = 0; x < W; x++) {
      const uint8_t *p = &px[4 * ((size_t)row * W + x)];
      if (p[0] < 200 || p[1] < 200 || p[2] < 200)
        continue;
      if (y >= line * H / 30 - 2 && y < (line + 1) * H / 30 + 2) {
        c.in_line++;
        c.sum_x += x;
      } else {
        c.elsewhere++;
      }
    }
  }
  return c;
}

TEST_F(PauseBannerGL, PausedStandsCentredOnTheSecondLine) {
  ASSERT_NE(file_index_build(), nullptr);
  font_load_all();
  white_count shown = count_white(frame("pause_banner", 1, 1), 1);
  EXPECT_GT(shown.in_line, 40) << "no banner";
  EXPECT_EQ(shown.elsewhere, 0) << "white outside the second line";
  if (shown.in_line > 0) {
    EXPECT_NEAR(shown.sum_x / shown.in_line, W / 2.0, W / 20.0) << "not centred";
  }

  white_count hidden = count_white(frame("pause_banner_hidden", 1, 0), 1);
  EXPECT_EQ(hidden.in_line + hidden.elsewhere, 0) << "--hidden-pause hides it";
  white_count running = count_white(frame("pause_banner_running", 0, 1), 1);
  EXPECT_EQ(running.in_line + running.elsewhere, 0) << "no banner while the race runs";
}

int socket_is_open() { return 1; }

TEST_F(PauseBannerGL, WarmupStandsOnTheLineAboveTheLastWhileOnlyWatching) {
  ASSERT_NE(file_index_build(), nullptr);
  font_load_all();
  auto warmup = [&](const char *name, int local_view) {
    EXPECT_NE(velk_begin_frame(ctx), nullptr);
    scene_set_projection(W, H, 110);
    gl_use_program(GL_SLOT_UNLIT);
    qzglClearColor(0, 0, 0, 1);
    qzglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    frame_draw_warmup_banner(local_view);
    std::vector<uint8_t> px = read_frame(name);
    velk_swap(ctx);
    return count_white(px, 28);
  };
  net_hooks_table saved = net_hooks;
  net_hooks.socket_open = socket_is_open;
  grid_position = NO_SLOT;
  white_count shown = warmup("warmup_banner", 1);
  EXPECT_GT(shown.in_line, 40) << "no banner";
  EXPECT_EQ(shown.elsewhere, 0);
  white_count remote = warmup("warmup_banner_remote_view", 0);
  EXPECT_EQ(remote.in_line + remote.elsewhere, 0) << "a remote rider is viewed";
  grid_position = 0;
  white_count racing = warmup("warmup_banner_racing", 1);
  EXPECT_EQ(racing.in_line + racing.elsewhere, 0) << "the client races";
  net_hooks = saved;
  white_count offline = warmup("warmup_banner_offline", 1);
  EXPECT_EQ(offline.in_line + offline.elsewhere, 0);
  grid_position = NO_SLOT;
}

}  // namespace
