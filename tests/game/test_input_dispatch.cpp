// The input dispatch without a window: the control values summed from the
// driving bindings, the clutch ramp and the local rider's controls on a
// headless bike, pause and step, the view key, the camera digits, rider
// selection, the menu keys' gating, the settling of a bike on the ground
// and the smoothed ground height.
#include "riding_fixture.h"

#include "bike/bike_contacts.h"
#include "bike/bike_controls.h"
#include "frontend/control_bindings.h"
#include "state/settings.h"
#include "state/setup_records.h"
#include "game/cameras.h"
#include "game/editor_hooks.h"
#include "game/frame_loop.h"
#include "game/input_dispatch.h"
#include "game/net_hooks.h"
#include "state/run_options.h"
#include "game/time_trial.h"
#include "game/track_load.h"
#include "platform/velk_input.h"
#include "terrain/terrain_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

const uint32_t ESC_CODE = 0x5001;  // any codes the tests give the menu keys

// Default bindings resolved by name (keys need no window).
class Input : public riding::world {
 protected:
  void SetUp() override {
    riding::world::SetUp();
    make_flat_ground();
    control_bindings_reset();
    for (control_binding &b : control_bindings) {
      uint32_t code = 0;
      ASSERT_EQ(velk_key_code(&code, b.key_name), 1) << b.label << " \"" << b.key_name << "\"";
      b.event_code = (int32_t)code;
    }
    input_reset();
    input_controls_clear();
    menu_keys[MENU_KEY_ESC] = (int32_t)ESC_CODE;
    menu_screen = -1;
    paused = 0;
    main_view = VIEW_RIDER;
    viewed_slot = 0;
    control_settings = control_settings_record{};
    static char folder[] = "flat";
    game_state.track_folder = folder;
    game_state.running_count = 0;
    input_frame_begin();
  }
  void TearDown() override {
    game_state.track_folder = nullptr;
    menu_keys[MENU_KEY_ESC] = 0;
    menu_screen = -1;
    paused = 0;
    control_bindings_reset();
    input_reset();
    riding::world::TearDown();
  }
  static uint32_t code_of(int binding) { return (uint32_t)control_bindings[binding].event_code; }
  static void press(int binding, int pressed = 1) { input_dispatch_event(code_of(binding), pressed); }
  // One tic's controls from the held bindings.
  static void tic_controls() {
    input_controls_clear();
    input_after_events();
  }
};

TEST_F(Input, DefaultBindingsResolveByName) {
  const char *labels[CONTROL_BINDING_COUNT] = {
      "Throttle", "Front Brake", "Rear Brake", "Left",  "Right", "Clutch", "Upshift",       "Downshift", "Sit/Dab", "Back up",
      "Lean Forward", "Lean Backward", "Pause", "Step", "Rewind", "Skip",  "Previous Bike", "Next Bike", "Chat",    "Screenshot"};
  for (int i = 0; i < CONTROL_BINDING_COUNT; i++) {
    control_binding *b = control_binding_find(labels[i]);
    ASSERT_EQ(b, &control_bindings[i]) << labels[i];
    EXPECT_NE(b->event_code, 0) << labels[i];
    EXPECT_EQ(b->axis_name, nullptr);
    for (int j = 0; j < i; j++)
      EXPECT_NE(b->event_code, control_bindings[j].event_code) << labels[i] << " and " << labels[j];
  }
  EXPECT_EQ(control_binding_find("throttle"), nullptr) << "labels match exactly";
  uint32_t x = 0;
  velk_key_code(&x, "x");
  EXPECT_EQ(code_of(CONTROL_THROTTLE), x);
}

TEST_F(Input, ControlsAreTheSignedSumOfHeldBindings) {
  struct held_case {
    const char *what;
    std::vector<int> held;
    int control;
    float value;
  } cases[] = {
      {"left", {CONTROL_LEFT}, INPUT_STEERING, 1},
      {"right", {CONTROL_RIGHT}, INPUT_STEERING, -1},
      {"left and right cancel", {CONTROL_LEFT, CONTROL_RIGHT}, INPUT_STEERING, 0},
      {"lean forward is negative", {CONTROL_LEAN_FORWARD}, INPUT_LEAN, -1},
      {"lean backward", {CONTROL_LEAN_BACKWARD}, INPUT_LEAN, 1},
      {"downshift", {CONTROL_DOWNSHIFT}, INPUT_SHIFT, -1},
      {"throttle", {CONTROL_THROTTLE}, INPUT_THROTTLE, 1},
      {"clutch lever", {CONTROL_CLUTCH}, INPUT_CLUTCH, 1},
      {"nothing held", {}, INPUT_THROTTLE, 0},
  };
  for (const held_case &c : cases) {
    input_reset();
    for (int b : c.held)
      press(b);
    tic_controls();
    EXPECT_EQ(control_values[c.control], c.value) << c.what;
  }
  // A held key stays held over tics until its release arrives.
  input_reset();
  press(CONTROL_THROTTLE);
  for (int t = 0; t < 5; t++) {
    tic_controls();
    EXPECT_EQ(control_values[INPUT_THROTTLE], 1);
  }
  press(CONTROL_THROTTLE, 0);
  tic_controls();
  EXPECT_EQ(control_values[INPUT_THROTTLE], 0);
}

TEST_F(Input, AxisValueBetweenItsTwoReadings) {
  control_binding pedal = {};
  pedal.axis_zero = -0.875f;
  pedal.axis_one = 0.875f;
  EXPECT_FLOAT_EQ(control_binding_axis_value(&pedal, 0), 0.5f);
  EXPECT_FLOAT_EQ(control_binding_axis_value(&pedal, -1), 0);
  EXPECT_FLOAT_EQ(control_binding_axis_value(&pedal, 1), 1);
  control_binding stick = {};
  stick.axis_zero = -0.0625f;
  stick.axis_one = -0.9375f;
  EXPECT_FLOAT_EQ(control_binding_axis_value(&stick, -0.5f), 0.5f);
  control_binding same = {};
  EXPECT_EQ(control_binding_axis_value(&same, 0.3f), 0) << "no span: 0, not a division by zero";
}

TEST_F(Input, ClutchTakes32TicsFromPulledToFull) {
  // The pure step: a pulled lever (1) targets 0 at once; released, the
  // engagement climbs 4/128 a tic.
  EXPECT_EQ(input_clutch_step(1, 1), 0);
  EXPECT_EQ(input_clutch_step(0.875f, 1), 0) << "the last eighth of the lever does nothing";
  EXPECT_NEAR(input_clutch_step(0.4375f, 1), 0.5f, 1e-6) << "half way";
  float c = 0;
  int tics = 0;
  while (c < 1 && tics < 100) {
    c = input_clutch_step(0, c);
    tics++;
  }
  EXPECT_EQ(tics, 32);

  // On a local bike through the dispatch.
  bike_record *b = place(0, 0, 0.05f, 0);
  ASSERT_NE(b, nullptr);
  press(CONTROL_CLUTCH);
  tic_controls();
  EXPECT_EQ(bike_clutch(b), 0) << "pulling disengages in the same tic";
  press(CONTROL_CLUTCH, 0);
  int n = 0;
  while (bike_clutch(b) < 1 && n < 100) {
    tic_controls();
    n++;
  }
  EXPECT_EQ(n, 32);
}

// Time trial: backing up restarts the attempt once per push, each time one
// timing entry further back; riding on (throttle) goes back to 2. Without
// the time_trial_abort setting backing up restarts nothing.
TEST_F(Input, TimeTrialBackUpRestartsOncePerPush) {
  bike_record *b = place(0, 0, 0.05f, 0);
  ASSERT_NE(b, nullptr);
  time_trial_mode = 1;
  backup_released = 1;
  restart_checkpoints_back = 2;
  press(CONTROL_BACK_UP);
  tic_controls();
  EXPECT_EQ(restart_checkpoints_back, 3);
  EXPECT_EQ(backup_released, 0);
  tic_controls();
  EXPECT_EQ(restart_checkpoints_back, 3) << "held: no second restart";
  press(CONTROL_BACK_UP, 0);
  tic_controls();
  EXPECT_EQ(backup_released, 1);
  press(CONTROL_BACK_UP);
  tic_controls();
  EXPECT_EQ(restart_checkpoints_back, 4) << "pushed again";
  press(CONTROL_BACK_UP, 0);
  press(CONTROL_THROTTLE);
  tic_controls();
  EXPECT_EQ(restart_checkpoints_back, 2) << "riding on";
  press(CONTROL_THROTTLE, 0);
  setting_time_trial_abort.index = 0;
  tic_controls();
  press(CONTROL_BACK_UP);
  tic_controls();
  EXPECT_EQ(restart_checkpoints_back, 2) << "time_trial_abort off";
  press(CONTROL_BACK_UP, 0);
  time_trial_mode = 0;
  // Outside a time trial nothing is latched.
  setting_time_trial_abort.index = 1;
  backup_released = 1;
  press(CONTROL_BACK_UP);
  tic_controls();
  EXPECT_EQ(restart_checkpoints_back, 2);
  EXPECT_EQ(backup_released, 1);
  press(CONTROL_BACK_UP, 0);
}

// A held shift key shifts once; released and pressed again it shifts again.
TEST_F(Input, HeldShiftShiftsOnce) {
  bike_record *b = place(0, 0, 0.05f, 0);
  ASSERT_NE(b, nullptr);
  int32_t gear = b->gear;
  press(CONTROL_UPSHIFT);
  for (int i = 0; i < 10; i++)
    tic_controls();
  EXPECT_EQ(b->gear, gear + 1);
  press(CONTROL_UPSHIFT, 0);
  tic_controls();
  press(CONTROL_UPSHIFT);
  tic_controls();
  EXPECT_EQ(b->gear, gear + 2);
  press(CONTROL_UPSHIFT, 0);
  press(CONTROL_DOWNSHIFT);
  for (int i = 0; i < 10; i++)
    tic_controls();
  EXPECT_EQ(b->gear, gear + 1);
  press(CONTROL_DOWNSHIFT, 0);
}

TEST_F(Input, LocalRiderGetsTheControls) {
  bike_record *b = place(0, 0, 0.05f, 0);
  ASSERT_NE(b, nullptr);
  press(CONTROL_THROTTLE);
  press(CONTROL_LEFT);
  tic_controls();
  EXPECT_FLOAT_EQ(bike_throttle(b), 1);
  EXPECT_FLOAT_EQ(b->steering, -1) << "reverse_steering is on by default";
  setup_reverse_steering.index = 0;
  tic_controls();
  EXPECT_FLOAT_EQ(b->steering, 1);
  setup_reverse_steering.index = 1;
  // A menu over a local rider offline: the tic ends before the controls.
  press(CONTROL_THROTTLE, 0);
  menu_screen = 0;
  input_controls_clear();
  EXPECT_EQ(input_after_events(), 0);
  EXPECT_FLOAT_EQ(bike_throttle(b), 1) << "untouched behind the menu";
  menu_screen = -1;
}

TEST_F(Input, StickyDabLatchesOnEachRise) {
  bike_record *b = place(0, 0, 0.05f, 0);
  ASSERT_NE(b, nullptr);
  setting_sticky_dab.index = 1;
  press(CONTROL_SIT_DAB);
  tic_controls();
  EXPECT_EQ(dab_toggle, 1);
  tic_controls();
  EXPECT_EQ(dab_toggle, 1) << "held: no second rise";
  press(CONTROL_SIT_DAB, 0);
  tic_controls();
  EXPECT_EQ(dab_toggle, 1) << "released: still latched";
  press(CONTROL_SIT_DAB);
  tic_controls();
  EXPECT_EQ(dab_toggle, 0);
  dab_toggle = 0;
  setting_sticky_dab.index = 0;
}

TEST_F(Input, PauseTogglesOfflineAndStepRunsOneTic) {
  press(CONTROL_PAUSE);
  EXPECT_EQ(paused, 1);
  int32_t tic = game_state.current_tic;
  press(CONTROL_STEP);
  EXPECT_EQ(game_state.current_tic, tic + 1) << "one tic per press while paused";
  press(CONTROL_STEP, 0);
  EXPECT_EQ(game_state.current_tic, tic + 1);
  press(CONTROL_PAUSE);
  EXPECT_EQ(paused, 0);
  press(CONTROL_STEP);
  EXPECT_EQ(game_state.current_tic, tic + 1) << "step does nothing while running";
  // Named to a server, pause does nothing.
  connect_host = "localhost";
  press(CONTROL_PAUSE);
  EXPECT_EQ(paused, 0);
  connect_host = nullptr;
}

TEST_F(Input, DigitSelectsCameraMinOfDigitAndCountMinusOne) {
  cameras_reset();
  main_view = VIEW_TRACKSIDE;
  input_dispatch_event('5', 1);
  EXPECT_EQ(camera_current, -1) << "no cameras: the free camera";
  for (int i = 0; i < 3; i++) {
    track_camera cam = {};
    cam.fov = 90;
    arr_append(&track_cameras, &cam);
  }
  struct digit_case {
    uint32_t digit;
    int32_t camera;
  } cases[] = {{'5', 2}, {'1', 0}, {'3', 2}, {'2', 1}, {'0', -1}, {'9', 2}};
  for (const digit_case &c : cases) {
    input_dispatch_event(c.digit, 1);
    EXPECT_EQ(camera_current, c.camera) << (char)c.digit;
  }
  cameras_reset();
  camera_current = -1;
}

TEST_F(Input, TabCyclesTheViews) {
  struct view_case {
    int from, editor, to;
  } cases[] = {
      {VIEW_RIDER, 0, VIEW_CHASE},    {VIEW_RIDER, 1, VIEW_EDITOR},  {VIEW_CHASE, 0, VIEW_TRACKSIDE},
      {VIEW_TRACKSIDE, 0, VIEW_RIDER}, {VIEW_EDITOR, 1, VIEW_CHASE},
  };
  for (const view_case &c : cases) {
    main_view = c.from;
    editor_enabled = c.editor;
    input_dispatch_event(9, 1);
    EXPECT_EQ(main_view, c.to) << c.from << " with editor " << c.editor;
  }
  editor_enabled = 0;
}

TEST_F(Input, EscapeOpensAndClosesTheMenuAndSwallowsKeys) {
  input_dispatch_event(ESC_CODE, 1);
  EXPECT_EQ(menu_screen, 0);
  EXPECT_EQ(menu_selection, 0);
  // With a menu open the game's keys do nothing.
  press(CONTROL_PAUSE);
  EXPECT_EQ(paused, 0);
  input_dispatch_event(ESC_CODE, 0);
  EXPECT_EQ(menu_screen, 0);
  input_dispatch_event(ESC_CODE, 1);
  EXPECT_EQ(menu_screen, -1);
  // The menu screen changed within the frame: keys for it are blocked
  // until the frame's mouse step.
  EXPECT_EQ(menu_input_blocked, 1);
  input_menu_mouse();
  EXPECT_EQ(menu_input_blocked, 0);
  press(CONTROL_PAUSE);
  EXPECT_EQ(paused, 1);
  // Chat opens the console screen.
  paused = 0;
  press(CONTROL_CHAT);
  EXPECT_EQ(menu_screen, 16);
  menu_screen = -1;
}

TEST_F(Input, RiderSelectionWalksTheRunningOrder) {
  game_state_record &g = game_state;
  g.running_count = 3;
  g.running_order[0].slot = 4;
  g.running_order[1].slot = 9;
  g.running_order[2].slot = 2;
  g.slot_status[4] = g.slot_status[9] = g.slot_status[2] = SLOT_COMPUTER;
  viewed_slot = 9;
  press(CONTROL_NEXT_BIKE);
  EXPECT_EQ(viewed_slot, 2);
  press(CONTROL_NEXT_BIKE);
  EXPECT_EQ(viewed_slot, 2) << "stays at the last";
  press(CONTROL_PREVIOUS_BIKE);
  press(CONTROL_PREVIOUS_BIKE);
  press(CONTROL_PREVIOUS_BIKE);
  EXPECT_EQ(viewed_slot, 4);
  // Away from a local rider only with spy.
  g.slot_status[4] = SLOT_LOCAL;
  press(CONTROL_NEXT_BIKE);
  EXPECT_EQ(viewed_slot, 4);
  // Or online while only watching the server's race.
  net_hooks_table saved = net_hooks;
  net_hooks.socket_open = [] { return 1; };
  grid_position = 0;
  press(CONTROL_NEXT_BIKE);
  EXPECT_EQ(viewed_slot, 4) << "racing online";
  grid_position = NO_SLOT;
  press(CONTROL_NEXT_BIKE);
  EXPECT_EQ(viewed_slot, 9) << "watching online";
  net_hooks = saved;
  viewed_slot = 4;
  control_settings.spy = 1;
  press(CONTROL_NEXT_BIKE);
  EXPECT_EQ(viewed_slot, 9);
  // A viewed slot not in the order: previous is the last row's neighbour.
  viewed_slot = 50;
  g.slot_status[50] = SLOT_COMPUTER;
  press(CONTROL_PREVIOUS_BIKE);
  EXPECT_EQ(viewed_slot, 2);
  game_slots_reset();
  viewed_slot = 0;
}

TEST_F(Input, LeavingTheEditorSettlesBikesOnTheGround) {
  // Sunk into the ground, the bike is lifted until it no longer touches.
  bike_record *b = place(0, 0, -0.5f, 0);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(bike_collide(b), 0);
  dJointGroupEmpty(game_state.contact_group);
  double before = dBodyGetPosition(bike_frame_body(b))[1];
  main_view = VIEW_EDITOR;
  input_view_change();
  EXPECT_EQ(main_view, VIEW_CHASE);
  double after = dBodyGetPosition(bike_frame_body(b))[1];
  EXPECT_GT(after, before + 0.25);
  // It ends an eighth of a foot lower than the first height without contact.
  bike_translate(b, 0, 0.125f, 0);
  EXPECT_EQ(bike_collide(b), 0);
  dJointGroupEmpty(game_state.contact_group);
}

TEST_F(Input, SmoothedGroundHeightAveragesNearbySamples) {
  terrain_record &t = riding::flat_ground;
  int N = t.side;
  // A step of 10 ft along x at x = 512.
  for (int row = 0; row < N; row++)
    for (int col = 0; col < N; col++)
      t.heights[row * N + col] = col * t.spacing >= 512 ? 10.0f : 0.0f;
  EXPECT_NEAR(track_ground_height_smoothed(&t, 200, 200), 0, 1e-6);
  EXPECT_NEAR(track_ground_height_smoothed(&t, 800, 200), 10, 1e-6);
  float at = track_ground_height_smoothed(&t, 512, 300);
  EXPECT_GT(at, 3);
  EXPECT_LT(at, 7);
  float before = track_ground_height_smoothed(&t, 505, 300), after = track_ground_height_smoothed(&t, 519, 300);
  EXPECT_LT(before, at);
  EXPECT_GT(after, at);
  // Far off the grid: the nearest edge samples.
  EXPECT_NEAR(track_ground_height_smoothed(&t, -1e6f, 100), 0, 1e-6);
  EXPECT_NEAR(track_ground_height_smoothed(&t, 1e6f, 100), 10, 1e-6);
  EXPECT_NEAR(track_ground_height_smoothed(&t, 1e30f, -1e30f), 10, 1e-6);
  EXPECT_EQ(track_ground_height_smoothed(nullptr, 0, 0), 0);
}

TEST_F(Input, ControlsDriveTheCamerasWhenTheRiderIsNotLocal) {
  bike_record *b = place(0, 0, 0.05f, 0);
  ASSERT_NE(b, nullptr);
  game_state.slot_status[0] = SLOT_COMPUTER;
  // Chase view: the orbit turns with the steering and nears with the throttle.
  chase_camera_reset();
  main_view = VIEW_CHASE;
  press(CONTROL_LEFT);
  press(CONTROL_THROTTLE);
  tic_controls();
  EXPECT_NEAR(chase_camera.orbit_angle, 2 * M_PI / 1024, 1e-6);
  EXPECT_FLOAT_EQ(chase_camera.orbit_distance, 10 - 1.0f / 64);
  EXPECT_FLOAT_EQ(bike_throttle(b), 0) << "the computer rider's bike is not driven";
  // Trackside view: the free camera flies with the throttle.
  press(CONTROL_LEFT, 0);
  cameras_reset();
  camera_current = -1;
  free_camera_speed = 0;
  main_view = VIEW_TRACKSIDE;
  tic_controls();
  EXPECT_GT(free_camera_speed, 0);
  press(CONTROL_THROTTLE, 0);
  chase_camera_reset();
  free_camera_speed = 0;
}

// The first screenshot of a run numbers on from the largest screenshot the
// file index holds, whatever its extension; the next one follows it.
TEST_F(Input, FirstScreenshotNumbersOnFromTheIndexedOnes) {
  std::filesystem::create_directories(user + "/Torvale");
  for (const char *name : {"screenshot001.png", "screenshot002.ppm", "screenshot007.png", "screenshotx.png"})
    std::ofstream(user + "/Torvale/" + name) << "x";
  file_index_free();
  search_folders_free();
  ASSERT_NE(file_index_build(), nullptr);
  ASSERT_EQ(file_index_has("screenshot007.png"), 1);
  screenshot_number = 0;
  EXPECT_EQ(screenshot_next_number(), 8);
  EXPECT_EQ(screenshot_next_number(), 9);
  screenshot_number = 0;
}

}  // namespace

// The editor's tic runs through its hook every tic of the editor view,
// menu open or not, and the tic ends there offline.
TEST_F(Input, EditorViewRunsTheEditorFrameEveryTic) {
  static int frames;
  frames = 0;
  editor_hook_table saved = editor_hooks;
  editor_hooks.frame = [] { frames++; };
  main_view = VIEW_EDITOR;
  EXPECT_EQ(input_after_events(), 0);
  EXPECT_EQ(input_after_events(), 0);
  menu_screen = 0;
  EXPECT_EQ(input_after_events(), 0);
  menu_screen = -1;
  EXPECT_EQ(frames, 3);
  main_view = VIEW_CHASE;
  input_after_events();
  EXPECT_EQ(frames, 3);
  editor_hooks = saved;
}
