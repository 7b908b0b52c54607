// Capturing a binding on the controls screen with the platform's virtual joystick
// in a real window under Xvfb: axes win over keys once they rest a quarter
// second after travelling more than half the range; keys bind a quarter
// second after their press; Esc cancels. The clock is stepped per tic.
#include "core/console_globals.h"
#include "frontend/control_bindings.h"
#include "platform/velk_input.h"
#include "platform/velk_internal.h"
#include "platform/velk_virtual_stick.h"
#include "state/control_bindings.h"
#include "state/game_state.h"
#include "state/run_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class Capture : public ::testing::Test {
 protected:
  velk_context *ctx = nullptr;
  velk_virtual_stick *stick = nullptr;
  std::string stick_axis;  // the listed name of the stick's axis 1
  std::string log_path;    // the log, when this process opened it here

  void SetUp() override {
    log_path = std::string(TORVALE_BUILD_DIR) + "/capture_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    setenv("VELK_LOGFILE", log_path.c_str(), 1);
    velk_options_reset();
    stick = velk_virtual_stick_attach();
    ASSERT_NE(stick, nullptr) << velk_last_error();
    ctx = velk_create_window("Torvale capture test", 320, 240, 32);
    ASSERT_NE(ctx, nullptr) << velk_last_error();
    game_window = ctx;
    for (const char *const *n = velk_axis_names(ctx); n && *n; n++)
      if (strstr(*n, "VirtualFlightStick") && strstr(*n, "axis 1"))
        stick_axis = *n;
    ASSERT_FALSE(stick_axis.empty());
    velk_bind_key(ctx, (uint32_t *)&menu_keys[MENU_KEY_ESC], "esc");
    velk_bind_key(ctx, (uint32_t *)&menu_keys[MENU_KEY_ENTER], "enter");
    control_bindings_reset();
    game_clock = 50;
  }
  void TearDown() override {
    control_capture_cancel();
    control_bindings_reset();
    game_window = nullptr;
    velk_close_window(ctx);
    velk_virtual_stick_detach(stick);
  }
  void tics(double seconds) {
    for (int i = 0; i < (int)(seconds * 128); i++) {
      game_clock += 1.0 / 128;
      control_capture_step();
    }
  }
  uint32_t code(const char *name) {
    uint32_t c = 0;
    EXPECT_TRUE(velk_bind_key(ctx, &c, name)) << name;
    return c;
  }
  control_binding &throttle() { return control_bindings[CONTROL_THROTTLE]; }
};

}  // namespace

TEST_F(Capture, PedalAndStickBindWithTheirEnds) {
  struct axis_case {
    int16_t rest, pushed;
    float zero, one;
    const char *direction;
    float at_middle;  // the value at a reading of 0
  } cases[] = {
      {-32768, 32767, -0.875f, 0.875f, "(Positive)", 0.5f},  // a pedal at -1 pressed to +1
      {0, -32768, -0.0625f, -0.9375f, "(Negative)", 0},      // a stick pushed from 0 to -1
  };
  for (const axis_case &c : cases) {
    velk_virtual_stick_set_axis(stick, 1, c.rest);
    ASSERT_TRUE(controls_watch_axes(&throttle(), (uint32_t)menu_keys[MENU_KEY_ENTER]));
    EXPECT_EQ(capture_target, &throttle());
    tics(0.5);
    EXPECT_EQ(capture_target, &throttle()) << "nothing moved yet";
    velk_virtual_stick_set_axis(stick, 1, c.pushed);
    tics(0.125);
    EXPECT_EQ(capture_target, &throttle()) << "a quarter second of rest first";
    tics(0.25);
    ASSERT_EQ(capture_target, nullptr);
    const control_binding &b = throttle();
    EXPECT_EQ(b.key_name, nullptr);
    ASSERT_NE(b.axis_name, nullptr);
    EXPECT_EQ(std::string(b.axis_name), stick_axis);
    EXPECT_NE(b.axis_handle, nullptr);
    EXPECT_NEAR(b.axis_zero, c.zero, 1e-4);
    EXPECT_NEAR(b.axis_one, c.one, 1e-4);
    char text[1100];
    control_binding_text(&b, text, sizeof text);
    EXPECT_EQ(std::string(text), stick_axis + " " + c.direction);
    // The pedal's middle is half throttle; the stick at rest gives none.
    EXPECT_NEAR(control_binding_axis_value(&b, 0), c.at_middle, 1e-4);
  }
}

TEST_F(Capture, ShortTravelNeverBindsAndAKeyFollowsItsPress) {
  velk_virtual_stick_set_axis(stick, 1, 0);
  ASSERT_TRUE(controls_watch_axes(&throttle(), (uint32_t)menu_keys[MENU_KEY_ENTER]));
  velk_virtual_stick_set_axis(stick, 1, (int16_t)(0.4 * 32768));
  tics(2);
  EXPECT_EQ(capture_target, &throttle()) << "0.4 of travel is not enough";
  EXPECT_EQ(control_capture_key(code("q")), 1);
  double pressed_at = game_clock;
  EXPECT_EQ(control_capture_key(code("w")), 1);  // later presses are ignored
  tics(0.24);
  EXPECT_EQ(capture_target, &throttle());
  tics(0.03);
  ASSERT_EQ(capture_target, nullptr);
  EXPECT_GT(game_clock, pressed_at + 0.25);
  EXPECT_STREQ(throttle().key_name, velk_key_name(ctx, code("q")));  // as the platform names it
  EXPECT_EQ((uint32_t)throttle().event_code, code("q"));
  EXPECT_EQ(throttle().axis_name, nullptr);
  EXPECT_EQ(throttle().axis_handle, nullptr);
}

TEST_F(Capture, EscKeepsTheOldBindingAndOtherKeysStartNothing) {
  EXPECT_FALSE(controls_watch_axes(&throttle(), code("x")));
  EXPECT_EQ(capture_target, nullptr);
  ASSERT_TRUE(controls_watch_axes(&throttle(), (uint32_t)menu_keys[MENU_KEY_ENTER]));
  velk_virtual_stick_set_axis(stick, 1, -32768);
  tics(0.1);
  EXPECT_EQ(control_capture_key((uint32_t)menu_keys[MENU_KEY_ESC]), 1);
  EXPECT_EQ(capture_target, nullptr);
  tics(1);
  EXPECT_STREQ(throttle().key_name, "x");
  EXPECT_EQ(throttle().axis_name, nullptr);
  EXPECT_EQ(control_capture_key(code("q")), 0) << "no capture: the key goes on";
  velk_virtual_stick_set_axis(stick, 1, 0);
}

TEST_F(Capture, WithoutAxesOnlyAKeyBinds) {
  game_window = nullptr;  // no window: an empty axis list
  ASSERT_TRUE(controls_watch_axes(&throttle(), (uint32_t)menu_keys[MENU_KEY_ENTER]));
  velk_virtual_stick_set_axis(stick, 1, -32768);
  tics(1);
  EXPECT_EQ(capture_target, &throttle());
  control_capture_key(code("b"));
  tics(0.5);
  EXPECT_EQ(capture_target, nullptr);
  EXPECT_STREQ(throttle().key_name, velk_key_name(nullptr, code("b")));
  velk_virtual_stick_set_axis(stick, 1, 0);
}

TEST_F(Capture, VerboseRunsLogTheWatchedAxes) {
  run_options.verbose = 1;
  ASSERT_TRUE(controls_watch_axes(&throttle(), (uint32_t)menu_keys[MENU_KEY_ENTER]));
  control_capture_key((uint32_t)menu_keys[MENU_KEY_ESC]);
  run_options.verbose = 0;
  std::ifstream f(log_path);
  std::stringstream text;
  text << f.rdbuf();
  std::string log = text.str();
  // The log is opened once per process: run with other tests, it went to
  // the first one's file.
  if (log.find("Logfile") == std::string::npos)
    GTEST_SKIP() << "the log of this process is another test's";
  size_t watching = log.find("Watching pots\n"), axis = log.find("\t" + stick_axis + " Ok\n"),
         done = log.find("Done watching pots\n");
  ASSERT_NE(watching, std::string::npos) << log;
  ASSERT_NE(axis, std::string::npos) << log;
  ASSERT_NE(done, std::string::npos) << log;
  EXPECT_LT(watching, axis);
  EXPECT_LT(axis, done);
}
