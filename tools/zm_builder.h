// Building low-poly ".zm" models in the data builder: meshes grown from a
// few primitives (boxes, side-view prisms, tubes, ellipsoids, a wheel's
// tyre ring), each vertex on one skeleton bone, written as the text the
// game's model reader takes. Every primitive maps its surface into a
// rectangle of the texture, so a part takes its colour from one cell of
// the part's texture atlas. Deterministic: fixed formatting, no clock.
#pragma once

#include <string>
#include <vector>

// A rectangle of texture space in the file's convention (v = 0 at the
// bottom row of the image).
struct uv_rect {
  float u0, v0, u1, v1;
};

// The rectangle of one cell of a texture split into columns x rows equal
// cells, counting cells from the top-left of the image; inset by a
// quarter of a cell so filtering never reaches a neighbour.
uv_rect uv_cell(int column, int row, int columns, int rows);

// How finely a mesh's curved primitives are cut: the counts a caller
// asks for are scaled down for a lower level of detail of the same
// model. The defaults keep every count as asked (full detail); scaled
// counts never drop below a floor that keeps the shape (a tube keeps
// four sides, an ellipsoid three rings and six segments, a tyre an even
// count around so its knobs alternate all the way round).
struct zm_detail {
  float sides = 1;    // tubes and discs: sides around the axis
  float rings = 1;    // ellipsoids: rings and segments
  float around = 1;   // tyres: segments around the wheel
  float section = 1;  // tyres: segments around the cross-section
  int knobs = 1;      // 0: tyres come out plain, without the raised tread
  int joints = 1;     // 0: bent tubes leave out the balls at their joints
  int bevels = 1;     // 0: prisms come out with square edges
};

struct zm_vertex {
  float p[3], n[3], uv[2];
  int bone;  // the one bone it follows (weight 1); ignored without bones
};

// One mesh block: a material and its triangles.
struct zm_mesh {
  float material = 16;  // shininess exponent, or -1 reflection, -2 emissive
  float opacity = 1;
  float colour[3] = {0.3f, 0.3f, 0.3f};  // the specular tint of lit meshes
  std::vector<zm_vertex> vertices;
  std::vector<int> triangles;  // 3 indices each
  int bone = 0;                // bone of the vertices added next
  // Moves every vertex added from now on by -origin (a body's frame).
  float origin[3] = {0, 0, 0};
  zm_detail detail;  // how finely the primitives added next are cut
};

struct zm_model {
  int bones = 0;  // 0: a rigid "ZM1" model
  std::vector<zm_mesh> meshes;
};

// The ".zm" text of the model: "ZM1", or "ZM2 <bones> skeleton" with one
// weight per bone on every vertex.
std::string zm_text(const zm_model &model);

// ---------------------------------------------------------------- primitives
// Points are in the model's frame before the mesh origin is taken off.

// A box from its centre and three half-axes (perpendicular), flat faces.
void zm_box(zm_mesh *m, const float centre[3], const float ax[3], const float ay[3], const float az[3], uv_rect uv);
// A box from a to b (both in one x = constant plane or near it), hx wide
// on each side in x and hd deep on each side across the line in y and z.
void zm_beam(zm_mesh *m, const float a[3], const float b[3], float hx, float hd, uv_rect uv);
// An axis-aligned box between two corners.
void zm_box_span(zm_mesh *m, float x0, float y0, float z0, float x1, float y1, float z1, uv_rect uv);
// A convex outline in the side view (pairs of z, y, listed counter-clockwise
// seen from +x) extruded from x0 to x1, with flat faces. A bevel > 0 makes
// the two sides that much smaller than the middle (a rounded look).
void zm_prism(zm_mesh *m, const std::vector<float> &zy, float x0, float x1, uv_rect uv, float bevel = 0);
// A tube from a to b with radii ra and rb, n sides, closed at both ends.
void zm_tube(zm_mesh *m, const float a[3], const float b[3], float ra, float rb, int n, uv_rect uv);
// Tubes through the points (one radius), with a ball at every inner joint.
void zm_bent_tube(zm_mesh *m, const std::vector<float> &points, float r, int n, uv_rect uv);
// An ellipsoid with radii along x, y and z, rings x segments.
void zm_ellipsoid(zm_mesh *m, const float centre[3], float rx, float ry, float rz, int rings, int segments,
                  uv_rect uv);
// A ring about the x axis: its cross-section an ellipse centred at radius
// r, half-width hx along x and half-height hr along the radius, with an
// outer tread raised by knob on every other of the around segments.
void zm_tyre(zm_mesh *m, float r, float hx, float hr, float knob, int around, int section, uv_rect uv);
// A flat disc about the x axis at x, radius r (both faces).
void zm_disc(zm_mesh *m, float x, float r, int n, uv_rect uv);
// A one-sided quad (a, b, c, d counter-clockwise seen from the front), the
// whole rectangle of texture space across it: number plates.
void zm_quad(zm_mesh *m, const float a[3], const float b[3], const float c[3], const float d[3], uv_rect uv);
