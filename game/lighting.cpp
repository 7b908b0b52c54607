#include "game/lighting.h"

#include "core/console.h"
#include "core/stream.h"
#include "state/game_state.h"
#include "game/loading.h"
#include "render/gl.h"
#include "render/model.h"
#include "render/tex.h"

#include <cmath>
#include <cstring>

float fog_color[3] = {1, 1, 1};
float fog_density;
growable_array lens_flares;

namespace {

const lighting_record lighting_defaults = {{1, 1, 1}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f},
                                           0.25f,     5000,      0};

// Keys of the sky ids, in the order of game_state.sky_textures, and the
// images that stand in for the ones a track does not name.
const char *const sky_keys[6] = {"sky_n", "sky_e", "sky_s", "sky_w", "sky_u", "sky_env"};
const char *const sky_defaults[6] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm",
                                     "@sky-w.ppm", "@sky-u.ppm", "@sky-env.ppm"};

const char loading_text[] = "Loading lighting";

// The flare the element lines are building.
lens_flare pending;

void begin_flare() {
  memset(&pending, 0, sizeof pending);
  pending.kind = LENS_FLARE_DIRECTION;
  for (int i = 0; i < LENS_FLARE_ELEMENTS; i++) {
    pending.color[i][0] = pending.color[i][1] = pending.color[i][2] = 1;
    pending.size[i] = 1;
  }
}

// Numbers that read: the first n of r, cut at the first one that is not
// finite ("inf" and "nan" read as numbers, but light, fog and flares made
// of them would poison every pixel they touch).
int finite_prefix(const float *r, int n) {
  int i = 0;
  while (i < n && std::isfinite(r[i]))
    i++;
  return i;
}

// " [ %f %f %f ] ": the components that read replace those of v.
void read_vector(const char *value, float *v) {
  float r[3];
  int n = finite_prefix(r, string_scan(value, " [ %f %f %f ] ", &r[0], &r[1], &r[2]));
  for (int i = 0; i < n && i < 3; i++)
    v[i] = r[i];
}

void add_element(const char *value) {
  float a, b, r, g, bl, size;
  char name[1024];
  if (string_scan(value, " [ %f %f ] [ %f %f %f ] %f %1023s", &a, &b, &r, &g, &bl, &size, name) != 7)
    return;
  const float numbers[6] = {a, b, r, g, bl, size};
  if (finite_prefix(numbers, 6) != 6)
    return;
  if (pending.element_count >= LENS_FLARE_ELEMENTS)
    return;
  int i = pending.element_count++;
  pending.placement[i][0] = a, pending.placement[i][1] = b;
  pending.color[i][0] = r, pending.color[i][1] = g, pending.color[i][2] = bl;
  pending.size[i] = size;
  pending.texture[i] = (int32_t)tex_load(name);
}

void end_flare(const char *value, int kind) {
  read_vector(value, pending.source);
  pending.kind = kind;
  arr_append(&lens_flares, &pending);
  begin_flare();
}

// Splits a line into key and value in place: the key from the first
// character that is not a space or tab to the next one that is (a line
// without one keeps its line end in the key), the value after more blanks
// with trailing white space cut. 0 for a line that ends among its leading
// blanks.
int split_line(char *line, char **key, char **value) {
  char *p = line + strspn(line, " \t");
  if (!*p)
    return 0;
  *key = p;
  p += strcspn(p, " \t");
  if (*p) {
    *p++ = 0;
    p += strspn(p, " \t");
  }
  *value = p;
  size_t n = strlen(p);
  while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t' || p[n - 1] == '\n' || p[n - 1] == '\r' ||
                   p[n - 1] == '\v' || p[n - 1] == '\f'))
    p[--n] = 0;
  return 1;
}

// Applies one key; 0 when the key is unknown.
int apply_key(const char *key, const char *value) {
  lighting_record &l = lighting;
  if (!strcmp(key, "sun_vector"))
    read_vector(value, l.sun_vector);
  else if (!strcmp(key, "sun_color"))
    read_vector(value, l.sun_color);
  else if (!strcmp(key, "ambient"))
    read_vector(value, l.ambient);
  else if (!strcmp(key, "global_ambient"))
    read_vector(value, l.global_ambient);
  else if (!strcmp(key, "flare_element"))
    add_element(value);
  else if (!strcmp(key, "flare_point"))
    end_flare(value, LENS_FLARE_POINT);
  else if (!strcmp(key, "flare_vector"))
    end_flare(value, LENS_FLARE_DIRECTION);
  else if (!strcmp(key, "fog")) {
    float r, g, b, d;
    if (string_scan(value, " [ %f %f %f ] %f ", &r, &g, &b, &d) == 4) {
      const float numbers[4] = {r, g, b, d};
      if (finite_prefix(numbers, 4) == 4)
        fog_color[0] = r, fog_color[1] = g, fog_color[2] = b, fog_density = d;
    }
  } else if (!strcmp(key, "dynamic_lighting")) {
    int v = 0;
    l.dynamic_lighting = string_scan(value, "%d", &v) == 1 && v > 0;
  } else if (!strcmp(key, "near_plane"))
    string_scan(value, "%f", &l.near_plane);
  else if (!strcmp(key, "far_plane"))
    string_scan(value, "%f", &l.far_plane);
  else {
    for (int i = 0; i < 6; i++)
      if (!strcmp(key, sky_keys[i])) {
        game_state.sky_textures[i] = (int32_t)tex_load(value);
        return 1;
      }
    return 0;
  }
  return 1;
}

}  // namespace

void lighting_reset() {
  lighting = lighting_defaults;
  for (int i = 0; i < 6; i++)
    game_state.sky_textures[i] = 0;
  fog_density = 0;
  if (!lens_flares.data)
    arr_init(&lens_flares, sizeof(lens_flare));
  lens_flares.count = 0;
  begin_flare();
}

int lighting_read(stream *s) {
  lighting_reset();
  char line[1024];
  while (stream_read_line(s, line, sizeof line)) {
    char *key, *value;
    if (!split_line(line, &key, &value))
      continue;
    if (!apply_key(key, value)) {
      char message[1100], quote[STRING_QUOTE_BYTES];
      string_format(message, sizeof message, "Error reading lighting: Unknown identifier '%s'\n",
                    string_quote(key, quote));
      console_print(message);
      return 0;
    }
  }
  return 1;
}

void lighting_finish() {
  lighting_record &l = lighting;
  // NaN from a bad number fails every comparison: it takes the lower limit.
  if (!(l.near_plane >= 1.0f / 1024))
    l.near_plane = 1.0f / 1024;
  if (l.near_plane > 0.875f)
    l.near_plane = 0.875f;
  if (!(l.far_plane >= l.near_plane))
    l.far_plane = l.near_plane;
  else if (l.far_plane > 1048576)
    l.far_plane = 1048576;
  // A zero or unreadable sun has no direction: the default one stands in.
  double length = sqrt((double)l.sun_vector[0] * l.sun_vector[0] + (double)l.sun_vector[1] * l.sun_vector[1] +
                       (double)l.sun_vector[2] * l.sun_vector[2]);
  if (!(length > 1e-30 && length < 1e30)) {
    memcpy(l.sun_vector, lighting_defaults.sun_vector, sizeof l.sun_vector);
    length = std::sqrt(3.0);
  }
  // Scaled in double: the squares of components near 1e30 overflow a float.
  for (float &c : l.sun_vector)
    c = (float)(c / length);
  for (int i = 0; i < 6; i++)
    if (!game_state.sky_textures[i])
      game_state.sky_textures[i] = (int32_t)tex_load(sky_defaults[i]);
  lighting_apply();
}

void lighting_apply() {
  static const int programs[3] = {GL_SLOT_NORM_SPEC_LIT, GL_SLOT_TERRAIN, GL_SLOT_UNLIT};
  for (int slot : programs) {
    gl_use_program(slot);
    gl_set_fog_density(fog_density);
    gl_set_fog_color(fog_color);
  }
  for (int i = 0; i < 3; i++) {
    model_light.ambient[i] = lighting.ambient[i];
    model_light.global_ambient[i] = lighting.global_ambient[i];
    model_light.sun_color[i] = lighting.sun_color[i];
  }
}

void lighting_load(const char *path) {
  stream *s = stream_open(path, "rb");
  if (!s) {
    // No file: the defaults, and still a unit sun, skies and this track's
    // (lack of) fog in the programs rather than the last track's.
    lighting_reset();
    lighting_finish();
    return;
  }
  loading_status(loading_text);
  lighting_read(s);
  stream_close(s);
  lighting_finish();
  loading_done(loading_text);
}
