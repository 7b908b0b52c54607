// The editor's life cycle, the undo ring and the left-button rules that
// start and end a stroke.
#include "editor/editor_state.h"

#include "core/mem.h"
#include "editor/editor_brush.h"
#include "editor/editor_gradient.h"
#include "editor/editor_settings.h"
#include "terrain/terrain.h"

#include <climits>
#include <cstring>

editor_state_record editor_state;

// Bytes of one N x N height copy; the loader refuses grids whose copy
// would not fit a size_t, so this never overflows for a loaded terrain.
static size_t grid_bytes(const terrain_record *t) {
  size_t points = 0, bytes = 0;
  if (!mem_size_mul((size_t)t->side, (size_t)t->side, &points) || !mem_size_mul(points, sizeof(float), &bytes))
    fatal_out_of_memory();
  return bytes;
}

void editor_start(terrain_record *terrain) {
  editor_state_record &e = editor_state;
  // A start without the matching free (a reload path that skipped it)
  // must not leak the previous track's copies.
  if (e.stroke_base)
    editor_free();
  // 1.
  e.left_button = 0;
  e.panning = 0;
  e.stroke_last[0] = e.stroke_last[1] = -1.0f;
  e.frame_count = 0;
  // Nothing is under the mouse until the next key or tic tests it: the
  // widgets of the previous track's panel may have stood under the same
  // pixel, and an unmoved mouse would otherwise keep this -1 for good.
  e.hover = -1;
  e.last_mouse_x = INT32_MIN;
  e.drag = 0;
  // 2, 3.
  arr_init(&e.gradients, (int32_t)sizeof(editor_gradient));
  e.mode = EDITOR_MODE_RAISE;
  e.current_checkpoint = -1;
  e.current_gradient = -1;
  e.current_point = -1;
  // 4, 5, 6.
  e.terrain = terrain;
  e.view_x = e.view_z = 0.5f * terrain->extent;
  arr_init(&e.decal_selection, (int32_t)sizeof(int32_t));
  e.current_billboard = 0;
  e.painted_billboard = -1;
  e.current_statue = 0;
  e.current_decal = 0;
  // 7, 8. All nine copies now, so no later edit can run out of memory.
  size_t bytes = grid_bytes(terrain);
  for (float *&slot : e.undo_ring)
    slot = (float *)mem_alloc_or_die(bytes);
  e.undo_next = 0;
  e.undo_count = 0;
  e.stroke_base = (float *)mem_alloc_or_die(bytes);
  // 9.
  e.snapshot_pending = 1;
  editor_undo_snapshot();
  // 10. A value kept from a track with more tiles is brought in range too.
  editor_tile.max = terrain->tile_count > 1 ? (double)(terrain->tile_count - 1) : 0.0;
  if (editor_tile.value > editor_tile.max)
    editor_tile.value = editor_tile.max;
  // 11, 12.
  editor_load_edinfo();
  terrain->dirty_flags = 0;
  e.status = "OK";
}

void editor_free() {
  editor_state_record &e = editor_state;
  mem_free(e.stroke_base);
  e.stroke_base = nullptr;
  for (float *&slot : e.undo_ring) {
    mem_free(slot);
    slot = nullptr;
  }
  e.undo_next = e.undo_count = 0;
  gradient_free_all();
  arr_free(&e.decal_selection);
  e.current_gradient = e.current_point = -1;
  e.snapshot_pending = 0;
  e.left_button = 0;
  e.terrain = nullptr;
}

void editor_undo_snapshot() {
  editor_state_record &e = editor_state;
  e.status = "OK";
  if (!e.snapshot_pending || !e.terrain || !e.stroke_base)
    return;
  e.snapshot_pending = 0;
  size_t bytes = grid_bytes(e.terrain);
  memcpy(e.stroke_base, e.terrain->heights, bytes);
  e.terrain->dirty_flags &= ~EDITOR_CHANGED_HEIGHTS;
  memcpy(e.undo_ring[e.undo_next], e.terrain->heights, bytes);
  e.undo_next = (e.undo_next + 1) % EDITOR_UNDO_LEVELS;
  if (e.undo_count < EDITOR_UNDO_LEVELS)
    e.undo_count++;
}

void editor_undo() {
  editor_state_record &e = editor_state;
  terrain_record *t = e.terrain;
  if (!t || !e.stroke_base || t->heights_locked)
    return;
  editor_undo_snapshot();
  if (e.undo_count < 2) {
    e.status = "No more undo levels!";
    return;
  }
  e.snapshot_pending = 0;
  e.undo_count--;
  e.undo_next = (e.undo_next + EDITOR_UNDO_LEVELS - 1) % EDITOR_UNDO_LEVELS;
  const float *level = e.undo_ring[(e.undo_next + EDITOR_UNDO_LEVELS - 1) % EDITOR_UNDO_LEVELS];
  size_t bytes = grid_bytes(t);
  memcpy(e.stroke_base, level, bytes);
  memcpy(t->heights, level, bytes);
  t->change_count++;
  editor_mark_changed(0, 0, t->side - 1, t->side - 1);
  // The heights now differ from the saved file (or match it by chance):
  // the quit screen must warn either way, so the undone edit is not lost.
  t->dirty_flags |= EDITOR_CHANGED_UNSAVED;
  e.status = "Undo!";
}

void editor_left_press_view() {
  editor_state_record &e = editor_state;
  e.frame_count = 0;
  e.left_button = 1;
  editor_view_values v = editor_view_values_now();
  switch (e.mode) {
  case EDITOR_MODE_SMUDGE:
    e.smudge_anchor[0] = v.cx;
    e.smudge_anchor[1] = v.cz;
    editor_undo_snapshot();
    break;
  case EDITOR_MODE_RAISE:
  case EDITOR_MODE_LOWER:
  case EDITOR_MODE_SMOOTH:
  case EDITOR_MODE_SNAP:
    // A pending snapshot becomes the stroke's base.
    editor_undo_snapshot();
    break;
  case EDITOR_MODE_GRADIENT_PLACEMENT:
    gradient_placement_press(v.cx, v.cz);
    break;
  case EDITOR_MODE_GRADIENT_EDIT:
    gradient_edit_press(v.cx, v.cz);
    break;
  default:
    break;
  }
}

void editor_left_release() {
  editor_state_record &e = editor_state;
  if (e.left_button == 1) {
    int m = e.mode;
    if ((m >= EDITOR_MODE_RAISE && m <= EDITOR_MODE_GRADIENT_EDIT && m != EDITOR_MODE_SNAP) || m == EDITOR_MODE_TILEMAP)
      e.stroke_last[0] = e.stroke_last[1] = -1.0f;
    if (m <= EDITOR_MODE_SNAP)
      editor_undo_snapshot();
    if (m == EDITOR_MODE_GRADIENT_PLACEMENT && e.drag)
      gradient_placement_release();
  }
  e.left_button = 0;
}

void editor_set_mode(int32_t mode) {
  if (mode < 0 || mode >= EDITOR_MODE_COUNT || mode == editor_state.mode)
    return;
  editor_undo_snapshot();
  editor_state.mode = mode;
}
