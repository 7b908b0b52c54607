// Control bindings: back to the defaults, lookup by name, resolution and
// the rows of the controls screen.
#include "frontend/control_bindings.h"

#include "core/console_globals.h"
#include "core/text.h"
#include "frontend/widget.h"
#include "game/input_dispatch.h"
#include "platform/velk.h"
#include "platform/velk_input.h"
#include "render/gl_queue.h"
#include "state/game_state.h"
#include "state/run_options.h"

#include <cmath>
#include <cstring>

// Ties each named control to a key or an axis, draws its row and lets the player rebind it.
// Resolving turns a key name into an event code or an axis name into an open handle, which the
// binding then owns. A capture runs on one binding at a time: starting it opens the axes, key
// presses are only noted, and the step decides the winner and writes the binding. The watched
// axes, the noted key and capture_time are shared by these calls, and capture_target being null
// means that no capture runs.
void control_bindings_reset() {
  // Has to come before the loop: assigning {} overwrites axis_handle, and an axis still open could
  // then no longer be released.
  control_bindings_release();
  for (int i = 0; i < CONTROL_BINDING_COUNT; i++) {
    control_binding &b = control_bindings[i];
    b = {};
    b.label = control_binding_defaults[i][0];
    b.key_name = control_binding_defaults[i][1];
    // No mouse position lies both above and below -1, so the row cannot be hit until drawing fills
    // in its rectangle.
    b.rect = {-1, -1, -1, -1};
  }
}

// Compares case and all; the first match wins. The result points into the table itself, so writing
// through it changes the live binding.
control_binding *control_binding_find(const char *label) {
  if (!label)
    return nullptr;
  for (control_binding &b : control_bindings)
    if (b.label && strcmp(b.label, label) == 0)
      return &b;
  return nullptr;
}

// A key name takes precedence over an axis name. When the key lookup fails, event_code keeps its
// former value, which is 0 after a reset.
void control_binding_resolve(velk_context *ctx, control_binding *binding) {
  if (binding->key_name) {
    uint32_t code = (uint32_t)binding->event_code;
    if (velk_bind_key(ctx, &code, binding->key_name))
      binding->event_code = (int32_t)code;
  } else if (binding->axis_name) {
    // Lets a binding be resolved again without leaving its earlier handle open.
    if (binding->axis_handle)
      velk_release_axis(binding->axis_handle);
    binding->axis_handle = ctx ? velk_open_axis(ctx, binding->axis_name) : nullptr;
  }
}

void control_bindings_resolve_all(velk_context *ctx) {
  for (control_binding &b : control_bindings)
    control_binding_resolve(ctx, &b);
}

// Nulls each handle after releasing it, so a second call, or a reset after shutdown, releases
// nothing twice.
void control_bindings_release() {
  for (control_binding &b : control_bindings) {
    if (b.axis_handle)
      velk_release_axis(b.axis_handle);
    b.axis_handle = nullptr;
  }
}

// ---------------------------------------------------------------- rows

control_binding *capture_target;

// Widths of a row's label column, its value column and the whole row,
// panel units: the list width split a quarter to three quarters.
static const float LABEL_COLUMN = 10.499167f, VALUE_COLUMN = 31.497502f, ROW_WIDTH = 41.99667f;

// The capture test comes first because the binding keeps its old key or axis until a winner is
// found. The name is cut at 1000 characters so that the direction still fits the row's 1024-byte
// buffer: 1000 + 1 + 10 and the terminator make 1012.
void control_binding_text(const control_binding *binding, char *buffer, size_t size) {
  if (binding == capture_target)
    string_format(buffer, size, "<<PRESS A KEY>>");
  else if (binding->key_name)
    string_format(buffer, size, "%.1023s", binding->key_name);
  else if (binding->axis_name)
    string_format(buffer, size, "%.1000s %s", binding->axis_name,
                  binding->axis_one >= 0 ? "(Positive)" : "(Negative)");
  else
    string_format(buffer, size, "None");
}

void control_binding_label(control_binding *binding, int selected, const float origin[2], const float scale[2]) {
  char text[1024];
  control_binding_text(binding, text, sizeof text);
  widget_row_rect(&binding->rect, origin, scale, ROW_WIDTH);
  const widget_colour_pair &label = widget_palette[WIDGET_LABEL];
  widget_draw_title(binding->label ? binding->label : "", &label.text, &label.box, LABEL_COLUMN - WIDGET_BORDER, 0);
  qzglPushMatrix();
  // The label box ends one border before the column line and the value starts one border after it,
  // so the gap is two borders wide while the value still ends at ROW_WIDTH.
  qzglTranslatef(LABEL_COLUMN + WIDGET_BORDER, 0, 0);
  const widget_colour_pair &value = widget_palette[selected ? WIDGET_SELECTED : WIDGET_NORMAL];
  widget_draw_title(text, &value.text, &value.box, VALUE_COLUMN - WIDGET_BORDER, 0);
  qzglPopMatrix();
}

// ---------------------------------------------------------------- capture

namespace {

// One axis watched during a capture: its handle (null when it would not
// open), its reading at the start and the reading farthest from it so far.
struct capture_axis {
  const char *name;
  velk_axis_handle *handle;
  // Both on the scale of axis_reading, -1 to just below 1. The distance between them only grows
  // during a capture.
  float rest, extreme;
};

enum { CAPTURE_AXES_MAX = 256 };
capture_axis capture_axes[CAPTURE_AXES_MAX];
int capture_axis_count;

// Axis readings: the platform's signed 16-bit values times 2^-15.
float axis_reading(velk_axis_handle *handle) { return (float)velk_read_axis(handle) * 0.000030517578125f; }

// Releases the watched handles except kept, which has passed to the binding. Zeroing the count
// keeps a later call from releasing them again.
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

uint32_t capture_key_code;
const char *capture_key_name;
double capture_time;

void control_capture_start(control_binding *binding) {
  if (capture_target)
    end_capture(nullptr);
  // Set only after an earlier capture has been ended, since end_capture clears it.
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
    // An axis that would not open stays in the list with a null handle, and the step passes over
    // it.
    a.rest = a.extreme = a.handle ? axis_reading(a.handle) : 0;
    if (run_options.verbose)
      velk_log("\t%s %s\n", *n, a.handle ? "Ok" : "Failed");
  }
}

int controls_watch_axes(control_binding *binding, uint32_t key) {
  int start = key == (uint32_t)menu_keys[MENU_KEY_ENTER] || key == (uint32_t)menu_keys[MENU_KEY_KEYPAD_ENTER];
  const widget_rect &r = binding->rect;
  if (key == (uint32_t)menu_keys[MENU_KEY_CURSOR_LEFT] && hover_x > r.x0 && hover_x < r.x1 && hover_y > r.y0 &&
      hover_y < r.y1)
    start = 1;
  if (start)
    control_capture_start(binding);
  return start;
}

// Axes are tested before the key, so an axis that qualifies wins even when a key was pressed
// first.
void control_capture_step() {
  control_binding *b = capture_target;
  if (!b)
    return;
  for (int i = 0; i < capture_axis_count; i++) {
    capture_axis &a = capture_axes[i];
    if (!a.handle)
      continue;
    float r = axis_reading(a.handle);
    // Only a reading farther from rest restarts the wait; moving back does not. An axis pushed and
    // let go therefore still counts with its farthest reading. The wait is shared, so movement of
    // one axis also delays the others and the key.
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
      // The outer sixteenths of the travel are cut off, so the control reaches both ends without
      // the exact extremes. With rest 0 and extreme 0.8, 0 lies at 0.05 and 1 at 0.75; an axis
      // pushed the other way gets a negative axis_one.
      b->axis_zero = a.rest + (a.extreme - a.rest) / 16;
      b->axis_one = a.rest + (a.extreme - a.rest) * 15 / 16;
      end_capture(a.handle);
      // Without this return a key noted in the same capture would pass the test below and replace
      // the axis just bound.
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

// Only notes the key; control_capture_step binds it after the wait. Esc is tested first and so can
// never be bound by a capture.
int control_capture_key(uint32_t code) {
  if (!capture_target)
    return 0;
  if (code == (uint32_t)menu_keys[MENU_KEY_ESC]) {
    end_capture(nullptr);
    return 1;
  }
  if (!capture_key_name) {
    const char *name = velk_key_name(game_window, code);
    if (name) {
      capture_key_code = code;
      // The pointer is kept, not a copy, and later goes into the binding, so the name must outlive
      // both.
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
  if (pressed)
    control_capture_key(code);
  return 1;
}

int control_capture_active() { return capture_target != nullptr; }
