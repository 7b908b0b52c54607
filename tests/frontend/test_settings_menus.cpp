// The settings as the menus change them: a preset button through the menu
// keys and what the settings file then holds; a row of the Customize
// Controls screen starting a capture that Escape ends through the input
// dispatch, with the mouse hovering nothing meanwhile.
#include "core/core_fixture.h"
#include "frontend/config.h"
#include "frontend/control_bindings.h"
#include "frontend/graphics_presets.h"
#include "game/input_dispatch.h"
#include "game/setup_hooks.h"
#include "state/settings.h"

#include "menu_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace menu_fixture;

class SettingsMenus : public menu_fixture::menus {
 protected:
  void SetUp() override {
    menus::SetUp();
    capture_key_hook = control_capture_event;
    capture_active_hook = control_capture_active;
    graphics_preset_apply(GRAPHICS_PRESET_COMPATIBILITY);
  }
  void TearDown() override {
    control_capture_cancel();
    graphics_preset_apply(GRAPHICS_PRESET_COMPATIBILITY);
    capture_key_hook = nullptr;
    capture_active_hook = nullptr;
    menus::TearDown();
  }
  std::string saved_config() {
    EXPECT_EQ(config_save(), 1);
    return fixture::read_file(user + "/Torvale/config");
  }
};

}  // namespace

TEST_F(SettingsMenus, HighFpsButtonThenASave) {
  EXPECT_TRUE(graphics_preset_matches(GRAPHICS_PRESET_COMPATIBILITY));
  menu_screen = MENU_SCREEN_GRAPHICS;
  menu_selection = 3;  // back, advanced, then the four presets
  menu_key(ENTER);
  EXPECT_TRUE(graphics_preset_matches(GRAPHICS_PRESET_HIGH_FPS));
  std::string text = saved_config();
  for (const char *line : {"\nroost_density=0.000000\n", "\ntreadmark_limit=0.000000\n",
                           "\nrender_texture=Hardware/Direct\n", "\nuse_shader=No\n", "\ntexture_compress=Yes\n",
                           "\nground_texture_levels=Mid\n", "\nmodel_detail=25.000000\n", "\nlens_flare=No\n",
                           "\nreflections=No\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
  // A setting moved off the preset matches none of them.
  setting_roost_density.value = 990;
  for (int n = 0; n < GRAPHICS_PRESET_COUNT; n++)
    EXPECT_FALSE(graphics_preset_matches(n)) << n;
}

TEST_F(SettingsMenus, ControlsRowCapturesAndEscapeEndsIt) {
  menu_screen = MENU_SCREEN_CONTROLS;
  menu_selection = 1;  // Throttle, under the back button
  menu_key('x');       // not a key that starts a capture
  EXPECT_EQ(capture_target, nullptr);
  menu_key(ENTER);
  EXPECT_EQ(capture_target, &control_bindings[CONTROL_THROTTLE]);
  char text[64];
  control_binding_text(&control_bindings[CONTROL_THROTTLE], text, sizeof text);
  EXPECT_STREQ(text, "<<PRESS A KEY>>");
  // The mouse moving over another row selects nothing meanwhile.
  const widget_rect &r = control_bindings[CONTROL_CLUTCH].rect = {100, 100, 400, 120};
  input_menu_pointer((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
  EXPECT_EQ(menu_selection, 1);
  // Escape goes to the capture, not to the menu: the screen stays.
  input_dispatch_event(ESC, 1);
  input_dispatch_event(ESC, 0);
  EXPECT_EQ(capture_target, nullptr);
  EXPECT_EQ(menu_screen, MENU_SCREEN_CONTROLS);
  EXPECT_STREQ(control_bindings[CONTROL_THROTTLE].key_name, "x");
  control_bindings[CONTROL_CLUTCH].rect = {-1, -1, -1, -1};
}
