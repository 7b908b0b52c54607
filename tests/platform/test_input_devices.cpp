// Input devices through SDL's virtual joysticks, in a real window under
// Xvfb: the devices are attached before the window, which lists them.
#include "platform/velk_input.h"
#include "platform/velk_internal.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class SdlDevices : public ::testing::Test {
 protected:
  velk_context *ctx = nullptr;
  std::vector<SDL_Joystick *> sticks;
  std::string log_path;

  // Attaches a virtual game controller and two plain joysticks, then opens
  // the window with the given options.
  void open(const char *options) {
    log_path = std::string(TORVALE_BUILD_DIR) + "/input_devices_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    setenv("VELK_LOGFILE", log_path.c_str(), 1);
    setenv("VELK_OPTIONS", options, 1);
    velk_options_reset();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX);
    attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, 5);
    attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, 5);
    ctx = velk_create_window("Torvale input test", 320, 240, 32);
    ASSERT_NE(ctx, nullptr) << velk_last_error();
  }
  void attach(SDL_JoystickType type, int axes, int buttons) {
    int index = SDL_JoystickAttachVirtual(type, axes, buttons, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick *j = SDL_JoystickOpen(index);
    ASSERT_NE(j, nullptr) << SDL_GetError();
    sticks.push_back(j);
  }
  void TearDown() override {
    velk_close_window(ctx);
    for (SDL_Joystick *j : sticks)
      SDL_JoystickClose(j);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  SDL_Joystick *pad() { return sticks[0]; }
  SDL_Joystick *stick() { return sticks[1]; }

  uint32_t bind(const char *name) {
    uint32_t code = 0;
    EXPECT_TRUE(velk_bind_key(ctx, &code, name)) << name;
    return code;
  }
  // Reads events until the wanted one comes (1) or a second has passed.
  int wait_for(uint32_t code, int pressed) {
    for (int i = 0; i < 200; i++) {
      uint32_t c;
      int p;
      while (velk_next_event(ctx, &c, &p))
        if (c == code && p == pressed)
          return 1;
      velk_sleep(0, 5000);
    }
    return 0;
  }
  int count_events(uint32_t code) {
    int n = 0;
    uint32_t c;
    int p;
    while (velk_next_event(ctx, &c, &p))
      n += c == code;
    return n;
  }
  int32_t read(const char *axis) {
    velk_axis_handle *h = velk_open_axis(ctx, axis);
    EXPECT_NE(h, nullptr) << axis;
    int32_t v = velk_read_axis(h);
    velk_release_axis(h);
    return v;
  }
  std::string log_text() {
    std::ifstream f(log_path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

std::vector<std::string> axis_list(velk_context *ctx) {
  std::vector<std::string> names;
  for (const char *const *n = velk_axis_names(ctx); *n; n++)
    names.push_back(*n);
  return names;
}

TEST_F(SdlDevices, ControllerIsPadZeroAndJoysticksKeepTheirNames) {
  open("");
  std::vector<std::string> expected = {
      "VirtualFlightStick axis 0",   "VirtualFlightStick axis 1",   "VirtualFlightStick axis 2",
      "VirtualFlightStick#2 axis 0", "VirtualFlightStick#2 axis 1", "VirtualFlightStick#2 axis 2",
      "XInputGamepad0 axis 0",       "XInputGamepad0 axis 1",       "XInputGamepad0 axis 2",
      "XInputGamepad0 axis 3",       "XInputGamepad0 axis 4",       "XInputGamepad0 axis 5",
  };
  EXPECT_EQ(axis_list(ctx), expected);
  uint32_t a = bind("XInputGamepad0 button 12");
  EXPECT_EQ(bind("XInputGamepad0.key[12]"), a);
  EXPECT_STREQ(velk_key_name(ctx, a), "XInputGamepad0 button 12");
  uint32_t one = bind("VirtualFlightStick button 4"), two = bind("VirtualFlightStick#2.key[4]");
  EXPECT_NE(one & 0xFFFF0000u, two & 0xFFFF0000u);
  EXPECT_STREQ(velk_key_name(ctx, two), "VirtualFlightStick#2 button 4");
  uint32_t code = 0;
  EXPECT_FALSE(velk_bind_key(ctx, &code, "XInputGamepad1 button 0"));
  EXPECT_FALSE(velk_bind_key(ctx, &code, "XInputGamepad0 button 16"));
  EXPECT_FALSE(velk_bind_key(ctx, &code, "VirtualFlightStick button 5"));
  EXPECT_FALSE(velk_bind_key(ctx, &code, "VirtualController button 0")) << "a pad is listed once";
  EXPECT_EQ(velk_open_axis(ctx, "XInputGamepad0 axis 6"), nullptr);
  EXPECT_EQ(velk_open_axis(ctx, "XInputGamepad1 axis 0"), nullptr);

  velk_close_window(ctx);
  ctx = nullptr;
  std::string log = log_text();
  for (const char *line : {"DirectInput roll call...\n", "Ignoring XInput device\n", "3 axes, 5 keys\n",
                           "Adding axis \"VirtualFlightStick#2 axis 2\"\n", "End of DirectInput roll call\n",
                           "XInput roll call...\n", "XInputGamepad0 found\n", "End of XInput roll call\n",
                           "Closing input devices\n", "Killing VirtualFlightStick#2\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "in\n" << log;
}

TEST_F(SdlDevices, PadButtonsArriveAsEvents) {
  open("");
  uint32_t a = bind("XInputGamepad0 button 12");
  uint32_t up = bind("XInputGamepad0 button 0");
  uint32_t start = bind("XInputGamepad0 button 4");
  SDL_JoystickSetVirtualButton(pad(), SDL_CONTROLLER_BUTTON_A, 1);
  EXPECT_TRUE(wait_for(a, 1));
  SDL_JoystickSetVirtualButton(pad(), SDL_CONTROLLER_BUTTON_A, 0);
  EXPECT_TRUE(wait_for(a, 0));
  SDL_JoystickSetVirtualButton(pad(), SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
  EXPECT_TRUE(wait_for(up, 1));
  // A pad reports states: a press and release between two reads is no event.
  SDL_JoystickSetVirtualButton(pad(), SDL_CONTROLLER_BUTTON_START, 1);
  SDL_JoystickSetVirtualButton(pad(), SDL_CONTROLLER_BUTTON_START, 0);
  EXPECT_EQ(count_events(start), 0);
}

TEST_F(SdlDevices, PadAxesUseXInputRangesAndSigns) {
  open("");
  struct {
    SDL_GameControllerAxis axis;
    int16_t value;
    const char *name;
    int32_t expected;
  } cases[] = {
      {SDL_CONTROLLER_AXIS_LEFTX, -32768, "XInputGamepad0 axis 0", -32768},  // held fully left
      {SDL_CONTROLLER_AXIS_LEFTX, 32767, "XInputGamepad0.axis[0]", 32767},
      {SDL_CONTROLLER_AXIS_LEFTY, -32768, "XInputGamepad0 axis 1", 32767},   // up is positive
      {SDL_CONTROLLER_AXIS_LEFTY, 32767, "XInputGamepad0 axis 1", -32767},
      {SDL_CONTROLLER_AXIS_RIGHTX, -1000, "XInputGamepad0 axis 2", -1000},
      {SDL_CONTROLLER_AXIS_RIGHTY, 1000, "XInputGamepad0 axis 3", -1000},
      // A virtual trigger's raw axis runs -32768 (released) to 32767.
      {SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768, "XInputGamepad0 axis 4", 0},
      {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, "XInputGamepad0 axis 5", 32767},
      {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768, "XInputGamepad0 axis 5", 0},
  };
  for (auto &c : cases) {
    SDL_JoystickSetVirtualAxis(pad(), c.axis, c.value);
    EXPECT_EQ(read(c.name), c.expected) << c.name << " at " << c.value;
  }
  // A half-pressed trigger is one of XInput's 256 steps, t x 128 + t / 2.
  SDL_JoystickSetVirtualAxis(pad(), SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
  int32_t half = read("XInputGamepad0 axis 4");
  int t = half / 128;
  EXPECT_TRUE(t >= 127 && t <= 128) << half;
  EXPECT_EQ(half, t * 128 + t / 2);
}

TEST_F(SdlDevices, JoystickButtonsAndAxes) {
  open("");
  uint32_t b2 = bind("VirtualFlightStick.key[2]");
  SDL_JoystickSetVirtualButton(stick(), 2, 1);
  EXPECT_TRUE(wait_for(b2, 1));
  SDL_JoystickSetVirtualButton(stick(), 2, 0);
  EXPECT_TRUE(wait_for(b2, 0));
  SDL_JoystickSetVirtualAxis(stick(), 1, -32768);
  EXPECT_EQ(read("VirtualFlightStick axis 1"), -32767) << "the range is -32767 to 32767";
  SDL_JoystickSetVirtualAxis(stick(), 1, 32767);
  EXPECT_EQ(read("VirtualFlightStick axis 1"), 32767);
  SDL_JoystickSetVirtualAxis(stick(), 0, 1234);
  EXPECT_EQ(read("VirtualFlightStick.axis[0]"), 1234);
}

TEST_F(SdlDevices, WithoutXInputThePadIsAJoystick) {
  open("[xinput:off]");
  uint32_t code = 0;
  EXPECT_FALSE(velk_bind_key(ctx, &code, "XInputGamepad0 button 0"));
  uint32_t a = bind("VirtualController button 0");
  SDL_JoystickSetVirtualButton(pad(), SDL_CONTROLLER_BUTTON_A, 1);
  EXPECT_TRUE(wait_for(a, 1));
  std::vector<std::string> names = axis_list(ctx);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], "VirtualController axis 0");
  EXPECT_NE(log_text().find("XInput disabled\n"), std::string::npos);
}

TEST_F(SdlDevices, CursorAxesAndButtonAliases) {
  open("");
  uint32_t code = 0;
  EXPECT_TRUE(velk_bind_key(ctx, &code, "cursor-left"));
  EXPECT_EQ(code, 0x2000u);
  EXPECT_TRUE(velk_bind_key(ctx, &code, "cursor-right"));
  EXPECT_EQ(code, 0x2002u);
  for (const std::string &n : axis_list(ctx))
    EXPECT_EQ(n.find("cursor"), std::string::npos) << "the cursor lists no axes";
  velk_axis_handle *x = velk_open_axis(ctx, "cursor-x");
  velk_axis_handle *y = velk_open_axis(ctx, "cursor-y");
  ASSERT_NE(x, nullptr);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(x->axis, 0);
  EXPECT_EQ(y->axis, 1);
  EXPECT_STREQ(velk_key_name(ctx, x->device->event_base), nullptr) << "the cursor has no buttons";
  // Move the pointer into the window and let the window see it.
  SDL_WarpMouseInWindow((SDL_Window *)velk_window_handle(ctx), 50, 60);
  int ok = 0;
  for (int i = 0; i < 200 && !ok; i++) {
    uint32_t c;
    int p;
    while (velk_next_event(ctx, &c, &p)) {
    }
    ok = velk_read_axis(x) == 50 && velk_read_axis(y) == 60;
    if (!ok)
      velk_sleep(0, 5000);
  }
  EXPECT_TRUE(ok) << velk_read_axis(x) << "," << velk_read_axis(y);
  velk_release_axis(x);
  velk_release_axis(y);
}

// On a high-density display the frame has more pixels than the window has
// points, and the cursor reads in the frame's pixels, as the game draws in
// them. The frame size is set twice the window's points here, as such a
// display gives it (the size is restored before each read's event pump could
// put it back).
TEST_F(SdlDevices, CursorReadsInFramePixels) {
  open("");
  SDL_Window *win = (SDL_Window *)velk_window_handle(ctx);
  int pw = 0, ph = 0;
  SDL_GetWindowSize(win, &pw, &ph);
  ASSERT_GT(pw, 0);
  velk_axis_handle *x = velk_open_axis(ctx, "cursor-x");
  velk_axis_handle *y = velk_open_axis(ctx, "cursor-y");
  ASSERT_NE(x, nullptr);
  ASSERT_NE(y, nullptr);
  const struct {
    int scale_x2;  // frame pixels per window point, times 2
    int px, py;    // cursor in window points
  } cases[] = {{4, 50, 60}, {3, 41, 17}, {2, 7, 9}};
  for (const auto &c : cases) {
    SDL_WarpMouseInWindow(win, c.px, c.py);
    int32_t want_x = c.px * c.scale_x2 / 2, want_y = c.py * c.scale_x2 / 2;
    int32_t got_x = -1, got_y = -1;
    for (int i = 0; i < 200 && (got_x != want_x || got_y != want_y); i++) {
      uint32_t code;
      int p;
      while (velk_next_event(ctx, &code, &p)) {
      }
      ctx->width = pw * c.scale_x2 / 2;
      ctx->height = ph * c.scale_x2 / 2;
      got_x = velk_read_axis(x);
      got_y = velk_read_axis(y);
      if (got_x != want_x || got_y != want_y)
        velk_sleep(0, 5000);
    }
    EXPECT_EQ(got_x, want_x) << "scale " << c.scale_x2 / 2.0 << " at " << c.px << "," << c.py;
    EXPECT_EQ(got_y, want_y) << "scale " << c.scale_x2 / 2.0 << " at " << c.px << "," << c.py;
  }
  velk_release_axis(x);
  velk_release_axis(y);
}

// With video up the character keys take the layout's names (Xvfb's is US),
// and every key name still reads back to its key. Names asked for before
// video was up do not keep the layout out.
TEST_F(SdlDevices, LayoutNamesReadBack) {
  EXPECT_STREQ(velk_key_name(nullptr, 0x1056), "0x56") << "no layout, no built-in row";
  open("");
  EXPECT_STRNE(velk_key_name(ctx, 0x1056), "0x56") << "the key between left shift and Z";
  EXPECT_STREQ(velk_key_name(ctx, 0x102D), "X");
  EXPECT_STREQ(velk_key_name(ctx, 0x1031), "N");
  EXPECT_STREQ(velk_key_name(ctx, 0x101D), "Ctrl");
  for (uint32_t code = 0x1000; code < 0x1200; code++) {
    const char *n = velk_key_name(ctx, code);
    ASSERT_NE(n, nullptr);
    uint32_t back = 0;
    EXPECT_TRUE(velk_key_code(&back, n)) << n;
    EXPECT_EQ(back, code) << n;
  }
}

}  // namespace
