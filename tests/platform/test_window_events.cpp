// What the SDL window hands the game: system events turned into velk
// events, work done at the event pump while a frame is held, mode requests.
#include "platform/velk.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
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
  // sym is the layout's key (what Ctrl+letter goes by), mod the modifiers
  // held.
  void push_key(SDL_Scancode sc, int down, SDL_Keycode sym = SDLK_UNKNOWN, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(window());
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  void push_text(const char *utf8) {
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    t.text.windowID = SDL_GetWindowID(window());
    snprintf(t.text.text, sizeof t.text.text, "%s", utf8);
    ASSERT_EQ(SDL_PushEvent(&t), 1);
  }
  // The typed characters (codes below 0x100) among the events read.
  std::vector<uint32_t> characters() {
    std::vector<uint32_t> out;
    for (const got_event &e : drain())
      if (e.code < 0x100) {
        EXPECT_EQ(e.pressed, 1) << "a character is always a press";
        out.push_back(e.code);
      }
    return out;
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

// Keys carry the PC set-1 code (0x100 for extended keys) and a release bit;
// the keys Windows also sends as characters give their character after the
// key; typed text gives its characters; mouse buttons their codes.
TEST_F(WindowEvents, SystemEventsBecomeVelkEvents) {
  int64_t before = velk_time_ms();
  push_key(SDL_SCANCODE_X, 1);
  push_key(SDL_SCANCODE_X, 0);
  push_key(SDL_SCANCODE_UP, 1);
  push_key(SDL_SCANCODE_RCTRL, 1);
  push_key(SDL_SCANCODE_RETURN, 1);
  push_key(SDL_SCANCODE_RETURN, 0);  // no character on a release
  push_key(SDL_SCANCODE_KP_ENTER, 1);
  push_key(SDL_SCANCODE_ESCAPE, 1);
  push_key(SDL_SCANCODE_BACKSPACE, 1);
  push_key(SDL_SCANCODE_TAB, 1);
  push_text("a\xC3\xA9!");  // a, e acute, !
  const Uint8 buttons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT, SDL_BUTTON_X1};
  for (Uint8 b : buttons) {
    for (int down = 1; down >= 0; down--) {
      SDL_Event m{};
      m.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      m.button.windowID = SDL_GetWindowID(window());
      m.button.button = b;
      m.button.state = down ? SDL_PRESSED : SDL_RELEASED;
      ASSERT_EQ(SDL_PushEvent(&m), 1);
    }
  }
  std::vector<got_event> got = drain();
  int64_t after = velk_time_ms();
  const struct {
    uint32_t code;
    int pressed;
  } want[] = {
      {0x102D, 1}, {0x102D, 0}, {0x1148, 1}, {0x111D, 1}, {0x101C, 1}, {13, 1}, {0x101C, 0},
      {0x111C, 1}, {13, 1},     {0x1001, 1}, {27, 1},     {0x100E, 1}, {8, 1},  {0x100F, 1},
      {9, 1},      {'a', 1},    {0xE9, 1},   {'!', 1},    {0x2000, 1}, {0x2000, 0}, {0x2001, 1},
      {0x2001, 0}, {0x2002, 1}, {0x2002, 0},
  };
  ASSERT_EQ(got.size(), sizeof want / sizeof want[0]);
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_EQ(got[i].code, want[i].code) << "event " << i;
    EXPECT_EQ(got[i].pressed, want[i].pressed) << "event " << i;
    // Stamped on the platform clock, at the time the system queued them.
    EXPECT_GE(got[i].ms, before - 1) << "event " << i;
    EXPECT_LE(got[i].ms, after + 1) << "event " << i;
  }
}

// Ctrl with a letter types the control characters 1 to 26, by the layout's
// letter, with or without Shift; Ctrl with Alt is the AltGr of many
// layouts, whose characters come as text. Nothing on a release, nothing for
// Ctrl with a key that is no letter.
TEST_F(WindowEvents, CtrlWithALetterTypesAControlCharacter) {
  const struct {
    SDL_Scancode sc;
    SDL_Keycode sym;
    Uint16 mod;
    int ch;  // -1: no character
  } cases[] = {
      {SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL, 1},
      {SDL_SCANCODE_C, SDLK_c, KMOD_RCTRL, 3},
      {SDL_SCANCODE_Z, SDLK_z, KMOD_LCTRL, 26},
      {SDL_SCANCODE_M, SDLK_m, KMOD_LCTRL | KMOD_LSHIFT, 13},
      {SDL_SCANCODE_Q, SDLK_a, KMOD_LCTRL, 1},  // the A of a French layout
      {SDL_SCANCODE_A, SDLK_a, KMOD_NONE, -1},  // its letter comes as text
      {SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, -1},
      {SDL_SCANCODE_E, SDLK_e, KMOD_LCTRL | KMOD_RALT, -1},
      {SDL_SCANCODE_1, SDLK_1, KMOD_LCTRL, -1},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_LCTRL, -1},
  };
  for (const auto &c : cases) {
    push_key(c.sc, 1, c.sym, c.mod);
    push_key(c.sc, 0, c.sym, c.mod);
    std::vector<uint32_t> want;
    if (c.ch >= 0)
      want.push_back((uint32_t)c.ch);
    EXPECT_EQ(characters(), want) << SDL_GetKeyName(c.sym) << " with modifiers " << c.mod;
  }
}

// A character beyond 255 gives its low byte, as the game's console and chat
// take characters; one whose low byte is 0 gives nothing, since code 0 is
// no character the game can use.
TEST_F(WindowEvents, CharactersBeyond255GiveTheirLowByte) {
  const struct {
    const char *utf8;
    std::vector<uint32_t> want;
  } cases[] = {
      {"\xE2\x82\xAC", {0xAC}},                  // euro sign, U+20AC
      {"\xC5\x81", {0x41}},                       // L with stroke, U+0141
      {"\xC4\x80", {}},                           // A with macron, U+0100
      {"\xF0\x9F\x98\x81", {0x01}},               // U+1F601
      {"x\xC3\xBF\xE2\x82\xAC", {'x', 0xFF, 0xAC}},  // with U+00FF
      {"\xE2\x82", {}},                           // cut short: no character
  };
  for (const auto &c : cases) {
    push_text(c.utf8);
    EXPECT_EQ(characters(), c.want) << c.utf8;
  }
}

// A stamp is the platform time at which the system queued the event,
// however long it waited before the read.
TEST_F(WindowEvents, StampsCountBackFromTheRead) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = SDL_GetWindowID(window());
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.timestamp = SDL_GetTicks() - 300;  // queued 300 ms ago
  ASSERT_EQ(SDL_PeepEvents(&e, 1, SDL_ADDEVENT, 0, 0), 1);
  int64_t before = velk_time_ms();
  std::vector<got_event> got = drain();
  int64_t after = velk_time_ms();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 0x2000u);
  EXPECT_GE(got[0].ms, before - 300 - 1);
  EXPECT_LE(got[0].ms, after - 300 + 1);
}

// A requested mode change waits for the next event read, then the window
// follows it; frames go on afterwards.
TEST_F(WindowEvents, RequestedModesHappenAtTheNextRead) {
  ASSERT_NE(frame(), nullptr);
  velk_swap(ctx);
  const velk_display_mode *desk = velk_display_modes();
  ASSERT_NE(desk, nullptr);
  struct {
    int w, h, flags;
    int full;    // expected SDL full-screen flags
    int ew, eh;  // expected client size
  } steps[] = {
      {400, 300, 0, 0, 400, 300},
      {0, 0, VELK_FLAG_FULLSCREEN, SDL_WINDOW_FULLSCREEN_DESKTOP, desk[0].width, desk[0].height},
      {360, 280, 0, 0, 360, 280},
  };
  Uint32 was = 0;
  for (auto &st : steps) {
    EXPECT_EQ(velk_request_mode(ctx, st.w, st.h, st.flags), 1);
    EXPECT_EQ(SDL_GetWindowFlags(window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, was) << "nothing happens before the read";
    was = (Uint32)st.full;
    int w = 0, h = 0;
    for (int i = 0; i < 200 && (w != st.ew || h != st.eh); i++) {
      drain();
      velk_window_size(ctx, &w, &h);
      if (w != st.ew || h != st.eh)
        velk_sleep(0, 10000);
    }
    EXPECT_EQ(w, st.ew) << st.w << "x" << st.h << " flags " << st.flags;
    EXPECT_EQ(h, st.eh) << st.w << "x" << st.h << " flags " << st.flags;
    EXPECT_EQ(SDL_GetWindowFlags(window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, (Uint32)st.full);
    velk_frame_info *f = frame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->width, st.ew);
    velk_swap(ctx);
  }
}

// Fatal messages reach standard error and never wait for a click that
// cannot come: no display here, and no test switch to rely on.
TEST(MessageBox, WritesToStandardErrorAndReturnsWithoutADisplay) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("TORVALE_NO_MESSAGE_BOX");
  unsetenv("CI");
  alarm(5);
  ::testing::internal::CaptureStderr();
  velk_message_box("Problem starting Torvale", "Can't find game data\n");
  velk_message_box("Error", "%s", std::string(3000, 'x').c_str());
  std::string text = ::testing::internal::GetCapturedStderr();
  alarm(0);
  EXPECT_EQ(text, "Problem starting Torvale: Can't find game data\nError: " + std::string(1023, 'x') + "\n");
}

}  // namespace
