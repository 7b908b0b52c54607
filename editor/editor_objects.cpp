// Checkpoints, billboards, statues and the tile map in the editor view.
// Selections are plain indices that every use checks against the current
// counts: removals elsewhere never leave them dangling.
#include "editor/editor_objects.h"

#include "editor/editor_brush.h"
#include "editor/editor_gradient.h"
#include "editor/editor_settings.h"
#include "editor/editor_state.h"
#include "game/billboard.h"
#include "game/statue.h"
#include "game/track_objects.h"
#include "render/model.h"
#include "render/tex.h"
#include "state/game_state.h"
#include "terrain/sphere_set.h"
#include "terrain/terrain.h"
#include "terrain/terrain_gl.h"
#include "terrain/terrain_pyramid.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float PI = 3.14159265358979f;
// Wrapped headings end at pi, about 3.14, so no heading made by editor_wrap_angle can reach this
// value and be taken for a viewer-facing statue.
constexpr float NEVER_TURNED = 3.25f;  // statue angles from here on face the viewer
enum { TILE_PERIOD = 32 };              // tile painting every 32nd tic: 4 times a second

void mark_changed() {
  if (editor_state.terrain)
    editor_state.terrain->dirty_flags = EDITOR_CHANGED_ALL;
}

// Also true without a terrain, so code past this test may rely on editor_state.terrain being set.
int locked() { return !editor_state.terrain || editor_state.terrain->heights_locked; }

float dist(float x0, float z0, float x1, float z1) { return std::hypot(x1 - x0, z1 - z0); }

// The tip of a checkpoint: centre + unit direction x radius (the centre
// itself for a zero direction).
void gate_tip(const checkpoint &c, float *x, float *z) {
  // The direction need not have unit length, since gate_drag stores the raw cursor offset.
  // Direction (3, 0, 4) with radius 10 has len 5 and puts the tip 6 along x and 8 along z from the
  // centre.
  float len = std::hypot(c.direction[0], c.direction[2]);
  *x = c.centre[0];
  *z = c.centre[2];
  if (len > 0.0f) {
    *x += c.direction[0] / len * c.radius;
    *z += c.direction[2] / len * c.radius;
  }
}

}  // namespace

// ---------------------------------------------------------------- checkpoints

void gate_press(const editor_view_values &v) {
  editor_state_record &e = editor_state;
  game_state_record &g = game_state;
  float r = editor_pick_radius(v);
  // Cleared before the search so that a press which only selects by the disc, or hits nothing,
  // leaves gate_drag with nothing to do.
  e.drag = 0;
  for (int32_t i = 0; i < g.checkpoint_count; i++) {
    const checkpoint &c = g.checkpoints[i];
    float tx, tz;
    gate_tip(c, &tx, &tz);
    // Within one gate the centre is tested before the tip, so a gate too small to tell them apart
    // is moved, not aimed. Among overlapping gates the lowest index wins.
    if (dist(v.cx, v.cz, c.centre[0], c.centre[2]) < r) {
      e.current_checkpoint = i;
      e.drag = 1;
      return;
    }
    if (dist(v.cx, v.cz, tx, tz) < r) {
      e.current_checkpoint = i;
      e.drag = 2;
      return;
    }
  }
  // The front half of a disc selects without moving.
  for (int32_t i = 0; i < g.checkpoint_count; i++) {
    const checkpoint &c = g.checkpoints[i];
    float dx = v.cx - c.centre[0], dz = v.cz - c.centre[2];
    // Only the sign of the dot product matters, so the direction can be used unnormalised. Points
    // exactly on the gate line give 0 and don't select.
    if (std::hypot(dx, dz) < c.radius && dx * c.direction[0] + dz * c.direction[2] > 0.0f) {
      e.current_checkpoint = i;
      return;
    }
  }
  e.current_checkpoint = -1;
}

void gate_drag(const editor_view_values &v) {
  editor_state_record &e = editor_state;
  game_state_record &g = game_state;
  if (locked() || e.current_checkpoint < 0 || e.current_checkpoint >= g.checkpoint_count || !e.drag)
    return;
  checkpoint &c = g.checkpoints[e.current_checkpoint];
  if (e.drag == 1) {
    c.centre[0] = v.cx;
    c.centre[1] = 0.0f;
    c.centre[2] = v.cz;
  } else {
    float dx = v.cx - c.centre[0], dz = v.cz - c.centre[2], len = std::hypot(dx, dz);
    // Aimed from (nearly) its centre a gate would get no direction and no
    // width: a NaN tip, and a saved gate nobody can cross.
    if (!(len >= editor_pick_radius(v)))
      return;
    // Storing the raw offset together with its length as the radius makes gate_tip come out at the
    // cursor, so the tip follows the mouse.
    c.direction[0] = dx;
    c.direction[1] = 0.0f;
    c.direction[2] = dz;
    c.radius = len;
  }
  mark_changed();
}

void gate_references(int32_t c, int32_t *plain, int32_t *flagged) {
  const game_state_record &g = game_state;
  // lap_gates holds the first-lap entries followed directly by the normal-lap entries, so one loop
  // over the sum covers both lists. The loop also stops at MAX_LAP_ENTRIES, whatever the two
  // lengths add up to.
  int32_t total = g.first_lap_length + g.normal_lap_length;
  *plain = *flagged = 0;
  for (int32_t i = 0; i < total && i < MAX_LAP_ENTRIES; i++) {
    *plain += g.lap_gates[i] == c;
    *flagged += g.lap_gates[i] == c + TIMED_GATE_FLAG;
  }
}

const char *gate_switch_text() {
  int32_t n, m;
  gate_references(editor_state.current_checkpoint, &n, &m);
  if (n == 0 && m == 0)
    return "Gate not referenced";
  // A gate can stand in the lap lists several times, some entries plain and some flagged, which
  // gives the mixed case.
  if (n > 0 && m > 0)
    return "Switch Point: Mixed";
  return m > 0 ? "Switch Point: No" : "Switch Point: Yes";
}

void gate_switch_set() {
  game_state_record &g = game_state;
  int32_t c = editor_state.current_checkpoint;
  mark_changed();
  int32_t total = g.first_lap_length + g.normal_lap_length;
  for (int32_t i = 0; i < total && i < MAX_LAP_ENTRIES; i++)
    if (g.lap_gates[i] == c + TIMED_GATE_FLAG)
      g.lap_gates[i] = c;
}

// Plain entries of lap-list positions from..to - 1 that are not c.
static int32_t plain_without(int32_t from, int32_t to, int32_t c) {
  int32_t n = 0;
  for (int32_t i = from; i < to && i < MAX_LAP_ENTRIES; i++)
    n += game_state.lap_gates[i] < TIMED_GATE_FLAG && game_state.lap_gates[i] != c;
  return n;
}

int gate_switch_clear() {
  game_state_record &g = game_state;
  int32_t c = editor_state.current_checkpoint;
  // Positions 0..f - 1 are the first lap and f..total - 1 the normal lap, each tested by itself.
  // Both tests run before any entry is written, so a refusal changes nothing. Plain entries 0, 1,
  // 2, 3 with c = 3 leave three and pass; 0, 1, 2 with c = 2 leave two and are refused.
  int32_t f = g.first_lap_length, total = f + g.normal_lap_length;
  // The loader refuses lap lists with fewer than three switch points; a
  // clear that left one so would cost the track its timing at the next load.
  if (plain_without(0, f, c) < 3 || plain_without(f, total, c) < 3)
    return 0;
  mark_changed();
  for (int32_t i = 0; i < total && i < MAX_LAP_ENTRIES; i++)
    if (g.lap_gates[i] == c)
      g.lap_gates[i] = c + TIMED_GATE_FLAG;
  return 1;
}

// ---------------------------------------------------------------- billboards

int32_t editor_first_billboard() {
  const game_state_record &g = game_state;
  // The result is held to 0..ROOST_POOL_SIZE, whatever first_script_billboard contains.
  int32_t first = g.first_script_billboard < ROOST_POOL_SIZE ? g.first_script_billboard : ROOST_POOL_SIZE;
  return first < 0 ? 0 : first;
}

billboard *editor_selected_billboard() {
  int32_t i = editor_state.current_billboard;
  return i >= editor_first_billboard() ? billboard_at(i) : nullptr;
}

// The first billboard within radius of (x, z), searched once over the
// pickable ones from after the selected one, wrapping; -1 when none.
static int32_t billboard_search(float x, float z, float radius) {
  const game_state_record &g = game_state;
  int32_t first = editor_first_billboard(), count = g.billboards.count - first;
  if (count <= 0)
    return -1;
  int32_t c = editor_state.current_billboard - first;
  // Starting one past the selection makes repeated clicks on a cluster step through its members.
  // With count 5 and c = 2 the order is 3, 4, 0, 1, 2, so the selected one is tried last. A
  // selection past the end is treated as the last one and starts at 0; one below the range starts
  // at 1, or at 0 when only one exists.
  int32_t start = c < 0 ? 1 % count : ((c < count - 1 ? c : count - 1) + 1) % count;
  for (int32_t k = 0; k < count; k++) {
    int32_t i = first + (start + k) % count;
    const billboard *b = billboard_at(i);
    if (dist(x, z, b->x, b->z) < radius)
      return i;
  }
  return -1;
}

void editor_billboard_copy(float x, float z) {
  const billboard *b = editor_selected_billboard();
  if (!b)
    return;
  // Everything needed from b is read before billboard_add, because growing the array can move the
  // records and leave b pointing at old memory. The new record is fetched again by its index for
  // the colour.
  const char *texture = b->texture ? tex_name((GLuint)b->texture) : nullptr;
  float height = b->height, size = b->size, aspect = b->aspect;
  uint8_t rgb[3] = {b->color[0], b->color[1], b->color[2]};
  int32_t i = billboard_add(x, height, z, size, aspect, texture);
  if (i < 0)
    return;
  memcpy(billboard_at(i)->color, rgb, 3);
  editor_state.painted_billboard = i;
  mark_changed();
}

void billboard_press(const editor_view_values &v) {
  editor_state_record &e = editor_state;
  if (game_state.billboards.count <= editor_first_billboard())
    return;
  int32_t hit = billboard_search(v.cx, v.cz, editor_pick_radius(v));
  if (hit >= 0) {
    e.current_billboard = hit;
    // Without a painted billboard billboard_drag does nothing, so holding the button after picking
    // one doesn't lay copies. A press on free ground sets it through editor_billboard_copy and so
    // starts a row.
    e.painted_billboard = -1;
    editor_billboard_height.value = billboard_at(hit)->height;
    return;
  }
  if (editor_selected_billboard())
    editor_billboard_copy(v.cx, v.cz);
}

void billboard_drag(const editor_view_values &v) {
  editor_state_record &e = editor_state;
  const billboard *painted = e.painted_billboard >= editor_first_billboard() ? billboard_at(e.painted_billboard) : nullptr;
  if (!editor_selected_billboard() || !painted)
    return;
  // The minimum gap scales with the billboard: size 10, aspect 2 and spacing 1.5 give 30. The next
  // copy waits until the cursor is at least that far from the last copy and from every other
  // pickable billboard.
  float s = painted->size * painted->aspect * (float)editor_billboard_spacing.value;
  if (dist(v.cx, v.cz, painted->x, painted->z) < s || billboard_search(v.cx, v.cz, s) >= 0)
    return;
  editor_billboard_copy(v.cx, v.cz);
}

void billboard_delete(const editor_view_values &v) {
  game_state_record &g = game_state;
  int32_t i = billboard_search(v.cx, v.cz, editor_pick_radius(v));
  // Flaggers' billboards belong to the load, not to the track's file.
  if (i < 0 || i < g.first_script_billboard)
    return;
  // The later records move down one place, which keeps their order. For the last billboard the
  // moved length is zero.
  char *data = (char *)g.billboards.data;
  memmove(data + (size_t)i * sizeof(billboard), data + (size_t)(i + 1) * sizeof(billboard),
          (size_t)(g.billboards.count - i - 1) * sizeof(billboard));
  g.billboards.count--;
  // Two depth-sort keys per billboard; they are scratch, so the last two go.
  if (g.billboard_keys.count >= 2)
    g.billboard_keys.count -= 2;
  mark_changed();
}

void billboard_height_changed() {
  billboard *b = editor_selected_billboard();
  if (!b)
    return;
  // height is measured from the ground and y is the absolute position, so both must be updated
  // together.
  b->height = (float)editor_billboard_height.value;
  b->y = b->height + editor_height_at(b->x, b->z);
  mark_changed();
}

// ---------------------------------------------------------------- statues

float editor_wrap_angle(float a) {
  // u counts whole turns from -pi, and floor keeps the fraction right for negative angles too. For
  // a = 3pi/2, u is 1.25, the fraction 0.25 and the result -pi/2. The range is half open: pi
  // itself has fraction 0 and comes back as -pi.
  double u = ((double)a + PI) / (2.0 * PI);
  return (float)((u - std::floor(u)) * 2.0 * PI - PI);
}

// The new heading a for statue s: wrapped, upright statues kept upright.
static void statue_set_heading(statue *s, float a) {
  float wrapped = editor_wrap_angle(a);
  // An upright statue is marked by an angle of -2pi or less. Taking two whole turns off a wrapped
  // heading lands in -5pi..-3pi, which keeps the mark while sine and cosine stay the same.
  s->angle = s->angle <= -2.0f * PI ? wrapped - 4.0f * PI : wrapped;
}

static statue *selected_statue() { return statue_at(editor_state.current_statue); }

void statue_press(const editor_view_values &v) {
  editor_state_record &e = editor_state;
  int32_t count = game_state.statues.count;
  // q is the distance from a statue to its turning handle, eight pick radii. The centres of all
  // statues are tried before the first handle, so a handle lying over another statue doesn't block
  // picking that statue.
  float r = editor_pick_radius(v), q = 8.0f * r;
  for (int32_t i = 0; i < count; i++) {
    const statue *s = statue_at(i);
    if (dist(v.cx, v.cz, s->x, s->z) < r) {
      e.current_statue = i;
      e.drag = 1;
      return;
    }
  }
  for (int32_t i = 0; i < count; i++) {
    const statue *s = statue_at(i);
    if (dist(v.cx, v.cz, s->x - q * std::sin(s->angle), s->z - q * std::cos(s->angle)) < r) {
      e.current_statue = i;
      e.drag = 2;
      return;
    }
  }
  e.drag = 0;
  e.current_statue = -1;
}

void statue_drag(const editor_view_values &v) {
  editor_state_record &e = editor_state;
  statue *s = selected_statue();
  if (locked() || !s)
    return;
  if (e.drag == 1) {
    s->x = v.cx;
    s->y = 0.0f;
    s->z = v.cz;
    statue_place_on_terrain(s);
    mark_changed();
    statue_grid_build();
  } else if (e.drag == 2) {
    if (s->angle >= NEVER_TURNED)
      return;
    // This inverts the handle position used in statue_press, which lies at minus q times (sin,
    // cos) of the angle. At angle 0 the handle is at (x, z - q), and a cursor there gives atan2(0,
    // q) = 0, so grabbing the handle at its middle doesn't make the statue jump.
    statue_set_heading(s, std::atan2(s->x - v.cx, s->z - v.cz));
    statue_place_on_terrain(s);
    mark_changed();
  }
}

void statue_duplicate(const editor_view_values &v) {
  const statue *s = selected_statue();
  if (locked() || !s)
    return;
  // statue_add takes names, so the handles are turned back into names here, with null for a part
  // the statue lacks. s isn't read after the add, which may move the array.
  const char *model = s->model ? model_name(s->model) : nullptr;
  const char *texture = s->texture ? tex_name((GLuint)s->texture) : nullptr;
  const char *shape = s->shape ? sphere_set_name(s->shape) : nullptr;
  if (statue_add(v.cx, s->height, v.cz, s->angle, model, texture, shape) < 0)
    return;
  statue_grid_build();
  mark_changed();
}

void statue_delete(const editor_view_values &v) {
  game_state_record &g = game_state;
  if (locked())
    return;
  float r = editor_pick_radius(v);
  for (int32_t i = g.first_script_statue > 0 ? g.first_script_statue : 0; i < g.statues.count; i++) {
    statue *s = statue_at(i);
    if (dist(v.cx, v.cz, s->x, s->z) < r) {
      // The release must come before the memmove, which overwrites this record with the next one.
      // The grid is rebuilt only after the count has dropped, so it is built from the closed-up
      // list.
      statue_release(s);
      char *data = (char *)g.statues.data;
      memmove(data + (size_t)i * sizeof(statue), data + (size_t)(i + 1) * sizeof(statue),
              (size_t)(g.statues.count - i - 1) * sizeof(statue));
      g.statues.count--;
      statue_grid_build();
      mark_changed();
      return;
    }
  }
}

void statue_interpolate() {
  int32_t k = editor_state.current_statue, count = game_state.statues.count;
  // At least one statue must lie between the selected one and the last: with count 5, k = 2 is the
  // highest that works, moving only statue 3.
  if (locked() || k < 0 || k > count - 3)
    return;
  const statue *first = statue_at(k), *last = statue_at(count - 1);
  // The whole run, last statue included, is checked before anything moves, so a mismatch leaves
  // every position as it was.
  for (int32_t j = k + 1; j < count; j++) {
    const statue *s = statue_at(j);
    if (s->model != first->model || s->texture != first->texture) {
      editor_state.status = "Bad match for interpolate!";
      return;
    }
  }
  for (int32_t j = k + 1; j <= count - 2; j++) {
    statue *s = statue_at(j);
    // The fraction goes by list position: k = 2 and count 6 give 1/3 for statue 3 and 2/3 for
    // statue 4. Only x and z are interpolated; headings stay.
    float f = (float)(j - k) / (float)(count - 1 - k);
    s->x = first->x + (last->x - first->x) * f;
    s->z = first->z + (last->z - first->z) * f;
    statue_place_on_terrain(s);
  }
  mark_changed();
  statue_grid_build();
}

void statue_snap_to_gradient() {
  statue *s = selected_statue();
  editor_gradient *gr = gradient_current();
  if (locked() || !s || !gr || gradient_degenerate(gr))
    return;
  float dx = s->x - gr->x1, dz = s->z - gr->z1, g = std::hypot(dx, dz);
  // At end 1 the statue has no circle to lie on and no direction to move.
  if (!(g > 0.0f))
    return;
  // The search starts from end 1 itself, a circle of radius 0 that is g away. A profile point
  // replaces it only when strictly nearer. With g = 42 and points at 0, 30 and 50 the misses are
  // 42, 12 and 8, so l becomes 50 and e becomes 8.
  float l = 0.0f, e = g, best = g;
  for (int32_t i = 0; i < gr->points.count; i++) {
    const profile_point *p = (const profile_point *)arr_at(&gr->points, i);
    float diff = std::fabs(p->distance - g);
    if (diff < best) {
      best = diff;
      l = p->distance;
      e = p->distance - g;
    }
  }
  float ax = gr->x2 - gr->x1, az = gr->z2 - gr->z1;
  // t is the projection onto the axis, 0 at end 1 and 1 at end 2. It isn't clamped, so the statue
  // can land on the line beyond either end. The degenerate test above keeps the divisor from being
  // zero.
  float t = (dx * ax + dz * az) / (ax * ax + az * az);
  float px = gr->x1 + t * ax, pz = gr->z1 + t * az;
  // The shorter move wins: a statue 8 from its nearest circle but 5 from the axis goes to the
  // axis. A tie goes to the circle.
  if (std::fabs(e) > dist(s->x, s->z, px, pz)) {
    // This vector runs from the snapped point back to end 1. It is zero when the statue lands on
    // end 1, and then the old heading is kept.
    float hx = -t * ax, hz = -t * az;
    s->x = px;
    s->z = pz;
    if (s->angle < NEVER_TURNED && (hx != 0.0f || hz != 0.0f))
      statue_set_heading(s, std::atan2(hx, hz));
  } else {
    // (-dz, dx) is at right angles to the radius, so the heading follows the circle. It is taken
    // before the move because with l = 0 the statue lands on end 1 and no direction would be left.
    float hx = gr->z1 - s->z, hz = s->x - gr->x1;
    s->x = gr->x1 + dx * l / g;
    s->z = gr->z1 + dz * l / g;
    if (s->angle < NEVER_TURNED)
      statue_set_heading(s, std::atan2(hx, hz));
  }
  statue_place_on_terrain(s);
  mark_changed();
}

// ---------------------------------------------------------------- tile map

// Grid index of value / h rounded by round_fn, clamped to 0..last; a far
// or non-finite value gives an edge.
static int cell_index(double value, int last) {
  // Written as a negation so that NaN also returns 0. The upper test precedes the cast because
  // converting a double too large for int is undefined.
  if (!(value > 0.0))
    return 0;
  return value >= (double)last ? last : (int)value;
}

int tile_paint_segment(float x0, float z0, float x1, float z1, float R, int tile, int32_t out[4]) {
  terrain_record *t = editor_state.terrain;
  if (!t || !t->tile_map || !(R >= 0.0f))
    return 0;
  const float h = t->spacing;
  // The last tile's centre cell is N - 2 (odd): every tile's centre lies
  // inside 1..N - 2, so the end is included.
  const int last = t->side - 2;
  // Tile centres sit on odd grid indices, so | 1 moves an even start up to the next centre and the
  // loops step by 2. With spacing 10, x0 = x1 = 47 and R = 10, the columns run from 3 to 6 and
  // visit 3 and 5, centres at 30 and 50; along x only 50 is within reach.
  int col0 = cell_index(std::floor(((double)std::fmin(x0, x1) - R) / h), last) | 1;
  int col1 = cell_index(std::ceil(((double)std::fmax(x0, x1) + R) / h), last);
  int row0 = cell_index(std::floor(((double)std::fmin(z0, z1) - R) / h), last) | 1;
  int row1 = cell_index(std::ceil(((double)std::fmax(z0, z1) + R) / h), last);
  if (col0 > col1 || row0 > row1)
    return 0;
  int paint = !t->heights_locked;
  for (int row = row0; row <= row1; row += 2)
    for (int col = col0; col <= col1; col += 2)
      if (editor_segment_distance(col * h, row * h, x0, z0, x1, z1) <= R) {
        // Halving an odd grid index gives the tile index, 5 becoming 2, and each map row holds 1
        // << bits tiles.
        if (paint)
          t->tile_map[((row / 2) << t->bits) + col / 2] = (uint8_t)tile;
        t->dirty_flags = EDITOR_CHANGED_ALL;
      }
  // The rectangle is in tiles and bounds the area searched, so it can include tiles that the
  // distance test left alone. The invalidation below works in grid cells instead, one cell wider
  // on each side because a tile reaches one cell beyond its centre.
  out[0] = col0 / 2;
  out[1] = row0 / 2;
  out[2] = col1 / 2 + 1;
  out[3] = row1 / 2 + 1;
  terrain_texture_invalidate(t, col0 - 1, row0 - 1, col1 + 1, row1 + 1);
  return 1;
}

void tile_paint_step(const editor_view_values &v) {
  editor_state_record &e = editor_state;
  // The count is tested before it is incremented, so a count of 0 paints at once and the next
  // painting comes 32 calls later. The stroke is advanced only after this test, so skipped tics
  // don't move its start.
  if (e.frame_count++ % TILE_PERIOD)
    return;
  float x0, z0;
  editor_stroke_advance(v, &x0, &z0);
  double value = editor_tile.value;
  // Map entries are single bytes, so the setting is cut to 0..255 before the cast; a NaN becomes
  // 0.
  int tile = value > 0.0 ? (value < 255.0 ? (int)value : 255) : 0;
  int32_t rect[4];
  // rect is filled in only when the call returns 1, so the upload must depend on it.
  if (tile_paint_segment(x0, z0, v.cx, v.cz, v.radius, tile, rect))
    terrain_tilemap_upload(e.terrain, rect[0], rect[1], rect[2], rect[3]);
}
