// The editor on the default track (extent 1024) loaded with no window, as
// "--editor" starts it: the panel at its defaults, a 683 x 512 window, the
// menu key codes of the mouse buttons and arrows, the mouse over the view
// (right of the panel strip). The panel strip's rectangle stands as the
// view draws it, so the mouse over x < 160 is over the panel.
#pragma once

#include "game/race_fixture.h"

#include "editor/editor_brush.h"
#include "editor/editor_decals.h"
#include "editor/editor_objects.h"
#include "editor/editor_panel.h"
#include "editor/editor_save.h"
#include "editor/editor_settings.h"
#include "editor/editor_state.h"
#include "game/editor_hooks.h"
#include "game/billboard.h"
#include "game/statue.h"
#include "game/track_objects.h"
#include "state/run_options.h"

#include <cmath>

namespace editor_test {

enum : uint32_t {
  KEY_CURSOR_LEFT = 0x1001,
  KEY_CURSOR_RIGHT,
  KEY_LEFT,
  KEY_RIGHT,
  KEY_UP,
  KEY_DOWN,
  KEY_ENTER,
};

class EditorTrack : public race::headless {
 protected:
  terrain_record *t = nullptr;
  void SetUp() override {
    race::headless::SetUp();
    if (HasFatalFailure())
      return;
    editor_enabled = 1;
    editor_hooks = {editor_start, editor_free, editor_frame, nullptr, nullptr};
    editor_settings_reset();
    menu_keys[MENU_KEY_CURSOR_LEFT] = KEY_CURSOR_LEFT;
    menu_keys[MENU_KEY_CURSOR_RIGHT] = KEY_CURSOR_RIGHT;
    menu_keys[MENU_KEY_LEFT] = KEY_LEFT;
    menu_keys[MENU_KEY_RIGHT] = KEY_RIGHT;
    menu_keys[MENU_KEY_UP] = KEY_UP;
    menu_keys[MENU_KEY_DOWN] = KEY_DOWN;
    menu_keys[MENU_KEY_ENTER] = KEY_ENTER;
    game_state.window_width = 683;
    game_state.window_height = 512;
    game_state.view_tan_y = 1.0f;
    game_state.view_tan_x = 683.0f / 512.0f;
    load(1, 0, 5);
    t = editor_state.terrain;
    ASSERT_NE(t, nullptr);
    for (int32_t i = 0; i < PANEL_HIT_COUNT; i++)
      widget_rect_clear(editor_panel_rect(i));
    *editor_panel_rect(PANEL_DUMMY) = {0, 0, 160, 512};
    mouse(400, 256);
  }
  void TearDown() override {
    editor_hooks = {};
    editor_enabled = 0;
    for (int k = 0; k < 13; k++)
      menu_keys[k] = 0;
    race::headless::TearDown();
  }
  // The mouse at a window pixel; hover follows at the next key or tic.
  void mouse(int x, int y) {
    game_state.mouse_x = x;
    game_state.mouse_y = y;
  }
  // The cursor's world point at (x, z): the view centred there, the mouse
  // on the window centre.
  void cursor(float x, float z) {
    mouse(683 / 2, 256);
    editor_state.view_x = x;
    editor_state.view_z = z;
  }
  int key(uint32_t code) {
    int r = editor_key(code, 1);
    if (code >= 256)
      editor_key(code, 0);
    return r;
  }
  void press() { editor_key(KEY_CURSOR_LEFT, 1); }
  void release() { editor_key(KEY_CURSOR_LEFT, 0); }
  void tics(int n) {
    for (int i = 0; i < n; i++)
      editor_frame();
  }
  editor_view_values view() { return editor_view_values_now(); }
};

}  // namespace editor_test
