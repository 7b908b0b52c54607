// Control bindings, the front end's side: back to the defaults, lookup by
// name, resolving the bound names against the platform layer and the rows
// of the Customize Controls screen (the records are
// state/control_bindings.h). Main thread only.
#pragma once

#include "state/control_bindings.h"

#include <cstddef>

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

// The binding a capture is under way for (the row shows "<<PRESS A KEY>>"),
// null when none is.
extern control_binding *capture_target;
// The value text of a binding's row: "<<PRESS A KEY>>" while it is being
// captured, else its key name, else its axis name with "(Positive)" or
// "(Negative)" by the sign of the reading that counts as 1, else "None".
// Always terminated, cut to size.
void control_binding_text(const control_binding *binding, char *buffer, size_t size);
// Draws a binding's row at the drawing origin (panel units, see
// frontend/widget.h) and fills its rect: the label box, then the value text
// in the selected or normal colours.
void control_binding_label(control_binding *binding, int selected, const float origin[2], const float scale[2]);
