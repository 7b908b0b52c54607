// Capturing a new binding on the Customize Controls screen ("Watching
// pots"): every axis of the window's devices is watched from its rest
// reading while the player presses a key or moves an axis; an axis that
// travelled more than half the range and then rested a quarter second
// wins, else the first named key pressed binds a quarter second after its
// press. Esc cancels. Main thread only.
#pragma once

#include "state/control_bindings.h"

#include <cstdint>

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
