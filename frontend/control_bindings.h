// Control bindings, the front end's side: back to the defaults, lookup by
// name, and resolving the bound names against the platform layer (the
// records are state/control_bindings.h). Main thread only.
#pragma once

#include "state/control_bindings.h"

struct velk_context;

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
