// Contact geometry of a tyre (a torus) and of a collision sphere against one
// ground triangle. Pure single-precision geometry: no ODE, no terrain
// record, no state. Vectors are three floats x, y, z (y up); a triangle is
// nine floats P0, P1, P2 whose raw normal N = (P1 - P0) x (P2 - P0) points
// out of the ground. Every test answers a depth (> 0 means contact, the
// out-parameters are then written and finite; <= 0 means no contact and
// the out-parameters mean nothing), a contact point and a contact normal.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------- helpers

// The root estimate s of c4 s^4 + c3 s^3 + c2 s^2 + c1 s + c0 (coefficients
// c0 first) after at most four Newton steps, each kept only when it does not
// make |p| larger; s itself when |p'(s)| < 2^-30.
float quartic_newton_refine(const float coefficients[5], float s);
// The point of the circle (centre, axle, radius) nearest to point; for a
// point on the axle the first of the fixed directions x, y, x+y, z ... that
// is not along the axle. A zero axle counts as no axle at all.
void circle_closest_point(const float centre[3], const float axle[3], float radius, const float point[3],
                          float out[3]);
// Replaces point by circle_closest_point (centre, axle, R, point) - r normal.
void torus_surface_point(float point[3], const float normal[3], const float centre[3], const float axle[3],
                         float R, float r);

// ---------------------------------------------------------------- tests

// Which branch of the tyre test gave its answer (for tests and tools).
enum torus_contact_case {
  TORUS_NONE = 0,        // degenerate input: zero axle or zero-area triangle
  TORUS_FACE,            // lowest circle point above the triangle's interior
  TORUS_SUNK,            // whole circle under the plane, hub over the triangle
  TORUS_CROSSING,        // circle cuts the plane inside the triangle
  TORUS_EDGE_CUT,        // a triangle edge passes through the wheel's disc
  TORUS_EDGE,            // search: an edge is the closest feature
  TORUS_EDGE_THROUGH,    // search: an edge passes through the centre circle
  TORUS_VERTEX,          // search: a vertex is closest to the filled disc
  TORUS_FLAT,            // axle along the triangle's normal: the tyre lies flat
  TORUS_SEARCH_SKIPPED,  // the cheap test stopped where the search would run
};

// The full tyre test: hub centre, axle (any non-zero length), major radius
// R (hub to tube centre) and minor radius r (tube radius). Answers the
// depth and writes the contact point and the unit normal out of the ground.
// A tyre whose axle lies along the normal (lying flat) is a flat ring: depth
// r - hub height above the plane when the hub is over the triangle, normal
// N. A zero axle or a zero-area triangle gives no contact.
float torus_triangle_contact(const float centre[3], const float axle[3], float R, float r, const float tri[9],
                             float point[3], float normal[3]);
// The same, also telling which branch answered (case_out may be null).
float torus_triangle_contact_case(const float centre[3], const float axle[3], float R, float r,
                                  const float tri[9], float point[3], float normal[3], int32_t *case_out);
// The same answer where that is at least floor deep; below floor it may
// answer less than the full test (or no contact), and skips the search of
// edges that cannot reach floor: for keeping the deepest of many triangles.
float torus_triangle_contact_above(const float centre[3], const float axle[3], float R, float r,
                                   const float tri[9], float floor, float point[3], float normal[3]);
// The cheap tyre test: the face, sunk, crossing and edge-cut branches and
// the flat ring exactly as above; answers 0 where the full test would search
// edges and vertices.
float torus_triangle_contact_simple(const float centre[3], const float axle[3], float R, float r,
                                    const float tri[9], float point[3], float normal[3]);
// Sphere (centre, radius) against the triangle; the normal is unit length.
// A centre more than a radius below the plane counts only while it is over
// the triangle seen from above. A centre exactly on the closest boundary
// point gives no contact.
float sphere_triangle_contact(const float centre[3], float radius, const float tri[9], float point[3],
                              float normal[3]);

// ---------------------------------------------------------------- broad phase

// A box and a slab about a tyre or a sphere for turning ground triangles
// away before the exact tests above. The margin (1/64 ft, more far from the
// origin) stays far above the tests' rounding, so a triangle turned away
// is one they would surely answer no contact (or less than the floor) for.
struct contact_bounds {
  float centre[3];
  float axle[3];  // unit; zero for a sphere (no slab, no disc)
  float plane_u[3], plane_v[3];  // unit, spanning the wheel's plane
  float slab;     // half-thickness across the wheel's plane, margin included
  float major;    // R of the tyre; negative for a sphere
  float half[3];  // box half-widths about the centre, margin included
  float reach;    // farthest the shape reaches from its centre, margin included
  float tube;     // r of the tyre, the sphere's radius
  float margin;
  int usable;     // 0: non-finite or degenerate shape, nothing is turned away
};

// Bounds of the tyre of torus_triangle_contact (any non-zero axle length).
void torus_bounds_setup(contact_bounds *b, const float centre[3], const float axle[3], float R, float r);
// Bounds of the sphere of sphere_triangle_contact.
void sphere_bounds_setup(contact_bounds *b, const float centre[3], float radius);
// 0 only when the shape's exact test surely answers no contact, or a depth
// below floor (> 0), for the triangle: the centre lies more than the margin
// above the triangle's plane, and either farther above it than the shape
// reaches, or the whole triangle lies beyond the slab, beyond a face of
// the box or farther than r from the tyre's filled disc, all shrunk by
// floor; else 1.
int contact_bounds_may_touch(const contact_bounds *b, const float tri[9], float floor);
// 1 when the whole shape lies more than the margin above height top: then
// no triangle with an upward normal and no corner above top touches it.
int contact_bounds_above(const contact_bounds *b, float top);
