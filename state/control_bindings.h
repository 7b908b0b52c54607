// The twenty control bindings: each control of the game (the twelve
// riding controls, pause, step, rewind, skip, rider switching, chat and
// screenshots) is bound to a key or button by name, or to a device axis by
// name with the two readings that count as 0 and as 1. The records, their
// defaults and their values are here, for the input dispatch to read every
// tic; the settings file and resolving names against the platform layer
// are the front end's (frontend/control_bindings.h). Main thread only.
#pragma once

#include "state/widget_records.h"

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
// Every binding starts as its default key, with no axis and nothing
// resolved.
extern control_binding control_bindings[CONTROL_BINDING_COUNT];
// The default label and key name of each binding, in the order above.
extern const char *const control_binding_defaults[CONTROL_BINDING_COUNT][2];

// An axis binding's value for an axis reading r (-1 .. 1):
// clamp((r - zero) / (one - zero), 0, 1); 0 when the two lie within 1e-6
// of each other or either (or the reading) is not finite.
float control_binding_axis_value(const control_binding *binding, float reading);
