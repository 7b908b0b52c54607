// The menus in-process over the default data: distinct codes for the fixed
// menu keys, the menu hooks filled as start-up fills them, and everything
// put back after the test.
#pragma once

#include "frontend/menu.h"
#include "game/menu_hooks.h"
#include "game/race_fixture.h"

#include <cstring>

namespace menu_fixture {

// Distinct codes for the fixed menu keys, above the typed characters.
enum { UP = 1000, DOWN, LEFT, RIGHT, ENTER, KEYPAD_ENTER, ESC, PAUSE, CURSOR_LEFT, CURSOR_RIGHT, PAGE_UP, PAGE_DOWN };

class menus : public race::headless {
 protected:
  void SetUp() override {
    race::headless::SetUp();
    for (int i = 0; i < 12; i++)
      menu_keys[i] = UP + i;
    menu_hooks = {menu_draw, menu_key, menu_item_at_mouse};
    menu_selection = 0;
    menu_input_blocked = 0;
  }
  void TearDown() override {
    menu_screen = -1;
    memset(menu_keys, 0, sizeof menu_keys);
    menu_hooks = {};
    race::headless::TearDown();
  }
};

}  // namespace menu_fixture
