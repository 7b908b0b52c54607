// Key names, device button names and axis handles, without a window: keys
// through the name tables, devices through a fake device in a bare context.
#include "platform/velk_input.h"
#include "platform/velk_internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct name_case {
  const char *name;
  uint32_t code;  // 0: the name must not resolve
};

TEST(KeyNames, NamesGiveTheirCodes) {
  const name_case cases[] = {
      // The Windows-style system names, exact and loose.
      {"Esc", 0x1001}, {"esc", 0x1001}, {"ESC", 0x1001}, {"Enter", 0x101C}, {"Ctrl", 0x101D},
      {"Right Ctrl", 0x111D}, {"right ctrl", 0x111D}, {"right_ctrl", 0x111D}, {"Num Enter", 0x111C},
      {"Num 7", 0x1047}, {"Num Del", 0x1053}, {"Page Up", 0x1149}, {"page_down", 0x1151},
      {"Prnt Scrn", 0x1137}, {"Right Alt", 0x1138}, {"Num Lock", 0x1145}, {"Pause", 0x1045},
      {"Scroll Lock", 0x1046}, {"Left Windows", 0x115B}, {"Application", 0x115D}, {"F11", 0x1057},
      // The built-in names, for what the system table names otherwise.
      {"Left Ctrl", 0x101D}, {"left_ctrl", 0x101D}, {"LEFT\tCTRL", 0x101D}, {"Keypad Enter", 0x111C},
      {"keypad enter", 0x111C}, {"Keypad .", 0x1053}, {"Keypad *", 0x1037}, {"Left Shift", 0x102A},
      {" ", 0x1039}, {"_", 0x1039}, {"Space", 0x1039}, {"`", 0x1029}, {"\\", 0x102B},
      // The special names.
      {"Close", 0xDEAD}, {"close", 0xDEAD}, {"Mouse Left", 0x2000}, {"mouse_middle", 0x2001},
      {"MOUSE RIGHT", 0x2002},
      // Scan codes by number.
      {"0x1c", 0x101C}, {"0x1C", 0x101C}, {"0x1ff", 0x11FF}, {"0x0", 0x1000}, {"0x00001c", 0x101C},
      // Refused: too large, malformed, SDL's own names, two blanks, empty.
      {"0x200", 0}, {"0x", 0}, {"0x1cz", 0}, {"0x-1", 0}, {"0x 1c", 0}, {"0X1c", 0}, {"0x0x1c", 0},
      {"0xfffffffff", 0}, {"Escape", 0}, {"Return", 0}, {"PageUp", 0}, {"left  ctrl", 0},
      {"Left Ctrl ", 0}, {"", 0}, {"Mouse.key[0]", 0},
  };
  for (const name_case &c : cases) {
    uint32_t code = 0x12345;
    int ok = velk_key_code(&code, c.name);
    EXPECT_EQ(ok, c.code != 0) << '"' << c.name << '"';
    EXPECT_EQ(code, c.code ? c.code : 0x12345u) << '"' << c.name << '"';
  }
}

// Every key name the game binds by default, and the menu keys.
TEST(KeyNames, EveryDefaultBindingResolves) {
  const name_case cases[] = {
      {"x", 0x102D}, {"c", 0x102E}, {"v", 0x102F}, {"left", 0x114B}, {"right", 0x114D},
      {"z", 0x102C}, {"up", 0x1148}, {"down", 0x1150}, {"right ctrl", 0x111D}, {"b", 0x1030},
      {"n", 0x1031}, {"m", 0x1032}, {"pause", 0x1045}, {".", 0x1034}, {"\\", 0x102B},
      {"/", 0x1035}, {"[", 0x101A}, {"]", 0x101B}, {"t", 0x1014}, {"s", 0x101F},
      {"enter", 0x101C}, {"keypad enter", 0x111C}, {"esc", 0x1001}, {"page up", 0x1149},
      {"page down", 0x1151}, {"close", 0xDEAD},
  };
  for (const name_case &c : cases) {
    uint32_t code = 0;
    EXPECT_TRUE(velk_bind_key(nullptr, &code, c.name)) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
  }
}

// Names of this test's own: a window already made in this process has
// aliased "cursor-left", and an alias is never made twice.
TEST(KeyNames, AliasesResolveBeforeTheTables) {
  ASSERT_TRUE(velk_alias("test-left", "Mouse Left"));
  ASSERT_TRUE(velk_alias("test-key", "Num Enter"));
  uint32_t code = 0;
  EXPECT_TRUE(velk_bind_key(nullptr, &code, "test-left"));
  EXPECT_EQ(code, 0x2000u);
  EXPECT_TRUE(velk_bind_key(nullptr, &code, "test-key"));
  EXPECT_EQ(code, 0x111Cu);
  // The plain lookup knows nothing of aliases.
  EXPECT_FALSE(velk_key_code(&code, "test-left"));
}

TEST(KeyNames, LooseComparison) {
  EXPECT_EQ(velk_name_compare("left_ctrl", "Left Ctrl"), 0);
  EXPECT_EQ(velk_name_compare("LEFT\nCTRL", "left ctrl"), 0);
  EXPECT_NE(velk_name_compare("Left  Ctrl", "Left Ctrl"), 0);
  EXPECT_NE(velk_name_compare("Left Ctr", "Left Ctrl"), 0);
  EXPECT_NE(velk_name_compare("Left Ctrl", "Left Ctr"), 0);
  EXPECT_EQ(velk_name_compare("", ""), 0);
}

TEST(KeyNames, CodesGiveTheirNames) {
  struct {
    uint32_t code;
    const char *name;  // null: no name
  } cases[] = {
      {0x1001, "Esc"}, {0x1039, "Space"}, {0x101C, "Enter"}, {0x111C, "Num Enter"}, {0x111D, "Right Ctrl"},
      {0x1053, "Num Del"}, {0x1149, "Page Up"}, {0x1045, "Pause"}, {0x1145, "Num Lock"},
      // No layout without video: the character keys fall back to the built-in rows.
      {0x102D, "X"}, {0x102B, "\\"}, {0x100B, "0"},
      {0x1000, "0x0"}, {0x1059, "0x59"}, {0x11FF, "0x1ff"},
      {0xDEAD, "Close"}, {0x2000, "Mouse Left"}, {0x2002, "Mouse Right"},
      {0x2000 | VELK_RELEASE_BIT, "Mouse Left"},
      {0x41, nullptr}, {0x1200, nullptr}, {0x2003, nullptr}, {0x00050003, nullptr},
  };
  for (auto &c : cases) {
    const char *n = velk_key_name(nullptr, c.code);
    if (!c.name) {
      EXPECT_EQ(n, nullptr) << std::hex << c.code;
      continue;
    }
    ASSERT_NE(n, nullptr) << std::hex << c.code;
    EXPECT_STREQ(n, c.name) << std::hex << c.code;
    EXPECT_EQ(n, velk_intern(c.name)) << "names are interned";
  }
}

// What the binding menu shows is stored in the settings: each name must
// bind back to its own key.
TEST(KeyNames, EveryKeyNameReadsBack) {
  for (uint32_t code = 0x1000; code < 0x1200; code++) {
    const char *n = velk_key_name(nullptr, code);
    ASSERT_NE(n, nullptr) << std::hex << code;
    uint32_t back = 0;
    EXPECT_TRUE(velk_key_code(&back, n)) << n;
    EXPECT_EQ(back, code) << n;
  }
}

// ---------------------------------------------------------------- devices

struct fake_device {
  velk_device dev;
  int binds, opens, closes, reads, polls, destroys;
  int open_result;
};

static int *destroy_counter;

static int fake_bind(velk_device *d) { return ++((fake_device *)d)->binds, 7; }
static int fake_open(velk_device *d) {
  fake_device *f = (fake_device *)d;
  f->opens++;
  return f->open_result;
}
static void fake_close(velk_device *d) { ((fake_device *)d)->closes++; }
static int32_t fake_read(velk_device *d, int axis) { return ++((fake_device *)d)->reads, 1000 + axis; }
static void fake_poll(velk_device *d) { ((fake_device *)d)->polls++; }
static void fake_destroy(velk_device *d) {
  (*destroy_counter)++;
  free(d);
}

class DeviceNames : public ::testing::Test {
 protected:
  velk_context *ctx = nullptr;
  int destroyed = 0;

  void SetUp() override {
    ctx = (velk_context *)calloc(1, sizeof *ctx);
    ctx->event_mutex = velk_mutex_create();
    destroy_counter = &destroyed;
  }
  void TearDown() override {
    velk_close_devices(ctx);
    velk_mutex_destroy(ctx->event_mutex);
    free(ctx->axis_names);
    free(ctx);
  }
  fake_device *add(const char *name, int buttons, int axes) {
    fake_device *f = (fake_device *)calloc(1, sizeof *f);
    f->dev.name = name;
    f->dev.button_count = buttons;
    f->dev.axis_count = axes;
    f->dev.bind_buttons = fake_bind;
    f->dev.open_axes = fake_open;
    f->dev.close_axes = fake_close;
    f->dev.read_axis = fake_read;
    f->dev.poll = fake_poll;
    f->dev.destroy = fake_destroy;
    f->open_result = 1;
    f->dev.event_base = velk_device_base(ctx, name);
    velk_add_device(ctx, &f->dev);
    return f;
  }
};

TEST_F(DeviceNames, ButtonsBindInBothFormsAndNamesReadBack) {
  fake_device *pad = add("Pad", 16, 6);
  uint32_t base = pad->dev.event_base;
  uint32_t code = 0;
  EXPECT_TRUE(velk_bind_key(ctx, &code, "Pad button 12"));
  EXPECT_EQ(code, base | 12);
  EXPECT_EQ(pad->dev.polling, 7) << "the bind result is the polling flag";
  code = 0;
  EXPECT_TRUE(velk_bind_key(ctx, &code, "Pad.key[12]"));
  EXPECT_EQ(code, base | 12);
  EXPECT_EQ(pad->binds, 2);
  EXPECT_STREQ(velk_key_name(ctx, base | 12), "Pad button 12");
  EXPECT_STREQ(velk_key_name(ctx, (base | 3) | VELK_RELEASE_BIT), "Pad button 3");
  uint32_t back = 0;
  EXPECT_TRUE(velk_bind_key(ctx, &back, velk_key_name(ctx, base | 15)));
  EXPECT_EQ(back, base | 15);

  const char *refused[] = {"Pad button 16", "Pad.key[16]", "Pad.key[-1]", "Pad button -1", "Pad.key[256]",
                           "Pad.key[x]",    "Pad.key[3",   "Pad.key[3]x", "Pad button",   "Other button 1",
                           "pad button 1",  "Pad.key[12345678901]", "Pad.axis[0]", ""};
  for (const char *name : refused) {
    code = 0x777;
    EXPECT_FALSE(velk_bind_key(ctx, &code, name)) << name;
    EXPECT_EQ(code, 0x777u) << name;
  }
  // A code of no device, and codes that are no button code at all.
  EXPECT_EQ(velk_key_name(ctx, ((base + 0x10000) & 0x7FFF0000) | 1), nullptr);
  EXPECT_EQ(velk_key_name(ctx, base | 0x100), nullptr);
  EXPECT_EQ(velk_key_name(ctx, base | 16), nullptr) << "past the pad's buttons";
}

TEST_F(DeviceNames, ButtonIndexLimitIs255EvenForLargerDevices) {
  fake_device *big = add("Big", 500, 0);
  uint32_t code = 0;
  EXPECT_TRUE(velk_bind_device_button(ctx, &code, "Big button 255"));
  EXPECT_EQ(code, big->dev.event_base | 255);
  EXPECT_FALSE(velk_bind_device_button(ctx, &code, "Big button 256"));
}

TEST_F(DeviceNames, AxesOpenOnceAndCloseWithTheLastHandle) {
  fake_device *pad = add("Pad", 16, 6);
  velk_axis_handle *a = velk_open_axis(ctx, "Pad axis 5");
  velk_axis_handle *b = velk_open_axis(ctx, "Pad.axis[1]");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pad->opens, 1);
  EXPECT_EQ(pad->dev.open_count, 2);
  EXPECT_EQ(velk_read_axis(a), 1005);
  EXPECT_EQ(velk_read_axis(b), 1001);
  velk_release_axis(a);
  EXPECT_EQ(pad->closes, 0);
  velk_release_axis(b);
  EXPECT_EQ(pad->closes, 1);
  EXPECT_EQ(pad->dev.open_count, 0);
  // Opening again opens the device again.
  velk_axis_handle *c = velk_open_axis(ctx, "Pad axis 0");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(pad->opens, 2);
  velk_release_axis(c);

  const char *refused[] = {"Pad axis 6", "Pad.axis[6]", "Pad axis -1", "Pad.axis[]", "Nobody axis 0",
                           "Pad button 1", "Pad.axis[2]junk", ""};
  for (const char *name : refused)
    EXPECT_EQ(velk_open_axis(ctx, name), nullptr) << name;
  EXPECT_EQ(pad->opens, 2);
  velk_release_axis(nullptr);
  EXPECT_EQ(velk_read_axis(nullptr), 0);
}

TEST_F(DeviceNames, RefusedOpenGivesNoHandle) {
  fake_device *pad = add("Pad", 0, 2);
  pad->open_result = 0;
  EXPECT_EQ(velk_open_axis(ctx, "Pad axis 0"), nullptr);
  EXPECT_EQ(pad->dev.open_count, 0);
  pad->open_result = 1;
  velk_axis_handle *h = velk_open_axis(ctx, "Pad axis 0");
  ASSERT_NE(h, nullptr);
  velk_release_axis(h);
}

TEST_F(DeviceNames, AliasedAxisNames) {
  add("cursorlike", 0, 2);
  ASSERT_TRUE(velk_alias("test-axis-y", "cursorlike.axis[1]"));
  velk_axis_handle *h = velk_open_axis(ctx, "test-axis-y");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(velk_read_axis(h), 1001);
  velk_release_axis(h);
}

TEST_F(DeviceNames, ClosingClosesOpenAxesAndDestroysAll) {
  fake_device *a = add("A", 4, 2);
  add("B", 4, 2);
  // Left open on purpose: the window closes with axes still open.
  velk_axis_handle *h0 = velk_open_axis(ctx, "A axis 0");
  velk_axis_handle *h1 = velk_open_axis(ctx, "A axis 1");
  ASSERT_NE(h0, nullptr);
  ASSERT_NE(h1, nullptr);
  // Destroy frees the record: check close-axes came first, once.
  a->dev.destroy = [](velk_device *d) {
    EXPECT_EQ(((fake_device *)d)->closes, 1);
    EXPECT_EQ(d->open_count, 0);
    fake_destroy(d);
  };
  velk_close_devices(ctx);
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(ctx->devices, nullptr);
  free(h0);  // handles of a closed window can only be dropped
  free(h1);
}

TEST_F(DeviceNames, PolledWhenABoundDeviceHasNoEventWaiting) {
  fake_device *pad = add("Pad", 16, 0);
  fake_device *idle = add("Idle", 16, 0);
  uint32_t code;
  int pressed;
  EXPECT_FALSE(velk_next_event(ctx, &code, &pressed));
  EXPECT_EQ(pad->polls, 0) << "nothing bound, nothing polled";
  ASSERT_TRUE(velk_bind_key(ctx, &code, "Pad button 1"));
  EXPECT_FALSE(velk_next_event(ctx, &code, &pressed));
  EXPECT_EQ(pad->polls, 1);
  EXPECT_EQ(idle->polls, 0);
}

TEST_F(DeviceNames, BasesAreStablePerNameAndUnique) {
  // "XInputGamepad0": even places sum to 707, odd places to 644; stored
  // bindings of pad 0 depend on this value.
  EXPECT_EQ(velk_device_base(ctx, "XInputGamepad0"), 0x06C30000u);
  fake_device *a = add("Twin", 0, 0);
  fake_device *b = add("Twin", 0, 0);
  EXPECT_EQ(b->dev.event_base, a->dev.event_base + 0x10000);
  // The empty name sums to 0, which no device may have.
  EXPECT_EQ(velk_device_base(ctx, ""), 0x10000u);
  // Characters are signed bytes: these sum to 255 and 127, the top slot.
  const char top[] = {0x7F, 0x7F, 0x7F, 0x7F, 0x01, (char)0x81, 0};
  fake_device *c = add(top, 0, 0);
  EXPECT_EQ(c->dev.event_base, 0x7FFF0000u);
  // The next one wraps within bits 16 to 30, never into the release bit.
  fake_device *d = add(top, 0, 0);
  EXPECT_EQ(d->dev.event_base, 0x10000u);
  for (velk_device *x = ctx->devices; x; x = x->next) {
    EXPECT_EQ(x->event_base & ~0x7FFF0000u, 0u);
    EXPECT_NE(x->event_base, 0u);
  }
}

TEST_F(DeviceNames, AxisNameListHasNoRepeats) {
  velk_add_axis_name(ctx, "Pad axis 0");
  std::string again = "Pad axis 0";
  velk_add_axis_name(ctx, again.c_str());
  for (int i = 1; i < 40; i++)
    velk_add_axis_name(ctx, ("Stick axis " + std::to_string(i)).c_str());
  EXPECT_EQ(ctx->axis_count, 40);
  EXPECT_EQ(ctx->axis_names[0], velk_intern("Pad axis 0"));
  EXPECT_STREQ(ctx->axis_names[39], "Stick axis 39");
}

}  // namespace
