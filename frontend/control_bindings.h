// The twenty control bindings: each control of the game (the twelve
// riding controls, pause, step, rewind, skip, rider switching, chat and
// screenshots) is bound to a key or button by name, or to a device axis by
// name with the two readings that count as 0 and as 1. The settings file
// stores them by name; start-up resolves the names against the platform
// layer; the input dispatch reads their values every tic. Main thread only.
#pragma once

#include "frontend/widget.h"

#include <cstdint>

struct velk_axis_handle;
struct velk_context;

struct control_binding {
  const char *label;       // the control's name on its row
  const char *key_name;    // bound key or button, null for an axis binding
  int32_t event_code;      // resolved from key_name; 0 = none
  const char *axis_name;   // bound axis, null for a key binding
  velk_axis_handle *axis_handle;  // null when not open or not found
  float axis_zero;         // axis reading (-1 .. 1) that counts as 0
  float axis_one;          // and as 1
  widget_rect rect;        // hit rectangle of its row on the controls screen
};

// In the order of the settings file and the controls screen.
enum {
  CONTROL_THROTTLE,
  CONTROL_FRONT_BRAKE,
  CONTROL_REAR_BRAKE,
  CONTROL_LEFT,
  CONTROL_RIGHT,
  CONTROL_CLUTCH,
  CONTROL_UPSHIFT,
  CONTROL_DOWNSHIFT,
  CONTROL_SIT_DAB,
  CONTROL_BACK_UP,
  CONTROL_LEAN_FORWARD,
  CONTROL_LEAN_BACKWARD,
  CONTROL_PAUSE,
  CONTROL_STEP,
  CONTROL_REWIND,
  CONTROL_SKIP,
  CONTROL_PREVIOUS_BIKE,
  CONTROL_NEXT_BIKE,
  CONTROL_CHAT,
  CONTROL_SCREENSHOT,
  CONTROL_BINDING_COUNT,
};
extern control_binding control_bindings[CONTROL_BINDING_COUNT];

// Every binding back to its default key ("Throttle" "x" ... "Screenshot"
// "s"), no axis, axis values 0 and 0, event codes unresolved; open axis
// handles are released first.
void control_bindings_reset();
// The binding whose label is exactly label, or null.
control_binding *control_binding_find(const char *label);
// With a key name: its event code through the window's key names and
// aliases (left 0 for a name the platform does not know). Otherwise, with
// an axis name: the axis opened (null when there is no such axis).
void control_binding_resolve(velk_context *ctx, control_binding *binding);
// control_binding_resolve of all twenty (start-up, after "@config").
void control_bindings_resolve_all(velk_context *ctx);
// Releases every binding's open axis (shutdown).
void control_bindings_release();
// An axis binding's value for an axis reading r (-1 .. 1):
// clamp((r - zero) / (one - zero), 0, 1); 0 when the two are equal.
float control_binding_axis_value(const control_binding *binding, float reading);
