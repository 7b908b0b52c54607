// The editor's per-tic work and the height brushes: Raise, Lower, Smooth,
// Smudge, Snap and the four gradient brushes. Heights go straight into the
// terrain; every change marks its blocks (widened by one grid point) for
// re-upload and its ground-texture levels stale. Main thread only.
#pragma once

// Values every mode derives from the panel and the window (feet, pixels).
struct editor_view_values {
  float view_height;  // world length over the window height: extent / 2^Zoom
  float wpp;          // world units per pixel
  float cx, cz;       // the cursor's world point
  float radius;       // R = "Radius" x wpp
  float focus;        // F = "Focus" x R
  float amount;       // A = 2^"Strength"
};

// The values for the current mouse, window and settings.
editor_view_values editor_view_values_now();
// Half the larger of 1 and view_height / 100: how near a handle is hit.
float editor_pick_radius(const editor_view_values &v);

// The next stroke segment: from stroke_last (or the cursor when none is
// set) to the cursor, which becomes stroke_last.
void editor_stroke_advance(const editor_view_values &v, float *x0, float *z0);
// One tic of the editor view: pending-snapshot check, mouse tracking,
// panning and the held left button's work in the current mode.
void editor_frame();
// The current mode's brush (modes 0-3, 5-8) over every grid point within
// R of the segment (x0, z0)-(x1, z1); F the full-weight radius, A the amount.
void editor_brush_stroke(float x0, float z0, float x1, float z1, float R, float F, float A);
// Distance from (px, pz) to the segment (x0, z0)-(x1, z1), as the brushes
// measure it.
float editor_segment_distance(float px, float pz, float x0, float z0, float x1, float z1);
// Height of stroke_base / of the current heights at a world point over the
// terrain's triangles.
float editor_base_height_at(float x, float z);
float editor_height_at(float x, float z);
// After heights changed over the inclusive grid rectangle: the blocks of
// the rectangle widened by one point (clamped) are marked for upload and
// the ground-texture levels meeting it made stale.
void editor_mark_changed(int x0, int z0, int x1, int z1);
