// Statues: placed models with their textures and collision shapes.
#include "game/statue.h"

#include "core/app.h"
#include "core/console.h"
#include "core/mem.h"
#include "core/paths.h"
#include "core/text.h"
#include "state/game_state.h"
#include "render/model.h"
#include "render/tex.h"
#include "terrain/sphere_set.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Builds statues and keeps them in game_state.statues, and checks the names scripts give.
// statue_add loads the model, texture maps and collision shape, sets height and orientation from
// the terrain, and appends the record; the index it returns is what statue_at takes. The terrain
// should be loaded first, since without one the ground counts as height 0. Each record owns its
// shape and pose buffers, so statues_free releases them before the array goes.
constexpr float TWO_PI = 6.2831853f;
constexpr float FACING_ANGLE = 3.25f;  // at or above: turns toward the viewer

// A missing name may be given as null, as empty text or as the word "null".
int named(const char *name) { return name && name[0] && strcmp(name, "null") != 0; }

// tex_load of name with the part from `from` on replaced by each candidate
// in turn; the first that loads.
int32_t first_variant(const char *name, const char *from, const char *const candidates[3]) {
  char buffer[2048];
  // from must point into name; the characters before it are kept.
  size_t keep = (size_t)(from - name);
  for (int i = 0; i < 3; i++) {
    if (keep + strlen(candidates[i]) + 1 > sizeof buffer)
      return 0;
    memcpy(buffer, name, keep);
    strcpy(buffer + keep, candidates[i]);
    if (int32_t id = (int32_t)tex_load(buffer))
      return id;
  }
  return 0;
}

// The normal ("_norm") or specular ("_spec") map of a statue's texture:
// beside the texture, else beside the model.
int32_t side_map(const char *texture, const char *model, const char *kind) {
  char c[3][64];
  const char *candidates[3] = {c[0], c[1], c[2]};
  // The kind goes before a "-repeat" ending, so that stays last: "wall-repeat.png" with "_norm"
  // tries "wall_norm-repeat.seq", then .png and .ppm. "wall.png" tries "wall_norm.seq" first.
  const char *from = nullptr;
  if (string_ends_with(texture, "-repeat.png") || string_ends_with(texture, "-repeat.ppm") ||
      string_ends_with(texture, "-repeat.seq")) {
    from = strrchr(texture, '-');
    snprintf(c[0], sizeof c[0], "%s-repeat.seq", kind);
    snprintf(c[1], sizeof c[1], "%s-repeat.png", kind);
    snprintf(c[2], sizeof c[2], "%s-repeat.ppm", kind);
  } else {
    from = strrchr(texture, '.');
    snprintf(c[0], sizeof c[0], "%s.seq", kind);
    snprintf(c[1], sizeof c[1], "%s.png", kind);
    snprintf(c[2], sizeof c[2], "%s.ppm", kind);
  }
  if (!from)
    return 0;
  if (int32_t id = first_variant(texture, from, candidates))
    return id;
  // Rebuilt because the candidates may still carry "-repeat", which is not used beside the model.
  snprintf(c[0], sizeof c[0], "%s.seq", kind);
  snprintf(c[1], sizeof c[1], "%s.png", kind);
  snprintf(c[2], sizeof c[2], "%s.ppm", kind);
  const char *dot = strrchr(model, '.');
  return dot ? first_variant(model, dot, candidates) : 0;
}

void place(statue *s) {
  s->y = track_ground_height(game_state.terrain, s->x, s->z) + s->height;
  // A statue that turns toward the viewer has no fixed heading, so it gets the identity and
  // ignores the slope.
  if (s->angle >= FACING_ANGLE) {
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    memcpy(s->orientation, identity, sizeof identity);
  } else {
    object_orient_on_terrain(s->orientation, s->x, s->z, s->angle);
  }
}

int hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that passed hex_digit. Setting bit 0x20 makes letters lower case: 'B' gives
// 11.
int hex_value(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

}  // namespace

// Splits off a "#rrggbb#" prefix: "#ff8000#@a" gives 255, 128, 0 and returns "@a". Without a
// complete prefix the name comes back whole and rgb is not written.
const char *name_after_tint(const char *name, uint8_t rgb[3]) {
  if (!name || strlen(name) <= 7 || name[0] != '#' || name[7] != '#')
    return name;
  for (int i = 1; i < 7; i++)
    if (!hex_digit(name[i]))
      return name;
  if (rgb)
    for (int i = 0; i < 3; i++)
      rgb[i] = (uint8_t)(hex_value(name[1 + 2 * i]) * 16 + hex_value(name[2 + 2 * i]));
  return name + 8;
}

int script_name_ok(const char *name, int tint) {
  if (!name)
    return 0;
  // Accepts an optional tint, an optional '!', then a required '@'. With tint 0 a colour prefix
  // fails at the '@' test.
  const char *p = tint ? name_after_tint(name, nullptr) : name;
  if (*p == '!')
    p++;
  if (*p != '@')
    return 0;
  p++;
  if (!search_name_is_safe(p))
    return 0;
  // The cast keeps bytes above 127 from counting as negative, and so as control characters, where
  // char is signed.
  for (; *p; p++)
    if (*p == ':' || (unsigned char)*p < 32 || *p == 127)
      return 0;
  return 1;
}

float track_ground_height(const terrain_record *terrain, float x, float z) {
  return terrain ? terrain_height_at(terrain, x, z) : 0.0f;
}

void object_orient_on_terrain(float out[9], float x, float z, float angle) {
  float n[3] = {0, 1, 0};
  // At or below minus a full turn the up axis stays vertical, so the object stands upright on a
  // slope. Otherwise the normal comes from the height change one unit along x and z: ground rising
  // 1 per unit of x gives (-1, 1, 0) before normalizing.
  if (angle > -TWO_PI) {
    const terrain_record *t = game_state.terrain;
    float h0 = track_ground_height(t, x, z);
    n[0] = h0 - track_ground_height(t, x + 1, z);
    n[2] = h0 - track_ground_height(t, x, z + 1);
    vec3_normalize(n);
  }
  float d[3] = {std::cos(angle), 0, -std::sin(angle)};
  // third = unit(d x n), first = n x third
  float third[3] = {d[1] * n[2] - d[2] * n[1], d[2] * n[0] - d[0] * n[2], d[0] * n[1] - d[1] * n[0]};
  vec3_normalize(third);
  float first[3] = {n[1] * third[2] - n[2] * third[1], n[2] * third[0] - n[0] * third[2],
                    n[0] * third[1] - n[1] * third[0]};
  // The axes become the columns of a row-by-row matrix. Flat ground and angle 0 give the identity.
  for (int r = 0; r < 3; r++) {
    out[r * 3 + 0] = first[r];
    out[r * 3 + 1] = n[r];
    out[r * 3 + 2] = third[r];
  }
}

int32_t statue_add(float x, float height, float z, float angle, const char *model, const char *texture,
                   const char *shape) {
  growable_array &all = game_state.statues;
  // The array is set up on first use. One that already holds elements of another size is refused.
  if (all.elem_size != (int32_t)sizeof(statue) && (all.count > 0 || !arr_init(&all, sizeof(statue))))
    return -1;
  statue s = {};
  s.x = x;
  s.z = z;
  s.height = height;
  s.angle = angle;
  // For these statues the angle encodes a distance as a power of two: 5 gives 32.
  s.facing_distance = angle >= FACING_ANGLE ? std::exp2(angle) : 0.0f;
  // Headless (no window: tests, benchmarks) a statue is its shape alone;
  // there is no GL to take its model and textures.
  if (named(model) && app_window()) {
    s.model = model_load(model);
    if (s.model && named(texture)) {
      s.texture = (int32_t)tex_load(texture);
      s.normal_texture = side_map(texture, model, "_norm");
      s.specular_texture = side_map(texture, model, "_spec");
    }
  }
  if (named(shape)) {
    s.shape = sphere_set_instance(shape);
    // A missing shape only warns; the statue is still added, without collision.
    if (!s.shape) {
      char message[1024];
      snprintf(message, sizeof message, "Warning: missing shape file %.900s", shape);
      console_print(message);
    }
  }
  place(&s);
  // No record took over the shape, so it is freed here.
  if (!arr_append(&all, &s)) {
    mem_free(s.shape);
    return -1;
  }
  return all.count - 1;
}

void statue_place_on_terrain(statue *s) { place(s); }

// Frees only what the record owns and leaves it in the array, so other indices don't shift. Model
// and texture ids are left alone.
void statue_release(statue *s) {
  mem_free(s->shape);
  mem_free(s->pose_a);
  mem_free(s->pose_b);
  mem_free(s->pose_rotations);
  s->shape = nullptr;
  s->pose_a = s->pose_b = s->pose_rotations = nullptr;
  s->pose_bones = 0;
}

statue *statue_at(int32_t i) {
  growable_array &all = game_state.statues;
  // The size test also covers an array that statue_add has not set up yet.
  if (i < 0 || i >= all.count || all.elem_size != (int32_t)sizeof(statue))
    return nullptr;
  return (statue *)arr_at(&all, i);
}

void statues_free() {
  for (int32_t i = 0; i < game_state.statues.count; i++)
    if (statue *s = statue_at(i))
      statue_release(s);
  arr_free(&game_state.statues);
}
