// The decal list, the 8 x 8 grid of cells and their index and batch lists:
// plain CPU data (the GPU side is terrain_decal_gl.cpp).
#include "terrain/terrain_decal.h"

#include "core/console.h"
#include "core/mem.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstring>

// ---------------------------------------------------------------- containers

int decal_lists_init(terrain_record *t) {
  // The results are joined with & rather than &&, so each arr_init runs even after one has failed,
  // and decal_lists_free never meets a list that was not put through arr_init.
  int ok = arr_init(&t->decal_list, (int32_t)sizeof(decal));
  for (int i = 0; i < DECAL_GRID_CELLS; i++) {
    ok &= arr_init(&t->decal_grid[i], 4);
    ok &= arr_init(&t->decal_batches[i], (int32_t)sizeof(decal_batch));
  }
  ok &= arr_init(&t->decal_scratch[0], 4) & arr_init(&t->decal_scratch[1], 4);
  ok &= arr_init(&t->overlay_list, 4) & arr_init(&t->overlay_batches, (int32_t)sizeof(decal_batch));
  // All 64 bits set, so each cell counts as needing its quads and batches built, the empty ones
  // too.
  t->decal_cell_dirty = ~(uint64_t)0;
  t->overlay_pending = 0;
  if (!ok)
    decal_lists_free(t);
  return ok;
}

void decal_lists_free(terrain_record *t) {
  arr_free(&t->decal_list);
  for (int i = 0; i < DECAL_GRID_CELLS; i++) {
    arr_free(&t->decal_grid[i]);
    arr_free(&t->decal_batches[i]);
  }
  arr_free(&t->decal_scratch[0]);
  arr_free(&t->decal_scratch[1]);
  arr_free(&t->overlay_list);
  arr_free(&t->overlay_batches);
}

// ---------------------------------------------------------------- geometry

void decal_half_extents(const decal *d, float *ex, float *ez) {
  // Half length and half width, projected on the world axes. Size 2 and aspect 3 give l = 3, w =
  // 1: unrotated the box reaches 3 in x and 1 in z, after a quarter turn 1 and 3.
  float l = 0.5f * d->aspect * d->size, w = 0.5f * d->size;
  float s = std::fabs(d->sine), c = std::fabs(d->cosine);
  *ex = s * w + c * l;
  *ez = s * l + c * w;
}

// One grid coordinate from a world coordinate; NaN and anything beyond the
// grid clamp to the border cells before the conversion to int.
static int cell_coord(const terrain_record *t, float w) {
  // With extent 800, w = 250 gives 2.5 and so cell 2. A record without a grid has extent 0 and
  // puts everything in cell 0 instead of dividing by zero.
  float c = t->extent > 0.0f ? w * (float)DECAL_GRID_SIDE / t->extent : 0.0f;
  // Negated on purpose: NaN fails every comparison, so this form catches it along with the
  // negatives.
  if (!(c >= 0.0f))
    return 0;
  if (c >= (float)(DECAL_GRID_SIDE - 1))
    return DECAL_GRID_SIDE - 1;
  return (int)c;
}

// Row-major with z as the row; the result is also the cell's bit number in decal_cell_dirty.
// Column 2, row 3 gives 26.
int decal_cell_of(const terrain_record *terrain, float x, float z) {
  return cell_coord(terrain, z) * DECAL_GRID_SIDE + cell_coord(terrain, x);
}

static decal *decal_at(terrain_record *t, int32_t index) { return (decal *)arr_at(&t->decal_list, index); }

// The cell rectangle a decal's box covers.
static void decal_cells(terrain_record *t, int32_t index, int *cx0, int *cz0, int *cx1, int *cz1) {
  const decal *d = decal_at(t, index);
  float ex, ez;
  decal_half_extents(d, &ex, &ez);
  *cx0 = cell_coord(t, d->x - ex);
  *cx1 = cell_coord(t, d->x + ex);
  *cz0 = cell_coord(t, d->z - ez);
  *cz1 = cell_coord(t, d->z + ez);
}

// A float to int toward zero, kept inside the int range (NaN gives 0).
static int trunc_clamped(float f) {
  if (!(f == f))
    return 0;
  // 2147483520 is 2^31 - 128, the largest float below 2^31, so the cast that follows cannot
  // overflow.
  if (f >= 2147483520.0f)
    return 2147483520;
  if (f <= -2147483520.0f)
    return -2147483520;
  return (int)f;
}

void pyramid_mark_decal(terrain_record *t, int32_t index) {
  const decal *d = decal_at(t, index);
  float ex, ez;
  decal_half_extents(d, &ex, &ez);
  float k = t->spacing_inv;
  int x0 = trunc_clamped((d->x - ex) * k), x1 = trunc_clamped((d->x + ex) * k);
  int z0 = trunc_clamped((d->z - ez) * k), z1 = trunc_clamped((d->z + ez) * k);
  // pyr_flags has 16 entries; slot 16 is the render target and is never marked.
  int levels = t->pyr_level_count < 16 ? t->pyr_level_count : 16;
  for (int i = 0; i < levels; i++) {
    // Widened to 64 bits so that ox + size cannot overflow. The overlap test is inclusive: a box
    // ending at point 12 marks a level whose corner is at 12.
    long long ox = t->pyr_origin[i][0], oz = t->pyr_origin[i][1], size = t->pyr_size[i];
    if (x0 <= ox + size && ox <= x1 && z0 <= oz + size && oz <= z1)
      t->pyr_flags[i] |= 1;
  }
}

// ---------------------------------------------------------------- grid

// Inserts index into an ascending cell list (appended, then moved down
// past larger entries).
static void cell_insert(growable_array *list, int32_t index) {
  if (!arr_append(list, &index))
    return;
  // Read after the append, which may have moved the storage. Inserting 7 into {2, 5, 9} appends
  // it, moves 9 up one place and ends as {2, 5, 7, 9}. Ascending order matters because index order
  // is drawing order and merge_ascending depends on it.
  int32_t *e = (int32_t *)list->data;
  int32_t i = list->count - 1;
  while (i > 0 && e[i - 1] > index) {
    e[i] = e[i - 1];
    i--;
  }
  e[i] = index;
}

// Removes the first entry equal to index, if any.
static void cell_remove(growable_array *list, int32_t index) {
  int32_t *e = (int32_t *)list->data;
  for (int32_t i = 0; i < list->count; i++)
    if (e[i] == index) {
      memmove(e + i, e + i + 1, (size_t)(list->count - i - 1) * sizeof(int32_t));
      list->count--;
      return;
    }
}

// Marks the levels over the decal stale and applies op to every cell its
// box covers (rows, then columns), marking each dirty.
static void decal_cells_apply(terrain_record *t, int32_t index, void (*op)(growable_array *, int32_t)) {
  // While decals are hidden the grid stays as it is and no level goes stale.
  if (t->decals_hidden)
    return;
  pyramid_mark_decal(t, index);
  int cx0, cz0, cx1, cz1;
  decal_cells(t, index, &cx0, &cz0, &cx1, &cz1);
  for (int cz = cz0; cz <= cz1; cz++)
    for (int cx = cx0; cx <= cx1; cx++) {
      int cell = cz * DECAL_GRID_SIDE + cx;
      op(&t->decal_grid[cell], index);
      // The cast comes before the shift because cell runs up to 63, beyond the width of an int.
      t->decal_cell_dirty |= (uint64_t)1 << cell;
    }
}

void decal_bin(terrain_record *t, int32_t index) { decal_cells_apply(t, index, cell_insert); }

// The cells are recomputed from the record in decal_list, so this must run before that record is
// changed, moved or removed; otherwise the index would stay behind in its old cells.
void decal_unbin(terrain_record *t, int32_t index) { decal_cells_apply(t, index, cell_remove); }

// Renumbers grid entries only; the decal list, dirty bits and overlay count are untouched. With
// first 5 and delta 1, {3, 5, 8} becomes {3, 6, 9}.
void decal_grid_shift(terrain_record *t, int32_t first, int32_t delta) {
  for (int c = 0; c < DECAL_GRID_CELLS; c++) {
    int32_t *e = (int32_t *)t->decal_grid[c].data;
    for (int32_t i = 0; i < t->decal_grid[c].count; i++)
      if (e[i] >= first)
        e[i] += delta;
  }
}

void decal_grid_rebuild(terrain_record *t) {
  for (int c = 0; c < DECAL_GRID_CELLS; c++)
    t->decal_grid[c].count = 0;
  // Indices are binned in rising order, so each cell_insert is a plain append.
  if (!t->decals_hidden)
    for (int32_t i = 0; i < t->decal_list.count; i++)
      decal_bin(t, i);
  // decal_bin marks only the cells it fills; cells that have just become empty need rebuilding as
  // well.
  t->decal_cell_dirty = ~(uint64_t)0;
  t->overlay_pending = -1;
}

// Merges two ascending lists into out, an index present in both once.
static void merge_ascending(const growable_array *a, const growable_array *b, growable_array *out) {
  out->count = 0;
  const int32_t *pa = (const int32_t *)a->data, *pb = (const int32_t *)b->data;
  int32_t i = 0, j = 0;
  while (i < a->count || j < b->count) {
    int32_t v;
    if (j >= b->count || (i < a->count && pa[i] < pb[j]))
      v = pa[i++];
    else if (i >= a->count || pb[j] < pa[i])
      v = pb[j++];
    else {
      // Equal heads: take one and step past both, so {1, 4} and {4, 6} give {1, 4, 6}.
      v = pa[i++];
      j++;
    }
    if (!arr_append(out, &v))
      return;
  }
}

// Works by whole cells, so the result can include decals outside the rectangle. A single-cell
// query returns the cell's own list, a wider one a scratch list that the next wide query
// overwrites; callers must not modify or keep it.
const growable_array *decal_grid_query(terrain_record *t, float x0, float z0, float x1, float z1) {
  int cx0 = cell_coord(t, x0), cx1 = cell_coord(t, x1);
  int cz0 = cell_coord(t, z0), cz1 = cell_coord(t, z1);
  if (cx0 == cx1 && cz0 == cz1)
    return &t->decal_grid[cz0 * DECAL_GRID_SIDE + cx0];
  t->decal_scratch[0].count = 0;
  t->decal_scratch[1].count = 0;
  int current = 0;  // scratch list holding the result so far
  for (int cz = cz0; cz <= cz1; cz++)
    for (int cx = cx0; cx <= cx1; cx++) {
      // The output must not be one of the inputs, hence two scratch lists that swap roles after
      // each cell.
      merge_ascending(&t->decal_scratch[current], &t->decal_grid[cz * DECAL_GRID_SIDE + cx],
                      &t->decal_scratch[1 - current]);
      current = 1 - current;
    }
  return &t->decal_scratch[current];
}

// ---------------------------------------------------------------- edits

static int decal_index_ok(int32_t index, int32_t limit) {
  // The limit is inclusive: decal_insert passes count so that appending is allowed, the others
  // count - 1, which is -1 for an empty list and refuses every index.
  if (index >= 0 && index <= limit)
    return 1;
  console_print("Out of range decal index");
  return 0;
}

int decal_insert(terrain_record *t, const decal *record, int32_t index) {
  int32_t count = t->decal_list.count;
  if (!decal_index_ok(index, count))
    return 0;
  decal zero;
  memset(&zero, 0, sizeof zero);
  if (!arr_append(&t->decal_list, record ? record : &zero))
    return 0;
  // Appending at the end only raises the overlay's pending count; inserting lower down changes the
  // drawing order and turns the overlay off. Once at -1 it stays off here.
  if (!t->decals_hidden) {
    if (index < count)
      t->overlay_pending = -1;
    else if (t->overlay_pending != -1)
      t->overlay_pending += 1;
  }
  decal *d = (decal *)t->decal_list.data;
  // With 5 decals and index 2, records 2 to 4 move to 3 to 5, overwriting the copy just appended.
  memmove(d + index + 1, d + index, (size_t)(count - index) * sizeof(decal));
  d[index] = record ? *record : zero;
  decal_bin(t, index);
  return 1;
}

int decal_remove(terrain_record *t, int32_t index) {
  int32_t count = t->decal_list.count;
  if (!decal_index_ok(index, count - 1))
    return 0;
  if (!t->decals_hidden) {
    t->overlay_pending = -1;
    // Must come before the memmove, while the record still tells which cells hold the index.
    decal_unbin(t, index);
  }
  decal *d = (decal *)t->decal_list.data;
  memmove(d + index, d + index + 1, (size_t)(count - index - 1) * sizeof(decal));
  t->decal_list.count--;
  return 1;
}

int decal_replace(terrain_record *t, const decal *record, int32_t index) {
  if (!decal_index_ok(index, t->decal_list.count - 1))
    return 0;
  if (!t->decals_hidden) {
    t->overlay_pending = -1;
    // Unbinning with the old record and binning with the new one marks the cells and levels under
    // both positions.
    decal_unbin(t, index);
  }
  decal zero;
  memset(&zero, 0, sizeof zero);
  *decal_at(t, index) = record ? *record : zero;
  decal_bin(t, index);
  return 1;
}

// ---------------------------------------------------------------- quads and batches

void decal_quads(const terrain_record *t, float *out, const growable_array *list, int32_t first, int32_t count) {
  const int32_t *e = (const int32_t *)list->data;
  const decal *all = (const decal *)t->decal_list.data;
  // Two triangles sharing the diagonal 1-3, with the same winding; the corners run around the
  // rectangle.
  static const int order[DECAL_VERTICES] = {0, 1, 3, 3, 1, 2};
  for (int32_t n = 0; n < count; n++) {
    const decal *d = &all[e[first + n]];
    float l = 0.5f * d->aspect * d->size, w = 0.5f * d->size;
    float ex = d->cosine, ez = -d->sine;  // length axis
    float fx = d->sine, fz = d->cosine;   // width axis
    float cx[4], cz[4];
    cx[0] = d->x - l * ex - w * fx, cz[0] = d->z - l * ez - w * fz;
    cx[1] = d->x + l * ex - w * fx, cz[1] = d->z + l * ez - w * fz;
    cx[2] = d->x + l * ex + w * fx, cz[2] = d->z + l * ez + w * fz;
    cx[3] = d->x - l * ex + w * fx, cz[3] = d->z - l * ez + w * fz;
    for (int v = 0; v < DECAL_VERTICES; v++) {
      int c = order[v];
      out[0] = cx[c];
      out[1] = -1.0f;
      out[2] = cz[c];
      out[3] = d->uv[2 * c];
      out[4] = d->uv[2 * c + 1];
      out += DECAL_VERTEX_FLOATS;
    }
  }
}

// A batch is a run of neighbours with the same colour texture; its normal and specular textures
// come from the run's first decal. Colours 7, 7, 9, 7 give runs of 2, 1 and 1, not regrouped,
// since that would change the drawing order.
int decal_batches_build(const terrain_record *t, const growable_array *list, growable_array *batches) {
  batches->count = 0;
  const int32_t *e = (const int32_t *)list->data;
  const decal *all = (const decal *)t->decal_list.data;
  decal_batch batch = {0, 0, 0, 0};
  for (int32_t i = 0; i < list->count; i++) {
    const decal *d = &all[e[i]];
    if (batch.count > 0 && d->colour_texture != batch.colour_texture) {
      if (!arr_append(batches, &batch))
        return 0;
      batch.count = 0;
    }
    if (batch.count == 0)
      batch = {0, d->colour_texture, d->normal_texture, d->specular_texture};
    batch.count++;
  }
  // The last run has no following change of texture to close it.
  if (batch.count > 0 && !arr_append(batches, &batch))
    return 0;
  return 1;
}

// The sink gets a byte offset, a byte count, the data and the total size. It must use the data
// before returning, as the one scratch block is refilled for the next chunk and then freed. A
// return of 0 means an empty list or no memory.
int decal_upload_chunks(const terrain_record *t, const growable_array *list, decal_chunk_sink sink, void *context) {
  int32_t n = list->count;
  if (n <= 0)
    return 0;
  const size_t per_decal = DECAL_VERTICES * DECAL_VERTEX_FLOATS * sizeof(float);  // 120 bytes
  int32_t chunk = n > DECAL_UPLOAD_CHUNK ? DECAL_UPLOAD_CHUNK : n;
  float *scratch = (float *)mem_alloc((size_t)chunk * per_decal);
  if (!scratch)
    return 0;
  int chunks = 0;
  for (int32_t first = 0; first < n; first += chunk) {
    int32_t count = n - first < chunk ? n - first : chunk;
    decal_quads(t, scratch, list, first, count);
    sink(context, (size_t)first * per_decal, (size_t)count * per_decal, scratch, (size_t)n * per_decal);
    chunks++;
  }
  mem_free(scratch);
  return chunks;
}
