// The menus as the game loop reaches them: the front end sits above the
// game, so start-up fills this table with its functions and the frame loop
// and the input dispatch call through it. An empty entry does nothing (a
// build or a test without the menus). Main thread only.
#pragma once

#include <cstdint>

// The code the menus get when the mouse moves with the left button held.
enum { MENU_DRAG_CODE = 16 };

struct menu_hook_table {
  // Draws the open menu screen over the frame (after the view and the
  // video frame, before the swap).
  void (*draw)();
  // One press, or the drag code 16, for the open screen.
  void (*key)(uint32_t code);
  // The item of the open screen under the mouse, -1 for none.
  int32_t (*item_at_mouse)();
};

inline menu_hook_table menu_hooks;
