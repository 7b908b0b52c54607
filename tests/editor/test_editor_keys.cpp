// editor_key on the default track: what each key does and whether the
// frame loop gets it back.
#include "editor_track_fixture.h"

using namespace editor_test;

// An answer of 0 leaves the key to the frame loop, and Tab gets that answer over the view and over
// the panel alike.
TEST_F(EditorTrack, TabIsNeverConsumed) {
  EXPECT_EQ(key(9), 0);
  mouse(50, 100);  // over the panel
  EXPECT_EQ(key(9), 0);
}

TEST_F(EditorTrack, LeftPressOnThePanelAnswersZeroInTheViewOne) {
  mouse(50, 100);
  // The press is recorded even though the answer is 0. left_button then holds EDITOR_PANEL_PRESS
  // plus the panel item, or 1 for a press in the view, so the release can tell them apart. The
  // release answers 1 in both cases.
  EXPECT_EQ(editor_key(KEY_CURSOR_LEFT, 1), 0);
  EXPECT_EQ(editor_state.left_button, (int)EDITOR_PANEL_PRESS + (int)PANEL_DUMMY);
  EXPECT_EQ(editor_key(KEY_CURSOR_LEFT, 0), 1);
  EXPECT_EQ(editor_state.left_button, 0);
  mouse(400, 256);
  EXPECT_EQ(editor_key(KEY_CURSOR_LEFT, 1), 1);
  EXPECT_EQ(editor_state.left_button, 1);
  EXPECT_EQ(editor_key(KEY_CURSOR_LEFT, 0), 1);
}

TEST_F(EditorTrack, StatusShowsThePressedCode) {
  // A printable key shows its character after the code, while 27 has none to show and gives the
  // code alone.
  key('q');
  EXPECT_STREQ(editor_state.status, "Pressed 0x71 ('q')");
  key(27);
  EXPECT_STREQ(editor_state.status, "Pressed 0x1b");
}

TEST_F(EditorTrack, LTwiceSetsAndClearsTheStrokeStart) {
  // The cursor's ground position is taken before the key, and the stroke start must equal it.
  editor_view_values v = view();
  EXPECT_EQ(key('l'), 1);
  EXPECT_FLOAT_EQ(editor_state.stroke_last[0], v.cx);
  EXPECT_FLOAT_EQ(editor_state.stroke_last[1], v.cz);
  EXPECT_EQ(key('l'), 1);
  // A negative x marks that no start is set.
  EXPECT_LT(editor_state.stroke_last[0], 0.0f);
  // Mode 11 has no stroke: the key is not the editor's there.
  editor_set_mode(EDITOR_MODE_TIMING_GATE);
  EXPECT_EQ(key('l'), 0);
}

TEST_F(EditorTrack, ArrowsPanOverTheViewAndWorkTheSliderOverThePanel) {
  float x = editor_state.view_x, z = editor_state.view_z;
  // Both directions pan by a quarter of the view's height, the sideways one too.
  float quarter = 0.25f * view().view_height;
  EXPECT_EQ(key(KEY_RIGHT), 1);
  EXPECT_FLOAT_EQ(editor_state.view_x, x + quarter);
  EXPECT_EQ(key(KEY_DOWN), 1);
  EXPECT_FLOAT_EQ(editor_state.view_z, z + quarter);
  // Over the "Radius" slider the arrow steps it and the view stays.
  *editor_panel_rect(PANEL_RADIUS) = {10, 300, 150, 320};
  mouse(50, 310);
  // Read again, because the first arrow has moved the view since.
  x = editor_state.view_x;
  EXPECT_EQ(key(KEY_RIGHT), 1);
  EXPECT_EQ(editor_state.hover, PANEL_RADIUS);
  EXPECT_EQ(editor_radius.value, 65.0);
  EXPECT_FLOAT_EQ(editor_state.view_x, x);
}

TEST_F(EditorTrack, DigitSevenInModeNineTakesNoSnapshot) {
  EXPECT_EQ(key('7'), 1);
  EXPECT_EQ(editor_state.mode, EDITOR_MODE_GRADIENT_PLACEMENT);
  // Read after the first "7", because that key did change the mode and may have altered the count.
  int32_t levels = editor_state.undo_count;
  // The pending mark is set by hand: the same key again must leave it, and the "1" below must use
  // it up.
  editor_state.snapshot_pending = 1;
  key('7');
  EXPECT_EQ(editor_state.snapshot_pending, 1) << "the mode did not change";
  EXPECT_EQ(editor_state.undo_count, levels);
  key('1');
  EXPECT_EQ(editor_state.mode, EDITOR_MODE_SMOOTH);
  EXPECT_EQ(editor_state.snapshot_pending, 0) << "a mode change takes the pending snapshot";
}

// Each row presses a key many times and compares the slider exactly, so a value that passes its
// limit or stops short of it fails.
TEST_F(EditorTrack, ZoomAndStrengthKeysStopAtTheirLimits) {
  struct row {
    uint32_t code;
    int presses;
    const widget_slider *slider;
    double expected;
  } rows[] = {
      {'=', 20, &editor_zoom, 11.0},  // no upper limit
      {'-', 40, &editor_zoom, -3.0},
      {'[', 60, &editor_strength, -5.0},
      {']', 60, &editor_strength, 5.0},
  };
  for (const row &r : rows) {
    // Each row starts from the defaults. Without this "-" would start from the 11 that "="
    // reached, and "]" from the lower limit.
    editor_settings_reset();
    for (int i = 0; i < r.presses; i++)
      EXPECT_EQ(key(r.code), 1);
    EXPECT_EQ(r.slider->value, r.expected) << (char)r.code;
  }
}

TEST_F(EditorTrack, ModeRowKeysAnswerZeroOutsideTheirModes) {
  const uint32_t codes[] = {'x', 127, 'X', 'd', 'm', 'M', '{', '}'};
  // The track starts in a mode that has no use for these keys, so the answer 0 leaves them to the
  // frame loop.
  for (uint32_t c : codes)
    EXPECT_EQ(key(c), 0) << c;
  // "i" is the editor's in every mode.
  EXPECT_EQ(key('i'), 1);
  EXPECT_EQ(key('k'), 0);
}

TEST_F(EditorTrack, PanelSliderFollowsADragOnlyOverTheWidgetPressed) {
  widget_slider &s = editor_strength;
  // The widget is wider than its bar. The bar from 80 to 150 spans the values -5 to 5, so a press
  // at 80 gives -5 at once.
  s.rect = {10, 300, 159, 320};
  s.bar_x0 = 80;
  s.bar_x1 = 150;
  mouse(80, 310);
  press();
  EXPECT_EQ(editor_state.left_button, (int)EDITOR_PANEL_PRESS + (int)PANEL_STRENGTH);
  EXPECT_EQ(s.value, -5.0);
  mouse(150, 310);
  // The drag is followed by the frame and not by the mouse move itself, so one tic must run before
  // the value is read.
  tics(1);
  EXPECT_EQ(s.value, 5.0);
  // Off the widget the drag does nothing.
  mouse(115, 400);
  tics(1);
  EXPECT_EQ(s.value, 5.0);
  release();
}

TEST_F(EditorTrack, ModeButtonsChangeTheModeOnAClick) {
  editor_mode_buttons[EDITOR_MODE_DECALS].rect = {10, 30, 150, 45};
  mouse(40, 40);
  press();
  release();
  EXPECT_EQ(editor_state.mode, EDITOR_MODE_DECALS);
}

TEST_F(EditorTrack, HeightSliderMovesTheSelectedBillboard) {
  editor_set_mode(EDITOR_MODE_BILLBOARDS);
  int32_t b = game_state.first_script_billboard;
  ASSERT_NE(billboard_at(b), nullptr);
  editor_state.current_billboard = b;
  // The slider is set by hand, and the arrow adds one step of 0.25. The billboard takes the
  // slider's value as its height above the ground, and its y is that height plus the ground under
  // it.
  editor_billboard_height.value = 2.0;
  editor_billboard_height.rect = {10, 300, 150, 320};
  mouse(50, 310);
  EXPECT_EQ(key(KEY_RIGHT), 1);
  const billboard *bb = billboard_at(b);
  EXPECT_FLOAT_EQ(bb->height, 2.25f);
  EXPECT_FLOAT_EQ(bb->y, 2.25f + editor_height_at(bb->x, bb->z));
  EXPECT_EQ(t->dirty_flags, 7);
  // A roost particle selected: the slider moves, no billboard does.
  editor_state.current_billboard = 3;
  float y = billboard_at(3)->y;
  key(KEY_RIGHT);
  EXPECT_FLOAT_EQ(billboard_at(3)->y, y);
}

// A fresh start with the mouse where the last hover test left it: the
// first key finds the widget under it again.
TEST_F(EditorTrack, StartFindsTheWidgetUnderAnUnmovedMouse) {
  *editor_panel_rect(PANEL_RADIUS) = {10, 300, 150, 320};
  mouse(50, 310);
  EXPECT_EQ(key(KEY_RIGHT), 1);
  EXPECT_EQ(editor_state.hover, PANEL_RADIUS);
  editor_free();
  editor_start(t);
  // The restart forgets the hovered item while the mouse stays where it is. If the key waited for
  // a mouse move, the arrow would pan the view instead.
  EXPECT_EQ(editor_state.hover, -1);
  // Read after the restart, so the step of 1 is measured from whatever value the start left.
  double radius = editor_radius.value;
  float x = editor_state.view_x;
  EXPECT_EQ(key(KEY_RIGHT), 1);
  EXPECT_EQ(editor_state.hover, PANEL_RADIUS);
  EXPECT_EQ(editor_radius.value, radius + 1.0);
  EXPECT_FLOAT_EQ(editor_state.view_x, x);
}

TEST_F(EditorTrack, PanelButtonsActOnEnter) {
  // "Clear AI Switch Point" on checkpoint 2 by Enter over the button.
  editor_set_mode(EDITOR_MODE_TIMING_GATE);
  editor_state.current_checkpoint = 2;
  // The button is placed under the mouse by hand, and Enter there acts like a click.
  editor_panel_buttons[PANEL_CLEAR_SWITCH].rect = {10, 300, 150, 320};
  mouse(50, 310);
  EXPECT_EQ(key(KEY_ENTER), 1);
  EXPECT_STREQ(gate_switch_text(), "Switch Point: No");
  // "New Gradient" by a click.
  editor_set_mode(EDITOR_MODE_GRADIENT_PLACEMENT);
  // The next button takes the same rectangle, so the old one is cleared first or two buttons would
  // lie under the mouse.
  widget_rect_clear(&editor_panel_buttons[PANEL_CLEAR_SWITCH].rect);
  editor_panel_buttons[PANEL_NEW_GRADIENT].rect = {10, 300, 150, 320};
  int32_t gradients = editor_state.gradients.count;
  // One unit to the side, so the position differs from the one last used over the old button.
  mouse(51, 310);
  press();
  release();
  EXPECT_EQ(editor_state.gradients.count, gradients + 1);
}

TEST_F(EditorTrack, NoKeysWithoutAStartedEditor) {
  // With the editor freed, keys answer 0 and a save reports failure. The last check makes sure
  // that the failed save did not leave a track folder behind.
  editor_free();
  EXPECT_EQ(editor_key('s', 1), 0);
  EXPECT_EQ(editor_key(KEY_CURSOR_LEFT, 1), 0);
  editor_save();
  EXPECT_STREQ(editor_state.status, "Save failed!");
  EXPECT_FALSE(std::filesystem::exists(user + "/Torvale/" + game_state.track_folder));
}
