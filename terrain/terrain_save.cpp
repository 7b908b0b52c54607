#include "terrain/terrain_save.h"

#include "core/console.h"
#include "core/mem.h"
#include "core/paths.h"
#include "core/stream.h"
#include "state/game_state.h"
#include "render/image_png.h"
#include "terrain/terrain.h"
#include "terrain/terrain_load.h"
#include "terrain/terrain_shade.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

// The files of a save in the order they are written: the heights image
// before its header, so a header never names limits its samples lack.
enum { SAVE_PNG, SAVE_HEADER, SAVE_SHADING, SAVE_SHADING_HALF, SAVE_TILEMAP, SAVE_DECALS, SAVE_FILES };
static const char *const save_names[SAVE_FILES] = {"terrain.png",   "terrain.hf", "shading.ppm",
                                                   "shadingx2.ppm", "tilemap",    "decals"};

struct save_names_record {
  char final_name[SAVE_FILES][600];  // "@" + folder + "/" + file
  char temp_name[SAVE_FILES][608];   // the same + ".tmp"
};

static void report(const char *what, const char *file) {
  char text[1024];
  snprintf(text, sizeof text, "%s '%s'", what, file);
  console_print(text);
}

// Removes a temporary file this save made: only a regular file (a folder
// standing at the name is not ours).
static void remove_temp(const char *name) {
  const char *user = search_user_folder();
  if (!user || name[0] != '@' || !search_name_is_safe(name + 1))
    return;
  char path[SEARCH_PATH_MAX + 1];
  if (!search_folder_path(0, name + 1, path, sizeof path))
    return;
  struct stat st;
  if (stat(path, &st) == 0 && S_ISREG(st.st_mode))
    remove(path);
}

// A PPM of the shading colours, doubled and clamped (full) or as they are
// (half brightness), one row at a time.
static int write_shading(const terrain_record *terrain, stream *file, int full) {
  int n = terrain->side;
  if (stream_printf(file, "P6\n%d %d\n255\n", n, n) < 0)
    return 0;
  uint8_t *row = (uint8_t *)mem_alloc((size_t)n * 3);
  if (!row)
    return 0;
  int ok = 1;
  for (int z = 0; z < n && ok; z++) {
    for (int x = 0; x < n; x++) {
      uint8_t *rgb = row + (size_t)x * 3;
      terrain_shade_colour(terrain, x, z, rgb);
      if (full)
        for (int c = 0; c < 3; c++)
          rgb[c] = (uint8_t)(rgb[c] * 2 > 255 ? 255 : rgb[c] * 2);
    }
    ok = stream_write(file, row, (size_t)n * 3) == (size_t)n * 3;
  }
  mem_free(row);
  return ok;
}

static int write_decals(const terrain_record *terrain, stream *file) {
  growable_array *list = (growable_array *)&terrain->decal_list;
  for (int32_t i = 0; i < list->count; i++) {
    const decal *d = (const decal *)arr_at(list, i);
    // Wheel marks are laid afresh on every ride.
    if (terrain->treadmark_colour_atlas && d->colour_texture == terrain->treadmark_colour_atlas)
      continue;
    const char *name = terrain_load_steps.texture_name ? terrain_load_steps.texture_name(d->colour_texture) : nullptr;
    if (!name || !name[0])
      continue;
    if (stream_printf(file, "[%f %f] %f %f %f %s\n", d->x, d->z, d->angle, d->size, d->aspect, name) < 0)
      return 0;
  }
  return 1;
}

// Writes one file of the save under its temporary name; 1 when every byte
// reached the file.
static int write_one(terrain_record *terrain, int which, const char *temp, const uint16_t *samples) {
  int n = terrain->side;
  if (which == SAVE_PNG) {
    if (!img_write_png_grey16(temp, samples, n, n)) {
      report("Can't write", save_names[which]);
      return 0;
    }
    return 1;
  }
  stream *file = stream_open(temp, "wb");
  if (!file) {
    report("Can't open", save_names[which]);
    return 0;
  }
  int ok = 1;
  switch (which) {
  case SAVE_HEADER:
    ok = stream_printf(file, "%d %f %f %f\n", terrain->bits, terrain->spacing, terrain->height_min,
                       terrain->height_max) >= 0;
    break;
  case SAVE_SHADING:
  case SAVE_SHADING_HALF:
    ok = write_shading(terrain, file, which == SAVE_SHADING);
    break;
  case SAVE_TILEMAP: {
    size_t bytes = (size_t)1 << (2 * terrain->bits);
    ok = stream_write(file, terrain->tile_map, bytes) == bytes;
    break;
  }
  case SAVE_DECALS:
    ok = write_decals(terrain, file);
    break;
  }
  ok = stream_flush(file) && ok;
  stream_close(file);
  if (!ok)
    report("Can't write", save_names[which]);
  return ok;
}

// Quantised heights: the integer part of (h - min) * (1 / (max - min)) *
// 65535 + 0.5, the scaled difference in single precision, the rest in
// double; all 0 when the ground is flat.
static uint16_t *quantise(const terrain_record *terrain) {
  size_t points = (size_t)terrain->side * terrain->side;
  uint16_t *samples = (uint16_t *)mem_calloc(points, sizeof(uint16_t));
  if (!samples || terrain->height_max == terrain->height_min)
    return samples;
  float min = terrain->height_min, inv = 1.0f / (terrain->height_max - terrain->height_min);
  for (size_t i = 0; i < points; i++) {
    float scaled = (terrain->heights[i] - min) * inv;
    double v = (double)scaled * 65535 + 0.5;
    samples[i] = (uint16_t)(v >= 65535 ? 65535 : v > 0 ? (int)v : 0);
  }
  return samples;
}

int terrain_save_to(terrain_record *terrain, const char *track_folder) {
  if (!terrain->heights || !terrain->tile_map || !track_folder) {
    console_print("No terrain to save");
    return 0;
  }
  save_names_record names;
  for (int i = 0; i < SAVE_FILES; i++) {
    int a = snprintf(names.final_name[i], sizeof names.final_name[i], "@%s/%s", track_folder, save_names[i]);
    int b = snprintf(names.temp_name[i], sizeof names.temp_name[i], "@%s/%s.tmp", track_folder, save_names[i]);
    if (a < 0 || (size_t)a >= sizeof names.final_name[i] || b < 0 || (size_t)b >= sizeof names.temp_name[i] ||
        !search_name_is_safe(names.temp_name[i] + 1)) {
      report("Can't open", save_names[i]);
      return 0;
    }
  }
  if (!search_user_folder()) {
    report("Can't open", save_names[0]);
    return 0;
  }

  size_t points = (size_t)terrain->side * terrain->side;
  float lo = terrain->heights[0], hi = terrain->heights[0];
  for (size_t i = 1; i < points; i++) {
    lo = terrain->heights[i] < lo ? terrain->heights[i] : lo;
    hi = terrain->heights[i] > hi ? terrain->heights[i] : hi;
  }
  terrain->height_min = lo;
  terrain->height_max = hi;
  uint16_t *samples = quantise(terrain);
  if (!samples) {
    console_print("Not enough memory to save the terrain");
    return 0;
  }

  // Without a decal list (no track loaded since the last release) there
  // is no "decals" to write.
  int count = terrain->decal_list.data ? SAVE_FILES : SAVE_DECALS;
  int written = 0;
  while (written < count && write_one(terrain, written, names.temp_name[written], samples))
    written++;
  mem_free(samples);
  int moved = 0;
  if (written == count) {
    while (moved < count && file_rename(names.temp_name[moved], names.final_name[moved]))
      moved++;
    if (moved < count)
      report("Can't write", save_names[moved]);
  }
  for (int i = moved; i < SAVE_FILES; i++)
    remove_temp(names.temp_name[i]);
  return written == count && moved == count;
}

int terrain_save(terrain_record *terrain) { return terrain_save_to(terrain, game_state.track_folder); }
