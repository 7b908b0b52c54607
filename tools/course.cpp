/*
 * Turns the text of a course source into a closed, evenly sampled centreline with features placed
 * along it, then answers geometry queries against it. Parsing collects settings, control points
 * and feature positions first; the line is built next, and only then can map positions be turned
 * into stations. The nearest-point search works on the samples through a grid of square bins,
 * while the height and strength queries go through the feature list by station. All queries read
 * the same course struct, so it must have been parsed successfully before they are called.
 */
#include "tools/course.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Fine steps per control segment before the line is resampled evenly.
static const int fine_steps = 128;
// A berm's flat lip beyond the bed edge on its side, feet.
static const double berm_lip = 4.0;

// Cubic 3t^2 - 2t^3: 0.25 gives 0.15625 and 0.5 gives 0.5. The clamps let callers pass values
// outside 0 .. 1, as the fades do.
double course_smooth(double t) {
  if (t <= 0)
    return 0;
  if (t >= 1)
    return 1;
  return t * t * (3 - 2 * t);
}

double course_wrap(const course *c, double s) {
  if (c->length <= 0)
    return 0;
  double w = std::fmod(s, c->length);
  // fmod keeps the sign of s, so on a 1000 ft loop station -10 gives -10 and then 990. A tiny
  // negative value can round up to the length itself, which the next test turns into 0.
  if (w < 0)
    w += c->length;
  if (w >= c->length)  // fmod of a value just below a multiple
    w = 0;
  return w;
}

// ---------------------------------------------------------------- centreline

// Centripetal Catmull-Rom through p1 .. p2 with neighbours p0 and p3
// (Barry and Goldman's pyramid); knots spaced by the square root of the
// chord length, so uneven control spacing makes no loops or cusps.
static void catmull_rom(const double *p0, const double *p1, const double *p2, const double *p3, double u,
                        double *out) {
  // d2 is the squared chord, so its fourth root is the square root of the length: a 16 ft chord
  // gives 4. The floor of 1e-9 keeps the divisions below finite when two control points coincide.
  auto knot = [](const double *a, const double *b) {
    double d2 = (b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]);
    double k = std::sqrt(std::sqrt(d2));
    return k > 1e-9 ? k : 1e-9;
  };
  double t0 = 0, t1 = t0 + knot(p0, p1), t2 = t1 + knot(p1, p2), t3 = t2 + knot(p2, p3);
  // u runs from 0 at p1 to 1 at p2; p0 and p3 only shape the curve between them.
  double t = t1 + (t2 - t1) * u;
  for (int k = 0; k < 2; k++) {
    double a1 = (t1 - t) / (t1 - t0) * p0[k] + (t - t0) / (t1 - t0) * p1[k];
    double a2 = (t2 - t) / (t2 - t1) * p1[k] + (t - t1) / (t2 - t1) * p2[k];
    double a3 = (t3 - t) / (t3 - t2) * p2[k] + (t - t2) / (t3 - t2) * p3[k];
    double b1 = (t2 - t) / (t2 - t0) * a1 + (t - t0) / (t2 - t0) * a2;
    double b2 = (t3 - t) / (t3 - t1) * a2 + (t - t1) / (t3 - t1) * a3;
    out[k] = (t2 - t) / (t2 - t1) * b1 + (t - t1) / (t2 - t1) * b2;
  }
}

// The evenly spaced samples from the start point on, and the bins of the
// nearest-point search.
static int build_line(course *c, double start_x, double start_z) {
  int points = (int)(c->control.size() / 2);
  std::vector<double> fx, fz, arc;
  for (int i = 0; i < points; i++) {
    const double *p[4];
    for (int k = 0; k < 4; k++)
      p[k] = &c->control[(size_t)(2 * ((i - 1 + k + points) % points))];
    // Stops short of u = 1, since that point is the first one of the next segment and would appear
    // twice.
    for (int j = 0; j < fine_steps; j++) {
      double q[2];
      catmull_rom(p[0], p[1], p[2], p[3], (double)j / fine_steps, q);
      fx.push_back(q[0]);
      fz.push_back(q[1]);
    }
  }
  size_t n = fx.size();
  // One entry more than there are points: arc[n] includes the closing segment back to point 0 and
  // so is the loop's full length.
  arc.resize(n + 1);
  arc[0] = 0;
  for (size_t i = 0; i < n; i++) {
    size_t k = (i + 1) % n;
    arc[i + 1] = arc[i] + std::sqrt((fx[k] - fx[i]) * (fx[k] - fx[i]) + (fz[k] - fz[i]) * (fz[k] - fz[i]));
  }
  double total = arc[n];
  // Written as a negated test so that a NaN length fails too. It also keeps the sample count below
  // well above zero.
  if (!(total > 16)) {
    fprintf(stderr, "course: the centreline is too short\n");
    return 0;
  }
  // Arc position of the start point: its projection on the nearest fine
  // segment.
  double best = -1, start_arc = 0;
  for (size_t i = 0; i < n; i++) {
    size_t k = (i + 1) % n;
    double ex = fx[k] - fx[i], ez = fz[k] - fz[i];
    double len2 = ex * ex + ez * ez;
    double t = len2 > 0 ? ((start_x - fx[i]) * ex + (start_z - fz[i]) * ez) / len2 : 0;
    // Clamped to the segment, so a start point beyond its end projects onto the end point.
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    double dx = fx[i] + t * ex - start_x, dz = fz[i] + t * ez - start_z;
    double d2 = dx * dx + dz * dz;
    if (best < 0 || d2 < best) {
      best = d2;
      start_arc = arc[i] + t * (arc[i + 1] - arc[i]);
    }
  }
  // The step is stretched to fit a whole number of samples, so the last one joins the first
  // without a gap: 1234.4 ft gives 1234 samples about 1.0003 ft apart.
  int count = (int)std::floor(total + 0.5);
  c->length = total;
  c->step = total / count;
  c->line.assign((size_t)count, course_sample{});
  size_t seg = 0;
  for (int k = 0; k < count; k++) {
    double a = start_arc + k * c->step;
    // start_arc is at most total and k * step stays below it, so one subtraction is enough.
    if (a >= total)
      a -= total;
    // Samples run forward from the start, so the segment search moves
    // forward only, starting again once the loop wraps.
    if (arc[seg] > a)
      seg = 0;
    while (seg + 1 < n && arc[seg + 1] <= a)
      seg++;
    size_t nx = (seg + 1) % n;
    double span = arc[seg + 1] - arc[seg];
    double t = span > 0 ? (a - arc[seg]) / span : 0;
    c->line[(size_t)k].x = fx[seg] + t * (fx[nx] - fx[seg]);
    c->line[(size_t)k].z = fz[seg] + t * (fz[nx] - fz[seg]);
  }
  for (int k = 0; k < count; k++) {
    // The direction is taken from the previous to the next sample, wrapping at both ends, which
    // needs every position filled in first. Coinciding neighbours fall back to east.
    const course_sample &a = c->line[(size_t)((k + count - 1) % count)];
    const course_sample &b = c->line[(size_t)((k + 1) % count)];
    double dx = b.x - a.x, dz = b.z - a.z, len = std::sqrt(dx * dx + dz * dz);
    c->line[(size_t)k].tx = len > 0 ? dx / len : 1;
    c->line[(size_t)k].tz = len > 0 ? dz / len : 0;
  }
  c->cell_size = 32;
  // Rounded up so that the cells cover the whole terrain: an extent of 2048 ft gives 64 cells a
  // side.
  c->cells = (int)std::ceil(c->extent / c->cell_size);
  if (c->cells < 1)
    c->cells = 1;
  c->bins.assign((size_t)c->cells * c->cells, std::vector<int>());
  for (int k = 0; k < count; k++) {
    int cx = (int)std::floor(c->line[(size_t)k].x / c->cell_size);
    int cz = (int)std::floor(c->line[(size_t)k].z / c->cell_size);
    // Terrain coordinates start at 0 in both directions, so a negative cell is outside as well.
    // This check also keeps the bin index in range.
    if (cx < 0 || cz < 0 || cx >= c->cells || cz >= c->cells) {
      fprintf(stderr, "course: the centreline leaves the terrain near (%.0f, %.0f)\n", c->line[(size_t)k].x,
              c->line[(size_t)k].z);
      return 0;
    }
    c->bins[(size_t)(cz * c->cells + cx)].push_back(k);
  }
  return 1;
}

void course_at(const course *c, double s, double *x, double *z, double *tx, double *tz) {
  int count = (int)c->line.size();
  double u = course_wrap(c, s) / c->step;
  int i = (int)std::floor(u);
  // The division can round up to count; clamping to the last sample makes f about 1, which lands
  // on sample 0 and closes the loop.
  if (i >= count)
    i = count - 1;
  double f = u - i;
  const course_sample &a = c->line[(size_t)i];
  const course_sample &b = c->line[(size_t)((i + 1) % count)];
  *x = a.x + f * (b.x - a.x);
  *z = a.z + f * (b.z - a.z);
  double dx = a.tx + f * (b.tx - a.tx), dz = a.tz + f * (b.tz - a.tz);
  // A blend of two unit vectors is shorter than 1 when they differ, so it is scaled back to unit
  // length. If they cancel out, the earlier sample's direction is used.
  double len = std::sqrt(dx * dx + dz * dz);
  *tx = len > 0 ? dx / len : a.tx;
  *tz = len > 0 ? dz / len : a.tz;
}

int course_nearest(const course *c, double x, double z, double max_distance, course_place *out) {
  int count = (int)c->line.size();
  int cx0 = (int)std::floor((x - max_distance) / c->cell_size), cx1 = (int)std::floor((x + max_distance) / c->cell_size);
  int cz0 = (int)std::floor((z - max_distance) / c->cell_size), cz1 = (int)std::floor((z + max_distance) / c->cell_size);
  // Clamping to the grid leaves an empty range when the search square lies wholly outside it, so
  // the loops find nothing.
  cx0 = cx0 < 0 ? 0 : cx0;
  cz0 = cz0 < 0 ? 0 : cz0;
  cx1 = cx1 >= c->cells ? c->cells - 1 : cx1;
  cz1 = cz1 >= c->cells ? c->cells - 1 : cz1;
  int best = -1;
  double best_d2 = 0;
  for (int cz = cz0; cz <= cz1; cz++)
    for (int cx = cx0; cx <= cx1; cx++)
      for (int k : c->bins[(size_t)(cz * c->cells + cx)]) {
        double dx = c->line[(size_t)k].x - x, dz = c->line[(size_t)k].z - z;
        double d2 = dx * dx + dz * dz;
        // Ties go to the lower index, whatever order the cells are visited in.
        if (best < 0 || d2 < best_d2 || (d2 == best_d2 && k < best)) {
          best = k;
          best_d2 = d2;
        }
      }
  if (best < 0)
    return 0;
  // Refine on the two segments beside the nearest sample.
  double s = best * c->step, d2min = best_d2;
  for (int side = -1; side <= 0; side++) {
    // Side -1 is the segment that ends at the best sample and side 0 the one that starts there;
    // adding count handles sample 0.
    int i = (best + side + count) % count, j = (i + 1) % count;
    const course_sample &a = c->line[(size_t)i], &b = c->line[(size_t)j];
    double ex = b.x - a.x, ez = b.z - a.z, len2 = ex * ex + ez * ez;
    double t = len2 > 0 ? ((x - a.x) * ex + (z - a.z) * ez) / len2 : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    double dx = a.x + t * ex - x, dz = a.z + t * ez - z, d2 = dx * dx + dz * dz;
    if (d2 < d2min) {
      d2min = d2;
      s = (i + t) * c->step;
    }
  }
  double distance = std::sqrt(d2min);
  // The cells form a square that reaches past the search circle, so a sample found in a corner can
  // still be too far away.
  if (distance > max_distance)
    return 0;
  double px, pz, tx, tz;
  course_at(c, s, &px, &pz, &tx, &tz);
  // Right of travel is (-tz, tx): facing east (+x), south (+z) is right.
  double lateral = (x - px) * -tz + (z - pz) * tx;
  out->distance = distance;
  // The last segment with t = 1 gives a station equal to the length, which wraps to 0.
  out->s = course_wrap(c, s);
  // The cross product supplies only the sign; the size is the distance, so the two fields agree in
  // magnitude.
  out->lateral = lateral < 0 ? -distance : distance;
  return 1;
}

double course_station_of(const course *c, double x, double z) {
  course_place p;
  // Twice the extent reaches across the terrain's diagonal, about 1.41 extents, so a point on the
  // terrain gets its nearest station from anywhere on it. A point with no centreline in reach gets
  // 0.
  if (course_nearest(c, x, z, c->extent * 2, &p))
    return p.s;
  return 0;
}

// Adds the cross product of successive directions, the sine of each small turn, which is close to
// its angle in radians. Stations are wrapped by course_at, so s0 may be negative and s1 may pass
// the length, but s1 must not be less than s0 for a span to be measured.
double course_turn(const course *c, double s0, double s1) {
  double turn = 0;
  double px, pz, ax, az;
  course_at(c, s0, &px, &pz, &ax, &az);
  // The small tolerance keeps the last whole step when rounding pushes s just past s1; a remainder
  // shorter than a step is left out.
  for (double s = s0 + c->step; s <= s1 + 1e-9; s += c->step) {
    double bx, bz;
    course_at(c, s, &px, &pz, &bx, &bz);
    // Facing east (1, 0) and turning to south (0, 1) gives +1: a right turn.
    turn += ax * bz - az * bx;
    ax = bx;
    az = bz;
  }
  return turn;
}

// ---------------------------------------------------------------- features

// Feet into the feature at station s, or -1 outside it.
static double feature_offset(const course *c, const course_feature &f, double s) {
  // Wrapping the difference handles features across the start line: on a 1000 ft loop with s0 =
  // 980 and s1 = 1020, station 10 gives 30, which is inside. This relies on features being shorter
  // than the loop.
  double u = course_wrap(c, s - f.s0);
  return u <= f.s1 - f.s0 ? u : -1;
}

// Fade of a berm or mud patch: rises over its first and falls over its
// last 30 ft (a third of it when shorter).
static double feature_fade(const course_feature &f, double u) {
  double len = f.s1 - f.s0;
  // A 200 ft feature has 30 ft ramps; a 60 ft one has 20 ft ramps and stays at full strength over
  // its middle 20 ft.
  double ramp = len / 3 < 30 ? len / 3 : 30;
  return course_smooth(u / ramp) * course_smooth((len - u) / ramp);
}

// One smooth bump of height 1 over 0 <= t <= 1, flat at both ends.
static double bump(double t) { return 16 * t * t * (1 - t) * (1 - t); }

// Overlapping features add up, with mud subtracting. Only berms depend on l; the other kinds have
// the same height across the bed.
double course_profile(const course *c, double s, double l) {
  double h = 0;
  for (const course_feature &f : c->features) {
    double u = feature_offset(c, f, s);
    if (u < 0)
      continue;
    switch (f.kind) {
    case COURSE_TABLETOP:
      // With up 20, top 30, down 25 and height 6, the face is 3 ft high at u = 10, the top is flat
      // from 20 to 50, and the landing is back to 0 at 75.
      if (u < f.up)
        h += f.height * course_smooth(u / f.up);
      else if (u < f.up + f.top)
        h += f.height;
      else
        h += f.height * (1 - course_smooth((u - f.up - f.top) / f.down));
      break;
    case COURSE_WHOOPS:
    case COURSE_RHYTHM: {
      double b = u / f.period;
      int k = (int)std::floor(b);
      // At the feature's very end k equals count; no bump begins there, and the height is 0.
      if (k >= 0 && k < f.count)
        h += f.height * bump(b - k);
      break;
    }
    case COURSE_BERM: {
      // Banked from a quarter of the bed inside the centreline up to the
      // lip beyond the bed edge on the outside of the bend.
      double o = l * f.side, half = c->width / 2;
      h += f.height * feature_fade(f, u) * course_smooth((o + half / 2) / (half / 2 + half + berm_lip));
      break;
    }
    case COURSE_MUD:
      h -= f.height * feature_fade(f, u);
      break;
    }
  }
  return h;
}

double course_edge_extra(const course *c, double s, double l) {
  double extra = 0;
  for (const course_feature &f : c->features) {
    // The lip exists only on the berm's own side, so the centreline and the inside of the bend get
    // nothing.
    if (f.kind != COURSE_BERM || l * f.side <= 0)
      continue;
    double u = feature_offset(c, f, s);
    if (u >= 0) {
      double e = berm_lip * feature_fade(f, u);
      // Overlapping berms give the widest lip and not their sum.
      extra = e > extra ? e : extra;
    }
  }
  return extra;
}

double course_strength(const course *c, int kind, double s) {
  double best = 0;
  for (const course_feature &f : c->features) {
    if (f.kind != kind)
      continue;
    double u = feature_offset(c, f, s);
    if (u < 0)
      continue;
    // Only berms and mud fade here; jumps, whoops and rhythm sections count as fully present from
    // end to end. Overlaps take the strongest.
    double v = (kind == COURSE_BERM || kind == COURSE_MUD) ? feature_fade(f, u) : 1;
    best = v > best ? v : best;
  }
  return best;
}

// ---------------------------------------------------------------- reading

// A feature as written in the source, placed once the line exists.
struct feature_spec {
  int kind;
  double x, z;
  // Meaning depends on kind: tabletop height, up, top, down; berm length, height; whoops and
  // rhythm count, period, height; mud length, depth.
  double a, b, cc, d;
  int line_number;
};

// Reads exactly count finite numbers. Blanks or a # comment may follow, but "24 ft" fails when one
// number is wanted, as does a missing number.
static int read_numbers(const char *text, double *v, int count) {
  const char *p = text;
  for (int i = 0; i < count; i++) {
    char *end;
    v[i] = strtod(p, &end);
    if (end == p || !std::isfinite(v[i]))
      return 0;
    p = end;
  }
  while (*p == ' ' || *p == '\t')
    p++;
  return *p == 0 || *p == '#';
}

static int place_features(course *c, const std::vector<feature_spec> &specs, const char *name) {
  for (const feature_spec &sp : specs) {
    course_feature f = {};
    f.kind = sp.kind;
    // Needs the finished line and bins, hence the separate list of specs. For a berm this station
    // is its middle; for the other kinds it is where the feature begins.
    double s = course_station_of(c, sp.x, sp.z);
    switch (sp.kind) {
    case COURSE_TABLETOP:
      f.height = sp.a, f.up = sp.b, f.top = sp.cc, f.down = sp.d;
      f.s0 = s, f.s1 = s + f.up + f.top + f.down;
      if (!(f.up > 0 && f.top >= 0 && f.down > 0 && f.height > 0))
        goto bad;
      break;
    case COURSE_BERM:
      f.s0 = s - sp.a / 2, f.s1 = s + sp.a / 2, f.height = sp.b;
      if (!(sp.a > 0 && f.height > 0))
        goto bad;
      // Built on the outside of the bend it lies in.
      f.side = course_turn(c, f.s0, f.s1) > 0 ? -1 : 1;
      break;
    case COURSE_WHOOPS:
    case COURSE_RHYTHM:
      f.count = (int)sp.a, f.period = sp.b, f.height = sp.cc;
      f.s0 = s, f.s1 = s + f.count * f.period;
      // Comparing with the original number rejects fractions: 2.5 bumps would be cut to 2.
      if (!(f.count >= 1 && f.count == sp.a && f.period > 0 && f.height > 0))
        goto bad;
      break;
    case COURSE_MUD:
      f.s0 = s, f.s1 = s + sp.a, f.height = sp.b;
      if (!(sp.a > 0 && f.height >= 0))
        goto bad;
      break;
    }
    // A berm centred near the start line can begin before it: at station 10 with 40 ft of length,
    // -10 .. 30 becomes 990 .. 1030 on a 1000 ft loop. Both ends move together, so the length is
    // unchanged.
    if (f.s0 < 0)
      f.s0 += c->length, f.s1 += c->length;
    // A feature as long as the loop would meet its own start, and feature_offset could no longer
    // tell inside from outside.
    if (f.s1 - f.s0 >= c->length)
      goto bad;
    c->features.push_back(f);
    continue;
  bad:
    fprintf(stderr, "%s:%d: feature out of range\n", name, sp.line_number);
    return 0;
  }
  return 1;
}

int course_parse(const char *text, const char *name, course *c) {
  *c = course();
  // Bits of -1 and spacing of 0 mark values not yet given and fail the check after the loop; the
  // settings below them start with usable defaults.
  c->bits = -1;
  c->spacing = 0;
  c->width = 24;
  c->dish = 0;
  c->shoulder = 16;
  c->relief = 1;
  const double sun[3] = {1, 1, 1}, sun_color[3] = {1, 1, 1}, ambient[3] = {0.5, 0.5, 0.5};
  memcpy(c->sun_vector, sun, sizeof sun);
  memcpy(c->sun_color, sun_color, sizeof sun_color);
  memcpy(c->ambient, ambient, sizeof ambient);
  std::vector<feature_spec> specs;
  double start[3] = {0, 0, 0}, arrow[2] = {0, 0};
  int have_start = 0, have_arrow = 0;
  int line_number = 0;
  const char *p = text;
  while (*p) {
    const char *end = strchr(p, '\n');
    size_t len = end ? (size_t)(end - p) : strlen(p);
    std::string line(p, len);
    // Steps over the newline only when there is one, so a last line without it ends exactly at the
    // terminator.
    p += len + (end ? 1 : 0);
    line_number++;
    // Sources with CRLF line ends would otherwise leave a carriage return in names and after
    // numbers.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    size_t k0 = line.find_first_not_of(" \t");
    if (k0 == std::string::npos || line[k0] == '#')
      continue;
    size_t k1 = line.find_first_of(" \t", k0);
    std::string key = line.substr(k0, k1 == std::string::npos ? std::string::npos : k1 - k0);
    size_t v0 = k1 == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", k1);
    std::string rest = v0 == std::string::npos ? "" : line.substr(v0);
    double v[6];
    int ok = 1;
    static const struct {
      const char *key;
      // The number count includes the leading x and z map position, so a berm's 4 are x, z, length
      // and height.
      int kind, numbers;
    } feature_keys[] = {{"tabletop", COURSE_TABLETOP, 6}, {"berm", COURSE_BERM, 4},   {"whoops", COURSE_WHOOPS, 5},
                        {"rhythm", COURSE_RHYTHM, 5},     {"mud", COURSE_MUD, 4}};
    int feature = -1;
    for (size_t i = 0; i < sizeof feature_keys / sizeof feature_keys[0]; i++)
      if (key == feature_keys[i].key)
        feature = (int)i;
    if (key == "folder" || key == "name") {
      size_t e = rest.find_last_not_of(" \t");
      rest = e == std::string::npos ? "" : rest.substr(0, e + 1);
      ok = !rest.empty();
      (key == "folder" ? c->folder : c->name) = rest;
    } else if (key == "bits") {
      // Whole numbers from 1 to 12 only, which also bounds the shift that computes the extent.
      ok = read_numbers(rest.c_str(), v, 1) && v[0] >= 1 && v[0] <= 12 && v[0] == (int)v[0];
      c->bits = (int)v[0];
    } else if (key == "spacing" || key == "width" || key == "dish" || key == "shoulder" || key == "relief") {
      ok = read_numbers(rest.c_str(), v, 1) && v[0] >= 0;
      (key == "spacing" ? c->spacing : key == "width" ? c->width : key == "dish" ? c->dish
                                     : key == "shoulder" ? c->shoulder : c->relief) = v[0];
    } else if (key == "sun_vector" || key == "sun_color" || key == "ambient") {
      ok = read_numbers(rest.c_str(), v, 3);
      memcpy(key == "sun_vector" ? c->sun_vector : key == "sun_color" ? c->sun_color : c->ambient, v,
             3 * sizeof(double));
    } else if (key == "point") {
      ok = read_numbers(rest.c_str(), v, 2);
      c->control.push_back(v[0]);
      c->control.push_back(v[1]);
    } else if (key == "start") {
      ok = read_numbers(rest.c_str(), start, 3) && start[2] >= 0;
      have_start = 1;
    } else if (key == "arrow") {
      ok = read_numbers(rest.c_str(), arrow, 2);
      have_arrow = 1;
    } else if (feature >= 0) {
      ok = read_numbers(rest.c_str(), v, feature_keys[feature].numbers);
      feature_spec sp = {feature_keys[feature].kind, v[0], v[1], v[2], v[3], v[4], v[5], line_number};
      specs.push_back(sp);
    } else {
      fprintf(stderr, "%s:%d: unknown key '%s'\n", name, line_number, key.c_str());
      return 0;
    }
    if (!ok) {
      fprintf(stderr, "%s:%d: bad value for '%s'\n", name, line_number, key.c_str());
      return 0;
    }
  }
  if (c->folder.empty() || c->bits < 0 || !(c->spacing > 0) || !(c->width > 0) || !have_start) {
    fprintf(stderr, "%s: folder, bits, spacing, width and start are required\n", name);
    return 0;
  }
  // Eight values are four x z pairs, enough for each spline segment to have four different control
  // points.
  if (c->control.size() < 8) {
    fprintf(stderr, "%s: a course needs at least four points\n", name);
    return 0;
  }
  if (c->name.empty())
    c->name = c->folder;
  // Must come before build_line, which sizes its bins from it. Bits 8 and spacing 4 give 512
  // intervals of 4 ft, or 2048 ft.
  c->extent = c->spacing * (double)(1 << (c->bits + 1));
  if (!build_line(c, start[0], start[1]))
    return 0;
  c->start_length = start[2];
  // Looked up after the line exists; without an arrow key it stays at the start line.
  c->arrow_s = have_arrow ? course_station_of(c, arrow[0], arrow[1]) : 0;
  return place_features(c, specs, name);
}

const std::vector<std::string> &course_track_folders() {
  static const std::vector<std::string> folders = {"rabbithill", "practice"};
  return folders;
}

std::string course_source_path(const std::string &folder) {
  return std::string(TORVALE_DATA_DIR) + "/" + folder + "/course.txt";
}

int course_read(const char *path, course *c) {
  FILE *f = fopen(path, "rb");
  if (!f) {
    fprintf(stderr, "course: can't open '%s'\n", path);
    return 0;
  }
  std::string text;
  char block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof block, f)) > 0)
    text.append(block, n);
  fclose(f);
  // The parser takes a C string and would stop at an embedded zero byte, silently dropping the
  // rest of the course.
  if (text.find('\0') != std::string::npos) {
    fprintf(stderr, "course: '%s' is not text\n", path);
    return 0;
  }
  return course_parse(text.c_str(), path, c);
}
