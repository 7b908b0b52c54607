// Gradient records, the profile maths, the panel buttons and the
// Placement and Edit modes.
#include "editor/editor_gradient.h"

#include "editor/editor_brush.h"
#include "editor/editor_settings.h"
#include "editor/editor_state.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstring>

// Chords shorter than this have no slope worth dividing by.
static constexpr float SPAN_EPSILON = 1e-6f;
// "Set From Terrain" takes at most this many samples (five times the
// diagonal of the largest grid, in spacings).
static constexpr double MAX_TERRAIN_SAMPLES = 65536.0;
// Chord slopes within this of each other make one straight run.
static constexpr float RUN_TOLERANCE = 0.0001220703125f;  // 2^-13
static constexpr float THIN_TOLERANCE = 0.0078125f;       // 2^-7, doubled per pass
// Passes run at 2^-7, 2^-6 and so on, so the sixth and last one allows 2^-7 * 2^5 = 0.25 units of
// height.
static constexpr int THIN_PASSES = 6;

// Falls back to 1 without a terrain or with a spacing that is not positive, so callers can divide
// by the result and scale thresholds with it.
static float terrain_spacing() {
  const terrain_record *t = editor_state.terrain;
  return t && t->spacing > 0.0f ? t->spacing : 1.0f;
}

// Ends closer than this give no axis direction worth trusting.
static float min_axis_length() { return 1e-3f * terrain_spacing(); }

// Null when the index is outside the list, which includes the -1 that gradient_free_all leaves.
// The pointer goes straight into the list's storage, so it must be fetched again after anything
// that appends a gradient.
editor_gradient *gradient_current() {
  editor_state_record &e = editor_state;
  if (e.current_gradient < 0 || e.current_gradient >= e.gradients.count)
    return nullptr;
  return (editor_gradient *)arr_at(&e.gradients, e.current_gradient);
}

static profile_point *points_of(editor_gradient *g) { return (profile_point *)g->points.data; }
static uint8_t *types_of(editor_gradient *g) { return (uint8_t *)g->types.data; }

static float axis_length(const editor_gradient *g) { return std::hypot(g->x2 - g->x1, g->z2 - g->z1); }

// Written as a negated >= so that a NaN length counts as degenerate too.
int gradient_degenerate(const editor_gradient *g) { return !(axis_length(g) >= min_axis_length()); }

// A profile with at most two points, all at height 0, counts as unshaped whatever its segment
// types. Placement stretches such a profile freely, while a shaped one keeps its length.
int gradient_shaped(const editor_gradient *g) {
  int32_t n = g->points.count;
  const profile_point *p = (const profile_point *)g->points.data;
  return n > 2 || (n > 0 && p[0].height != 0.0f) || (n == 2 && p[1].height != 0.0f);
}

// Appends a point and its type; 1, or 0 with both arrays as they were.
static int append_point(editor_gradient *g, float distance, float height, uint8_t type) {
  profile_point p = {distance, height};
  if (!arr_append(&g->points, &p))
    return 0;
  if (!arr_append(&g->types, &type)) {
    g->points.count--;
    return 0;
  }
  return 1;
}

// Needs 0 <= i < count and both arrays equally long. A type is a single byte, so its move needs no
// element size.
static void remove_point(editor_gradient *g, int32_t i) {
  profile_point *p = points_of(g);
  uint8_t *types = types_of(g);
  memmove(p + i, p + i + 1, (size_t)(g->points.count - i - 1) * sizeof *p);
  memmove(types + i, types + i + 1, (size_t)(g->types.count - i - 1));
  g->points.count--;
  g->types.count--;
}

int gradient_new() {
  editor_state_record &e = editor_state;
  // Zeroed first, because the failure path frees both arrays even when the second arr_init was
  // never reached. Once the append succeeds the list's record owns them, so they are not freed
  // here.
  editor_gradient g = {};
  g.x1 = e.view_x;
  g.z1 = e.view_z;
  g.x2 = e.view_x + 50.0f;
  g.z2 = e.view_z;
  if (!arr_init(&g.points, (int32_t)sizeof(profile_point)) || !arr_init(&g.types, 1) ||
      !arr_append(&e.gradients, &g)) {
    arr_free(&g.points);
    arr_free(&g.types);
    return 0;
  }
  // The new record has to be current before the reset, which works on the current gradient. The
  // default axis of 50 then gets the points (0, 0) and (50, 0).
  e.current_gradient = e.gradients.count - 1;
  gradient_reset_profile();
  return 1;
}

void gradient_reset_profile() {
  editor_gradient *g = gradient_current();
  if (!g)
    return;
  g->points.count = 0;
  g->types.count = 0;
  float L = axis_length(g);
  append_point(g, 0.0f, 0.0f, GRADIENT_LINE);
  // Distances ascend strictly: an axis of no length keeps its one point.
  if (L > 0.0f)
    append_point(g, L, 0.0f, GRADIENT_LINE);
  editor_state.current_point = -1;
}

void gradient_free_all() {
  growable_array &list = editor_state.gradients;
  // Each record owns its two arrays, so they go before the list that holds the only way to reach
  // them.
  for (int32_t i = 0; i < list.count; i++) {
    editor_gradient *g = (editor_gradient *)arr_at(&list, i);
    arr_free(&g->points);
    arr_free(&g->types);
  }
  arr_free(&list);
  editor_state.current_gradient = -1;
  editor_state.current_point = -1;
}

// ---------------------------------------------------------------- profile maths

// Chord slope from point a to point b; 0 across a span too short to divide.
static float chord(const profile_point *p, int32_t a, int32_t b) {
  float span = p[b].distance - p[a].distance;
  if (!(std::fabs(span) >= SPAN_EPSILON))
    return 0.0f;
  return (p[b].height - p[a].height) / span;
}

// Slope of the profile at point i, where types[i] belongs to the segment from i to i + 1. Between
// two Curves it is the mean of both chords; next to a Line it is the Line's own slope, so the
// curve joins without a kink. With heights 0, 10, 10 at distances 0, 10, 20 the middle slope is
// 0.5 for Curve-Curve, 0 for Curve-Line and 1 when a Line comes first.
static float slope_of(editor_gradient *g, int32_t i) {
  int32_t n = g->points.count;
  if (n < 2)
    return 0.0f;
  const profile_point *p = points_of(g);
  const uint8_t *types = types_of(g);
  if (i <= 0)
    return chord(p, 0, 1);
  if (i >= n - 1)
    return chord(p, n - 2, n - 1);
  if (types[i - 1] == GRADIENT_CURVE) {
    if (types[i] == GRADIENT_CURVE)
      return 0.5f * (chord(p, i - 1, i) + chord(p, i, i + 1));
    return chord(p, i, i + 1);
  }
  return chord(p, i - 1, i);
}

float gradient_slope_at(int32_t i) {
  editor_gradient *g = gradient_current();
  return g ? slope_of(g, i) : 0.0f;
}

// Cubic Hermite value on segment i for t from 0 to 1: it meets p0 at t = 0 and p1 at t = 1 with
// the slopes from slope_of. An index past the last segment gives the last height, a negative one
// uses segment 0. From 0 to 10 with flat ends, t = 0.5 gives 7.5 - 2.5 = 5.
static float curve_value(editor_gradient *g, int32_t i, float t) {
  int32_t n = g->points.count;
  if (n < 1)
    return 0.0f;
  const profile_point *p = points_of(g);
  if (i >= n - 1)
    return p[n - 1].height;
  if (i < 0)
    i = 0;
  float p0 = p[i].height, p1 = p[i + 1].height;
  float w = p[i + 1].distance - p[i].distance;
  // Slopes are per unit of distance but t runs over the whole segment, so they are scaled by its
  // width.
  float m0 = w * slope_of(g, i), m1 = w * slope_of(g, i + 1);
  return p0 + m0 * t + (3.0f * (p1 - p0) - 2.0f * m0 - m1) * t * t + (2.0f * (p0 - p1) + m0 + m1) * t * t * t;
}

float gradient_curve_value(int32_t i, float t) {
  editor_gradient *g = gradient_current();
  return g ? curve_value(g, i, t) : 0.0f;
}

// Before the first point and from the last one on, the end heights carry on level. On a Line from
// (0, 0) to (10, 4), d = 2.5 gives t = 0.25 and height 1.
static float profile_height(editor_gradient *g, float d) {
  int32_t n = g->points.count;
  if (n < 1)
    return 0.0f;
  const profile_point *p = points_of(g);
  const uint8_t *types = types_of(g);
  if (d < p[0].distance)
    return p[0].height;
  for (int32_t i = 0; i + 1 < n; i++) {
    // The half-open test gives a shared point to the segment that starts there, and a match
    // implies a positive width for the division below.
    if (!(p[i].distance <= d && d < p[i + 1].distance))
      continue;
    float w = p[i + 1].distance - p[i].distance;
    float t = (d - p[i].distance) / w;
    if (types[i] == GRADIENT_CURVE)
      return curve_value(g, i, t);
    return p[i].height + t * (p[i + 1].height - p[i].height);
  }
  return p[n - 1].height;
}

float gradient_profile_height(float d) {
  editor_gradient *g = gradient_current();
  return g ? profile_height(g, d) : 0.0f;
}

// On failure the axis keeps a null gradient, which both evaluators turn into height 0. A filled
// axis points into the gradient list and caches the ends, so it must be rebuilt after the list or
// the ends change.
int gradient_axis_current(gradient_axis *axis) {
  editor_gradient *g = gradient_current();
  axis->gradient = nullptr;
  if (!g || g->points.count < 1 || gradient_degenerate(g))
    return 0;
  axis->gradient = g;
  axis->x1 = g->x1;
  axis->z1 = g->z1;
  axis->ax = g->x2 - g->x1;
  axis->az = g->z2 - g->z1;
  float length2 = axis->ax * axis->ax + axis->az * axis->az;
  axis->inv_length = 1.0f / std::sqrt(length2);
  axis->inv_length2 = 1.0f / length2;
  return 1;
}

float gradient_axis_linear(const gradient_axis *a, float x, float z) {
  if (!a->gradient)
    return 0.0f;
  // Projects the point onto the axis, so a sideways offset has no effect: with the axis from (0,
  // 0) to (10, 0), the point (3, 7) has d = 30 * 0.1 = 3.
  float d = ((x - a->x1) * a->ax + (z - a->z1) * a->az) * a->inv_length;
  return profile_height(a->gradient, d);
}

float gradient_axis_radial(const gradient_axis *a, float x, float z) {
  if (!a->gradient)
    return 0.0f;
  // Ahead of end 1 the profile distance is the plain distance from that end. With the axis from
  // (0, 0) to (10, 0), the point (3, 4) gives 5. The point (-3, 4) has along = -30 and k = -0.3,
  // which cancels vx and leaves 4. Both cases agree where along is 0, so there is no step.
  float vx = x - a->x1, vz = z - a->z1;
  float along = vx * a->ax + vz * a->az;
  if (along < 0.0f) {
    // Behind end 1 the profile runs on as bands parallel to the axis.
    float k = along * a->inv_length2;
    vx -= k * a->ax;
    vz -= k * a->az;
  }
  return profile_height(a->gradient, std::sqrt(vx * vx + vz * vz));
}

float gradient_linear_height(float x, float z) {
  gradient_axis a;
  // The result can be ignored, since a failed call leaves the null gradient that evaluates to 0.
  gradient_axis_current(&a);
  return gradient_axis_linear(&a, x, z);
}

float gradient_radial_height(float x, float z) {
  gradient_axis a;
  gradient_axis_current(&a);
  return gradient_axis_radial(&a, x, z);
}

// ---------------------------------------------------------------- panel buttons

void gradient_copy() {
  editor_state_record &e = editor_state;
  editor_gradient *source = gradient_current();
  if (!source) {
    e.status = "No gradient selected";
    return;
  }
  if (gradient_degenerate(source))
    return;
  // gradient_new makes its own record current, so the source's index has to be kept beforehand.
  int32_t from = e.current_gradient;
  if (!gradient_new())
    return;
  // gradient_new may have moved the list: find both records again.
  source = (editor_gradient *)arr_at(&e.gradients, from);
  editor_gradient *copy = gradient_current();
  // The copy lies 10 units to the side, along the axis turned by a right angle. An axis from (0,
  // 0) to (50, 0) gives k = 0.2 and a copy from (0, -10) to (50, -10).
  float dx = source->x2 - source->x1, dz = source->z2 - source->z1;
  float k = 10.0f / std::hypot(dx, dz);
  copy->x1 = source->x1 + dz * k;
  copy->z1 = source->z1 - dx * k;
  copy->x2 = source->x2 + dz * k;
  copy->z2 = source->z2 - dx * k;
  // Drops the default two-point profile that gradient_new filled in, so that the source's points
  // can start at distance 0 again.
  copy->points.count = 0;
  copy->types.count = 0;
  const profile_point *p = points_of(source);
  const uint8_t *types = types_of(source);
  for (int32_t i = 0; i < source->points.count && i < source->types.count; i++)
    if (!append_point(copy, p[i].distance, p[i].height, types[i]))
      break;
}

void gradient_segment_type_changed() {
  editor_state_record &e = editor_state;
  editor_gradient *g = gradient_current();
  if (!g || e.current_point < 0 || e.current_point >= g->types.count)
    return;
  // The type applies to the segment that starts at the current point. On the last point it is
  // stored, but the height formulas do not read it.
  types_of(g)[e.current_point] = (uint8_t)(editor_segment_type.index ? GRADIENT_CURVE : GRADIENT_LINE);
  if (e.terrain)
    e.terrain->dirty_flags = EDITOR_CHANGED_ALL;
}

// Straight runs of the sampled profile become single Line segments.
static void merge_straight_runs(editor_gradient *g) {
  // Walks from the far end to the near one. Each w is tried as the end of a run that grows
  // backwards; after a merge, the run's first point becomes the next end.
  for (int32_t w = g->points.count - 1; w >= 2;) {
    const profile_point *p = points_of(g);
    int32_t j = w - 1, k = w - 2;
    // Compares the chord of the whole run so far, j to w, with the single step before it, k to j.
    while (k >= 0 && std::fabs(chord(p, j, w) - chord(p, k, j)) < RUN_TOLERANCE) {
      j--;
      k--;
    }
    int32_t first = k + 1;
    float length = p[w].distance - p[first].distance;
    // A run needs a point inside it and a length of about 2.83 spacings. Samples lie at most one
    // spacing apart, so that takes at least three steps.
    if (first <= w - 2 && length >= 2.0f * std::sqrt(2.0f) * terrain_spacing()) {
      int32_t removed = w - first - 1;
      profile_point *pts = points_of(g);
      uint8_t *types = types_of(g);
      // Moves point w and everything after it down behind the first point. With first = 4 and w =
      // 10, points 5 to 9 go and point 10 becomes point 5.
      memmove(pts + first + 1, pts + w, (size_t)(g->points.count - w) * sizeof *pts);
      memmove(types + first + 1, types + w, (size_t)(g->types.count - w));
      g->points.count -= removed;
      g->types.count -= removed;
      types[first] = GRADIENT_LINE;
      w = first;
    } else {
      w--;
    }
  }
}

// Curve points that lie near the straight line between their neighbours go.
static void thin_curves(editor_gradient *g) {
  float tolerance = THIN_TOLERANCE;
  for (int pass = 0; pass < THIN_PASSES; pass++, tolerance *= 2.0f) {
    // Going backwards, a removal shifts only points already visited. The two end points are never
    // candidates.
    for (int32_t v = g->points.count - 2; v >= 1; v--) {
      const profile_point *p = points_of(g);
      const uint8_t *types = types_of(g);
      // A point that touches a Line stays, which keeps both ends of each merged run in place.
      if (types[v - 1] != GRADIENT_CURVE || types[v] != GRADIENT_CURVE)
        continue;
      float span = p[v + 1].distance - p[v - 1].distance;
      // Interpolates between the neighbours at the point's own distance. Between (0, 0) and (2,
      // 1), a point at (1, 0.505) is 0.005 off the line and goes in the first pass.
      float t = span > 0.0f ? (p[v].distance - p[v - 1].distance) / span : 0.0f;
      float line = p[v - 1].height + t * (p[v + 1].height - p[v - 1].height);
      if (std::fabs(p[v].height - line) < tolerance)
        remove_point(g, v);
    }
  }
}

void gradient_set_from_terrain() {
  editor_state_record &e = editor_state;
  editor_gradient *g = gradient_current();
  if (!g || !e.terrain || gradient_degenerate(g))
    return;
  float h = terrain_spacing();
  float L = axis_length(g);
  // A far end (the view pans without limit) would sample for good.
  if (!((double)L / h <= MAX_TERRAIN_SAMPLES))
    return;
  // 1.
  e.terrain->dirty_flags = EDITOR_CHANGED_ALL;
  g->points.count = 0;
  g->types.count = 0;
  // 2.
  float ex = (g->x2 - g->x1) / L, ez = (g->z2 - g->z1) / L;
  // Stops strictly before L, because the far end is appended separately and distances must ascend.
  // With L = 10.5 and a spacing of 4 the points lie at 0, 4, 8 and 10.5.
  for (int32_t i = 0;; i++) {
    float s = (float)i * h;
    if (!(s < L))
      break;
    if (!append_point(g, s, editor_base_height_at(g->x1 + s * ex, g->z1 + s * ez), GRADIENT_CURVE))
      break;
  }
  append_point(g, L, editor_base_height_at(g->x2, g->z2), GRADIENT_CURVE);
  // 3, 4, 5.
  merge_straight_runs(g);
  // Runs after the merge, which needs the evenly spaced samples and leaves the Line segments that
  // thinning steers around.
  thin_curves(g);
  // The old index would now refer to an unrelated point.
  e.current_point = -1;
}

// ---------------------------------------------------------------- Gradient Placement

static float pick_radius() { return editor_pick_radius(editor_view_values_now()); }

void gradient_placement_press(float cx, float cz) {
  editor_state_record &e = editor_state;
  editor_gradient *g = gradient_current();
  if (!g)
    return;
  // The current gradient's ends come first, and only they start a drag: 1 for the first end, 2 for
  // the second. A press on another gradient's end just selects it, so moving it takes a second
  // press.
  float r = pick_radius();
  if (std::hypot(cx - g->x1, cz - g->z1) <= r) {
    e.drag = 1;
    return;
  }
  if (std::hypot(cx - g->x2, cz - g->z2) <= r) {
    e.drag = 2;
    return;
  }
  e.drag = 0;
  // The loop does not stop at a hit, so where several ends overlap the last gradient in the list
  // is selected.
  for (int32_t i = 0; i < e.gradients.count; i++) {
    const editor_gradient *o = (const editor_gradient *)arr_at(&e.gradients, i);
    if (std::hypot(cx - o->x1, cz - o->z1) <= r || std::hypot(cx - o->x2, cz - o->z2) <= r) {
      e.current_gradient = i;
      e.current_point = -1;
    }
  }
}

void gradient_placement_drag(float cx, float cz) {
  editor_state_record &e = editor_state;
  editor_gradient *g = gradient_current();
  if (!g || !e.drag)
    return;
  if (e.terrain)
    e.terrain->dirty_flags = EDITOR_CHANGED_ALL;
  int shaped = gradient_shaped(g);
  float min_length = min_axis_length();
  if (e.drag == 1) {
    if (shaped) {
      // End 2 moves by the same offset, so a shaped profile is carried along whole. This must come
      // before x1 and z1 change, as the offset is taken from their old values.
      g->x2 += cx - g->x1;
      g->z2 += cz - g->z1;
      g->x1 = cx;
      g->z1 = cz;
    } else if (std::hypot(g->x2 - cx, g->z2 - cz) >= min_length) {
      // An end dragged onto the other would leave no axis: that step waits.
      g->x1 = cx;
      g->z1 = cz;
    }
    return;
  }
  if (shaped) {
    float dx = cx - g->x1, dz = cz - g->z1, d = std::hypot(dx, dz);
    // Dragging end 2 of a shaped gradient only turns it; the length stays at the last point's
    // distance. With end 1 at (0, 0), length 50 and the cursor at (60, 80), end 2 lands on (30,
    // 40). A shaped gradient has at least one point, so the index is valid.
    float length = points_of(g)[g->points.count - 1].distance;
    // The direction of a cursor offset this short is noise, and the
    // length must still make an axis.
    if (!(d >= min_length) || !(length >= min_length))
      return;
    g->x2 = g->x1 + dx / d * length;
    g->z2 = g->z1 + dz / d * length;
  } else if (std::hypot(cx - g->x1, cz - g->z1) >= min_length) {
    g->x2 = cx;
    g->z2 = cz;
  }
}

void gradient_placement_release() {
  // Dragging an unshaped gradient changes its axis but not its points, so the flat profile is
  // rebuilt here to reach the new length. A shaped profile is left alone.
  editor_gradient *g = gradient_current();
  if (g && !gradient_shaped(g))
    gradient_reset_profile();
}

// ---------------------------------------------------------------- Gradient Edit

void gradient_edit_press(float cx, float cz) {
  editor_state_record &e = editor_state;
  editor_gradient *g = gradient_current();
  if (!g || g->points.count < 1) {
    e.drag = 0;
    return;
  }
  float r = pick_radius();
  profile_point *p = points_of(g);
  // The profile's graph starts at end 1 with distance along +x and height along -z, whatever way
  // the axis itself points. Existing points are tried before a new one is inserted.
  for (int32_t i = 0; i < g->points.count; i++)
    if (std::hypot(cx - (g->x1 + p[i].distance), cz - (g->z1 - p[i].height)) <= r) {
      e.current_point = i;
      e.drag = 1;
      // Brings the panel's selector in line with the picked point's segment.
      editor_segment_type.index = types_of(g)[i] ? 1 : 0;
      return;
    }
  e.drag = 0;
  if (g->points.count < 2)
    return;
  // Inserts a point wherever the cursor's x falls strictly inside a segment, however far it is
  // from the graph in z. Both halves keep the segment's type, and the new point is dragged at
  // once.
  for (int32_t i = 0; i + 1 < g->points.count; i++) {
    if (!(g->x1 + p[i].distance < cx && cx < g->x1 + p[i + 1].distance))
      continue;
    profile_point q = {cx - g->x1, g->z1 - cz};
    uint8_t type = types_of(g)[i];
    if (!arr_insert(&g->points, &q, i + 1))
      return;
    if (!arr_insert(&g->types, &type, i + 1)) {
      // Keep both arrays the same length: take the point out again.
      profile_point *pts = points_of(g);
      // The count already includes the inserted point, so count - i - 2 points follow it.
      memmove(pts + i + 1, pts + i + 2, (size_t)(g->points.count - i - 2) * sizeof *pts);
      g->points.count--;
      return;
    }
    e.current_point = i + 1;
    e.drag = 1;
    editor_segment_type.index = type ? 1 : 0;
    return;
  }
}

static float granular(float value, float grid) {
  // Rounds to the nearest multiple, halves upwards: on a grid of 5, 7.4 becomes 5 and 7.5 becomes
  // 10. A grid of 0 turns snapping off.
  return grid != 0.0f ? std::floor(value / grid + 0.5f) * grid : value;
}

void gradient_edit_drag(float cx, float cz) {
  editor_state_record &e = editor_state;
  editor_gradient *g = gradient_current();
  if (!g || e.drag != 1 || e.current_point < 0 || e.current_point >= g->points.count)
    return;
  if (e.terrain)
    e.terrain->dirty_flags = EDITOR_CHANGED_ALL;
  float G = (float)editor_granularity.value;
  float d = granular(cx - g->x1, G), height = granular(g->z1 - cz, G);
  int32_t i = e.current_point, n = g->points.count;
  profile_point *p = points_of(g);
  // End points move in height only, so the profile keeps its start and its length.
  if (i == 0 || i == n - 1) {
    p[i].height = height;
    return;
  }
  if (p[i - 1].distance < d && d < p[i + 1].distance) {
    p[i].distance = d;
    p[i].height = height;
    return;
  }
  // An inner point dragged onto or past a neighbour is deleted, which keeps distances ascending.
  // The snapped distance decides: between neighbours at 10 and 20 on a grid of 5, an offset of 18
  // becomes 20 and the point goes.
  remove_point(g, i);
  // Ends the drag, so further cursor moves do nothing until the next press picks a point.
  e.drag = 0;
  e.current_point = -1;
}
