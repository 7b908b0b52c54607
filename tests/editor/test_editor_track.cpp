// The editor on a whole load of the default track: track_load starts it
// through the game's hooks when the program runs with "--editor", and
// every track freeing frees it.
#include "game/track_load_fixture.h"

#include "editor/editor_brush.h"
#include "editor/editor_settings.h"
#include "editor/editor_state.h"
#include "game/editor_hooks.h"
#include "state/run_options.h"

TEST_F(TrackLoadData, EditorStartsWithEveryLoadAndEndsWithTheTrack) {
  editor_enabled = 1;
  editor_hooks = {editor_start, editor_free, editor_frame, nullptr, nullptr};
  int32_t grid[MAX_SLOTS] = {2};
  track_load(grid, 0, 0, 0, 5, 0);
  ASSERT_NE(game_state.track_folder, nullptr);
  EXPECT_EQ(editor_state.terrain, &terrain);
  ASSERT_NE(editor_state.stroke_base, nullptr);
  EXPECT_EQ(editor_state.undo_count, 1);
  EXPECT_EQ(terrain.dirty_flags, 0);
  EXPECT_STREQ(editor_state.status, "OK");
  EXPECT_FLOAT_EQ(editor_state.view_x, 0.5f * terrain.extent);
  EXPECT_EQ(editor_tile.max, (double)(terrain.tile_count > 1 ? terrain.tile_count - 1 : 0));
  EXPECT_EQ(editor_state.stroke_base[1000], terrain.heights[1000]);

  // A reload frees the editor with the track and starts it afresh.
  editor_state.undo_count = 5;
  track_reload_pending = 1;
  track_load(grid, 0, 0, 0, 5, 0);
  EXPECT_EQ(editor_state.undo_count, 1);
  ASSERT_NE(editor_state.stroke_base, nullptr);

  track_free();
  EXPECT_EQ(editor_state.stroke_base, nullptr);
  for (float *slot : editor_state.undo_ring)
    EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(editor_state.gradients.data, nullptr);
  editor_enabled = 0;
  editor_hooks = {};
}
