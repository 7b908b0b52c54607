// A started editor on a small made grid, headless: the window is as many
// pixels high as the grid is long, so with "Zoom" 0 one pixel is one world
// unit and the cursor's world point is the mouse position.
#pragma once

#include "editor/editor_brush.h"
#include "editor/editor_gradient.h"
#include "editor/editor_settings.h"
#include "editor/editor_state.h"
#include "state/game_state.h"
#include "terrain/terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

struct editor_fixture {
  std::unique_ptr<terrain_record> owned;
  terrain_record *t;
  int N;

  // bits 4: 33 points a side, spacing 1.
  explicit editor_fixture(int bits = 4) : owned(new terrain_record()), t(owned.get()) {
    EXPECT_EQ(terrain_grid_create(t, bits, 1.0f), 1);
    N = t->side;
    game_state_record &g = game_state;
    g.window_width = g.window_height = N - 1;
    g.track_folder = nullptr;
    g.mouse_x = g.mouse_y = (N - 1) / 2;
    editor_zoom.value = 0.0;
    editor_strength.value = 3.0;
    editor_focus.value = 0.5;
    editor_radius.value = 64.0;
    editor_granularity.value = 0.0;
    editor_submode.index = EDITOR_SUBMODE_ASSIGN;
    editor_segment_type.index = 0;
    editor_start(t);
  }
  ~editor_fixture() {
    editor_free();
    terrain_grid_free(t);
  }

  float &at(int x, int z) { return t->heights[z * N + x]; }
  float base(int x, int z) const { return editor_state.stroke_base[z * N + x]; }
  // The mouse on the pixel whose cursor point is (x, z) in whole units.
  void mouse(int x, int z) {
    game_state.mouse_x = x;
    game_state.mouse_y = z;
  }
  // The cursor at any world point: the view is centred there and the mouse
  // on the window centre.
  void cursor(float x, float z) {
    mouse((N - 1) / 2, (N - 1) / 2);
    editor_state.view_x = x;
    editor_state.view_z = z;
  }
  // The current heights become the undo base (as a release would do).
  void rebase() {
    editor_state.snapshot_pending = 1;
    editor_undo_snapshot();
  }
  void tics(int n) {
    for (int i = 0; i < n; i++)
      editor_frame();
  }
  // Press, n tics, release, in the current mode.
  void stroke(int n = 1) {
    editor_left_press_view();
    tics(n);
    editor_left_release();
  }
};
