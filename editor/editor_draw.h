// The editor view: the track straight from above in an orthographic
// projection, the current mode's overlays (brush outline, snap block,
// gradients and the profile graph, checkpoints, billboards, statues and
// decals) and the control panel with its read-outs and status line. Every
// frame refreshes the panel's hit rectangles; the widgets of other modes
// get cleared ones, so they can be neither hovered nor clicked. Main
// thread, GL context current.
#pragma once

#include <cstdint>

// One frame of the editor view.
void editor_draw();

// ---------------------------------------------------------------- primitives
// On the ground plane (y 0), vertices given as (x, z), in the current
// colour and texture.

// A line loop of 64 vertices around (x, z).
void editor_draw_circle(float x, float z, float r);
// A quad strip from radius r - w/2 to r + w/2.
void editor_draw_ring(float x, float z, float r, float w);
// Vertices of the arc from angle a0 to a1 (a1 raised by whole turns until
// not below a0), pi/32 apart, then one at a1; inside an open primitive.
void editor_draw_arc(float x, float z, float r, float a0, float a1);
// The handle of a picked point: rings of radius 0.5 d in the outer and
// inner colours, d = max(1, view_height / 100).
void editor_draw_point_handle(float x, float z, float d, const float outer[4], const float inner[4]);
// An object's glyph at (x, z) turned by angle (radians) and scaled by d:
// the wide shape in outer, the inner shape over it in inner.
void editor_draw_glyph(float x, float z, float angle, float d, const float outer[4], const float inner[4]);
// The glyph's two shapes in the object's frame (unit d, heading -z): the
// wide one drawn first in the outer colour, the inner one over it.
void editor_draw_handle();
void editor_draw_handle_inner();

// ---------------------------------------------------------------- gradients

// One gradient's axis, end rings and length circle.
void gradient_draw(int32_t index);
// The profile of Curve segment i every 0.25 units of distance, as line
// vertices in the profile's frame (distance x, -height z).
void gradient_draw_curve(int32_t i);

// ---------------------------------------------------------------- read-back

// The title rows of the last drawn panel (read-outs, mode rows, cursor,
// status), for checks of what the panel showed.
int32_t editor_panel_row_count();
const char *editor_panel_row(int32_t i);
