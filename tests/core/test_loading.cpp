// The loading screen's busy ring on a real window (under Xvfb): input is
// dropped, frames are drawn at most 16 times a second.
#include "core/app.h"
#include "core/loading.h"
#include "platform/velk.h"

#include <gtest/gtest.h>

#include <vector>

static int draws, last_count, last_width;

static void record_draw(int busy_count, int width, int) {
  draws++;
  last_count = busy_count;
  last_width = width;
}

TEST(Loading, BusyTickWithoutAWindowOnlyCounts) {
  loading_set_busy_draw(record_draw);
  loading_busy_tick();
  loading_busy_tick();
  EXPECT_EQ(loading_busy_count(), 2);
  EXPECT_EQ(draws, 0);
}

TEST(Loading, BusyTickDropsInputAndThrottlesFrames) {
  velk_context *ctx = velk_create_gl_window("busy", 160, 120, 32, 0, 24, 0, 0);
  ASSERT_NE(ctx, nullptr) << velk_last_error();
  // Wait for the window to be shown, as start-up does.
  velk_frame_info *frame = nullptr;
  for (int i = 0; i < 200 && !(frame = velk_begin_frame(ctx)); i++) {
    uint32_t code;
    int pressed;
    while (velk_next_event(ctx, &code, &pressed)) {
    }
    velk_sleep(0, 10000);
  }
  ASSERT_NE(frame, nullptr);
  velk_swap(ctx);
  app_set_window(ctx);
  loading_set_busy_draw(record_draw);
  velk_event_post_now(ctx, VELK_KEY_BASE + 0x2d, 1);
  velk_event_post_now(ctx, VELK_KEY_BASE + 0x2d, 0);
  // Taken before the tick that draws, so every tick below falls within
  // 1/16 s of that frame even when the machine is slow to come back.
  int64_t start = velk_time_ms();
  loading_busy_tick();
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(last_count, 1);
  EXPECT_EQ(last_width, 160);
  uint32_t code;
  int pressed;
  EXPECT_FALSE(velk_next_event(ctx, &code, &pressed));
  // Ticks within 1/16 s of the last frame draw nothing more. A busy host
  // may hold a tick up past that, when a second frame is due: only ticks
  // that ended inside the window are judged.
  int ticks = 1;
  while (velk_time_ms() - start < 40) {
    loading_busy_tick();
    ticks++;
    if (velk_time_ms() - start < 62) {
      EXPECT_EQ(draws, 1);
    }
  }
  velk_sleep(0, 70000);
  loading_busy_tick();
  ticks++;
  EXPECT_EQ(draws, 2);
  EXPECT_EQ(last_count, ticks);
  app_set_window(nullptr);
  velk_destroy_gl_window(ctx);
}

// A close (the close box; SIGINT and SIGTERM before the game caught them
// itself) given during a load must survive every discard of the load's
// input, and nothing else may.
TEST(Loading, DiscardingInputKeepsACloseEvent) {
  velk_context *ctx = velk_create_gl_window("discard", 160, 120, 32, 0, 24, 0, 0);
  ASSERT_NE(ctx, nullptr) << velk_last_error();
  app_set_window(ctx);
  struct case_t {
    const char *what;
    std::vector<uint32_t> codes;  // all pressed
    int closes_left;
  } cases[] = {
      {"keys only", {VELK_KEY_BASE + 0x1e, VELK_KEY_BASE + 0x1f, 'a'}, 0},
      {"close between keys", {VELK_KEY_BASE + 0x1e, VELK_CLOSE, 'b'}, 1},
      {"close first, twice", {VELK_CLOSE, VELK_KEY_BASE + 0x10, VELK_CLOSE}, 1},
      {"close alone", {VELK_CLOSE}, 1},
  };
  for (const case_t &c : cases) {
    for (uint32_t code : c.codes)
      velk_event_post_now(ctx, code, 1);
    // Two loading steps in a row, as a track load makes many.
    loading_discard_input();
    loading_busy_tick();
    int closes = 0, others = 0;
    uint32_t code;
    int pressed;
    while (velk_next_event(ctx, &code, &pressed))
      (code == VELK_CLOSE && pressed ? closes : others)++;
    EXPECT_EQ(closes, c.closes_left) << c.what;
    EXPECT_EQ(others, 0) << c.what;
  }
  app_set_window(nullptr);
  velk_destroy_gl_window(ctx);
}
