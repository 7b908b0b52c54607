// Control bindings, the front end's side: back to the defaults, lookup by
// name, resolving the bound names against the platform layer and the rows
// of the Customize Controls screen (the records are
// state/control_bindings.h). Main thread only.
#pragma once

#include "state/control_bindings.h"

#include <cstddef>
#include <cstdint>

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

// The value text of a binding's row: "<<PRESS A KEY>>" while it is being
// captured, else its key name, else its axis name with "(Positive)" or
// "(Negative)" by the sign of the reading that counts as 1, else "None".
// Always terminated, cut to size.
void control_binding_text(const control_binding *binding, char *buffer, size_t size);
// Draws a binding's row at the drawing origin (panel units, see
// frontend/widget.h) and fills its rect: the label box, then the value text
// in the selected or normal colours.
void control_binding_label(control_binding *binding, int selected, const float origin[2], const float scale[2]);

// ---------------------------------------------------------------- capture
// Capturing a new binding ("Watching pots"): every axis of the window's
// devices is watched from its rest reading while the player presses a key
// or moves an axis; an axis that travelled more than half the range and
// then rested a quarter second wins, else the first named key pressed
// binds a quarter second after its press. Esc cancels.

// The binding a capture is under way for (its row shows "<<PRESS A KEY>>"),
// null when none is; the first key pressed during it (0 and null until
// then); the game_clock of its start or of its last change.
extern control_binding *capture_target;
extern uint32_t capture_key_code;
extern const char *capture_key_name;
extern double capture_time;

// Starts a capture for the binding when key is the menu key "enter" or
// "keypad enter", or "cursor-left" with the mouse inside the binding's
// rect; 1 when it started. Any other key does nothing (0).
int controls_watch_axes(control_binding *binding, uint32_t key);
// Starts a capture for the binding: the window's axes (game_window) are
// opened and read once as their rest; verbose runs log "Watching pots".
void control_capture_start(control_binding *binding);
// The capture's step, once per tic while a capture runs.
void control_capture_step();
// A press during a capture: Esc ends it with nothing bound; the first
// press with a key name is taken; later ones are ignored. 1 while a capture
// runs (the press goes no further), 0 otherwise.
int control_capture_key(uint32_t code);
// Any input event during a capture: presses as control_capture_key,
// releases dropped; 1 while a capture runs.
int control_capture_event(uint32_t code, int pressed);
// 1 while a capture runs.
int control_capture_active();
// Ends a capture under way without binding anything.
void control_capture_cancel();
