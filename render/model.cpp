// The model registry, levels of detail and drawing (see model.h).
#include "render/model.h"

#include "core/console.h"
#include "core/file_index.h"
#include "core/mem.h"
#include "core/stream.h"
#include "core/text.h"
#include "render/gl.h"
#include "render/imm.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Loads models on request, keeps one shared record per name, and draws or exports them. A request
// first searches the list, then reads the file, registers it and, for "@" names, chains farther
// levels behind the first mesh. Two links run through a record: lod_next leads to coarser levels,
// next_mesh to further meshes of one level. Drawing picks a level by camera distance and then
// walks its meshes, so the camera position, settings and light must be set beforehand. The shared
// generation number decides what model_flush frees, so it has to change before a track's models
// are requested and the flush has to follow.
int32_t model_generation;
float model_opacity = 1;
int32_t model_specular_flag;
model_settings_record model_settings = {1, 0, 0, 0};
float model_camera_position[3];
model_light_settings model_light;

// First meshes in load order; levels of detail hang off them.
static growable_array s_models;

// The list stores pointers, hence the double dereference: a flush shifts the slots, but the
// records stay where they are.
static model_record *model_at(int32_t i) { return *(model_record **)arr_at(&s_models, i); }

int model_count() { return s_models.count; }

// ---------------------------------------------------------------- finding

// Equal when A-Z are taken as a-z; nothing else is folded.
static int same_ignoring_case(const char *a, const char *b) {
  for (;; a++, b++) {
    int ca = *a >= 'A' && *a <= 'Z' ? *a + 32 : *a;
    int cb = *b >= 'A' && *b <= 'Z' ? *b + 32 : *b;
    // A shorter string shows up here as 0 against a letter, so neither string is read past its
    // end.
    if (ca != cb)
      return 0;
    if (!ca)
      return 1;
  }
}

model_record *model_find(const char *name) {
  // The first match in load order wins, whether it is exact or differs in case only.
  for (int32_t i = 0; i < s_models.count; i++) {
    model_record *m = model_at(i);
    int exact = strcmp(m->name, name) == 0;
    if (!exact && !same_ignoring_case(m->name, name))
      continue;
    if (!exact) {
      char text[1024];
      string_format(text, sizeof text, "Warning: case mismatch on '%.900s'", name);
      console_print(text);
    }
    // A permanent model stays permanent: start-up code keeps pointers to
    // such models for the whole run, and re-stamping it would let the
    // next track change free it under them.
    if (m->generation != 0)
      m->generation = model_generation;
    return m;
  }
  return nullptr;
}

const char *model_name(const model_record *model) { return model->name; }

int model_has_reflection(const model_record *model) { return model_settings.reflections != 0 && model->reflection; }

// ---------------------------------------------------------------- levels of detail

int model_lod_suffix(const char *name, const char *stem, float *n) {
  size_t stem_length = strlen(stem);
  if (strncmp(name, stem, stem_length) != 0 || strncmp(name + stem_length, "_lod", 4) != 0)
    return 0;
  const char *start = name + stem_length + 4, *p = start;
  if (*p == '+' || *p == '-')
    p++;
  // Demanding a digit, or a point and a digit, keeps out "_lodinf" and "_lodnan", which strtof
  // would accept and which would upset the sorted chain. With stem "cone", "cone_lod-1.5.zm" gives
  // -1.5.
  if (!(isdigit((unsigned char)p[0]) || (p[0] == '.' && isdigit((unsigned char)p[1]))))
    return 0;
  // Decimal only: strtof would also read "0x..." as hexadecimal, where a
  // decimal reader stops at the "x".
  *n = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') ? 0 : strtof(start, nullptr);
  return 1;
}

// Inserts a level into the model's chain, kept sorted by distance; a level
// goes before one of equal distance, and never before the model itself.
static void insert_level(model_record *model, model_record *level) {
  model_record *p = model;
  // Looks only at the record after p, so the model itself stays the head. With levels at 32 and
  // 128, a new 64 stops behind 32, because 128 is not below 64.
  while (p->lod_next && p->lod_next->lod_distance < level->lod_distance)
    p = p->lod_next;
  level->lod_next = p->lod_next;
  p->lod_next = level;
}

static void load_levels(model_record *model, const char *name) {
  const char *dot = strrchr(name, '.');
  if (!dot)
    return;
  char stem[1024];
  // Drops the "@" and the last extension: "@cone.zm" gives "cone". The caller has checked for the
  // "@", so the dot lies at name + 1 or later and the length cannot go negative.
  size_t stem_length = (size_t)(dot - (name + 1));
  if (stem_length >= sizeof stem)
    return;
  memcpy(stem, name + 1, stem_length);
  stem[stem_length] = 0;
  const char **names = file_index_build();
  for (int i = 0; names && names[i]; i++) {
    float n;
    if (!model_lod_suffix(names[i], stem, &n))
      continue;
    char companion[1100];
    string_format(companion, sizeof companion, "@%s", names[i]);
    size_t length = strlen(companion);
    // The level is requested without its compression ending: "cone_lod5.zm.gz" becomes
    // "@cone_lod5.zm".
    if (length > 3 && strcmp(companion + length - 3, ".gz") == 0)
      companion[length - 3] = 0;
    // Read directly, not through model_load, so a level is neither registered nor counted; the
    // chain is its only owner. One that fails to read is skipped and the others still load.
    model_record *level = model_read_file(companion);
    if (!level)
      continue;
    // e^(n ln 2) is 2^n: 5 gives 32 feet, 0 gives 1 and -1 gives 0.5.
    level->lod_distance = expf(n * logf(2.0f));
    insert_level(model, level);
  }
}

model_record *model_load(const char *name) {
  if (!s_models.data && !arr_init(&s_models, sizeof(model_record *)))
    return nullptr;
  // A hit also moves a model of an older track into the current generation, which is what saves it
  // from the next model_flush(0).
  if (model_record *found = model_find(name))
    return found;
  model_record *model = model_read_file(name);
  if (!model)
    return nullptr;
  model->lod_distance = 0;
  // Has to be null before load_levels, since insert_level follows this link.
  model->lod_next = nullptr;
  model->generation = model_generation;
  // Registered before its levels are read, so on failure there is only this one record to free.
  if (!arr_append(&s_models, &model)) {
    model_free(model);
    return nullptr;
  }
  if (name[0] == '@')
    load_levels(model, name);
  return model;
}

// Compares squares to avoid a square root, which is why the scale enters twice. With scale 1, bias
// 0, levels at 32 and 128 and the camera 100 feet away, d2 is 10000: 1024 is reached, 16384 is
// not, so the level at 32 is drawn. A bias of 40 turns 128 into 88, whose square 7744 is reached,
// so the coarser level comes in sooner.
const model_record *model_choose_level(const model_record *model, const float *position) {
  float d[3] = {position[0] - model_camera_position[0], position[1] - model_camera_position[1],
                position[2] - model_camera_position[2]};
  float scale = model_settings.lod_scale;
  float d2 = (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) * scale * scale;
  const model_record *chosen = model;
  for (const model_record *level = model->lod_next; level; level = level->lod_next) {
    // A level the bias brings to zero or below counts as reached. The sign needs its own test
    // because squaring loses it: -8 would act like 8. Stopping at the first level not reached
    // relies on the ascending order of the chain.
    float D = level->lod_distance - model_settings.lod_bias;
    if (D > 0 && D * D > d2)
      break;
    chosen = level;
  }
  return chosen;
}

// ---------------------------------------------------------------- drawing

void model_draw_mesh_plain(const model_record *mesh) {
  render_counters.polygons += mesh->triangle_count;
  qzglBindVertexArray(mesh->vertex_array);
  // The null pointer is offset 0 in the index buffer that the vertex array remembers.
  qzglDrawElements(GL_TRIANGLES, 3 * mesh->triangle_count, GL_UNSIGNED_INT, nullptr);
  // Unbound so that a later index buffer binding does not end up in this mesh's vertex array.
  qzglBindVertexArray(0);
}

static void set_material(const model_record *mesh) {
  // The material field is either a marker or a shininess. Emissive meshes put their own colour in
  // the ambient term and black in the others, so the sun adds nothing to them.
  if (mesh->material == MODEL_MATERIAL_EMISSIVE) {
    const float ambient[4] = {mesh->red, mesh->green, mesh->blue, model_opacity};
    const float black[3] = {0, 0, 0};
    gl_set_ambient(ambient);
    gl_set_diffuse(black);
    gl_set_specular_color(black);
    gl_set_shininess(1);
    return;
  }
  const model_light_settings &l = model_light;
  const float ambient[4] = {l.ambient[0] + l.global_ambient[0], l.ambient[1] + l.global_ambient[1],
                            l.ambient[2] + l.global_ambient[2], model_opacity};
  gl_set_ambient(ambient);
  gl_set_diffuse(l.sun_color);
  // Without a specular map the white default stands in for it, so the
  // mesh colour has to carry the specular tint itself.
  if (model_specular_flag) {
    gl_set_specular_color(l.sun_color);
  } else {
    // A sun red of 0.8 on a mesh red of 0.5 gives 0.4.
    const float specular[3] = {l.sun_color[0] * mesh->red, l.sun_color[1] * mesh->green,
                               l.sun_color[2] * mesh->blue};
    gl_set_specular_color(specular);
  }
  // Shininess has a floor: 0.05 becomes 0.125, while 20 stays 20.
  gl_set_shininess(mesh->material > 0.125f ? mesh->material : 0.125f);
}

void model_draw(const model_record *model, const float *, const float *position, const float *,
                const float *bone_centres, const float *bone_translations, const float *bone_rotations,
                int bone_count) {
  const model_record *level = model_choose_level(model, position);
  render_counters.models_drawn++;
  gl_set_bones(bone_count, bone_centres, bone_translations, bone_rotations);
  for (const model_record *mesh = level; mesh; mesh = mesh->next_mesh) {
    // Ends the walk, so ordinary meshes must come before reflection meshes in the chain to be
    // drawn.
    if (mesh->material == MODEL_MATERIAL_REFLECTION)
      break;
    set_material(mesh);
    model_draw_mesh_plain(mesh);
  }
}

void model_draw_reflection(const model_record *model, const float *, const float *position, const float *,
                           const float *bone_centres, const float *bone_translations,
                           const float *bone_rotations, int bone_count) {
  const model_record *level = model_choose_level(model, position);
  render_counters.models_drawn++;
  gl_set_bones(bone_count, bone_centres, bone_translations, bone_rotations);
  for (const model_record *mesh = level; mesh; mesh = mesh->next_mesh) {
    // Skips instead of stopping, so reflection meshes are found anywhere in the chain.
    if (mesh->material != MODEL_MATERIAL_REFLECTION)
      continue;
    // The strength travels in the specular colour: red 0.8 at opacity 0.5 gives 0.4. Neither
    // model_opacity nor the track's light plays a part here.
    const float strength[3] = {mesh->red * mesh->opacity, mesh->green * mesh->opacity, mesh->blue * mesh->opacity};
    gl_set_specular_color(strength);
    model_draw_mesh_plain(mesh);
  }
}

void model_draw_rigid(const model_record *model, const float *eye, const float *position, const float *rotation) {
  model_draw(model, eye, position, rotation, nullptr, nullptr, nullptr, 0);
}

void model_draw_reflection_rigid(const model_record *model, const float *eye, const float *position,
                                 const float *rotation) {
  model_draw_reflection(model, eye, position, rotation, nullptr, nullptr, nullptr, 0);
}

void model_draw_wireframe(const model_record *model) {
  const model_record *mesh = model;
  // The chain is sorted, so its last record is the farthest level, or the model itself when it has
  // none. Camera distance is ignored.
  while (mesh->lod_next)
    mesh = mesh->lod_next;
  imm_begin(GL_LINES);
  imm_in_primitive = 1;
  for (int32_t i = 0; i < mesh->triangle_count; i++) {
    const int32_t *t = mesh->triangles + 3 * i;
    for (int e = 0; e < 3; e++) {
      // The remainder closes the triangle: corners 0-1, 1-2, 2-0. An edge shared by two triangles
      // is drawn twice.
      const float *a = mesh->positions + 3 * t[e], *b = mesh->positions + 3 * t[(e + 1) % 3];
      imm_vertex3(a[0], a[1], a[2]);
      imm_vertex3(b[0], b[1], b[2]);
    }
  }
  imm_in_primitive = 0;
  imm_end();
}

// ---------------------------------------------------------------- export

static void export_vectors(stream *s, const char *block, const float *values, int32_t count, int width) {
  stream_printf(s, "\t%s {\n", block);
  stream_printf(s, "\t\t%d\n", count);
  for (int32_t i = 0; i < count; i++) {
    const float *v = values + width * i;
    const char *comma = i + 1 < count ? "," : "";
    if (width == 3)
      stream_printf(s, "\t\t<%f,%f,%f>%s\n", v[0], v[1], v[2], comma);
    else
      stream_printf(s, "\t\t<%f,%f>%s\n", v[0], v[1], comma);
  }
  stream_printf(s, "\t}\n");
}

void model_export_pov_mesh(const model_record *mesh, stream *s) {
  stream_printf(s, "mesh2 {\n");
  export_vectors(s, "vertex_vectors", mesh->positions, mesh->vertex_count, 3);
  export_vectors(s, "normal_vectors", mesh->normals, mesh->vertex_count, 3);
  // Positions, normals and texture coordinates have one entry per vertex, so the face indices
  // below serve for all three.
  export_vectors(s, "uv_vectors", mesh->texcoords, mesh->vertex_count, 2);
  stream_printf(s, "\tface_indices {\n");
  stream_printf(s, "\t\t%d\n", mesh->triangle_count);
  for (int32_t i = 0; i < mesh->triangle_count; i++) {
    const int32_t *t = mesh->triangles + 3 * i;
    stream_printf(s, "\t\t<%d,%d,%d>%s\n", t[0], t[1], t[2], i + 1 < mesh->triangle_count ? "," : "");
  }
  stream_printf(s, "\t}\n");
  stream_printf(s, "}\n");
}

void model_export_pov(const model_record *model, stream *s) {
  if (!model->next_mesh) {
    model_export_pov_mesh(model, s);
    return;
  }
  stream_printf(s, "union {\n");
  for (const model_record *mesh = model; mesh; mesh = mesh->next_mesh)
    model_export_pov_mesh(mesh, s);
  stream_printf(s, "}\n");
}

// ---------------------------------------------------------------- flushing

static void free_with_levels(model_record *model) {
  while (model) {
    // The link is read first because model_free releases the record that holds it.
    model_record *farther = model->lod_next;
    model_free(model);
    model = farther;
  }
}

void model_flush(int all) {
  // Runs backwards because a removal shifts the later entries down by one; those have been visited
  // already, whereas a forward loop would skip one.
  for (int32_t i = s_models.count - 1; i >= 0; i--) {
    model_record *m = model_at(i);
    if (!all && (m->generation == 0 || m->generation == model_generation))
      continue;
    if (model_settings.verbose) {
      char text[1024];
      string_format(text, sizeof text, "deleting model %.900s", m->name);
      console_print(text);
    }
    free_with_levels(m);
    model_record **list = (model_record **)s_models.data;
    // With 5 entries and i = 2, the last two pointers move down one slot; for the last entry
    // nothing moves.
    memmove(list + i, list + i + 1, sizeof(model_record *) * (size_t)(s_models.count - i - 1));
    s_models.count--;
  }
  if (all)
    arr_free(&s_models);
}
