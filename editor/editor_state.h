// The track editor's one record, its life cycle (start at each track load
// with "--editor", free with the track) and its undo ring of eight full
// height copies. Heights are edited in place in the current terrain; the
// ring and stroke_base are allocated once at editor_start, so strokes,
// snapshots and undos allocate nothing. Main thread only.
#pragma once

#include "core/text.h"

#include <cstdint>

struct terrain_record;

enum {
  EDITOR_MODE_RAISE = 0,
  EDITOR_MODE_LOWER = 1,
  EDITOR_MODE_SMOOTH = 2,
  EDITOR_MODE_SMUDGE = 3,
  EDITOR_MODE_SNAP = 4,
  EDITOR_MODE_LINEAR_PAINT = 5,
  EDITOR_MODE_LINEAR_ADD = 6,
  EDITOR_MODE_RADIAL_PAINT = 7,
  EDITOR_MODE_RADIAL_ADD = 8,
  EDITOR_MODE_GRADIENT_PLACEMENT = 9,
  EDITOR_MODE_GRADIENT_EDIT = 10,
  EDITOR_MODE_TIMING_GATE = 11,
  EDITOR_MODE_BILLBOARDS = 12,
  EDITOR_MODE_STATUES = 13,
  EDITOR_MODE_TILEMAP = 14,
  EDITOR_MODE_DECALS = 15,
  EDITOR_MODE_COUNT = 16,
  EDITOR_UNDO_LEVELS = 8,
  // left_button while pressed on a panel widget: this plus its index.
  EDITOR_PANEL_PRESS = 0x10000,
};

// Bits of the terrain's dirty_flags as the editor uses them.
enum {
  EDITOR_CHANGED_ALL = 7,
  EDITOR_CHANGED_UNSAVED = 2,   // changed since the last save (quit warns)
  EDITOR_CHANGED_HEIGHTS = 4,   // heights may differ from the last snapshot
};

struct editor_state_record {
  int32_t last_mouse_y, last_mouse_x;  // mouse at the last hover test
  char status_text[100];               // formatted key message
  int32_t hover;                       // panel widget under the mouse, -1 none
  terrain_record *terrain;
  float *stroke_base;                  // N x N heights of the last snapshot
  int32_t snapshot_pending;            // heights may differ from stroke_base
  float view_x, view_z;                // world point at the view centre
  int32_t left_button;                 // 0, 1 in the view, or EDITOR_PANEL_PRESS + widget
  int32_t panning;                     // right button held
  int32_t frame_count;                 // editor_frame calls since the left press
  float pan_last_x, pan_last_y;        // mouse at the last panning step, pixels
  float stroke_last[2];                // last brush point; x below 0: no stroke
  int32_t mode;                        // 0..15
  int32_t current_checkpoint;          // -1 none
  int32_t drag;                        // 0 nothing, 1 first handle, 2 second handle
  float smudge_anchor[2];              // trails the cursor in Smudge
  growable_array gradients;            // of editor_gradient
  int32_t current_point;               // profile point, -1 none
  int32_t current_gradient;            // -1 none
  int32_t current_billboard;
  int32_t painted_billboard;           // -1 none
  int32_t current_statue;              // -1 none
  int32_t current_decal;               // -1 none
  growable_array decal_selection;      // of int32 decal indices
  float *undo_ring[EDITOR_UNDO_LEVELS];  // N x N heights each
  int32_t undo_next;                   // slot of the next snapshot, 0..7
  int32_t undo_count;                  // snapshots held, 0..8
  const char *status;                  // status line: a constant or status_text
};

// All zero until the first editor_start.
extern editor_state_record editor_state;

// ---------------------------------------------------------------- life cycle

// Starts editing the loaded terrain: fresh selections, the gradients of
// the track's "edinfo", and the undo ring holding the loaded heights as
// its one level. The nine height copies come from mem_alloc_or_die:
// running out ends the program before any edit.
void editor_start(terrain_record *terrain);
// Frees everything editor_start allocated; harmless when not started.
void editor_free();

// ---------------------------------------------------------------- undo

// Status "OK"; when a snapshot is pending, the heights become stroke_base
// and the newest ring level, and the heights flag (4) is cleared.
void editor_undo_snapshot();
// Backspace: back to the level before the newest ("Undo!"), or "No more
// undo levels!" with one level held. Nothing on a locked terrain. Marks
// the whole grid for upload and its ground texture stale, and sets the
// unsaved flag (2) so the quit screen still warns.
void editor_undo();

// ---------------------------------------------------------------- presses

// The left button pressed over the view (not the panel): frame_count 0,
// left_button 1 and the press action of the mode (modes 0 to 10).
void editor_left_press_view();
// The left button released: the stroke ends (snapshot in modes 0 to 4,
// the placement rule in mode 9); left_button becomes 0.
void editor_left_release();
// Changes the mode, taking a pending snapshot first when it really changes.
void editor_set_mode(int32_t mode);
