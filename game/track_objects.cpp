// Statues file, statue grid, a bike's contact pass, flaggers file.
#include "game/track_objects.h"

#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "core/app.h"
#include "core/console.h"
#include "core/mem.h"
#include "core/stream.h"
#include "game/billboard.h"
#include "state/game_state.h"
#include "game/statue.h"
#include "render/model.h"
#include "render/tex.h"
#include "terrain/sphere_set.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Turns a track's statue and flagger text files into statues, billboards and marshal records, and
// tests bikes against the statues. After the statues are read, statue_grid_build files their
// indices under the cells they overlap; the cells hold indices, so the grid has to be rebuilt when
// the statue array changes. Each contact pass then asks statue_grid_near for the cells around the
// bike's frame. The flagger reader adds billboards as it goes and clamps against checkpoint_count,
// so load_track_files loads the timing gates first. Saving runs the other way, from the live
// statues through a writer callback into a replaced file.
start_flagger_record start_flagger = {-1, {}, {}, {}, 1.0f};
lap_flagger_record lap_flagger = {-1, {}};
growable_array checkpoint_flaggers;

namespace {

growable_array grid[STATUE_GRID_SIDE * STATUE_GRID_SIDE];
// Two buffers that statue_grid_near merges between, since merge cannot write into one of its
// inputs.
growable_array scratch[2];

// One NaN or infinity rejects the whole entry: statues_read skips that line, flaggers_read stops
// there.
int all_finite(const float *v, int n) {
  for (int i = 0; i < n; i++)
    if (!std::isfinite(v[i]))
      return 0;
  return 1;
}

// "null" or a name the search folders keep.
int object_name_ok(const char *name) { return strcmp(name, "null") == 0 || script_name_ok(name, 0); }

// The fallback of 1 keeps statue_grid_cell from dividing by zero when there is no terrain or its
// extent is not positive.
float grid_extent() {
  const terrain_record *t = game_state.terrain;
  return t && t->extent > 0 ? t->extent : 1.0f;
}

// a and b (increasing, no repeats) merged into out, each index once.
void merge(const growable_array *a, const growable_array *b, growable_array *out) {
  // Clearing out first means it must be neither a nor b. For example {1, 4} and {2, 4} give {1, 2,
  // 4}.
  out->count = 0;
  int32_t i = 0, j = 0;
  const int32_t *x = (const int32_t *)a->data, *y = (const int32_t *)b->data;
  while (i < a->count || j < b->count) {
    int32_t v;
    if (j >= b->count || (i < a->count && x[i] < y[j]))
      v = x[i++];
    else if (i >= a->count || y[j] < x[i])
      v = y[j++];
    else {
      // Equal heads: both lists advance but the index is written once, so a statue filed in
      // several cells is tested once.
      v = x[i++];
      j++;
    }
    arr_append(out, &v);
  }
}

}  // namespace

// With extent 1000 a cell is 93.75 wide and cell 0 starts at 125: p = 500 gives (0.5 - 0.125) * 4
// / 3 * 8 = 4, p = 100 goes below zero and becomes 0, and p = 900 gives 8.27 and becomes 7.
int32_t statue_grid_cell(float p, float extent) {
  double c = std::floor(((double)p / extent - 0.125) * 4.0 / 3.0 * 8.0);
  // Written as a negated test so that NaN also lands in cell 0 and never reaches the integer cast.
  if (!(c >= 0))
    return 0;
  return c > 7 ? 7 : (int32_t)c;
}

void statue_grid_free() {
  for (growable_array &cell : grid)
    arr_free(&cell);
  arr_free(&scratch[0]);
  arr_free(&scratch[1]);
}

void statue_grid_build() {
  for (growable_array &cell : grid)
    if (cell.elem_size != 4)
      arr_init(&cell, 4);
    else
      cell.count = 0;
  float e = grid_extent();
  // Going through the statues in index order leaves each cell's list increasing, which merge
  // relies on.
  for (int32_t i = 0; i < game_state.statues.count; i++) {
    const statue *s = statue_at(i);
    if (!s || !s->shape)
      continue;
    float r = sphere_set_radius(s->shape);
    // Files the statue under every cell its bounding square touches, corners included, so a query
    // need not know the statue's radius.
    for (int32_t cz = statue_grid_cell(s->z - r, e); cz <= statue_grid_cell(s->z + r, e); cz++)
      for (int32_t cx = statue_grid_cell(s->x - r, e); cx <= statue_grid_cell(s->x + r, e); cx++)
        arr_append(&grid[cz * STATUE_GRID_SIDE + cx], &i);
  }
}

const int32_t *statue_grid_list(int32_t cx, int32_t cz, int32_t *count) {
  *count = 0;
  if (cx < 0 || cx >= STATUE_GRID_SIDE || cz < 0 || cz >= STATUE_GRID_SIDE)
    return nullptr;
  growable_array &cell = grid[cz * STATUE_GRID_SIDE + cx];
  *count = cell.count;
  return cell.count > 0 ? (const int32_t *)cell.data : nullptr;
}

const int32_t *statue_grid_near(float x, float z, int32_t *count) {
  float e = grid_extent();
  int32_t x0 = statue_grid_cell(x - 6, e), x1 = statue_grid_cell(x + 6, e);
  int32_t z0 = statue_grid_cell(z - 6, e), z1 = statue_grid_cell(z + 6, e);
  // All within one cell: the cell's own list is returned without copying, and is null when that
  // cell is empty.
  if (x0 == x1 && z0 == z1)
    return statue_grid_list(x0, z0, count);
  for (growable_array &a : scratch)
    if (a.elem_size != 4)
      arr_init(&a, 4);
  int from = 0;
  scratch[0].count = 0;
  for (int32_t cz = z0; cz <= z1; cz++)
    for (int32_t cx = x0; cx <= x1; cx++) {
      merge(&scratch[from], &grid[cz * STATUE_GRID_SIDE + cx], &scratch[1 - from]);
      // The buffer just written becomes the input of the next merge, so after the loop
      // scratch[from] holds the full result. With four cells the output goes to 1, 0, 1, 0.
      from = 1 - from;
    }
  *count = scratch[from].count;
  return (const int32_t *)scratch[from].data;
}

void bike_collide_track(bike_record *bike) {
  bike_collide(bike);
  bike_collide_statues(bike);
}

void bike_collide_statues(bike_record *bike) {
  const dReal *p = dBodyGetPosition(bike->bodies[BIKE_FRAME]);
  int32_t count;
  const int32_t *list = statue_grid_near((float)p[0], (float)p[2], &count);
  static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int32_t k = 0; k < count; k++) {
    statue *s = statue_at(list[k]);
    if (!s || !s->shape)
      continue;
    float position[3] = {s->x, s->y, s->z};
    // A statue with a nonzero facing_distance collides unrotated; the others use their stored
    // orientation.
    if (bike_collide_object(bike, s->shape, nullptr, position, s->facing_distance != 0 ? identity : s->orientation))
      s->contact_tic = game_state.current_tic;
  }
}

int32_t statues_read(stream *s) {
  int32_t added = 0;
  char line[4096];
  static char names[3][1024];
  while (stream_read_line(s, line, sizeof line)) {
    // Blank lines are skipped here; otherwise they would fail the seven-field scan below and end
    // the reading.
    char first[2];
    if (string_scan(line, " %1s", first) != 1)
      continue;
    float v[4];
    if (string_scan(line, " [ %f %f %f ] %f %1023s %1023s %1023s", &v[0], &v[1], &v[2], &v[3], names[0], names[1],
                    names[2]) != 7) {
      track_file_warning("statues", line);
      break;
    }
    if (!all_finite(v, 4) || !object_name_ok(names[0]) || !object_name_ok(names[1]) || !object_name_ok(names[2])) {
      track_file_warning("statues", line);
      // The line had the right form and only its values were refused, so reading goes on with the
      // next one.
      continue;
    }
    // Tested only once another valid entry has been parsed, so a file with exactly the maximum
    // number of statues gives no message.
    if (added == TRACK_FILE_OBJECTS_MAX) {
      track_file_full("statues", "statues");
      break;
    }
    if (statue_add(v[0], v[1], v[2], v[3], names[0], names[1], names[2]) < 0)
      break;
    added++;
  }
  return added;
}

int statues_write(stream *s) {
  game_state_record &g = game_state;
  int ok = 1;
  // Statues below first_script_statue were there before the statues file was read, so they are
  // left out; writing them would duplicate them at the next load.
  for (int32_t i = g.first_script_statue > 0 ? g.first_script_statue : 0; i < g.statues.count; i++) {
    const statue *st = statue_at(i);
    const char *model = st->model ? model_name(st->model) : nullptr;
    const char *texture = st->texture ? tex_name((GLuint)st->texture) : nullptr;
    const char *shape = st->shape ? sphere_set_name(st->shape) : nullptr;
    // The second number is height, not y, and a missing name is written as "null" to keep the
    // seven fields statues_read expects. The &= keeps an earlier failure while the remaining lines
    // are still written.
    ok &= stream_printf(s, "[%f %f %f] %f %s %s %s\n", st->x, st->height, st->z, st->angle, model ? model : "null",
                        texture ? texture : "null", shape ? shape : "null") >= 0;
  }
  return ok;
}

// Carries the callback through the void * context, as a function pointer does not portably convert
// to void *.
struct track_writer {
  int (*write)(stream *s);
};
static int write_track_file(stream *s, void *context) { return ((track_writer *)context)->write(s); }

int track_file_save(const char *file, int (*write)(stream *s)) {
  char name[1100];
  snprintf(name, sizeof name, "@%s/%s", game_state.track_folder ? game_state.track_folder : "", file);
  // Written beside the old file and renamed over it once whole: a failed
  // or killed save leaves the old file as it was.
  track_writer writer = {write};
  if (stream_save_replacing(name, write_track_file, &writer))
    return 1;
  char message[160];
  snprintf(message, sizeof message, "Can't open '%.100s'\n", file);
  console_print(message);
  return 0;
}

int statues_save() { return track_file_save("statues", statues_write); }

namespace {

// n " %1023s " names read from s into textures (tex_load of each safe one);
// the first makes the billboard. 0 when a name is missing.
int read_names(stream *s, int32_t n, int32_t *textures, int32_t *index, const float at[3], float size,
               float aspect) {
  static char name[1024];
  for (int32_t i = 0; i < n; i++) {
    if (stream_scanf(s, " %1023s ", name) != 1)
      return 0;
    int ok = script_name_ok(name, 1);
    if (!ok)
      track_file_warning("flaggers", name);
    // The billboard is made even when the name is refused, then without a texture name. It also
    // stays if a later name is missing and 0 is returned.
    if (i == 0)
      *index = billboard_add(at[0], at[1], at[2], size, aspect, ok ? name : nullptr);
    const billboard *b = billboard_at(*index);
    // Headless there is no GL to take the other frames' textures.
    textures[i] = i == 0 ? (b ? b->texture : 0)
                  : ok && app_window() ? (int32_t)tex_load(name_after_tint(name, nullptr))
                                       : 0;
  }
  return 1;
}

// With 10 checkpoints, 12 becomes 9 and -5 becomes -1. With none, last is -1 and every value
// becomes -1.
int32_t clamp_checkpoint(int32_t c) {
  int32_t last = game_state.checkpoint_count - 1;
  return c < -1 ? -1 : c > last ? last : c;
}

}  // namespace

void flaggers_read(stream *s) {
  // Resetting before the null test keeps a track without this file from showing the previous
  // track's marshals.
  start_flagger = {-1, {}, {}, {}, 1.0f};
  lap_flagger = {-1, {}};
  if (checkpoint_flaggers.elem_size != (int32_t)sizeof(checkpoint_flagger))
    arr_init(&checkpoint_flaggers, sizeof(checkpoint_flagger));
  checkpoint_flaggers.count = 0;
  if (!s)
    return;
  float v[9];
  if (stream_scanf(s, " [ %f %f %f ] [ %f %f %f ] %f %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                   &v[8]) != 9 ||
      !all_finite(v, 9))
    return;
  memcpy(start_flagger.a, v, sizeof start_flagger.a);
  memcpy(start_flagger.b, v + 3, sizeof start_flagger.b);
  start_flagger.walk_seconds = v[8];
  // v still starts with point A, so the billboard is placed there; v[6] is its size and v[7] its
  // aspect.
  if (!read_names(s, 5, start_flagger.textures, &start_flagger.billboard, v, v[6], v[7]))
    return;
  if (stream_scanf(s, " [ %f %f %f ] %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5 || !all_finite(v, 5))
    return;
  if (!read_names(s, 4, lap_flagger.textures, &lap_flagger.billboard, v, v[3], v[4]))
    return;
  // Runs until an entry does not match, which is also how the end of the file stops it.
  for (;;) {
    int32_t c[4];
    if (stream_scanf(s, " [ %f %f %f ] %f %f %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &c[0], &c[1], &c[2],
                     &c[3]) != 9 ||
        !all_finite(v, 5))
      return;
    checkpoint_flagger f = {};
    int32_t textures[2];
    if (!read_names(s, 2, textures, &f.billboard, v, v[3], v[4]))
      return;
    f.texture = textures[0];
    f.flag_texture = textures[1];
    for (int i = 0; i < 4; i++)
      f.checkpoints[i] = clamp_checkpoint(c[i]);
    // Appended only when both names were read, so the array holds no partly read marshal.
    if (!arr_append(&checkpoint_flaggers, &f))
      return;
  }
}
