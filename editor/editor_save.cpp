// Saving the edited track and exporting it as a POV-Ray scene.
#include "editor/editor_save.h"

#include "core/console.h"
#include "core/mem.h"
#include "core/stream.h"
#include "core/text.h"
#include "editor/editor_gradient.h"
#include "editor/editor_objects.h"
#include "editor/editor_state.h"
#include "game/billboard.h"
#include "game/statue.h"
#include "game/timing_gates.h"
#include "game/track_objects.h"
#include "render/model.h"
#include "render/tex.h"
#include "state/game_state.h"
#include "terrain/terrain.h"
#include "terrain/terrain_save.h"

#include <cctype>
#include <cstdio>
#include <cstring>

void editor_save() {
  editor_state_record &e = editor_state;
  // No track: nowhere to save to.
  if (!e.terrain || !game_state.track_folder) {
    e.status = "Save failed!";
    return;
  }
  // Every writer runs even after a failure, so as much as can be saved is.
  int ok = billboards_save();
  ok &= timing_gates_save();
  ok &= terrain_save(e.terrain);
  ok &= statues_save();
  ok &= editor_save_edinfo();
  if (!ok) {
    e.status = "Save failed!";
    return;
  }
  if (e.terrain)
    e.terrain->dirty_flags &= ~EDITOR_CHANGED_UNSAVED;
  e.status = "Saved!";
}

// ---------------------------------------------------------------- identifiers

// POV-Ray's reserved words that a model file name may plausibly spell,
// and the three names the export declares itself.
static const char *const pov_words[] = {
    "abs", "all", "alpha", "ambient", "and", "angle", "area_light", "array", "background", "bicubic_patch",
    "billboards", "black_hole", "blob", "blue", "blur_samples", "bounded_by", "box", "brick", "bump_map",
    "bumps", "camera", "case", "checker", "clipped_by", "clock", "color", "colour", "cone", "cubic", "cylinder",
    "debug", "declare", "default", "difference", "diffuse", "direction", "disc", "else", "end", "error",
    "exp", "false", "finish", "fog", "for", "function", "global_settings", "gradient", "granite", "green",
    "ground", "height_field", "if", "ifdef", "image_map", "include", "interior", "intersection", "isosurface",
    "julia_fractal", "lathe", "light_source", "local", "location", "look_at", "macro", "material", "matrix",
    "max", "media", "merge", "mesh", "mesh2", "min", "no", "normal", "object", "off", "on", "pattern", "photons",
    "pi", "pigment", "plane", "png", "poly", "polygon", "ppm", "prism", "quadric", "quartic", "radiosity",
    "rainbow", "red", "reflection", "rgb", "rgbf", "rgbt", "rotate", "scale", "sky", "sky_sphere", "smooth",
    "smooth_triangle", "sor", "sphere", "spline", "spotlight", "statues", "superellipsoid", "switch", "t",
    "text", "texture", "torus", "translate", "triangle", "true", "u", "union", "uv_mapping", "v", "version",
    "warning", "while", "x", "y", "yes", "z",
};

int pov_reserved(const char *word) {
  for (const char *w : pov_words)
    if (strcmp(w, word) == 0)
      return 1;
  return 0;
}

void pov_identifier(char *out, size_t capacity, const char *name) {
  if (!out || capacity < 2)
    return;
  if (!name)
    name = "";
  if (name[0] == '@')
    name++;
  const char *start = strrchr(name, '/');
  if (!start)
    start = name;
  const char *end = strrchr(start, '.');
  if (!end)
    end = start + strlen(start);
  size_t n = 0;
  if (start < end && isdigit((unsigned char)*start))
    out[n++] = '_';
  for (const char *p = start; p < end && n + 1 < capacity; p++)
    out[n++] = isalnum((unsigned char)*p) ? *p : '_';
  if (n == 0)
    out[n++] = '_';
  out[n] = 0;
}

int pov_write_identifier(stream *s, const char *name) {
  char id[300];
  pov_identifier(id, sizeof id, name);
  return stream_puts(s, id) >= 0;
}

// ---------------------------------------------------------------- "track.pov"

// 1 when id is reserved or given to one of the first upto names.
static int pov_id_taken(char (*ids)[POV_IDENTIFIER_BYTES], const char *const *names, int32_t upto, const char *id) {
  if (pov_reserved(id))
    return 1;
  for (int32_t j = 0; j < upto; j++)
    if (names[j] && strcmp(ids[j], id) == 0)
      return 1;
  return 0;
}

void pov_model_identifiers(const char *const *names, int32_t count, char (*ids)[POV_IDENTIFIER_BYTES]) {
  for (int32_t i = 0; i < count; i++) {
    char *id = ids[i];
    id[0] = 0;
    if (!names[i])
      continue;
    int32_t same = -1;
    for (int32_t j = 0; j < i && same < 0; j++)
      if (names[j] && strcmp(names[j], names[i]) == 0)
        same = j;
    if (same >= 0) {
      memcpy(id, ids[same], POV_IDENTIFIER_BYTES);
      continue;
    }
    char base[POV_IDENTIFIER_BYTES - 16];
    pov_identifier(base, sizeof base, names[i]);
    snprintf(id, POV_IDENTIFIER_BYTES, "%s", base);
    for (int k = 2; pov_id_taken(ids, names, i, id); k++)
      snprintf(id, POV_IDENTIFIER_BYTES, "%s_%d", base, k);
  }
}

namespace {

enum { POV_ID_BYTES = POV_IDENTIFIER_BYTES };

// One identifier per statue's model (empty for a statue without one).
struct pov_export {
  growable_array ids;  // of char[POV_ID_BYTES], one per statue
  growable_array names;  // of const char *, the statues' model names
  int ok;
};

char *statue_id(pov_export *x, int32_t i) { return (char *)arr_at(&x->ids, i); }

int write_statues(stream *s, pov_export *x) {
  int32_t count = game_state.statues.count;
  if (count <= 0)
    return 1;
  int ok = 1;
  // Each model once, at its first statue.
  for (int32_t i = 0; i < count; i++) {
    const statue *st = statue_at(i);
    if (!st->model)
      continue;
    int first = 1;
    for (int32_t j = 0; j < i && first; j++)
      if (statue_at(j)->model && strcmp(model_name(statue_at(j)->model), model_name(st->model)) == 0)
        first = 0;
    if (!first)
      continue;
    ok &= stream_printf(s, "#declare %s = ", statue_id(x, i)) >= 0;
    model_export_pov(st->model, s);
  }
  ok &= stream_puts(s, "#declare statues = union {\n") >= 0;
  for (int32_t i = 0; i < count; i++) {
    const statue *st = statue_at(i);
    if (!st->model)
      continue;
    ok &= stream_printf(s, "\tobject {\n\t\t%s\n", statue_id(x, i)) >= 0;
    const char *texture = st->texture ? tex_name((GLuint)st->texture) : nullptr;
    if (texture && texture[0]) {
      if (texture[0] == '@')
        texture++;
      size_t n = strlen(texture);
      const char *type = n > 4 && strcmp(texture + n - 4, ".ppm") == 0 ? "ppm" : "png";
      ok &= stream_printf(s,
                          "\t\ttexture { uv_mapping pigment { image_map { %s \"%s\"} } scale <1,-1,1> }\n",
                          type, texture) >= 0;
    }
    const float *m = st->orientation;
    ok &= stream_printf(s, "\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,0>\n", m[0], m[3], m[6], m[1], m[4], m[7],
                        m[2], m[5], m[8]) >= 0;
    ok &= stream_printf(s, "\t\ttranslate <%f,%f,%f>\n\t}\n", st->x, st->y, st->z) >= 0;
  }
  ok &= stream_puts(s, "}\n") >= 0;
  return ok;
}

int write_billboards(stream *s) {
  int ok = stream_puts(s, "#declare billboards = union {\n") >= 0;
  for (int32_t i = editor_first_billboard(); i < game_state.billboards.count; i++) {
    const billboard *b = billboard_at(i);
    const char *texture = b->texture ? tex_name((GLuint)b->texture) : nullptr;
    if (!texture || !texture[0])
      continue;
    // The texture's name is a macro the including scene defines.
    ok &= stream_puts(s, "object {\n\t") >= 0;
    ok &= pov_write_identifier(s, texture);
    ok &= stream_printf(s, "()\n\ttranslate <%f,%f,%f>\n}\n", b->x, b->y, b->z) >= 0;
  }
  ok &= stream_puts(s, "}\n") >= 0;
  return ok;
}

int write_ground(stream *s) {
  const terrain_record *t = editor_state.terrain;
  float extent = t ? t->extent : 0.0f, low = t ? t->height_min : 0.0f, high = t ? t->height_max : 0.0f;
  return stream_printf(s,
                       "#declare ground = height_field {\n\tpng \"terrain.png\"\n\tscale <1, 1, -1>\n"
                       "\ttranslate <0, 0, 1>\n\tscale <%f,%f,%f>\n\ttranslate <0,%f,0>\n}\n",
                       extent, high - low, extent, low) >= 0;
}

int write_pov(stream *s, void *context) {
  pov_export *x = (pov_export *)context;
  return write_statues(s, x) & write_billboards(s) & write_ground(s) & x->ok;
}

}  // namespace

void editor_export_pov() {
  editor_state_record &e = editor_state;
  pov_export x = {};
  int32_t count = game_state.statues.count;
  x.ok = arr_init(&x.ids, POV_ID_BYTES) && arr_init(&x.names, (int32_t)sizeof(const char *));
  for (int32_t i = 0; i < count && x.ok; i++) {
    const statue *s = statue_at(i);
    const char *name = s->model ? model_name(s->model) : nullptr;
    x.ok = arr_append(&x.ids, nullptr) && arr_append(&x.names, &name);
  }
  if (x.ok)
    pov_model_identifiers((const char *const *)x.names.data, count, (char(*)[POV_ID_BYTES])x.ids.data);
  char name[1200];
  snprintf(name, sizeof name, "@%s/track.pov", game_state.track_folder ? game_state.track_folder : "");
  int ok = x.ok && game_state.track_folder && stream_save_replacing(name, write_pov, &x);
  arr_free(&x.ids);
  arr_free(&x.names);
  e.status = ok ? "Pov!" : "Pov failed!";
}
