// The ground-material readers over fuzzed "tileinfo" and "texturelist"
// text, then the tread-mark slots built from what they read. Every tile
// they add must hold values the contacts, erosion and tread marks can use.
//
// Input: bit 0 of the first byte picks the texturelist reader, the rest is
// the file. Images of tread marks come from a loader that makes a small
// image for every name containing "png".
#include "core/mem.h"
#include "core/stream.h"
#include "terrain/terrain.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

void require(bool ok) {
  if (!ok)
    abort();
}

bool finite_in(float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; }

int fake_image(const char *name, uint8_t **pixels, int *w, int *h) {
  if (!strstr(name, "png"))
    return 0;
  size_t n = strlen(name);
  *w = 1 + (int)(n % 13);
  *h = 1 + (int)((n * 7) % 11);
  *pixels = (uint8_t *)mem_calloc((size_t)*w * (size_t)*h, 4);
  return *pixels != nullptr;
}

void check_tile(const terrain_record *t, int i) {
  require(memchr(t->tile_names[i], 0, TILE_NAME_BYTES) != nullptr);
  for (int k = 0; k < TILE_FRICTION_POINTS; k++) {
    require(finite_in(t->friction_coef[i][k], 0, FLT_MAX));
    require(finite_in(t->friction_speed[i][k], -FLT_MAX, TILE_FRICTION_EMPTY));
    if (k > 0)
      require(t->friction_speed[i][k - 1] <= t->friction_speed[i][k]);
  }
  for (int k = 0; k < TILE_ROLL_POINTS; k++) {
    require(finite_in(t->roll_resist[i][k].roll_resist_low, 0, FLT_MAX));
    require(finite_in(t->roll_resist[i][k].roll_resist_high, 0, FLT_MAX));
    require(std::isfinite(t->roll_resist_speed[i][k]));
  }
  for (int k = 0; k < TILE_ROOST_TYPES; k++) {
    const roost_type &r = t->roost_types[i][k];
    require(r.roost_kind >= ROOST_NONE && r.roost_kind <= ROOST_SPLASH);
    for (const float *f = &r.count; f <= &r.randomize; f++)
      require(std::isfinite(*f));
  }
  for (int k = 0; k < TILE_TREAD_TYPES; k++) {
    const treadmark_type &m = t->treadmark_types[i][k];
    for (const float *f = &m.size; f <= &m.speed_threshold; f++)
      require(std::isfinite(*f));
  }
  const tile_erode_params &e = t->erode_params[i];
  for (const float *f = &e.erode_depth; f <= &e.erode_front_scale; f++)
    require(std::isfinite(*f));
  require(finite_in(e.erode_radius, 0, TILE_ERODE_RADIUS_MAX));
  require(finite_in(e.erode_inner_radius, 0, TILE_ERODE_RADIUS_MAX));
  require(finite_in(e.erode_displacement, 0, TILE_ERODE_RADIUS_MAX));
  require(e.erode_limit_count >= 1 && e.erode_limit_count <= TILE_ERODE_LIMITS);
  for (int k = 1; k < e.erode_limit_count; k++)
    require(e.erode_limit_depth[k - 1] < e.erode_limit_depth[k]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  static terrain_record *t = (terrain_record *)calloc(1, sizeof(terrain_record));
  if (!t)
    return 0;
  // Earlier inputs leave their tables; what matters is what this one adds.
  stream *s = stream_open_memory(data + 1, size - 1);
  if (!s)
    return 0;
  tile_texture_names names = {};
  int ok = data[0] & 1 ? texturelist_read(t, s, nullptr, &names) : tileinfo_read(t, s, nullptr, &names);
  stream_close(s);
  require(t->tile_count >= 0 && t->tile_count <= MAX_TILES);
  require(ok == (t->tile_count > 0));
  require(names.count == t->tile_count);
  for (int i = 0; i < t->tile_count; i++)
    check_tile(t, i);
  treadmark_slots slots;
  int made = treadmark_slots_make(t, fake_image, &slots);
  require(made == (slots.count > 0));
  for (int i = 0; i < slots.count; i++)
    require(slots.places[i].x >= 0 && slots.places[i].y >= 0);
  for (int i = 0; i < MAX_TILES; i++)
    for (int k = 0; k < TILE_TREAD_TYPES; k++) {
      require(t->treadmark_types[i][k].tread_texture_name == nullptr);
      for (float uv : t->treadmark_types[i][k].tread_uv)
        require(finite_in(uv, 0, 1));
    }
  treadmark_slots_free(&slots);
  tile_texture_names_free(&names);
  return 0;
}
