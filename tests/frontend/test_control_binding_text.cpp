// The value text of a row of the Customize Controls screen.
#include "frontend/control_bindings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A key's name is shown as it is, while an axis gets its direction added. The pedal's -0.875 to
// 0.875 reads as positive, the stick's -0.0625 to -0.9375 as negative, and two equal values count
// as positive.
TEST(ControlBindingText, KeyAxisCaptureOrNone) {
  control_binding key = {"Throttle", "x", 0, nullptr, nullptr, 0, 0, {}};
  control_binding pedal = {"Throttle", nullptr, 0, "Pedal 1", nullptr, -0.875f, 0.875f, {}};
  control_binding stick = {"Left", nullptr, 0, "Stick X", nullptr, -0.0625f, -0.9375f, {}};
  control_binding zero = {"Left", nullptr, 0, "Stick Y", nullptr, 0, 0, {}};
  control_binding none = {"Chat", nullptr, 0, nullptr, nullptr, 0, 0, {}};
  struct row {
    const control_binding *binding;
    const char *text;
  } rows[] = {{&key, "x"},
              {&pedal, "Pedal 1 (Positive)"},
              {&stick, "Stick X (Negative)"},
              {&zero, "Stick Y (Positive)"},
              {&none, "None"}};
  char text[1024];
  for (const row &r : rows) {
    control_binding_text(r.binding, text, sizeof text);
    EXPECT_STREQ(text, r.text);
  }
  // The prompt belongs to the one binding whose address is in capture_target, so the key's row
  // still shows "x".
  capture_target = &pedal;
  control_binding_text(&pedal, text, sizeof text);
  EXPECT_STREQ(text, "<<PRESS A KEY>>");
  control_binding_text(&key, text, sizeof text);
  EXPECT_STREQ(text, "x");
  // The pointer is to a local of this test and must not outlive it.
  capture_target = nullptr;
}

TEST(ControlBindingText, LongNamesAreCut) {
  std::string long_key(2000, 'k'), long_axis(2000, 'a');
  control_binding key = {"Throttle", long_key.c_str(), 0, nullptr, nullptr, 0, 0, {}};
  control_binding axis = {"Throttle", nullptr, 0, long_axis.c_str(), nullptr, 0, 1, {}};
  char text[2048];
  control_binding_text(&key, text, sizeof text);
  // The key's name stops at 1023 characters although the buffer has room for all 2000.
  EXPECT_EQ(std::string(text), std::string(1023, 'k'));
  control_binding_text(&axis, text, sizeof text);
  // The axis name is cut to 1000 before the direction is added, so the direction survives.
  EXPECT_EQ(std::string(text), std::string(1000, 'a') + " (Positive)");
  char small[8];
  control_binding_text(&axis, small, sizeof small);
  EXPECT_EQ(std::string(small), "aaaaaaa");
}

}  // namespace
