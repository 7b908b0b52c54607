// The editor's control panel down the left edge of the window: its 41
// hit rectangles in hover order, what a click or key on each widget does,
// and editor_key, which takes every input event of the editor view.
// Main thread only.
#pragma once

#include "frontend/widget.h"

#include <cstdint>

enum {
  PANEL_MODES = 0,  // 0..15: the mode buttons
  PANEL_SUBMODE = 16,
  PANEL_SAVE = 17,
  PANEL_ZOOM = 18,
  PANEL_STRENGTH = 19,
  PANEL_FOCUS = 20,
  PANEL_RADIUS = 21,
  PANEL_BILLBOARD_SPACING = 22,
  PANEL_HEIGHT = 23,
  PANEL_NEW_GRADIENT = 24,
  PANEL_COPY_GRADIENT = 25,
  PANEL_SEGMENT_TYPE = 26,
  PANEL_GRANULARITY = 27,
  PANEL_SET_FROM_TERRAIN = 28,
  PANEL_FLATTEN = 29,
  PANEL_SET_SWITCH = 30,
  PANEL_CLEAR_SWITCH = 31,
  PANEL_TILE = 32,
  PANEL_SHOW_WIREFRAME = 33,
  PANEL_SHOW_COLLIDABLE = 34,
  PANEL_SNAP_TO_GRADIENT = 35,
  PANEL_DECAL_SPACING = 36,
  PANEL_ORIENTATION = 37,
  PANEL_HIDE_DIFFERENT = 38,
  PANEL_LEVEL = 39,
  PANEL_DUMMY = 40,  // the whole strip: clicks on the panel never reach the view
  PANEL_HIT_COUNT = 41,
};

// The panel's buttons: the 16 modes and the action buttons by hover
// index (entries of other kinds unused).
extern widget_button editor_mode_buttons[16];
extern widget_button editor_panel_buttons[PANEL_HIT_COUNT];
// The rectangle of each panel widget (window pixels), by hover index.
widget_rect *editor_panel_rect(int32_t index);
// The null-terminated list of the 41 rectangles, in hover order.
extern widget_rect *const *const panel_hit_list;

// hover becomes the panel widget under the mouse (-1 none) when the
// mouse moved since the last test.
void editor_update_hover();
// Applies an input event to the hovered widget. The drag code 16 sets a
// slider from the mouse on its bar; other widgets ignore it.
void editor_panel_input(int32_t code);
// Every input event of the editor view; 1 when consumed.
int editor_key(uint32_t code, int pressed);
