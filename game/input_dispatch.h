// Input inside the frame loop's tics: every event of a tic is dispatched
// (close, menu keys, editor keys, chat, pause and step, the view key,
// rewind and skip, rider and camera selection, screenshots), then the
// twelve driving bindings are summed into nine control values that drive
// the viewed local bike, or the chase or trackside camera when the viewed
// rider is not local. Also the menus' mouse handling, the screenshots and
// the smoothed ground height the cameras keep above. Main thread only.
#pragma once

#include <cstdint>

struct bike_record;
struct control_binding;
struct terrain_record;

// The nine control values of a tic.
enum {
  INPUT_STEERING,  // positive to the left
  INPUT_THROTTLE,
  INPUT_FRONT_BRAKE,
  INPUT_REAR_BRAKE,
  INPUT_SHIFT,
  INPUT_CLUTCH,  // the lever: 1 pulled
  INPUT_DAB,
  INPUT_BACK_UP,
  INPUT_LEAN,  // forward negative
  INPUT_CONTROL_COUNT,
};
extern float control_values[INPUT_CONTROL_COUNT];

// A binding that drives one control value with a sign; value is its held
// state (keys) or this tic's reading (axes).
struct driving_binding {
  control_binding *binding;
  int32_t control;
  float sign;
  float value;
};
enum { DRIVING_BINDING_COUNT = 12 };
// Left, Right, Throttle, Front Brake, Rear Brake, Upshift, Downshift,
// Clutch, Sit/Dab, Back up, Lean Forward, Lean Backward.
extern driving_binding driving_bindings[DRIVING_BINDING_COUNT];

// The settings the controls read; the front end copies its settings in.
struct control_settings_record {
  int32_t spy = 0;               // "spy": a local rider may be watched from trackside
};
inline control_settings_record control_settings;

extern int32_t left_button_held;
extern int32_t hover_x, hover_y;
// dab_toggle, the latched dab of the "sticky_dab" option, is in
// state/game_state.h (the overlay shows it).
extern float dab_previous;
// 1 once the back-up control was let go since the last time-trial restart
// (restart_checkpoints_back is the time trial's, game/time_trial.h).
extern int32_t backup_released;
// The next screenshot number; 0 until the first screenshot.
extern int32_t screenshot_number;

// Puts the driving bindings back on their controls with every value 0.
void input_reset();
// The start of a frame: the menu screen that step 2 compares against.
void input_frame_begin();
// The start of a tic: the nine control values are cleared.
void input_controls_clear();
// Dispatches one event of the tic (code, pressed 1 or released 0).
void input_dispatch_event(uint32_t code, int pressed);
// After the tic's events: axis bindings, control values, then the controls
// of the viewed local bike or the cameras. 0 when the rest of the tic (the
// network step and the race tic) is skipped: a menu over a local rider
// offline, or the editor view offline.
int input_after_events();
// The "cursor-x" and "cursor-y" axes, opened at start-up (null when not
// open) and released at shutdown.
struct velk_axis_handle;
extern velk_axis_handle *input_cursor_axes[2];
// Once per frame after the frame step: game_state.mouse_x and mouse_y
// from the cursor axes (0 for an axis not open), then with a menu open its
// mouse drag and hover; menu_input_blocked is cleared.
void input_menu_mouse();
// The mouse at window pixel (x, y): stored in game_state; with a menu open
// a held left button sends the drag code when the mouse moved (unless the
// menu's keys are blocked), and without one the item under a moved mouse
// becomes menu_selection (none under it keeps the selection).
void input_menu_pointer(int32_t x, int32_t y);

// The view key (TAB): editor to chase (the terrain rebuilt and every bike
// settled on the ground), chase to trackside, rider camera to the editor
// (with the editor) or the chase camera, any other view to the rider camera.
void input_view_change();
// Previous (-1) or next (+1) rider of the running order, when the viewed
// rider may be switched away from.
void input_select_rider(int direction);
// Moves a bike up until it no longer touches the ground, then an eighth of
// a foot back down.
void input_settle_bike(bike_record *bike);

// The local rider's controls for this tic from the control values.
void input_drive_bike(bike_record *bike);
// The clutch engagement for a lever value and the current engagement: it
// rises by 4/128 per tic toward the target, falls to it at once.
float input_clutch_step(float lever, float current);

// A screenshot is taken of the next frame drawn (screenshot_capture).
void input_request_screenshot();
extern int32_t screenshot_pending;
// Reads the window's pixels (width x height) back and writes them as
// "@screenshot%03d.png"; "Saved ..." or "Can't save ..." on the console.
// 1 when saved.
int screenshot_capture(int width, int height);
// The number the next screenshot takes: screenshot_number, or the largest
// "screenshot%u" of the file index plus 1 the first time.
int32_t screenshot_next_number();

// The ground height at (x, z) averaged over the grid points within about
// 10 feet (full weight within 10 feet, falling off over one grid spacing);
// points off the grid take the nearest edge sample. 0 without heights.
float track_ground_height_smoothed(const terrain_record *terrain, float x, float z);
