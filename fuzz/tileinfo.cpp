// The ground-material readers over fuzzed "tileinfo" and "texturelist"
// text, then the tread-mark slots built from what they read. Every tile
// they add must hold values the contacts, erosion and tread marks can use.
//
// A "tileinfo" line of an unknown keyword only warns: read again without
// those lines, the file must give the same tiles.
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
#include <string>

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

const char *const known_keys[] = {
    "addtile",           "name",           "texture",          "friction",          "slip_function",
    "roll_resist",       "roost",          "treadmark",        "erode_limit",       "erode_depth",
    "erode_lower",       "erode_upper",    "erode_displacement", "erode_radius",    "erode_inner_depth",
    "erode_inner_radius", "erode_min_slope", "erode_max_slope", "erode_off_speed",  "erode_on_speed",
    "erode_slip_lower",  "erode_slip_upper", "erode_slip_base_scale", "erode_slip_scale",
    "erode_downhill_scale", "erode_project_to_ground", "erode_lateral_scale", "erode_front_scale",
};

// The file without its lines of unknown keywords; false when the file has
// bytes that would make the reader's lines differ from a plain split at
// line feeds (NUL, carriage return, a line past the reader's buffer).
bool without_unknown_lines(const uint8_t *data, size_t size, std::string *out) {
  if (memchr(data, 0, size) || memchr(data, '\r', size))
    return false;
  for (size_t at = 0; at < size;) {
    const uint8_t *end = (const uint8_t *)memchr(data + at, '\n', size - at);
    size_t next = end ? (size_t)(end - data) + 1 : size;
    if (next - at > 1000)
      return false;
    std::string line((const char *)data + at, next - at);
    size_t k0 = line.find_first_not_of(" \t\n"), k1 = line.find_first_of(" \t\n", k0);
    bool keep = k0 == std::string::npos;
    if (!keep) {
      std::string key = line.substr(k0, k1 == std::string::npos ? std::string::npos : k1 - k0);
      for (const char *k : known_keys)
        keep = keep || key == k;
    }
    if (keep)
      *out += line;
    at = next;
  }
  return true;
}

void tiles_read_with_slots(terrain_record *t, const uint8_t *data, size_t size, int list, int *ok,
                           tile_texture_names *names, treadmark_slots *slots) {
  stream *s = stream_open_memory(data, size);
  if (!s)
    abort();
  *ok = list ? texturelist_read(t, s, nullptr, names) : tileinfo_read(t, s, nullptr, names);
  stream_close(s);
  treadmark_slots_make(t, fake_image, slots);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  static terrain_record *t = (terrain_record *)calloc(1, sizeof(terrain_record));
  if (!t)
    return 0;
  // Earlier inputs leave their tables; what matters is what this one adds.
  static terrain_record *before = (terrain_record *)calloc(1, sizeof(terrain_record));
  if (before)
    memcpy((void *)before, t, sizeof *t);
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

  // The same file without its unknown-keyword lines, from the same tables.
  static terrain_record *again = (terrain_record *)calloc(1, sizeof(terrain_record));
  std::string kept;
  if (again && !(data[0] & 1) && before && without_unknown_lines(data + 1, size - 1, &kept)) {
    memcpy((void *)again, before, sizeof *again);
    tile_texture_names names2 = {};
    treadmark_slots slots2;
    int ok2;
    tiles_read_with_slots(again, (const uint8_t *)kept.data(), kept.size(), 0, &ok2, &names2, &slots2);
    require(ok2 == ok && again->tile_count == t->tile_count && names2.count == names.count);
    for (int i = 0; i < t->tile_count; i++) {
      require(strcmp(again->tile_names[i], t->tile_names[i]) == 0);
      require((names.names[i] == nullptr) == (names2.names[i] == nullptr));
      require(!names.names[i] || strcmp(names.names[i], names2.names[i]) == 0);
      require(!memcmp(again->friction_coef[i], t->friction_coef[i], sizeof t->friction_coef[i]) &&
              !memcmp(again->friction_speed[i], t->friction_speed[i], sizeof t->friction_speed[i]) &&
              again->slip_function[i] == t->slip_function[i] &&
              !memcmp(again->roll_resist[i], t->roll_resist[i], sizeof t->roll_resist[i]) &&
              !memcmp(again->roll_resist_speed[i], t->roll_resist_speed[i], sizeof t->roll_resist_speed[i]) &&
              !memcmp(again->roost_types[i], t->roost_types[i], sizeof t->roost_types[i]) &&
              !memcmp(again->treadmark_types[i], t->treadmark_types[i], sizeof t->treadmark_types[i]) &&
              !memcmp(&again->erode_params[i], &t->erode_params[i], sizeof t->erode_params[i]));
    }
    treadmark_slots_free(&slots2);
    tile_texture_names_free(&names2);
  }
  treadmark_slots_free(&slots);
  tile_texture_names_free(&names);
  return 0;
}
