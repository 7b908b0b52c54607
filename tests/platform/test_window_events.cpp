// What the SDL window hands the game: system events turned into velk
// events, work done at the event pump while a frame is held, mode requests.
#include "platform/velk.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

namespace {

struct got_event {
  uint32_t code;
  int pressed;
  int64_t ms;  // platform milliseconds of the stamp
};

class WindowEvents : public ::testing::Test {
 protected:
  velk_context *ctx = nullptr;

  void SetUp() override {
    ctx = velk_create_gl_window("Torvale events", 320, 240, 32, 0, 24, 0, 0);
    ASSERT_NE(ctx, nullptr) << velk_last_error();
    drain();
  }
  void TearDown() override { velk_destroy_gl_window(ctx); }

  SDL_Window *window() { return (SDL_Window *)velk_window_handle(ctx); }

  std::vector<got_event> drain() {
    std::vector<got_event> out;
    uint32_t code;
    int pressed;
    int32_t s, u;
    while (velk_next_event_timed(ctx, &code, &pressed, &s, &u))
      out.push_back({code, pressed, (int64_t)s * 1000 + u / 1000});
    return out;
  }
  // A frame, once the window is mapped.
  velk_frame_info *frame() {
    for (int i = 0; i < 200; i++) {
      drain();
      if (velk_frame_info *f = velk_begin_frame(ctx))
        return f;
      velk_sleep(0, 10000);
    }
    return nullptr;
  }
  void push_key(SDL_Scancode sc, int down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(window());
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
};

// The window procedure of a single-threaded window runs inside the event
// read, on the thread that may hold the frame: it must not wait on a lock
// that thread already owns.
TEST_F(WindowEvents, PumpingInsideAFrameDoesNotHang) {
  ASSERT_NE(frame(), nullptr);
  alarm(5);  // a self-deadlock ends the test instead of hanging it
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.windowID = SDL_GetWindowID(window());
  e.window.data1 = 320;
  e.window.data2 = 240;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  drain();
  int w = 0, h = 0;
  velk_window_size(ctx, &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  velk_request_mode(ctx, 300, 200, 0);
  drain();
  alarm(0);
  EXPECT_NE(velk_swap(ctx), 0);
  // The frame mutex is free again for the next frame.
  EXPECT_NE(frame(), nullptr);
  velk_swap(ctx);
}

}  // namespace
