// Names of a bike's art: name checks, model variants, map names, plate
// colours.
#include "bike/bike_art_names.h"

#include "core/paths.h"
#include "core/text.h"

#include <cstdio>
#include <cstring>

// Pure string work on the caller's buffers, with no state kept between calls. The name builders
// locate cut points as pointers into their inputs and pass the pieces to join, which checks the
// total length before copying, so a 0 return leaves out untouched. bike_variant_in_texture_folder
// is meant to take the result of bike_variant_name and move it beside the texture. Plate colours
// start from defaults that a complete entry in the info text overwrites.
const char *const bike_normal_map_endings[3] = {"_norm.seq", "_norm.png", "_norm.ppm"};
const char *const bike_specular_map_endings[3] = {"_spec.seq", "_spec.png", "_spec.ppm"};

int bike_art_name_ok(const char *name) {
  if (!name || name[0] != '@' || !search_name_is_safe(name + 1))
    return 0;
  // Stricter than the search folders ask: no ".." anywhere, no drive or
  // scheme prefix.
  return strstr(name, "..") == nullptr && strchr(name, ':') == nullptr;
}

static const char *file_part(const char *name) {
  const char *slash = strrchr(name, '/');
  return slash ? slash + 1 : name;
}

// Copies n bytes of a, then b and c whole, into out; 0 when it does not fit.
static int join(char *out, size_t size, const char *a, size_t n, const char *b, size_t nb, const char *c) {
  size_t nc = strlen(c);
  if (n + nb + nc + 1 > size)
    return 0;
  memcpy(out, a, n);
  memcpy(out + n, b, nb);
  // The extra byte is c's terminator, so out is terminated even when c is empty.
  memcpy(out + n + nb, c, nc + 1);
  return 1;
}

int bike_variant_name(const char *model, const char *texture, const char *ending, char *out, size_t size) {
  const char *tfile = file_part(texture);
  // For "x/my-red-a.png" dash points at "-red-a.png" and next at "-a.png", so the four bytes
  // "-red" are copied.
  const char *dash = strchr(tfile, '-');
  const char *next = dash ? strchr(dash + 1, '-') : nullptr;
  if (!next)
    return 0;
  const char *mfile = file_part(model);
  // Cutting at a dash replaces a variant the model name already carries: "@a-blue.zm" becomes
  // "@a-red.zm".
  const char *cut = strchr(mfile, '-');
  if (!cut)
    cut = strrchr(mfile, '.');
  if (!cut)
    return 0;
  return join(out, size, model, (size_t)(cut - model), dash, (size_t)(next - dash), ending);
}

int bike_variant_in_texture_folder(const char *variant, const char *texture, char *out, size_t size) {
  const char *slash = strrchr(texture, '/');
  if (!slash)
    return 0;
  const char *vfile = file_part(variant);
  if (*vfile == '@')
    vfile++;
  return join(out, size, texture, (size_t)(slash + 1 - texture), vfile, strlen(vfile), "");
}

int bike_replace_extension(const char *name, const char *suffix, char *out, size_t size) {
  // Searching only the file part keeps a dot in a folder name from counting as an extension.
  const char *dot = strrchr(file_part(name), '.');
  size_t n = dot ? (size_t)(dot - name) : strlen(name);
  return join(out, size, name, n, "", 0, suffix);
}

static void plate_color(const char *info, const char *key, uint8_t out[3]) {
  const char *at = info ? strstr(info, key) : nullptr;
  float c[3];
  if (!at || string_scan(at + strlen(key), "%f,%f,%f", &c[0], &c[1], &c[2]) != 3)
    return;
  for (int i = 0; i < 3; i++) {
    // Not-a-number counts as 0, as the clamp's lower end.
    float v = c[i] > 0 ? c[i] : 0;
    // Clamping precedes the cast because converting an out-of-range float to uint8_t is undefined;
    // 0.5 gives 127.
    v = v < 1 ? v : 1;
    out[i] = (uint8_t)(v * 255);
  }
}

void bike_number_colors(const char *info, uint8_t background[3], uint8_t foreground[3]) {
  background[0] = background[1] = background[2] = 255;
  foreground[0] = foreground[1] = foreground[2] = 0;
  plate_color(info, "[numberbackground:", background);
  plate_color(info, "[numberforeground:", foreground);
}

void bike_number_store(char out[8], const char *number) {
  size_t n = number ? strnlen(number, 7) : 0;
  memcpy(out, number ? number : "", n);
  out[n] = '\0';
}
