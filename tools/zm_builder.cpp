// Low-poly ".zm" model building (tools/zm_builder.h).
#include "tools/zm_builder.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace {

const float PI = 3.14159265358979f;

void sub(const float *a, const float *b, float *out) {
  for (int i = 0; i < 3; i++)
    out[i] = a[i] - b[i];
}

// The result is written component by component while a and b are still being read, so out must not
// be the same array as either input.
void cross(const float *a, const float *b, float *out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

float dot(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A zero vector is left as it is rather than divided by zero, so a degenerate direction stays
// zero.
void normalise(float *v) {
  float l = sqrtf(dot(v, v));
  if (l > 0)
    for (int i = 0; i < 3; i++)
      v[i] /= l;
}

int add_vertex(zm_mesh *m, const float *p, const float *n, float u, float v, uv_rect uv) {
  zm_vertex x;
  for (int i = 0; i < 3; i++) {
    x.p[i] = p[i] - m->origin[i];
    x.n[i] = n[i];
  }
  normalise(x.n);
  x.uv[0] = uv.u0 + (uv.u1 - uv.u0) * u;
  x.uv[1] = uv.v0 + (uv.v1 - uv.v0) * v;
  x.bone = m->bone;
  m->vertices.push_back(x);
  return (int)m->vertices.size() - 1;
}

// A triangle wound counter-clockwise as seen from the side its vertex
// normals point to, whatever order the primitive produced.
void add_triangle(zm_mesh *m, int a, int b, int c) {
  // These references stay valid because only the triangle list grows below; adding a vertex while
  // they are held could move the array.
  const zm_vertex &A = m->vertices[a], &B = m->vertices[b], &C = m->vertices[c];
  float e1[3], e2[3], f[3], n[3];
  sub(B.p, A.p, e1);
  sub(C.p, A.p, e2);
  cross(e1, e2, f);
  // The sum of the three normals stands for the outside, which also works on curved surfaces where
  // the corners' normals differ. A triangle without area gives a dot product of 0 and keeps the
  // order it came in.
  for (int i = 0; i < 3; i++)
    n[i] = A.n[i] + B.n[i] + C.n[i];
  m->triangles.push_back(a);
  if (dot(f, n) >= 0) {
    m->triangles.push_back(b);
    m->triangles.push_back(c);
  } else {
    m->triangles.push_back(c);
    m->triangles.push_back(b);
  }
}

// A flat polygon (convex, points in order) with one normal.
void add_face(zm_mesh *m, const std::vector<std::array<float, 3>> &pts, const float *n, uv_rect uv,
              const std::vector<std::array<float, 2>> &uvs) {
  // The vertices go in one after another, so point i has index first + i and only the first index
  // needs keeping. The uvs list must be as long as pts.
  int first = -1;
  for (size_t i = 0; i < pts.size(); i++) {
    int k = add_vertex(m, pts[i].data(), n, uvs[i][0], uvs[i][1], uv);
    if (first < 0)
      first = k;
  }
  // A fan from the first point, which is why the polygon must be convex: four points give
  // triangles 0 1 2 and 0 2 3. Fewer than three points give none.
  for (size_t i = 1; i + 1 < pts.size(); i++)
    add_triangle(m, first, first + (int)i, first + (int)i + 1);
}

// Two unit vectors perpendicular to d and to each other.
void perpendiculars(const float *d, float *s, float *t) {
  // The helper axis must not be nearly parallel to d, or the cross product would shrink toward
  // zero. Once d, which must be a unit vector, is within about 26 degrees of vertical, x takes the
  // place of y.
  float up[3] = {0, 1, 0};
  if (fabsf(d[1]) > 0.9f)
    up[0] = 1, up[1] = 0;
  cross(d, up, s);
  normalise(s);
  cross(s, d, t);
  normalise(t);
}

// A count cut down by scale for a lower level of detail, never below
// floor (nor above n: a count already below the floor stays as asked).
int scaled_count(int n, float scale, int floor) {
  if (scale >= 1)
    return n;
  // With a floor of 4, 10 sides at scale 0.25 round to 2 and are lifted to 4, while 3 sides at
  // scale 0.5 stay 3 because the lower limit is then 3.
  int k = (int)lrintf((float)n * scale);
  int lowest = n < floor ? n : floor;
  return k < lowest ? lowest : k;
}

// How much farther out the corners of an n-sided section go so that it
// is as wide on average (the same perimeter) as the one of asked sides it
// stands in for: thin tubes cut coarser keep their weight on screen.
// 1 when nothing was cut.
float same_width(int asked, int n) {
  // A regular n-gon of corner radius r has perimeter 2 n r sin(PI / n), so the factor is the ratio
  // of two such perimeters. Going from 8 sides to 4 gives 3.061 / 2.828, about 1.082.
  return n == asked ? 1 : ((float)asked * sinf(PI / (float)asked)) / ((float)n * sinf(PI / (float)n));
}

// The same for a disc seen face on: the same area.
float same_area(int asked, int n) {
  // The area of a regular n-gon grows with the square of its radius, hence the square root: 16
  // sides cut to 8 give sqrt(6.123 / 5.657), about 1.04.
  return n == asked ? 1
                    : sqrtf(((float)asked * sinf(2 * PI / (float)asked)) / ((float)n * sinf(2 * PI / (float)n)));
}

std::string number(float v) {
  // Anything that would round to zero becomes plain 0 first, so tiny negative values do not print
  // with a minus sign.
  if (fabsf(v) < 0.0005f)
    v = 0;
  char text[32];
  snprintf(text, sizeof text, "%.3f", (double)v);
  std::string s = text;
  // The format always prints a decimal point, so stripping zeros stops there at the latest and
  // whole numbers keep theirs: 10.000 becomes 10. and then 10.
  while (!s.empty() && s.back() == '0')
    s.pop_back();
  if (!s.empty() && s.back() == '.')
    s.pop_back();
  if (s == "-0")
    s = "0";
  return s;
}

}  // namespace

uv_rect uv_cell(int column, int row, int columns, int rows) {
  // Rows count down from the top while v counts up from the bottom, so v is measured down from 1.
  // Column 1, row 0 of a 4 x 4 atlas gives u 0.3125 to 0.4375 and v 0.8125 to 0.9375.
  float w = 1.0f / (float)columns, h = 1.0f / (float)rows;
  float u0 = (float)column * w, top = 1.0f - (float)row * h;
  return {u0 + w * 0.25f, top - h * 0.75f, u0 + w * 0.75f, top - h * 0.25f};
}

std::string zm_text(const zm_model &model) {
  std::string s = model.bones > 0 ? "ZM2 " + std::to_string(model.bones) + " skeleton\n" : "ZM1\n";
  for (const zm_mesh &m : model.meshes) {
    // The block's header ends with its vertex and triangle counts. Triangle indices start again at
    // 0 in each mesh, since they index that mesh's own vertices.
    s += number(m.material) + " " + number(m.opacity) + " " + number(m.colour[0]) + " " + number(m.colour[1]) + " " +
         number(m.colour[2]) + " " + std::to_string(m.vertices.size()) + " " +
         std::to_string(m.triangles.size() / 3) + "\n";
    for (const zm_vertex &v : m.vertices) {
      s += number(v.p[0]) + " " + number(v.p[1]) + " " + number(v.p[2]) + " " + number(v.n[0]) + " " +
           number(v.n[1]) + " " + number(v.n[2]) + " " + number(v.uv[0]) + " " + number(v.uv[1]);
      // A rigid model has no bones and writes no weights. Otherwise v.bone must lie in 0 .. bones
      // - 1, or the vertex gets a row of zeros.
      for (int b = 0; b < model.bones; b++)
        s += b == v.bone ? " 1" : " 0";
      s += "\n";
    }
    for (size_t i = 0; i < m.triangles.size(); i += 3)
      s += std::to_string(m.triangles[i]) + " " + std::to_string(m.triangles[i + 1]) + " " +
           std::to_string(m.triangles[i + 2]) + "\n";
  }
  return s;
}

void zm_box(zm_mesh *m, const float c[3], const float ax[3], const float ay[3], const float az[3], uv_rect uv) {
  const float *axes[3] = {ax, ay, az};
  for (int a = 0; a < 3; a++)
    for (int sign = -1; sign <= 1; sign += 2) {
      // The face lies at the end of one half-axis and is spanned by the other two. Each face gets
      // four vertices of its own, 24 in all, so that normals are not shared across edges. The
      // corner order suits only some of the faces; add_triangle turns the rest.
      const float *n = axes[a], *s = axes[(a + 1) % 3], *t = axes[(a + 2) % 3];
      std::vector<std::array<float, 3>> pts(4);
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (int k = 0; k < 4; k++)
        for (int i = 0; i < 3; i++)
          pts[k][i] = c[i] + (float)sign * n[i] + corners[k][0] * s[i] + corners[k][1] * t[i];
      float normal[3] = {(float)sign * n[0], (float)sign * n[1], (float)sign * n[2]};
      add_face(m, pts, normal, uv, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    }
}

void zm_beam(zm_mesh *m, const float a[3], const float b[3], float hx, float hd, uv_rect uv) {
  // The length leaves out x, so a beam running purely along x counts as having no length and adds
  // nothing.
  float dy = b[1] - a[1], dz = b[2] - a[2], l = sqrtf(dy * dy + dz * dz);
  if (l <= 0)
    return;
  const float c[3] = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
  // ay is the line's direction in the y-z plane turned a quarter and scaled to hd; for a beam
  // along +z it is (0, hd, 0). az keeps the x difference, so a beam whose ends differ in x comes
  // out sheared rather than turned.
  const float ax[3] = {hx, 0, 0}, ay[3] = {0, hd * dz / l, -hd * dy / l}, az[3] = {(b[0] - a[0]) / 2, dy / 2, dz / 2};
  zm_box(m, c, ax, ay, az, uv);
}

void zm_box_span(zm_mesh *m, float x0, float y0, float z0, float x1, float y1, float z1, uv_rect uv) {
  float c[3] = {(x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2};
  // Absolute values let the two corners come in any order.
  float ax[3] = {fabsf(x1 - x0) / 2, 0, 0}, ay[3] = {0, fabsf(y1 - y0) / 2, 0}, az[3] = {0, 0, fabsf(z1 - z0) / 2};
  zm_box(m, c, ax, ay, az, uv);
}

void zm_prism(zm_mesh *m, const std::vector<float> &zy, float x0, float x1, uv_rect uv, float bevel) {
  if (!m->detail.bevels)
    bevel = 0;
  size_t n = zy.size() / 2;
  if (n < 3)
    return;
  // The centre is the plain average of the corners. In a convex outline it lies inside, which both
  // the shrinking and the outward test of the rim depend on.
  float cz = 0, cy = 0;
  for (size_t i = 0; i < n; i++)
    cz += zy[2 * i], cy += zy[2 * i + 1];
  cz /= (float)n, cy /= (float)n;
  float zmin = zy[0], zmax = zy[0], ymin = zy[1], ymax = zy[1];
  for (size_t i = 1; i < n; i++) {
    zmin = fminf(zmin, zy[2 * i]), zmax = fmaxf(zmax, zy[2 * i]);
    ymin = fminf(ymin, zy[2 * i + 1]), ymax = fmaxf(ymax, zy[2 * i + 1]);
  }
  // An outline without width or height is dropped, as the texture coordinates below divide by
  // both.
  if (zmax <= zmin || ymax <= ymin)
    return;
  // The outline shrunk toward its centre for the two side faces.
  auto point = [&](size_t i, float x, float shrink) {
    float z = zy[2 * i], y = zy[2 * i + 1];
    float dz = z - cz, dy = y - cy, l = sqrtf(dz * dz + dy * dy);
    // Each corner moves toward the centre by the distance shrink, so one 5 away with a shrink of 1
    // is scaled by 0.8. A corner no farther than shrink lands on the centre, which also avoids
    // dividing by zero.
    float k = l > shrink ? (l - shrink) / l : 0;
    return std::array<float, 3>{x, cy + dy * k, cz + dz * k};
  };
  // The full-size middle takes the central 40 percent of the width: from x 0 to 10 it runs from 3
  // to 7, with a sloping band on each side.
  float xm0 = x0 + (x1 - x0) * (bevel > 0 ? 0.3f : 0), xm1 = x1 - (x1 - x0) * (bevel > 0 ? 0.3f : 0);
  // Sides.
  for (int side = 0; side < 2; side++) {
    std::vector<std::array<float, 3>> pts;
    std::vector<std::array<float, 2>> uvs;
    for (size_t i = 0; i < n; i++) {
      pts.push_back(point(i, side ? x1 : x0, bevel));
      // The side view spread over the rectangle (a decal across a panel),
      // mirrored on the left so both sides read front to back alike.
      float u = (zy[2 * i] - zmin) / (zmax - zmin), v = (zy[2 * i + 1] - ymin) / (ymax - ymin);
      uvs.push_back({side ? 1 - u : u, v});
    }
    // The face at x0 is taken to look toward -x, so x0 must be the smaller of the two.
    float normal[3] = {side ? 1.0f : -1.0f, 0, 0};
    add_face(m, pts, normal, uv, uvs);
  }
  // Rim: one band (or three with a bevel) per outline edge.
  std::vector<float> xs = bevel > 0 ? std::vector<float>{x0, xm0, xm1, x1} : std::vector<float>{x0, x1};
  for (size_t i = 0; i < n; i++) {
    size_t j = (i + 1) % n;
    for (size_t b = 0; b + 1 < xs.size(); b++) {
      // Only the outer edge of the first and last bands is shrunk, to meet the side faces; the
      // inner edges stay full size and join the middle band.
      float sa = (b == 0 && bevel > 0) ? bevel : 0, sb = (b + 2 == xs.size() && bevel > 0) ? bevel : 0;
      std::array<float, 3> p0 = point(i, xs[b], sa), p1 = point(j, xs[b], sa), p2 = point(j, xs[b + 1], sb),
                           p3 = point(i, xs[b + 1], sb);
      float e1[3], e2[3], normal[3];
      sub(p1.data(), p0.data(), e1);
      sub(p3.data(), p0.data(), e2);
      cross(e1, e2, normal);
      // Outward: away from the outline's centre.
      float mid[3] = {0, (p0[1] + p1[1]) / 2 - cy, (p0[2] + p1[2]) / 2 - cz};
      if (dot(normal, mid) < 0)
        for (float &c : normal)
          c = -c;
      add_face(m, {p0, p1, p2, p3}, normal, uv, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    }
  }
}

void zm_tube(zm_mesh *m, const float a[3], const float b[3], float ra, float rb, int n, uv_rect uv) {
  int asked = n;
  n = scaled_count(n, m->detail.sides, 4);
  // Both radii grow by the same factor, so the taper keeps its proportions when sides are cut.
  ra *= same_width(asked, n);
  rb *= same_width(asked, n);
  float d[3], s[3], t[3];
  sub(b, a, d);
  float len = sqrtf(dot(d, d));
  if (len <= 0)
    return;
  normalise(d);
  perpendiculars(d, s, t);
  // The side's normal leans along the axis by the taper.
  float lean = (ra - rb) / len;
  int base = (int)m->vertices.size();
  // One step more than n repeats the first position with u = 1; sharing the first vertices would
  // run the texture backwards across the last side. Each step adds a vertex at a, then one at b,
  // so even offsets from base lie on the a end.
  for (int i = 0; i <= n; i++) {
    float ang = 2 * PI * (float)i / (float)n;
    float c = cosf(ang), sn = sinf(ang);
    float dir[3], pa[3], pb[3], nn[3];
    for (int k = 0; k < 3; k++) {
      dir[k] = c * s[k] + sn * t[k];
      pa[k] = a[k] + ra * dir[k];
      pb[k] = b[k] + rb * dir[k];
      nn[k] = dir[k] + lean * d[k];
    }
    add_vertex(m, pa, nn, (float)i / (float)n, 0, uv);
    add_vertex(m, pb, nn, (float)i / (float)n, 1, uv);
  }
  for (int i = 0; i < n; i++) {
    int k = base + 2 * i;
    add_triangle(m, k, k + 2, k + 1);
    add_triangle(m, k + 1, k + 2, k + 3);
  }
  // End caps.
  for (int end = 0; end < 2; end++) {
    // The caps have their own vertices because their normals point along the axis. All of them
    // take the middle of the uv rectangle, so a cap shows a single colour.
    const float *centre = end ? b : a;
    float r = end ? rb : ra;
    float normal[3] = {end ? d[0] : -d[0], end ? d[1] : -d[1], end ? d[2] : -d[2]};
    std::vector<std::array<float, 3>> pts;
    std::vector<std::array<float, 2>> uvs;
    for (int i = 0; i < n; i++) {
      float ang = 2 * PI * (float)i / (float)n;
      std::array<float, 3> p;
      for (int k = 0; k < 3; k++)
        p[k] = centre[k] + r * (cosf(ang) * s[k] + sinf(ang) * t[k]);
      pts.push_back(p);
      uvs.push_back({0.5f, 0.5f});
    }
    add_face(m, pts, normal, uv, uvs);
  }
}

void zm_bent_tube(zm_mesh *m, const std::vector<float> &points, float r, int n, uv_rect uv) {
  size_t count = points.size() / 3;
  for (size_t i = 0; i + 1 < count; i++) {
    zm_tube(m, &points[3 * i], &points[3 * i + 3], r, r, n, uv);
    // The ball covers the gap that opens between two tubes on the outside of a bend. Four points
    // give three tubes and two balls; the open ends get none.
    if (i > 0 && m->detail.joints)
      zm_ellipsoid(m, &points[3 * i], r, r, r, 4, n, uv);
  }
}

void zm_ellipsoid(zm_mesh *m, const float c[3], float rx, float ry, float rz, int rings, int segments, uv_rect uv) {
  int asked_rings = rings, asked_segments = segments;
  rings = scaled_count(rings, m->detail.rings, 3);
  segments = scaled_count(segments, m->detail.rings, 6);
  // The outline seen from the side is a polygon of 2 x rings corners,
  // from above one of segments.
  float up = same_width(2 * asked_rings, 2 * rings), around = same_width(asked_segments, segments);
  // Cutting rings narrows the outline in every direction, but cutting segments narrows it only
  // across x and z, so ry takes one factor and the others both.
  rx *= up * around, ry *= up, rz *= up * around;
  int base = (int)m->vertices.size();
  for (int i = 0; i <= rings; i++) {
    // Latitude runs from the bottom pole at -90 degrees to the top pole at 90; four rings put rows
    // at -90, -45, 0, 45 and 90.
    float lat = PI * (float)i / (float)rings - PI / 2;
    for (int j = 0; j <= segments; j++) {
      float lon = 2 * PI * (float)j / (float)segments;
      float u[3] = {cosf(lat) * sinf(lon), sinf(lat), cosf(lat) * cosf(lon)};
      float p[3] = {c[0] + rx * u[0], c[1] + ry * u[1], c[2] + rz * u[2]};
      // Dividing by the radii gives the true normal of an ellipsoid, not the direction from its
      // centre; the two agree only on a sphere. The radii must not be zero.
      float nn[3] = {u[0] / rx, u[1] / ry, u[2] / rz};
      add_vertex(m, p, nn, (float)j / (float)segments, (float)i / (float)rings, uv);
    }
  }
  int row = segments + 1;
  for (int i = 0; i < rings; i++)
    for (int j = 0; j < segments; j++) {
      int k = base + i * row + j;
      // All vertices of a pole row coincide, so one triangle of each square there has no area and
      // is left out. With 4 rings and 8 segments that leaves 48 triangles.
      if (i > 0)
        add_triangle(m, k, k + 1, k + row + 1);
      if (i + 1 < rings)
        add_triangle(m, k, k + row + 1, k + row);
    }
}

void zm_tyre(zm_mesh *m, float r, float hx, float hr, float knob, int around, int section, uv_rect uv) {
  // Even around, so the knobs (on the even segments) alternate across
  // the seam too.
  int asked = around;
  // The scaled count is rounded up to even, 13 becoming 14. At full detail the caller's count is
  // used untouched, so the caller must pass an even one.
  if (m->detail.around < 1)
    around = (scaled_count(around, m->detail.around, 12) + 1) / 2 * 2;
  section = scaled_count(section, m->detail.section, 4);
  // Seen side on the wheel keeps its area; a plain tyre's tread stands
  // out by the knobs' average.
  float spread = same_area(asked, around);
  float tread = 0;
  // Knobs stand on every other step, so raising the whole tread by half a knob keeps its average
  // height.
  if (!m->detail.knobs)
    tread = knob / 2, knob = 0;
  int base = (int)m->vertices.size();
  for (int i = 0; i <= around; i++) {
    float a = 2 * PI * (float)i / (float)around;
    float ca = cosf(a), sa = sinf(a);
    float raise = (i % 2 == 0) ? knob : 0;
    for (int j = 0; j <= section; j++) {
      float b = 2 * PI * (float)j / (float)section;
      float cb = cosf(b), sb = sinf(b);
      // Only the tread (the outer part of the section) carries knobs.
      float out = hr * cb + (cb > 0.5f ? raise + tread : 0);
      float radial = (r + out) * spread;
      float x = hx * sb;
      float p[3] = {x, radial * ca, radial * sa};
      // The normals are those of the smooth ellipse and ignore the knobs, so hx and hr must not be
      // zero.
      float nn[3] = {sb / hx, cb / hr * ca, cb / hr * sa};
      add_vertex(m, p, nn, (float)j / (float)section, (float)i / (float)around, uv);
    }
  }
  int row = section + 1;
  for (int i = 0; i < around; i++)
    for (int j = 0; j < section; j++) {
      int k = base + i * row + j;
      add_triangle(m, k, k + row, k + row + 1);
      add_triangle(m, k, k + row + 1, k + 1);
    }
}

void zm_disc(zm_mesh *m, float x, float r, int n, uv_rect uv) {
  int asked = n;
  n = scaled_count(n, m->detail.sides, 8);
  r *= same_area(asked, n);
  for (int side = 0; side < 2; side++) {
    float normal[3] = {side ? 1.0f : -1.0f, 0, 0};
    std::vector<std::array<float, 3>> pts;
    std::vector<std::array<float, 2>> uvs;
    for (int i = 0; i < n; i++) {
      float a = 2 * PI * (float)i / (float)n;
      // The two faces are set 0.002 apart so that they do not lie in the same plane; no rim joins
      // them.
      pts.push_back({x + (side ? 0.001f : -0.001f), r * cosf(a), r * sinf(a)});
      // The disc is laid into the uv rectangle as an inscribed circle or ellipse, so the
      // rectangle's corners are never shown.
      uvs.push_back({0.5f + 0.5f * cosf(a), 0.5f + 0.5f * sinf(a)});
    }
    add_face(m, pts, normal, uv, uvs);
  }
}

void zm_quad(zm_mesh *m, const float a[3], const float b[3], const float c[3], const float d[3], uv_rect uv) {
  float e1[3], e2[3], normal[3];
  // The normal comes from a, b and d alone, so c should lie in their plane. Listing the corners
  // the other way round turns the quad to face backwards.
  sub(b, a, e1);
  sub(d, a, e2);
  cross(e1, e2, normal);
  add_face(m, {{a[0], a[1], a[2]}, {b[0], b[1], b[2]}, {c[0], c[1], c[2]}, {d[0], d[1], d[2]}}, normal, uv,
           {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
}
