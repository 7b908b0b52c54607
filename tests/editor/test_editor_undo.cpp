// The editor's start, the undo ring and its memory.
#include "editor_fixture.h"

#include "core/mem.h"

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Copies all N * N heights, so later strokes and undos do not change a result already taken.
std::vector<float> heights_of(const editor_fixture &f) {
  return std::vector<float>(f.t->heights, f.t->heights + (size_t)f.N * f.N);
}

// A released Raise stroke at column x.
void raise_at(editor_fixture &f, int x) {
  f.mouse(x, 16);
  f.stroke();
}

}  // namespace

TEST(EditorUndo, StartHoldsTheLoadedHeightsAsOneLevel) {
  editor_fixture f;
  editor_state_record &e = editor_state;
  EXPECT_EQ(e.undo_count, 1);
  // The loaded heights fill the first level and the next one goes to index 1. A count of 1 means
  // there is nothing to step back to, so the undo below is refused.
  EXPECT_EQ(e.undo_next, 1);
  EXPECT_EQ(e.mode, EDITOR_MODE_RAISE);
  EXPECT_EQ(e.current_gradient, -1);
  EXPECT_EQ(e.painted_billboard, -1);
  EXPECT_FLOAT_EQ(e.view_x, 16.0f);
  EXPECT_EQ(e.stroke_last[0], -1.0f);
  EXPECT_STREQ(e.status, "OK");
  EXPECT_EQ(f.t->dirty_flags, 0);
  editor_undo();
  EXPECT_STREQ(e.status, "No more undo levels!");
}

TEST(EditorUndo, NineStrokesThenSevenUndosGiveTheSecond) {
  editor_fixture f;
  std::vector<std::vector<float>> after;
  // The columns run from 2 to 26 in steps of 3, so each stroke leaves a different grid to compare.
  for (int i = 0; i < 9; i++) {
    raise_at(f, 2 + 3 * i);
    after.push_back(heights_of(f));
  }
  int count = f.t->change_count;
  // The ring keeps eight levels, here after[1] to after[8], the last being the current heights.
  // The first undo gives after[7] and the seventh after[1]; the loaded heights and after[0] have
  // been overwritten.
  for (int i = 0; i < 7; i++) {
    editor_undo();
    EXPECT_STREQ(editor_state.status, "Undo!");
    EXPECT_EQ(heights_of(f), after[(size_t)(7 - i)]) << i;
  }
  EXPECT_EQ(heights_of(f), after[1]);
  EXPECT_EQ(f.t->change_count, count + 7);
  editor_undo();
  EXPECT_STREQ(editor_state.status, "No more undo levels!");
  EXPECT_EQ(heights_of(f), after[1]);
  // A new stroke after the undos overwrites the undone levels.
  raise_at(f, 30);
  // Had the undone levels survived, this could land on one of them instead of the state the new
  // stroke began from.
  editor_undo();
  EXPECT_EQ(heights_of(f), after[1]);
}

TEST(EditorUndo, AnUnreleasedStrokeIsRecordedThenRemoved) {
  editor_fixture f;
  f.mouse(16, 16);
  editor_left_press_view();
  f.tics(3);
  EXPECT_EQ(f.at(16, 16), 8.0f);
  // The open stroke is first stored as a second level and then stepped back over, so the count
  // ends at 1 again.
  editor_undo();
  EXPECT_STREQ(editor_state.status, "Undo!");
  EXPECT_EQ(f.at(16, 16), 0.0f);
  EXPECT_EQ(editor_state.undo_count, 1);
  // The base grid has to go back with the terrain, or the stroke still held would carry on from
  // the raised heights.
  EXPECT_EQ(editor_state.stroke_base[16 * f.N + 16], 0.0f);
  editor_left_release();
}

TEST(EditorUndo, SnapshotWithNothingPendingOnlySaysOk) {
  editor_fixture f;
  raise_at(f, 10);
  // A different text is set first, so "OK" can only come from the snapshot call.
  editor_state.status = "Update needed!";
  int next = editor_state.undo_next, count = editor_state.undo_count;
  editor_undo_snapshot();  // the "u" key
  EXPECT_STREQ(editor_state.status, "OK");
  EXPECT_EQ(editor_state.undo_next, next);
  EXPECT_EQ(editor_state.undo_count, count);
}

TEST(EditorUndo, UndoAfterASaveSetsTheUnsavedFlagAgain) {
  editor_fixture f;
  raise_at(f, 10);
  // Only the unsaved bit is cleared; the other change bits stay as the stroke left them.
  f.t->dirty_flags &= ~EDITOR_CHANGED_UNSAVED;  // as a save does
  editor_undo();
  EXPECT_EQ(f.t->dirty_flags & EDITOR_CHANGED_UNSAVED, EDITOR_CHANGED_UNSAVED);
  EXPECT_EQ(f.t->dirty_flags & EDITOR_CHANGED_HEIGHTS, 0);
}

TEST(EditorUndo, UndoMarksTheWholeGridAndStalesEveryLevel) {
  editor_fixture f(7);
  raise_at(f, 10);
  f.t->dirty_blocks[0] = 0;
  f.t->pyr_level_count = 2;
  // One square lies near the stroke at column 10 and the other far from it, so both turning stale
  // shows that undo does not go by the stroke's area.
  int squares[2][3] = {{0, 0, 10}, {240, 240, 16}};
  for (int i = 0; i < 2; i++) {
    f.t->pyr_origin[i][0] = squares[i][0];
    f.t->pyr_origin[i][1] = squares[i][1];
    f.t->pyr_size[i] = squares[i][2];
    f.t->pyr_flags[i] = 0;
  }
  editor_undo();
  EXPECT_EQ(f.t->dirty_blocks[0], 0x0f);
  EXPECT_EQ(f.t->pyr_flags[0] & 1, 1);
  EXPECT_EQ(f.t->pyr_flags[1] & 1, 1);
}

TEST(EditorUndo, LockedTerrainIgnoresUndo) {
  editor_fixture f;
  raise_at(f, 10);
  std::vector<float> raised = heights_of(f);
  // Locked only after the stroke, so there is a level to go back to and the lock alone stops the
  // undo.
  f.t->heights_locked = 1;
  editor_state.status = "OK";
  editor_undo();
  EXPECT_EQ(heights_of(f), raised);
  EXPECT_EQ(editor_state.undo_count, 2);
}

TEST(EditorUndo, ModeChangeTakesThePendingSnapshot) {
  editor_fixture f;
  f.mouse(16, 16);
  editor_set_mode(EDITOR_MODE_LINEAR_PAINT);
  editor_left_press_view();
  f.tics(1);
  editor_left_release();  // gradient modes take no snapshot at release
  EXPECT_EQ(editor_state.snapshot_pending, 1);
  EXPECT_EQ(editor_state.undo_count, 1);
  editor_set_mode(EDITOR_MODE_LINEAR_PAINT);  // no real change: nothing
  EXPECT_EQ(editor_state.undo_count, 1);
  // The release left the snapshot pending, so the real mode change has to store it as the second
  // level.
  editor_set_mode(EDITOR_MODE_RAISE);
  EXPECT_EQ(editor_state.undo_count, 2);
  EXPECT_EQ(editor_state.snapshot_pending, 0);
}

TEST(EditorUndo, TileValueFromALargerTrackIsClamped) {
  // Set before the fixture exists, because starting the editor is what clamps it to tile_count -
  // 1. With 12 tiles the limit is 11, and a value of 5 is kept.
  editor_tile.value = 200.0;
  editor_fixture f;  // a made grid holds one tile
  EXPECT_EQ(editor_tile.max, 0.0);
  EXPECT_EQ(editor_tile.value, 0.0);
  editor_free();
  f.t->tile_count = 12;
  editor_tile.value = 5.0;
  editor_start(f.t);
  EXPECT_EQ(editor_tile.max, 11.0);
  EXPECT_EQ(editor_tile.value, 5.0);
}

// Allocation tracking on from the first block, in a fresh run of this
// program: strokes and undos allocate nothing, and editor_free returns
// every block editor_start took.
TEST(EditorMemoryChild, StrokesAndUndosAllocateNothing) {
  if (!getenv("TORVALE_EDITOR_MEMORY_CHILD"))
    GTEST_SKIP() << "runs inside EditorUndo.StrokesAndUndosAllocateNothing";
  ASSERT_TRUE(mem_tracking());
  std::unique_ptr<terrain_record> owned(new terrain_record());
  terrain_record *t = owned.get();
  ASSERT_EQ(terrain_grid_create(t, 4, 1.0f), 1);
  // Counted after the grid is made, so the difference is what editor_start alone takes.
  int before_start = mem_tracked_count();
  game_state.window_width = game_state.window_height = 32;
  editor_zoom.value = 0.0;
  editor_start(t);
  EXPECT_EQ(mem_tracked_count(), before_start + 9 + 2);  // nine grids, two lists
  ASSERT_EQ(gradient_new(), 1);
  game_state.mouse_x = game_state.mouse_y = 16;
  editor_left_press_view();
  editor_frame();
  editor_left_release();
  // Taken after one whole stroke and the new gradient, so blocks needed once on first use do not
  // count against the loop.
  int after_first = mem_tracked_count();
  for (int i = 1; i < 100; i++) {
    // Steps through modes 0 to 8 with Raise in place of 4; the undo on odd rounds mixes stepping
    // back with recording.
    editor_set_mode(i % 9 == 4 ? EDITOR_MODE_RAISE : i % 9);
    game_state.mouse_x = i % 33;
    editor_left_press_view();
    editor_frame();
    editor_frame();
    editor_left_release();
    if (i % 2)
      editor_undo();
  }
  EXPECT_EQ(mem_tracked_count(), after_first);
  editor_free();
  EXPECT_EQ(mem_tracked_count(), before_start);
  terrain_grid_free(t);
}

TEST(EditorUndo, StrokesAndUndosAllocateNothing) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  // Tracking must be on from the first block, so the test runs in a new process image that gets
  // its environment before it starts.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    setenv("TORVALE_EDITOR_MEMORY_CHILD", "1", 1);
    setenv("QZ_CHECK_ALLOC", "1", 1);
    execl("/proc/self/exe", "test_editor", "--gtest_filter=EditorMemoryChild.*", (char *)nullptr);
    // Reached only if execl fails; _exit skips the exit handlers and buffered output copied from
    // the parent.
    _exit(127);
  }
  // While the parent holds its own write end open, the read loop below would never see the end of
  // the output.
  close(out[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  // Read to the end before waiting: a child blocked on a full pipe would never exit.
  while ((n = read(out[0], buf, sizeof buf)) > 0)
    text.append(buf, (size_t)n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "the run died from signal " << WTERMSIG(status) << "\n" << text;
  EXPECT_EQ(WEXITSTATUS(status), 0) << text;
  // A skipped test also exits with 0, so the text has to show that one test really passed.
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}
