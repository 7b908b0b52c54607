// Editing the track's objects in the editor view: checkpoints (mode 11),
// billboards (mode 12), statues (mode 13) and the tile map (mode 14).
// Presses come from editor_key, held-button tics from editor_frame. Every
// change sets the terrain's change flags to 7, so the quit screen warns.
// Main thread only.
#pragma once

#include <cstdint>

struct editor_view_values;

// ---------------------------------------------------------------- checkpoints

// Picks a checkpoint centre (move), tip (aim) or the front half of its
// disc (select only); anything else deselects.
void gate_press(const editor_view_values &v);
// One tic of the held button: moves or aims the current checkpoint. An
// aim within the pick radius of the centre is ignored, so the direction
// never becomes zero.
void gate_drag(const editor_view_values &v);
// The lap-list entries naming checkpoint c: plain (switch points) into
// *plain, flagged (c + 100000) into *flagged.
void gate_references(int32_t c, int32_t *plain, int32_t *flagged);
// The panel row of mode 11: "Gate not referenced", "Switch Point: Mixed",
// "Switch Point: No" or "Switch Point: Yes".
const char *gate_switch_text();
// "Set AI Switch Point": the current checkpoint's flagged entries become
// plain.
void gate_switch_set();
// "Clear AI Switch Point": its plain entries become flagged, unless that
// would leave a lap list under 3 plain entries (a timing_gates file the
// loader refuses); 1 when cleared.
int gate_switch_clear();

// ---------------------------------------------------------------- billboards

// Index of the first billboard the editor may pick: the roost particles
// before it are the game's own.
int32_t editor_first_billboard();
// The selected billboard when it may be edited, else null.
struct billboard *editor_selected_billboard();
// A copy of the selected billboard at (x, z) becomes painted_billboard.
void editor_billboard_copy(float x, float z);
void billboard_press(const editor_view_values &v);
void billboard_drag(const editor_view_values &v);
// "x"/DEL: removes the first track-file billboard under the cursor after
// the selected one; flaggers' billboards stay.
void billboard_delete(const editor_view_values &v);
// The "Height" slider changed: the selected billboard takes its value.
void billboard_height_changed();

// ---------------------------------------------------------------- statues

void statue_press(const editor_view_values &v);
void statue_drag(const editor_view_values &v);
// "d": a copy of the selected statue at the cursor.
void statue_duplicate(const editor_view_values &v);
// "x"/DEL: removes the first track-file statue under the cursor.
void statue_delete(const editor_view_values &v);
// "i": statues after the selected one up to the next-to-last spaced
// evenly between it and the last; "Bad match for interpolate!" when their
// model or texture differs.
void statue_interpolate();
// "Snap to Gradient": onto the current gradient's axis or its nearest
// profile circle. Nothing with the statue at end 1 or a degenerate
// gradient.
void statue_snap_to_gradient();
// Heading a wrapped into -pi..pi.
float editor_wrap_angle(float a);

// ---------------------------------------------------------------- tile map

// One tic of the held button in mode 14: every 32nd call paints the tiles
// within R of the stroke and uploads the changed rectangle.
void tile_paint_step(const editor_view_values &v);
// The painting itself over the segment (x0, z0)-(x1, z1): tiles whose
// centre lies within R get tile, last row and column included; the tile
// rectangle painted (exclusive ends) comes back. 0 when none was visited.
int tile_paint_segment(float x0, float z0, float x1, float z1, float R, int tile, int32_t out[4]);
