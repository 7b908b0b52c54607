// editor_frame and the height brushes. Every target is measured from
// stroke_base, which stays fixed for the whole stroke, so a stroke never
// stacks: a cell only moves when its new offset from the base is larger
// than the one it already has.
#include "editor/editor_brush.h"

#include "editor/editor_decals.h"
#include "editor/editor_gradient.h"
#include "editor/editor_objects.h"
#include "editor/editor_panel.h"
#include "editor/editor_settings.h"
#include "editor/editor_state.h"
#include "state/game_state.h"
#include "terrain/terrain.h"
#include "terrain/terrain_pyramid.h"

#include <climits>
#include <cstddef>
#include <cmath>

enum {
  SMOOTH_MAX_RADIUS = 1024,  // kernel radius in cells at most
  SNAP_PERIOD = 16,          // Snap works every 16th tic: 8 times a second
};

// Half widths of the Smooth disc kernel, made once per stroke call.
static int32_t smooth_half_width[SMOOTH_MAX_RADIUS];

// Smudge's samples lie at the same offsets from every grid point, so each
// one's cell step and its corner weights (for both triangle splits) are
// found once per stroke call.
struct smudge_tap {
  int dx, dz;        // cell of the sample relative to the grid point
  float w[2][4];     // weights of corners 00, 10, 01, 11; [1] for odd cells
};
enum { SMUDGE_MAX_TAPS = 256 };
static smudge_tap smudge_taps[SMUDGE_MAX_TAPS];

editor_view_values editor_view_values_now() {
  const editor_state_record &e = editor_state;
  const game_state_record &g = game_state;
  editor_view_values v;
  double extent = e.terrain ? e.terrain->extent : 0.0;
  double view_height = extent / std::exp2(editor_zoom.value);
  int H = g.window_height > 0 ? g.window_height : 1;
  int W = g.window_width > 0 ? g.window_width : 1;
  double wpp = view_height / H;
  v.view_height = (float)view_height;
  v.wpp = (float)wpp;
  v.cx = (float)(e.view_x + (double)(g.mouse_x - W / 2) / H * view_height);
  v.cz = (float)(e.view_z + (double)(g.mouse_y - H / 2) / H * view_height);
  v.radius = (float)(editor_radius.value * wpp);
  v.focus = (float)(editor_focus.value * v.radius);
  v.amount = (float)std::exp2(editor_strength.value);
  return v;
}

float editor_pick_radius(const editor_view_values &v) {
  float r = v.view_height / 100.0f;
  return 0.5f * (r > 1.0f ? r : 1.0f);
}

float editor_base_height_at(float x, float z) {
  const editor_state_record &e = editor_state;
  return e.terrain ? terrain_grid_height_at(e.terrain, e.stroke_base, x, z) : 0.0f;
}

float editor_height_at(float x, float z) {
  const editor_state_record &e = editor_state;
  return e.terrain ? terrain_height_at(e.terrain, x, z) : 0.0f;
}

static int clamp_int(int i, int last) { return i < 0 ? 0 : (i > last ? last : i); }

// floor or ceil of value clamped to 0..last before the conversion, so a
// far or non-finite cursor gives the edge, never an undefined int.
static int clamp_cell(double value, int last) {
  if (!(value > 0.0))
    return 0;
  return value >= (double)last ? last : (int)value;
}

void editor_mark_changed(int x0, int z0, int x1, int z1) {
  terrain_record *t = editor_state.terrain;
  if (!t)
    return;
  // The terrain's block upload and its ground texture both read the
  // neighbours of a changed point (normals, shading), so one more point
  // on every side goes with it.
  int last = t->side - 1;
  x0 = clamp_int(x0 - 1, last);
  z0 = clamp_int(z0 - 1, last);
  x1 = clamp_int(x1 + 1, last);
  z1 = clamp_int(z1 + 1, last);
  terrain_mark_dirty(t, x0, z0, x1, z1);
  terrain_texture_invalidate(t, x0, z0, x1, z1);
}

// The lock, height-range and change-flag rules of every brush write.
static inline void write_height(terrain_record *t, int index, float height) {
  if (t->heights_locked)
    return;
  t->dirty_flags = EDITOR_CHANGED_ALL;
  if (height > t->height_max)
    t->height_max = height;
  if (height < t->height_min)
    t->height_min = height;
  t->heights[index] = height;
}

// Distance from P to the segment S0-S1.
static inline float segment_distance(float px, float pz, float x0, float z0, float x1, float z1) {
  float sx = x1 - x0, sz = z1 - z0;
  float dx = px - x0, dz = pz - z0;
  float t = dx * sx + dz * sz, len2 = sx * sx + sz * sz;
  if (t >= len2)
    return std::sqrt((px - x1) * (px - x1) + (pz - z1) * (pz - z1));
  if (t > 0.0f)
    return std::fabs(dx * sz - dz * sx) / std::sqrt(len2);
  return std::sqrt(dx * dx + dz * dz);
}

float editor_segment_distance(float px, float pz, float x0, float z0, float x1, float z1) {
  return segment_distance(px, pz, x0, z0, x1, z1);
}

// Smooth's disc sums over stroke_base, one cell row at a time: every
// kernel row's sum is the difference of two entries of that base row's
// running (prefix) sum, so a cell costs two reads per kernel row and no
// re-summing. The prefix rows of kernels up to SMOOTH_RING_RADIUS stay in
// a ring while the cell rows pass over them; larger kernels remake each
// one in the scratch row.
enum {
  SMOOTH_RING_RADIUS = 32,  // 2^5, the largest "Strength"
  SMOOTH_RING_ROWS = 2 * SMOOTH_RING_RADIUS - 1,
  SMOOTH_MAX_SIDE = (1 << (TERRAIN_MAX_BITS + 1)) + 1,
  SMOOTH_ROW_MAX = SMOOTH_MAX_SIDE + 2 * SMOOTH_MAX_RADIUS + 2,
};
static double smooth_prefix[SMOOTH_RING_ROWS + 1][SMOOTH_ROW_MAX];  // the last: scratch
static int32_t smooth_ring_row[SMOOTH_RING_ROWS];
static double smooth_acc[SMOOTH_MAX_SIDE];

struct smooth_rows {
  const float *base;
  int side, v;
  int col0, count;  // the cells' first column and number
  int ext0, width;  // first column of the prefix rows and their length

  void begin(const float *b, int n, int kernel, int first, int last_col) {
    base = b;
    side = n;
    v = kernel;
    col0 = first;
    count = last_col - first + 1;
    ext0 = first - v;
    width = count + 2 * v + 1;
    for (int32_t &r : smooth_ring_row)
      r = INT_MIN;
  }
  // The prefix row of grid row r (clamped to the grid).
  const double *prefix(int r) {
    double *P = smooth_prefix[SMOOTH_RING_ROWS];
    if (v <= SMOOTH_RING_RADIUS) {
      int slot = ((r % SMOOTH_RING_ROWS) + SMOOTH_RING_ROWS) % SMOOTH_RING_ROWS;
      P = smooth_prefix[slot];
      if (smooth_ring_row[slot] == r)
        return P;
      smooth_ring_row[slot] = r;
    }
    int last = side - 1;
    const float *line = base + (size_t)clamp_int(r, last) * side;
    P[0] = 0.0;
    for (int j = 0; j < width; j++)
      P[j + 1] = P[j] + line[clamp_int(ext0 + j, last)];
    return P;
  }
  // smooth_acc[i] becomes the disc sum around cell (col0 + i, row).
  void row_sums(int row) {
    for (int i = 0; i < count; i++)
      smooth_acc[i] = 0.0;
    for (int k = -(v - 1); k <= v - 1; k++) {
      const double *P = prefix(row + k);
      int w = smooth_half_width[k < 0 ? -k : k];
      const double *hi = P + (col0 - ext0 + w + 1), *lo = P + (col0 - ext0 - w);
      for (int i = 0; i < count; i++)
        smooth_acc[i] += hi[i] - lo[i];
    }
  }
};

// The taps of samples at s = 0, h/2, h, ... while s < length along the
// unit direction (ex, ez); their count.
static int smudge_taps_make(float ex, float ez, float length, float spacing_inv, float h) {
  int n = 0;
  for (int i = 0; n < SMUDGE_MAX_TAPS; i++) {
    float s = (float)i * h * 0.5f;
    if (!(s < length))
      break;
    float ox = s * ex * spacing_inv, oz = s * ez * spacing_inv;
    float cx = std::floor(ox), cz = std::floor(oz);
    float fx = ox - cx, fz = oz - cz;
    smudge_tap &tap = smudge_taps[n++];
    tap.dx = (int)cx;
    tap.dz = (int)cz;
    // The terrain's triangles: base + a (corner along x - base) + b
    // (corner along z - base), written as weights of the four corners.
    float *odd = tap.w[1], *even = tap.w[0];
    if (fx + fz > 1.0f) {
      float a = 1.0f - fx, b = 1.0f - fz;
      odd[0] = 0.0f, odd[1] = b, odd[2] = a, odd[3] = 1.0f - a - b;
    } else {
      odd[0] = 1.0f - fx - fz, odd[1] = fx, odd[2] = fz, odd[3] = 0.0f;
    }
    if (fz > fx) {
      float a = fx, b = 1.0f - fz;
      even[0] = b, even[1] = 0.0f, even[2] = 1.0f - a - b, even[3] = a;
    } else {
      float a = 1.0f - fx, b = fz;
      even[0] = a, even[1] = 1.0f - a - b, even[2] = 0.0f, even[3] = b;
    }
  }
  return n;
}

// Mean of the base at the taps around grid point (col, row); beyond the
// grid the border heights are read, as the terrain's query does.
static inline float smudge_mean(const float *base, int side, int col, int row, int count) {
  int last = side - 1;
  float sum = 0.0f;
  for (int i = 0; i < count; i++) {
    const smudge_tap &tap = smudge_taps[i];
    int ix = col + tap.dx, iz = row + tap.dz;
    const float *w = tap.w[(ix ^ iz) & 1];
    int x0 = clamp_int(ix, last), x1 = clamp_int(ix + 1, last);
    const float *r0 = base + (size_t)clamp_int(iz, last) * side, *r1 = base + (size_t)clamp_int(iz + 1, last) * side;
    sum += w[0] * r0[x0] + w[1] * r0[x1] + w[2] * r1[x0] + w[3] * r1[x1];
  }
  return sum / (float)count;
}

void editor_brush_stroke(float x0, float z0, float x1, float z1, float R, float F, float A) {
  editor_state_record &e = editor_state;
  terrain_record *t = e.terrain;
  if (!t || !t->heights || !e.stroke_base)
    return;
  const int N = t->side, last = N - 1, mode = e.mode;
  const float h = t->spacing;
  const float *base = e.stroke_base;
  float *heights = t->heights;
  // 1. The cell rectangle of the segment widened by R.
  int col0 = clamp_cell(std::floor(((double)std::fmin(x0, x1) - R) / h), last);
  int col1 = clamp_cell(std::ceil(((double)std::fmax(x0, x1) + R) / h), last);
  int row0 = clamp_cell(std::floor(((double)std::fmin(z0, z1) - R) / h), last);
  int row1 = clamp_cell(std::ceil(((double)std::fmax(z0, z1) + R) / h), last);
  // 2. Smooth's kernel.
  static smooth_rows smooth;
  double smooth_count = 1.0;
  if (mode == EDITOR_MODE_SMOOTH) {
    int v = std::isfinite(A) && A >= 1.0f ? (A >= (float)SMOOTH_MAX_RADIUS ? SMOOTH_MAX_RADIUS : (int)A) : 1;
    smooth.begin(base, N, v, col0, col1);
    smooth_count = 0.0;
    for (int k = 0; k < v; k++) {
      smooth_half_width[k] = (int32_t)std::floor(std::sqrt((double)v * v - (double)k * k));
      smooth_count += (k ? 2.0 : 1.0) * (2.0 * smooth_half_width[k] + 1.0);
    }
  }
  // Smudge samples the base behind the cursor, towards the anchor.
  float ex = 0.0f, ez = 0.0f;
  if (mode == EDITOR_MODE_SMUDGE) {
    float dx = e.smudge_anchor[0] - x1, dz = e.smudge_anchor[1] - z1, d = std::hypot(dx, dz);
    if (d > 0.0f) {
      ex = dx / d;
      ez = dz / d;
    }
  }
  int tap_count = mode == EDITOR_MODE_SMUDGE ? smudge_taps_make(ex, ez, A * h, t->spacing_inv, h) : 0;
  float rate = A < 0.0f ? 0.0f : (A > 1.0f ? 1.0f : A);
  int submode = editor_submode.index;
  int gradient_mode = mode >= EDITOR_MODE_LINEAR_PAINT && mode <= EDITOR_MODE_RADIAL_ADD;
  gradient_axis axis = {};
  if (gradient_mode)
    gradient_axis_current(&axis);
  if (std::isfinite(x0) && std::isfinite(z0) && std::isfinite(x1) && std::isfinite(z1) && R > 0.0f)
    for (int row = row0; row <= row1; row++) {
      if (mode == EDITOR_MODE_SMOOTH)
        smooth.row_sums(row);
      float pz = row * h;
      for (int col = col0; col <= col1; col++) {
        float px = col * h;
        // 3.1 - 3.3.
        float D = segment_distance(px, pz, x0, z0, x1, z1);
        if (!(D < R))
          continue;
        float K = 1.0f;
        if (D >= F) {
          float u = (D - F) / (R - F);
          K = 1.0f - 3.0f * u * u + 2.0f * u * u * u;
        }
        // 3.4, 3.5.
        int index = row * N + col;
        float B = base[index], Hc = heights[index];
        float T = 0.0f;
        switch (mode) {
        case EDITOR_MODE_RAISE:
          T = A;
          break;
        case EDITOR_MODE_LOWER:
          T = -A;
          break;
        case EDITOR_MODE_SMOOTH:
          T = (float)(smooth_acc[col - col0] / smooth_count) - B;
          break;
        case EDITOR_MODE_SMUDGE:
          T = tap_count ? smudge_mean(base, N, col, row, tap_count) - B : 0.0f;
          break;
        case EDITOR_MODE_LINEAR_PAINT:
          T = gradient_axis_linear(&axis, px, pz) - B;
          break;
        case EDITOR_MODE_LINEAR_ADD:
          T = gradient_axis_linear(&axis, px, pz);
          break;
        case EDITOR_MODE_RADIAL_PAINT:
          T = gradient_axis_radial(&axis, px, pz) - B;
          break;
        case EDITOR_MODE_RADIAL_ADD:
          T = gradient_axis_radial(&axis, px, pz);
          break;
        default:
          break;
        }
        // 3.6, 3.7. Only a larger offset from the base moves a cell.
        float KT = K * T;
        if (!(std::fabs(KT) > std::fabs(Hc - B)))
          continue;
        float target = B + KT, next = target;
        if (gradient_mode) {
          float step = KT * rate;
          next = Hc + step;
          next = step < 0.0f ? std::fmax(next, target) : std::fmin(next, target);
        }
        // 3.8.
        if (submode == EDITOR_SUBMODE_RAISE_ONLY)
          next = std::fmax(next, B);
        else if (submode == EDITOR_SUBMODE_LOWER_ONLY)
          next = std::fmin(next, B);
        // 3.9.
        write_height(t, index, next);
      }
    }
  // 4.
  e.status = "Update needed!";
  e.snapshot_pending = 1;
  editor_mark_changed(col0, row0, col1, row1);
  t->change_count++;
}

// Height at (u, v) in 0..1 of a block with corner heights h00 (start,
// start), h10 (end x), h01 (end z), h11, over its two triangles: split from
// (0, 0) to (1, 1) when odd is 0, else from (1, 0) to (0, 1), as the
// terrain splits its cells.
static float block_height(float h00, float h10, float h01, float h11, float u, float v, int odd) {
  if (odd) {
    if (u + v > 1.0f)
      return h11 + (1.0f - u) * (h01 - h11) + (1.0f - v) * (h10 - h11);
    return h00 + u * (h10 - h00) + v * (h01 - h00);
  }
  if (v > u)
    return h01 + u * (h11 - h01) + (1.0f - v) * (h00 - h01);
  return h10 + (1.0f - u) * (h00 - h10) + v * (h11 - h10);
}

static void snap_step(const editor_view_values &v) {
  editor_state_record &e = editor_state;
  terrain_record *t = e.terrain;
  int before = e.frame_count++;
  if (before % SNAP_PERIOD)
    return;
  const int N = t->side, last = N - 1;
  const float h = t->spacing;
  // 2. The smallest power-of-two block that spans the amount.
  int g = 1;
  if (v.amount > h) {
    g = 2;
    while ((double)g * h < v.amount && g < (1 << 24))
      g *= 2;
  }
  // 3.
  double cell_x = std::floor((double)v.cx / h), cell_z = std::floor((double)v.cz / h);
  int bx = cell_x > 0.0 ? (int)std::fmin(cell_x / g, (double)last) : 0;
  int bz = cell_z > 0.0 ? (int)std::fmin(cell_z / g, (double)last) : 0;
  long long sx_raw = (long long)bx * g, sz_raw = (long long)bz * g;
  int sx = (int)(sx_raw > last ? last : sx_raw), sz = (int)(sz_raw > last ? last : sz_raw);
  int ex = (int)(sx_raw + g > last ? last : sx_raw + g), ez = (int)(sz_raw + g > last ? last : sz_raw + g);
  // 4.
  const float *base = e.stroke_base;
  float h00 = base[sz * N + sx], h10 = base[sz * N + ex], h01 = base[ez * N + sx], h11 = base[ez * N + ex];
  int odd = (bx ^ bz) & 1;
  float span_x = (float)(ex - sx), span_z = (float)(ez - sz);
  for (int row = sz; row <= ez; row++)
    for (int col = sx; col <= ex; col++) {
      float u = span_x > 0.0f ? (col - sx) / span_x : 0.0f;
      float w = span_z > 0.0f ? (row - sz) / span_z : 0.0f;
      write_height(t, row * N + col, block_height(h00, h10, h01, h11, u, w, odd));
    }
  // 5.
  e.status = "Update needed!";
  e.snapshot_pending = 1;
  editor_mark_changed(sx, sz, ex, ez);
  t->change_count++;
}

void editor_stroke_advance(const editor_view_values &v, float *x0, float *z0) {
  editor_state_record &e = editor_state;
  *x0 = v.cx;
  *z0 = v.cz;
  if (e.stroke_last[0] >= 0.0f) {
    *x0 = e.stroke_last[0];
    *z0 = e.stroke_last[1];
  }
  e.stroke_last[0] = v.cx;
  e.stroke_last[1] = v.cz;
}

static void brush_step(const editor_view_values &v) {
  editor_state_record &e = editor_state;
  // 1.
  e.frame_count++;
  // 2. Smudge's anchor trails the cursor on a one-unit string.
  if (e.mode == EDITOR_MODE_SMUDGE) {
    float dx = e.smudge_anchor[0] - v.cx, dz = e.smudge_anchor[1] - v.cz;
    float d = std::hypot(dx, dz);
    if (!(d >= 1.0f))
      return;
    e.smudge_anchor[0] = v.cx + dx / d;
    e.smudge_anchor[1] = v.cz + dz / d;
  }
  // 3.
  float x0, z0;
  editor_stroke_advance(v, &x0, &z0);
  // 4.
  editor_brush_stroke(x0, z0, v.cx, v.cz, v.radius, v.focus, v.amount);
}

void editor_frame() {
  editor_state_record &e = editor_state;
  terrain_record *t = e.terrain;
  if (!t || !e.stroke_base)
    return;
  const game_state_record &g = game_state;
  // 1.
  if ((t->dirty_flags & EDITOR_CHANGED_HEIGHTS) && !e.snapshot_pending) {
    e.snapshot_pending = 1;
    e.status = "Update needed!";
  }
  // 2.
  editor_update_hover();
  editor_view_values v = editor_view_values_now();
  // 3. The ground under the cursor stays under the cursor.
  if (e.panning) {
    e.view_z += (e.pan_last_y - (float)g.mouse_y) * v.wpp;
    e.view_x += (e.pan_last_x - (float)g.mouse_x) * v.wpp;
    e.pan_last_x = (float)g.mouse_x;
    e.pan_last_y = (float)g.mouse_y;
    v = editor_view_values_now();
  }
  // 4.
  if (e.left_button == 0)
    return;
  // 5. A press on a panel widget: a slider follows the mouse while it
  // stays over the widget pressed.
  if (e.left_button >= EDITOR_PANEL_PRESS) {
    if (e.left_button - EDITOR_PANEL_PRESS == e.hover)
      editor_panel_input(WIDGET_DRAG);
    return;
  }
  // 6.
  switch (e.mode) {
  case EDITOR_MODE_SNAP:
    snap_step(v);
    break;
  case EDITOR_MODE_GRADIENT_PLACEMENT:
    gradient_placement_drag(v.cx, v.cz);
    break;
  case EDITOR_MODE_GRADIENT_EDIT:
    gradient_edit_drag(v.cx, v.cz);
    break;
  case EDITOR_MODE_TIMING_GATE:
    gate_drag(v);
    break;
  case EDITOR_MODE_BILLBOARDS:
    billboard_drag(v);
    break;
  case EDITOR_MODE_STATUES:
    statue_drag(v);
    break;
  case EDITOR_MODE_TILEMAP:
    tile_paint_step(v);
    break;
  case EDITOR_MODE_DECALS:
    decal_drag(v);
    break;
  default:
    brush_step(v);
    break;
  }
}
