// Gradients: a height profile (height against distance from end 1) laid
// along an axis between two ground points, painted or added onto the
// terrain by the gradient brushes, placed and edited in modes 9 and 10,
// and kept between runs in the track's "edinfo". Every profile function
// works on the current gradient (editor_state.current_gradient). Main
// thread only.
#pragma once

#include "core/text.h"

#include <cstdint>

struct stream;

struct profile_point {
  float distance;  // world units from end 1, ascending along the profile
  float height;    // feet
};

enum {
  GRADIENT_LINE = 0,
  GRADIENT_CURVE = 1,
};

struct editor_gradient {
  float x1, z1;             // end 1: the profile's origin
  float x2, z2;             // end 2: gives the axis direction
  growable_array points;    // of profile_point
  growable_array types;     // of uint8_t: type of the segment from point i to i + 1
};
static_assert(sizeof(editor_gradient) == 64, "gradient records are 64 bytes");

// ---------------------------------------------------------------- records

// The current gradient, or null.
editor_gradient *gradient_current();
// A new current gradient from the view centre 50 units along +x with the
// flat profile; 1, or 0 when memory runs out (nothing added).
int gradient_new();
// The current profile becomes (0, 0)-(L, 0), both Line, L the length of
// the axis; current_point -1. Nothing without a current gradient.
void gradient_reset_profile();
// 1 when the ends lie closer than 1e-3 spacing: such a gradient has no
// axis and reads as height 0 everywhere.
int gradient_degenerate(const editor_gradient *gradient);
// 1 when the profile is more than the flat two points at height 0.
int gradient_shaped(const editor_gradient *gradient);
// Frees both arrays of every gradient and the list itself.
void gradient_free_all();

// ---------------------------------------------------------------- profile maths

// Slope (height per distance) of the current profile at point i.
float gradient_slope_at(int32_t i);
// Height inside segment i at the fraction t (0..1), Hermite for Curve.
float gradient_curve_value(int32_t i, float t);
// Height of the current profile at distance d.
float gradient_profile_height(float d);
// Profile height at a world point along the axis (linear) or around end 1
// (radial); 0 without a current gradient, points or axis.
float gradient_linear_height(float x, float z);
float gradient_radial_height(float x, float z);

// The current gradient's axis made ready for many height queries (the
// brushes ask once per grid point).
struct gradient_axis {
  editor_gradient *gradient;  // null: height 0 everywhere
  float x1, z1, ax, az;
  float inv_length, inv_length2;
};
// 1 with the axis of the current gradient; 0 (gradient null) without one,
// without points or with ends too close for an axis.
int gradient_axis_current(gradient_axis *axis);
// gradient_linear_height and gradient_radial_height over a made axis; it
// stays valid until the gradient list or the gradient changes.
float gradient_axis_linear(const gradient_axis *axis, float x, float z);
float gradient_axis_radial(const gradient_axis *axis, float x, float z);

// ---------------------------------------------------------------- panel buttons

// "Copy Gradient": a copy 10 units to the side becomes current; "No
// gradient selected" without one.
void gradient_copy();
// "Segment Type" chosen: the current point takes the choice's type.
void gradient_segment_type_changed();
// "Set From Terrain": the profile sampled from stroke_base along the axis,
// straight runs made Line, gentle points thinned. Nothing for more than
// 65536 samples or a degenerate gradient.
void gradient_set_from_terrain();

// ---------------------------------------------------------------- modes 9 and 10

// Left press at the cursor (cx, cz) in Gradient Placement / Gradient Edit.
void gradient_placement_press(float cx, float cz);
void gradient_edit_press(float cx, float cz);
// One tic of the held left button.
void gradient_placement_drag(float cx, float cz);
void gradient_edit_drag(float cx, float cz);
// Release after a Placement drag: an unshaped profile is remade flat.
void gradient_placement_release();

// ---------------------------------------------------------------- "edinfo"

// Reads "add_gradient" / "add_point" lines onto the gradient list (C
// number syntax, 1000-byte lines); bad lines and points are skipped
// silently. The last gradient read becomes current.
void edinfo_read(stream *s);
// Writes every gradient and its points; 1, or 0 after a failed write.
int edinfo_write(stream *s);
// The track's "edinfo" read at editor_start; a missing file is no error.
void editor_load_edinfo();
// Writes the track's "edinfo" through a temporary file renamed into
// place; 1, or 0 with "Can't open 'edinfo'" shown and the old file kept.
int editor_save_edinfo();
