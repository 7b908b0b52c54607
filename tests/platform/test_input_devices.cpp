// Input devices through SDL's virtual joysticks, in a real window under
// Xvfb: the devices are attached before the window, which lists them.
#include "platform/velk_input.h"
#include "platform/velk_internal.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

class SdlDevices : public ::testing::Test {
 protected:
  velk_context *ctx = nullptr;
  std::vector<SDL_Joystick *> sticks;
  std::string log_path;

  int pads = 0;

  // Attaches the given number of virtual game controllers and two plain
  // joysticks, then opens the window with the given options.
  void open(const char *options, int pad_count = 1) {
    log_path = std::string(TORVALE_BUILD_DIR) + "/input_devices_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    setenv("VELK_LOGFILE", log_path.c_str(), 1);
    setenv("VELK_OPTIONS", options, 1);
    velk_options_reset();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    pads = pad_count;
    for (int i = 0; i < pad_count; i++)
      attach_pad();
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
  void attach_pad() { attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX); }
  // Pulls out the virtual device sticks[k]: SDL reports it gone at the next
  // event pump.
  void detach(size_t k) {
    SDL_JoystickID id = SDL_JoystickInstanceID(sticks[k]);
    SDL_JoystickClose(sticks[k]);
    sticks[k] = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); i++)
      if (SDL_JoystickGetDeviceInstanceID(i) == id) {
        ASSERT_EQ(SDL_JoystickDetachVirtual(i), 0) << SDL_GetError();
        return;
      }
    FAIL() << "no device " << id;
  }
  void TearDown() override {
    velk_close_window(ctx);
    for (SDL_Joystick *j : sticks)
      if (j)
        SDL_JoystickClose(j);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  SDL_Joystick *pad() { return sticks[0]; }
  SDL_Joystick *stick() { return sticks[(size_t)pads]; }
  // Reads events until the named button binds (the device got listed) or a
  // second has passed; its code, or 0.
  uint32_t bind_when_listed(const char *name) {
    for (int i = 0; i < 200; i++) {
      uint32_t c;
      int p;
      while (velk_next_event(ctx, &c, &p)) {
      }
      uint32_t code = 0;
      if (velk_bind_key(ctx, &code, name))
        return code;
      velk_sleep(0, 5000);
    }
    return 0;
  }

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
  // The cursor axes once the pointer sits at (px, py) in window points. Other
  // tests' windows share the display and may cover this one, so each try
  // raises the window and warps the pointer again; before_read runs before
  // each reading. The last reading when none matched within a second.
  std::pair<int32_t, int32_t> cursor_at(int px, int py, std::pair<int32_t, int32_t> want,
                                        const std::function<void()> &before_read = {}) {
    SDL_Window *win = (SDL_Window *)velk_window_handle(ctx);
    velk_axis_handle *x = velk_open_axis(ctx, "cursor-x");
    velk_axis_handle *y = velk_open_axis(ctx, "cursor-y");
    EXPECT_NE(x, nullptr);
    EXPECT_NE(y, nullptr);
    std::pair<int32_t, int32_t> got = {-1, -1};
    for (int i = 0; x && y && i < 200 && got != want; i++) {
      if (i)
        velk_sleep(0, 5000);
      SDL_RaiseWindow(win);
      SDL_WarpMouseInWindow(win, px, py);
      uint32_t c;
      int p;
      while (velk_next_event(ctx, &c, &p)) {
      }
      if (before_read)
        before_read();
      got = {velk_read_axis(x), velk_read_axis(y)};
    }
    velk_release_axis(x);
    velk_release_axis(y);
    return got;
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
  velk_release_axis(x);
  velk_release_axis(y);
  std::pair<int32_t, int32_t> want = {50, 60};
  EXPECT_EQ(cursor_at(50, 60, want), want);
}

// On a high-density display the frame has more pixels than the window has
// points, and the cursor reads in the frame's pixels, as the game draws in
// them. The frame size is set twice the window's points here, as such a
// display gives it (the size is restored before each read's event pump could
// put it back).
TEST_F(SdlDevices, CursorReadsInFramePixels) {
  open("");
  int pw = 0, ph = 0;
  SDL_GetWindowSize((SDL_Window *)velk_window_handle(ctx), &pw, &ph);
  ASSERT_GT(pw, 0);
  const struct {
    int scale_x2;  // frame pixels per window point, times 2
    int px, py;    // cursor in window points
    int32_t x, y;  // cursor axes in frame pixels
  } cases[] = {{4, 50, 60, 100, 120}, {3, 41, 17, 61, 25}, {2, 7, 9, 7, 9}};
  for (const auto &c : cases) {
    std::pair<int32_t, int32_t> want = {c.x, c.y};
    EXPECT_EQ(cursor_at(c.px, c.py, want,
                        [&] {
                          ctx->width = pw * c.scale_x2 / 2;
                          ctx->height = ph * c.scale_x2 / 2;
                        }),
              want)
        << "scale " << c.scale_x2 / 2.0 << " at " << c.px << "," << c.py;
  }
}

// A pad pulled out reads nothing; plugged in again it takes the lowest free
// pad index, as XInput gives it, so it comes back as XInputGamepad0 with its
// bindings while XInputGamepad1 reads on.
TEST_F(SdlDevices, PadPluggedInAgainComesBackUnderItsIndex) {
  open("", 2);
  std::vector<std::string> names = axis_list(ctx);
  uint32_t a0 = bind("XInputGamepad0 button 12"), a1 = bind("XInputGamepad1 button 12");
  SDL_JoystickSetVirtualButton(pad(), SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualAxis(pad(), SDL_CONTROLLER_AXIS_LEFTX, 20000);
  ASSERT_TRUE(wait_for(a0, 1));
  EXPECT_EQ(read("XInputGamepad0 axis 0"), 20000);

  detach(0);
  EXPECT_TRUE(wait_for(a0, 0)) << "what was held is let go";
  EXPECT_EQ(read("XInputGamepad0 axis 0"), 0);

  attach_pad();
  SDL_Joystick *again = sticks.back();
  SDL_JoystickSetVirtualButton(again, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualAxis(again, SDL_CONTROLLER_AXIS_LEFTX, -12345);
  EXPECT_TRUE(wait_for(a0, 1)) << "the pad plugged in again reads under its old index";
  EXPECT_EQ(read("XInputGamepad0 axis 0"), -12345);
  SDL_JoystickSetVirtualButton(again, SDL_CONTROLLER_BUTTON_A, 0);
  EXPECT_TRUE(wait_for(a0, 0));
  SDL_JoystickSetVirtualButton(sticks[1], SDL_CONTROLLER_BUTTON_A, 1);
  EXPECT_TRUE(wait_for(a1, 1)) << "the other pad keeps its index";

  EXPECT_EQ(axis_list(ctx), names) << "no pad is listed twice";
  uint32_t code = 0;
  EXPECT_FALSE(velk_bind_key(ctx, &code, "XInputGamepad2 button 0"));
  EXPECT_NE(log_text().find("XInputGamepad0 lost\n"), std::string::npos);
}

// A pad plugged in after the window opened joins the device list and the
// axis list; the axis list handed out before stays where it was.
TEST_F(SdlDevices, PadPluggedInLaterIsListed) {
  open("", 0);
  const char *const *before = velk_axis_names(ctx);
  uint32_t code = 0;
  EXPECT_FALSE(velk_bind_key(ctx, &code, "XInputGamepad0 button 12"));
  attach_pad();
  uint32_t a = bind_when_listed("XInputGamepad0 button 12");
  ASSERT_NE(a, 0u);
  EXPECT_EQ(velk_axis_names(ctx), before);
  std::vector<std::string> names = axis_list(ctx);
  ASSERT_EQ(names.size(), 12u);
  for (int i = 0; i < 6; i++)
    EXPECT_EQ(names[6 + (size_t)i], "XInputGamepad0 axis " + std::to_string(i));
  SDL_JoystickSetVirtualButton(sticks.back(), SDL_CONTROLLER_BUTTON_A, 1);
  EXPECT_TRUE(wait_for(a, 1));
  SDL_JoystickSetVirtualAxis(sticks.back(), SDL_CONTROLLER_AXIS_RIGHTX, 777);
  EXPECT_EQ(read("XInputGamepad0 axis 2"), 777);
}

// A joystick pulled out lets go of its buttons and centres its axes; one of
// the same kind plugged in again reads under the old name and bindings.
TEST_F(SdlDevices, JoystickPluggedInAgainTakesBackItsName) {
  open("");
  uint32_t b2 = bind("VirtualFlightStick.key[2]");
  SDL_JoystickSetVirtualButton(stick(), 2, 1);
  SDL_JoystickSetVirtualAxis(stick(), 0, 1234);
  ASSERT_TRUE(wait_for(b2, 1));
  EXPECT_EQ(read("VirtualFlightStick axis 0"), 1234);
  detach((size_t)pads);
  EXPECT_TRUE(wait_for(b2, 0));
  EXPECT_EQ(read("VirtualFlightStick axis 0"), 0);
  attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, 5);
  SDL_JoystickSetVirtualButton(sticks.back(), 2, 1);
  SDL_JoystickSetVirtualAxis(sticks.back(), 0, -2222);
  EXPECT_TRUE(wait_for(b2, 1));
  EXPECT_EQ(read("VirtualFlightStick axis 0"), -2222);
  uint32_t code = 0;
  EXPECT_FALSE(velk_bind_key(ctx, &code, "VirtualFlightStick#3 button 0")) << "not listed as a new joystick";
}

// The mouse device is listed only when every device is: by default the
// "mouse-" aliases name nothing.
TEST_F(SdlDevices, MouseListedOnlyWithAllDevices) {
  const struct {
    const char *options;
    bool listed;
  } cases[] = {{"", false}, {"[dinputsticksonly:off]", true}, {"[dinputsticksonly:on]", false}};
  size_t listed = 0;  // the run's one log holds every case's roll call
  for (const auto &c : cases) {
    open(c.options);
    velk_axis_handle *h = velk_open_axis(ctx, "mouse-x");
    uint32_t code = 0;
    EXPECT_EQ(h != nullptr, c.listed) << c.options;
    EXPECT_EQ(velk_bind_key(ctx, &code, "mouse-left") != 0, c.listed) << c.options;
    velk_release_axis(h);
    velk_close_window(ctx);
    ctx = nullptr;
    listed += c.listed;
    std::string log = log_text();
    size_t found = 0;
    for (size_t at = log.find("Mouse (Mouse)\n"); at != std::string::npos; at = log.find("Mouse (Mouse)\n", at + 1))
      found++;
    EXPECT_EQ(found, listed) << c.options;
    TearDown();
    sticks.clear();
  }
}

// The mouse's axes are relative (the motion since the last read, the wheel
// in 120 a notch) and list no names; its buttons, in DirectInput's order,
// become its own events beside the window's mouse-button events.
TEST_F(SdlDevices, MouseAxesAreRelativeAndButtonsAreEvents) {
  open("[dinputsticksonly:off]");
  SDL_Window *win = (SDL_Window *)velk_window_handle(ctx);
  // Off the screen, so that the real pointer cannot move over it.
  SDL_SetWindowPosition(win, 2000, 2000);
  for (const std::string &n : axis_list(ctx))
    EXPECT_EQ(n.find("Mouse"), std::string::npos) << "relative axes list no names";
  auto push = [&](SDL_Event e) {
    e.common.timestamp = SDL_GetTicks();
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  };
  auto motion = [&](int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(win);
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    push(e);
  };
  auto wheel = [&](int y, Uint32 direction) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SDL_GetWindowID(win);
    e.wheel.y = y;
    e.wheel.direction = direction;
    push(e);
  };
  auto button = [&](Uint8 b, int down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(win);
    e.button.button = b;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    push(e);
  };
  auto pump = [&]() {
    std::vector<std::pair<uint32_t, int>> got;
    uint32_t c;
    int p;
    while (velk_next_event(ctx, &c, &p))
      got.push_back({c, p});
    return got;
  };
  pump();
  motion(40, 40);  // before any axis is open: not taken
  pump();
  velk_axis_handle *x = velk_open_axis(ctx, "mouse-x");
  velk_axis_handle *y = velk_open_axis(ctx, "mouse-y");
  velk_axis_handle *w = velk_open_axis(ctx, "Mouse.axis[2]");
  ASSERT_NE(x, nullptr);
  ASSERT_NE(y, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(velk_read_axis(x), 0);
  motion(5, -3);
  motion(7, 2);
  wheel(1, SDL_MOUSEWHEEL_NORMAL);
  wheel(-3, SDL_MOUSEWHEEL_NORMAL);
  wheel(1, SDL_MOUSEWHEEL_FLIPPED);
  pump();
  EXPECT_EQ(velk_read_axis(x), 12);
  EXPECT_EQ(velk_read_axis(y), -1);
  EXPECT_EQ(velk_read_axis(w), -360);
  EXPECT_EQ(velk_read_axis(x), 0) << "read twice without motion";
  EXPECT_EQ(velk_read_axis(y), 0);
  EXPECT_EQ(velk_read_axis(w), 0);
  // Motion left unread stops at the ends of the range instead of wrapping.
  motion(INT32_MAX, INT32_MIN);
  motion(INT32_MAX, INT32_MIN);
  wheel(INT32_MAX, SDL_MOUSEWHEEL_FLIPPED);
  pump();
  EXPECT_EQ(velk_read_axis(x), INT32_MAX);
  EXPECT_EQ(velk_read_axis(y), INT32_MIN);
  EXPECT_EQ(velk_read_axis(w), INT32_MIN);
  velk_release_axis(x);
  velk_release_axis(y);
  velk_release_axis(w);

  uint32_t left = bind("mouse-left"), right = bind("mouse-right"), middle = bind("mouse-middle");
  uint32_t base = left & 0xFFFF0000u;
  EXPECT_EQ(left, base | 0);
  EXPECT_EQ(right, base | 1);
  EXPECT_EQ(middle, base | 2);
  EXPECT_EQ(bind("Mouse button 4"), base | 4);
  EXPECT_STREQ(velk_key_name(ctx, right), "Mouse button 1");
  button(SDL_BUTTON_LEFT, 1);
  button(SDL_BUTTON_RIGHT, 1);
  button(SDL_BUTTON_RIGHT, 0);
  button(SDL_BUTTON_MIDDLE, 1);
  button(SDL_BUTTON_X2, 1);
  std::vector<std::pair<uint32_t, int>> want = {
      {base | 0, 1}, {0x2000, 1}, {base | 1, 1}, {0x2002, 1}, {base | 1, 0},
      {0x2002, 0},   {base | 2, 1}, {0x2001, 1}, {base | 4, 1},
  };
  EXPECT_EQ(pump(), want);
  velk_close_window(ctx);
  ctx = nullptr;
  std::string log = log_text();
  for (const char *line : {"Mouse (Mouse)\n", "3 axes, 5 keys\n", "axis 0 is relative\n", "axis 2 is relative\n",
                           "Killing Mouse\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "in\n" << log;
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
