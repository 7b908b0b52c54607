/*
 * Turns a player's key press or axis movement into a binding. Starting a capture opens the axes
 * and stores their rest readings; key events then record a candidate key while the per-tic step
 * tracks axis travel and commits whichever input qualifies, axes being tested before the key. Both
 * kinds of input share capture_time, so a new farthest reading on one axis also delays the others
 * and a waiting key. A non-null capture_target marks a capture as running, and every ending goes
 * through end_capture.
 */
#include "frontend/binding_capture.h"

#include "core/console_globals.h"
#include "game/input_dispatch.h"
#include "platform/velk.h"
#include "platform/velk_input.h"
#include "state/game_state.h"
#include "state/run_options.h"

#include <cmath>

// ---------------------------------------------------------------- capture

namespace {

// One axis watched during a capture: its handle (null when it would not
// open), its reading at the start and the reading farthest from it so far.
struct capture_axis {
  const char *name;
  velk_axis_handle *handle;
  float rest, extreme;
};

enum { CAPTURE_AXES_MAX = 256 };
capture_axis capture_axes[CAPTURE_AXES_MAX];
int capture_axis_count;

// Axis readings: the platform's signed 16-bit values times 2^-15.
float axis_reading(velk_axis_handle *handle) { return (float)velk_read_axis(handle) * 0.000030517578125f; }

// Releases the watched handles except kept, which now belongs to the binding; null releases them
// all.
void end_capture(velk_axis_handle *kept) {
  for (int i = 0; i < capture_axis_count; i++)
    if (capture_axes[i].handle && capture_axes[i].handle != kept)
      velk_release_axis(capture_axes[i].handle);
  capture_axis_count = 0;
  capture_target = nullptr;
  if (run_options.verbose)
    velk_log("Done watching pots\n");
}

}  // namespace

control_binding *capture_target;
uint32_t capture_key_code;
const char *capture_key_name;
double capture_time;

void control_capture_start(control_binding *binding) {
  // Must come before the count is reset below, or the handles of the running capture would never
  // be released.
  if (capture_target)
    end_capture(nullptr);
  capture_target = binding;
  capture_key_code = 0;
  capture_key_name = nullptr;
  capture_time = game_clock;
  velk_context *ctx = game_window;
  const char *const *names = ctx ? velk_axis_names(ctx) : nullptr;
  if (run_options.verbose)
    velk_log("Watching pots\n");
  capture_axis_count = 0;
  for (const char *const *n = names; n && *n && capture_axis_count < CAPTURE_AXES_MAX; n++) {
    capture_axis &a = capture_axes[capture_axis_count++];
    a.name = *n;
    a.handle = velk_open_axis(ctx, *n);
    a.rest = a.extreme = a.handle ? axis_reading(a.handle) : 0;
    if (run_options.verbose)
      velk_log("\t%s %s\n", *n, a.handle ? "Ok" : "Failed");
  }
}

int controls_watch_axes(control_binding *binding, uint32_t key) {
  int start = key == (uint32_t)menu_keys[MENU_KEY_ENTER] || key == (uint32_t)menu_keys[5];  // "keypad enter"
  const widget_rect &r = binding->rect;
  if (key == (uint32_t)menu_keys[MENU_KEY_CURSOR_LEFT] && hover_x > r.x0 && hover_x < r.x1 && hover_y > r.y0 &&
      hover_y < r.y1)
    start = 1;
  if (start)
    control_capture_start(binding);
  return start;
}

void control_capture_step() {
  control_binding *b = capture_target;
  if (!b)
    return;
  for (int i = 0; i < capture_axis_count; i++) {
    capture_axis &a = capture_axes[i];
    if (!a.handle)
      continue;
    float r = axis_reading(a.handle);
    // Travel counts in either direction, and returning towards rest does not restart the wait.
    if (std::fabs(r - a.rest) > std::fabs(a.extreme - a.rest)) {
      a.extreme = r;
      capture_time = game_clock;
    }
    if (game_clock > capture_time + 0.25 && std::fabs(a.extreme - a.rest) > 0.5f) {
      b->key_name = nullptr;
      b->event_code = 0;
      b->axis_name = a.name;
      if (b->axis_handle)
        velk_release_axis(b->axis_handle);
      b->axis_handle = a.handle;
      // The ends sit a sixteenth of the travel inside both readings, so the full range is reached
      // slightly early. Rest 1 and extreme -1 give zero 0.875 and one -0.875: a reversed axis
      // needs no special case.
      b->axis_zero = a.rest + (a.extreme - a.rest) / 16;
      b->axis_one = a.rest + (a.extreme - a.rest) * 15 / 16;
      end_capture(a.handle);
      // Without this return, a key taken earlier would replace the axis just bound, since
      // end_capture leaves capture_key_name set.
      return;
    }
  }
  if (capture_key_name && game_clock > capture_time + 0.25) {
    b->key_name = capture_key_name;
    b->axis_name = nullptr;
    b->event_code = (int32_t)capture_key_code;
    if (b->axis_handle)
      velk_release_axis(b->axis_handle);
    b->axis_handle = nullptr;
    end_capture(nullptr);
  }
}

int control_capture_key(uint32_t code) {
  if (!capture_target)
    return 0;
  if (code == (uint32_t)menu_keys[MENU_KEY_ESC]) {
    end_capture(nullptr);
    return 1;
  }
  // A code without a name leaves the place open for the next press, yet is still swallowed.
  if (!capture_key_name) {
    const char *name = velk_key_name(game_window, code);
    if (name) {
      capture_key_code = code;
      capture_key_name = name;
      capture_time = game_clock;
    }
  }
  return 1;
}

void control_capture_cancel() {
  if (capture_target)
    end_capture(nullptr);
}

int control_capture_event(uint32_t code, int pressed) {
  if (!capture_target)
    return 0;
  // The result is ignored because Esc may end the capture here, and that press must still count as
  // consumed.
  if (pressed)
    control_capture_key(code);
  return 1;
}

int control_capture_active() { return capture_target != nullptr; }
