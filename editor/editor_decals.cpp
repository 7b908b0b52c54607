// Mode 15: placing, moving, turning, copying, scaling and deleting decals.
// The terrain's grid names decals by index, so every insert or removal
// shifts the grid, the current decal and the selection together.
#include "editor/editor_decals.h"

#include "editor/editor_brush.h"
#include "editor/editor_objects.h"
#include "editor/editor_settings.h"
#include "editor/editor_state.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr float PI = 3.14159265358979f;
// At this value draw 0 gives -PI, draw 16384 lands within about 0.0001 of zero, and draw 32767
// gives PI.
constexpr float RANDOM_ANGLE_STEP = 0.00019175345f;  // 2 pi / 32768

int runtime_random() { return std::rand() & 32767; }

terrain_record *terrain() { return editor_state.terrain; }

int32_t decal_count() { return terrain()->decal_list.count; }

// The pointer is only good until the list changes. Code that inserts or replaces copies the record
// first, because afterwards the same index may name another decal.
decal *decal_get(int32_t i) { return (decal *)arr_at(&terrain()->decal_list, i); }

// -1 stands for no current decal. The upper bound is tested too, so an index past the end of the
// list counts as none.
int current_valid() { return editor_state.current_decal >= 0 && editor_state.current_decal < decal_count(); }

int32_t *selection() { return (int32_t *)editor_state.decal_selection.data; }

int32_t selection_count() { return editor_state.decal_selection.count; }

void mark_changed() { terrain()->dirty_flags = EDITOR_CHANGED_ALL; }

// The sine and cosine are stored beside the angle, so every turn in this file goes through here;
// writing the angle alone would leave the two stale.
void set_angle(decal *d, float a) {
  d->angle = a;
  d->sine = std::sin(a);
  d->cosine = std::cos(a);
}

float random_angle() { return (float)(editor_decal_random() & 32767) * RANDOM_ANGLE_STEP - PI; }

float dist(float x0, float z0, float x1, float z1) { return std::hypot(x1 - x0, z1 - z0); }

// The turning handle of a decal (the ring at the end of its glyph).
void handle_of(const decal *d, float q, float *x, float *z) {
  *x = d->x - q * std::sin(d->angle);
  *z = d->z - q * std::cos(d->angle);
}

// With "Hide different" only the current decal's texture takes part
// (nothing without a current decal); *texture receives it.
int candidates_limited(uint32_t *texture) {
  *texture = current_valid() ? decal_get(editor_state.current_decal)->colour_texture : 0;
  return editor_hide_different.index == 1;
}

// have_current comes from the caller instead of being tested here, so decal_delete_near can go on
// matching the old texture after the current decal itself has been removed. With the limit on and
// no current decal, nothing qualifies.
int is_candidate(int limited, uint32_t texture, int have_current, int32_t i) {
  return !limited || (have_current && decal_get(i)->colour_texture == texture);
}

// Returns a position within the selection, not a decal index; -1 when the decal is not selected.
int selection_find(int32_t index) {
  for (int32_t k = 0; k < selection_count(); k++)
    if (selection()[k] == index)
      return k;
  return -1;
}

// The current decal and the selection entries at or above i move up one,
// the grid with them; then record goes in at i. 1 when inserted.
int insert_at(const decal &record, int32_t i) {
  editor_state_record &e = editor_state;
  // An entry equal to i moves as well, since the new record takes that place. With current 3 and
  // selection {1, 5}, an insert at 3 gives current 4 and selection {1, 6}.
  if (e.current_decal >= i)
    e.current_decal++;
  for (int32_t k = 0; k < selection_count(); k++)
    if (selection()[k] >= i)
      selection()[k]++;
  decal_grid_shift(terrain(), i, +1);
  return decal_insert(terrain(), &record, i);
}

decal_pose pose_of(const decal *d) { return {d->x, d->z, d->angle}; }

}  // namespace

int (*editor_decal_random)() = runtime_random;

// The element size is compared as well as the terrain pointer, because decal_get casts the list's
// storage to decal records.
int decal_list_present() {
  const terrain_record *t = editor_state.terrain;
  return t && t->decal_list.elem_size == (int32_t)sizeof(decal);
}

// The result is an index in the list before the insert. For textures A A B B A and d = 3, top
// gives 5, bottom 0, under current 2 (the start of the B run) and the default 4 (just past that
// run).
int32_t decal_insert_index(int32_t d) {
  int32_t count = decal_count();
  if (d < 0 || d >= count)
    return count;
  uint32_t texture = decal_get(d)->colour_texture;
  switch (editor_level.index) {
  case DECAL_LEVEL_TOP:
    return count;
  case DECAL_LEVEL_BOTTOM:
    return 0;
  case DECAL_LEVEL_UNDER_CURRENT: {
    int32_t i = d;
    while (i > 0 && decal_get(i - 1)->colour_texture == texture)
      i--;
    return i;
  }
  default:
    for (int32_t i = d + 1; i < count; i++)
      if (decal_get(i)->colour_texture != texture)
        return i;
    return count;
  }
}

// Each offset from the old pose is turned by the change in angle, scaled and added to the new
// position, in the same turning sense as handle_of. From (0, 0) at angle 0 to (10, 0) at PI/2, a
// decal at (0, -4) ends at (6, 0). The current decal is not moved here; callers do that
// themselves.
void decal_selection_transform(const decal_pose &from, const decal_pose &to, float scale) {
  if (!decal_list_present())
    return;
  mark_changed();
  float da = to.angle - from.angle, c = std::cos(da), s = std::sin(da);
  for (int32_t k = 0; k < selection_count(); k++) {
    int32_t i = selection()[k];
    if (i < 0 || i >= decal_count())
      continue;
    // The edit is made on a copy and handed to decal_replace, so the terrain carries out the move
    // instead of having a record change under its grid.
    decal d = *decal_get(i);
    float dx = d.x - from.x, dz = d.z - from.z;
    d.x = to.x + scale * (dx * c + dz * s);
    d.z = to.z + scale * (-dx * s + dz * c);
    set_angle(&d, editor_wrap_angle(d.angle + da));
    decal_replace(terrain(), &d, i);
  }
}

void decal_selection_scale(float factor) {
  if (!decal_list_present())
    return;
  mark_changed();
  if (!current_valid())
    return;
  // The same pose on both sides means no move and no turn, only scaled distances: with factor 2 an
  // offset of (3, 0) becomes (6, 0).
  decal_pose p = pose_of(decal_get(editor_state.current_decal));
  decal_selection_transform(p, p, factor);
}

int decal_place(int flag) {
  editor_state_record &e = editor_state;
  if (!decal_list_present() || !current_valid())
    return 0;
  editor_view_values v = editor_view_values_now();
  // Held by value, because the insert below shifts the list, and the last step still needs the old
  // pose to carry the selection across.
  const decal c = *decal_get(e.current_decal);
  float spacing = c.size * (float)editor_decal_spacing.value;
  // 1.
  float px = v.cx, pz = v.cz;
  if (flag) {
    float dx = v.cx - c.x, dz = v.cz - c.z, len = std::hypot(dx, dz);
    // The cursor on the decal gives no direction to step in.
    if (!(len > 0.0f))
      return 0;
    px = c.x + dx / len * spacing;
    pz = c.z + dz / len * spacing;
  }
  // 2.
  float angle = c.angle;
  switch (editor_orientation.index) {
  case DECAL_ORIENT_RANDOM:
    angle = random_angle();
    break;
  case DECAL_ORIENT_FLOW:
    // The handle lies opposite to (sin, cos), so this turns it away from the old decal, in the
    // direction of travel.
    angle = std::atan2(c.x - px, c.z - pz);
    break;
  case DECAL_ORIENT_FLOW2: {
    // b is the front end of the current decal, half a spacing towards its handle. With flag 1 the
    // new decal's back end joins b; with flag 0 its front end lands on the cursor. For a decal at
    // (0, 0), angle 0, spacing 4 and the cursor at (0, -10), b is (0, -2) and the new centre (0,
    // -8).
    float bx = c.x - std::sin(c.angle) * spacing * 0.5f, bz = c.z - std::cos(c.angle) * spacing * 0.5f;
    angle = std::atan2(bx - px, bz - pz);
    float hx = std::sin(angle) * spacing * 0.5f, hz = std::cos(angle) * spacing * 0.5f;
    if (flag) {
      px = bx - hx;
      pz = bz - hz;
    } else {
      px += hx;
      pz += hz;
    }
    break;
  }
  case DECAL_ORIENT_UPHILL: {
    float n[3];
    terrain_normal_at(terrain(), px, pz, n);
    float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    float nx = len > 0.0f ? n[0] / len : 0.0f, nz = len > 0.0f ? n[2] / len : 0.0f;
    // A horizontal part below 1/32, a slope under about 1.8 degrees, gives no useful direction, so
    // the angle is random. Otherwise the normal leans downhill and the handle, opposite to it,
    // points uphill.
    angle = nx * nx + nz * nz < 1.0f / 1024.0f ? random_angle() : std::atan2(nx, nz);
    break;
  }
  default:
    break;
  }
  decal made = c;
  made.x = px;
  made.z = pz;
  set_angle(&made, angle);
  // 3.
  int32_t i = decal_insert_index(e.current_decal);
  if (!insert_at(made, i))
    return 0;
  // The copy becomes current, so the next step of a painted chain is measured from it.
  e.current_decal = i;
  mark_changed();
  // 4. The selection is copied with it, each copy over its original's run.
  for (int32_t k = 0; k < selection_count(); k++) {
    // Read afresh each round, since inserting an earlier copy may have moved this entry.
    int32_t j = selection()[k];
    if (j < 0 || j >= decal_count())
      continue;
    decal copy = *decal_get(j);
    int32_t at = decal_insert_index(j);
    if (!insert_at(copy, at))
      continue;
    // The entry now names the copy, so the transform below moves the copies and leaves the
    // originals where they were.
    selection()[k] = at;
  }
  // 5.
  decal_selection_transform(pose_of(&c), pose_of(&made), 1.0f);
  return 1;
}

void decal_press(const editor_view_values &v) {
  editor_state_record &e = editor_state;
  if (!decal_list_present())
    return;
  if (!current_valid() && decal_count() == 0) {
    e.drag = 0;
    return;
  }
  uint32_t texture;
  int limited = candidates_limited(&texture), have = current_valid();
  // The handle sits 8 pick radii out, which is where the glyph draws its far ring: at a view
  // height of 300, r is 1.5 and q is 12, four glyph units of 3.
  float r = editor_pick_radius(v), q = 8.0f * r;
  int32_t hit = -1;
  int drag = 0;
  // Centres are tried before handles, and within each pass the lowest index wins.
  for (int32_t i = 0; i < decal_count() && hit < 0; i++)
    if (is_candidate(limited, texture, have, i) && dist(v.cx, v.cz, decal_get(i)->x, decal_get(i)->z) < r)
      hit = i, drag = 1;
  for (int32_t i = 0; i < decal_count() && hit < 0; i++) {
    float hx, hz;
    handle_of(decal_get(i), q, &hx, &hz);
    if (is_candidate(limited, texture, have, i) && dist(v.cx, v.cz, hx, hz) < r)
      hit = i, drag = 2;
  }
  if (hit >= 0) {
    // Pressing the current decal again keeps the selection, so the group can be dragged; picking
    // another decal drops it.
    if (hit != e.current_decal)
      e.decal_selection.count = 0;
    e.current_decal = hit;
    e.drag = drag;
    return;
  }
  e.drag = 0;
  decal_place(0);
}

void decal_drag(const editor_view_values &v) {
  editor_state_record &e = editor_state;
  if (!decal_list_present() || !current_valid())
    return;
  decal c = *decal_get(e.current_decal);
  decal_pose from = pose_of(&c);
  if (e.drag == 1) {
    // Movement under a thousandth of a unit is ignored, so a still mouse does not mark the track
    // changed on every tic.
    if (!(std::fabs(v.cx - c.x) >= 0.001f || std::fabs(v.cz - c.z) >= 0.001f))
      return;
    c.x = v.cx;
    c.z = v.cz;
  } else if (e.drag == 2) {
    // The inverse of handle_of: the angle that puts the handle on the line from the centre to the
    // cursor.
    float a = std::atan2(c.x - v.cx, c.z - v.cz);
    if (!(std::fabs(a - c.angle) >= 0.001f))
      return;
    set_angle(&c, a);
  } else {
    float s = c.size * (float)editor_decal_spacing.value;
    float D = dist(v.cx, v.cz, c.x, c.z);
    if (editor_orientation.index == DECAL_ORIENT_FLOW2) {
      float bx = c.x - std::sin(c.angle) * s * 0.5f, bz = c.z - std::cos(c.angle) * s * 0.5f;
      D = std::fmin(D, dist(v.cx, v.cz, bx, bz));
    }
    // At most one decal is placed per tic, and it becomes the point from which the next distance
    // is measured.
    if (s < D)
      decal_place(0);
    return;
  }
  decal_replace(terrain(), &c, e.current_decal);
  mark_changed();
  decal_selection_transform(from, pose_of(&c), 1.0f);
}

void decal_delete_near(float radius) {
  editor_state_record &e = editor_state;
  if (!decal_list_present())
    return;
  mark_changed();
  editor_view_values v = editor_view_values_now();
  if (radius == 0.0f)
    radius = editor_pick_radius(v);
  uint32_t texture;
  // Texture and validity are taken before the loop, which may remove the current decal they
  // describe.
  int limited = candidates_limited(&texture), had_current = current_valid();
  // The index advances only past a decal that stays; after a removal the next one has slid into i.
  for (int32_t i = 0; i < decal_count();) {
    if (!is_candidate(limited, texture, had_current, i) || !(dist(v.cx, v.cz, decal_get(i)->x, decal_get(i)->z) < radius)) {
      i++;
      continue;
    }
    int32_t k = selection_find(i);
    if (k >= 0) {
      selection()[k] = selection()[selection_count() - 1];
      e.decal_selection.count--;
    }
    decal_remove(terrain(), i);
    for (int32_t n = 0; n < selection_count(); n++)
      if (selection()[n] > i)
        selection()[n]--;
    decal_grid_shift(terrain(), i, -1);
    if (e.current_decal == i)
      e.current_decal = -1;
    else if (e.current_decal > i)
      e.current_decal--;
  }
  // With the current decal gone the selection has no anchor and is emptied. The highest remaining
  // decal of the old texture takes over, if there is one.
  if (e.current_decal == -1) {
    e.decal_selection.count = 0;
    if (had_current)
      for (int32_t i = decal_count() - 1; i >= 0; i--)
        if (decal_get(i)->colour_texture == texture) {
          e.current_decal = i;
          break;
        }
  }
}

void decal_select_near(float radius, int toggle) {
  editor_state_record &e = editor_state;
  if (!decal_list_present())
    return;
  editor_view_values v = editor_view_values_now();
  float r = editor_pick_radius(v), q = 8.0f * r;
  if (radius > r)
    r = radius;
  uint32_t texture;
  int limited = candidates_limited(&texture), have = current_valid();
  for (int32_t i = 0; i < decal_count(); i++) {
    // The current decal stays out of the selection, because decal_drag would otherwise move it
    // twice: once itself and once through the transform.
    if (i == e.current_decal || !is_candidate(limited, texture, have, i))
      continue;
    const decal *d = decal_get(i);
    float hx, hz;
    handle_of(d, q, &hx, &hz);
    if (!(dist(v.cx, v.cz, d->x, d->z) < r || dist(v.cx, v.cz, hx, hz) < r))
      continue;
    int32_t k = selection_find(i);
    if (k < 0)
      arr_append(&e.decal_selection, &i);
    else if (toggle) {
      // Order in the selection does not matter: the last entry fills the gap.
      selection()[k] = selection()[selection_count() - 1];
      e.decal_selection.count--;
    }
  }
}
