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

// Saves the edited track through one writer per kind of data, and exports the same track as
// POV-Ray scene text. The export has two stages: editor_export_pov first gathers the statues'
// model names and has pov_model_identifiers turn them into distinct identifiers, then
// stream_save_replacing runs write_pov with those in a pov_export. The identifiers are stored by
// statue number, so the statue list must stay the same between the stages. Both entry points need
// a track folder and report their outcome through the editor's status text.
void editor_save() {
  editor_state_record &e = editor_state;
  // No track: nowhere to save to.
  if (!e.terrain || !game_state.track_folder) {
    e.status = "Save failed!";
    return;
  }
  // Every writer runs even after a failure, so as much as can be saved is.
  int ok = billboards_save();
  // The bitwise &= calls each writer whatever came before, where && would skip the rest. It needs
  // writers that return exactly 0 or 1: a success reported as 2 would turn ok into 0.
  ok &= timing_gates_save();
  ok &= terrain_save(e.terrain);
  ok &= statues_save();
  ok &= editor_save_edinfo();
  if (!ok) {
    e.status = "Save failed!";
    return;
  }
  // Reached only when all the writers succeeded. Just the unsaved bit is cleared; the other dirty
  // flags keep their state.
  if (e.terrain)
    e.terrain->dirty_flags &= ~EDITOR_CHANGED_UNSAVED;
  e.status = "Saved!";
}

// ---------------------------------------------------------------- identifiers

// POV-Ray's reserved words (its keywords, directives, built-in
// identifiers and file types: none can be declared), and the three names
// the export declares itself.
static const char *const pov_words[] = {
    "aa_level", "aa_threshold", "abs", "absorption", "accuracy", "acos", "acosh", "adaptive", "adc_bailout",
    "agate", "agate_turb", "all", "all_intersections", "alpha", "altitude", "always_sample", "ambient",
    "ambient_light", "and", "angle", "aoi", "aperture", "append", "arc_angle", "area_illumination",
    "area_light", "array", "asc", "ascii", "asin", "asinh", "assumed_gamma", "atan", "atan2", "atanh",
    "autostop", "average", "b_spline", "background", "bezier_spline", "bicubic_patch", "billboards",
    "bitwise_and", "bitwise_or", "bitwise_xor", "black_hole", "blob", "blue", "blur_samples", "bounded_by",
    "box", "boxed", "bozo", "break", "brick", "brick_size", "brightness", "brilliance", "bump_map", "bump_size",
    "bumps", "camera", "case", "caustics", "ceil", "cells", "charset", "checker", "chr", "circular",
    "clipped_by", "clock", "clock_delta", "clock_on", "collect", "color", "color_map", "colour", "colour_map",
    "component", "composite", "concat", "cone", "confidence", "conic_sweep", "conserve_energy", "contained_by",
    "control0", "control1", "coords", "cos", "cosh", "count", "crackle", "crand", "cube", "cubic",
    "cubic_spline", "cubic_wave", "cutaway_textures", "cylinder", "cylindrical", "datetime", "debug", "declare",
    "default", "defined", "degrees", "density", "density_file", "density_map", "dents", "df3", "difference",
    "diffuse", "dimension_size", "dimensions", "direction", "disc", "dispersion", "dispersion_samples",
    "dist_exp", "distance", "div", "double_illuminate", "eccentricity", "else", "elseif", "emission", "end",
    "error", "error_bound", "evaluate", "exp", "expand", "exponent", "exr", "exterior", "extinction",
    "face_indices", "facets", "fade_color", "fade_colour", "fade_distance", "fade_power", "falloff",
    "falloff_angle", "false", "fclose", "file_exists", "file_gamma", "filter", "final_clock", "final_frame",
    "finish", "fisheye", "flatness", "flip", "floor", "focal_point", "fog", "fog_alt", "fog_offset", "fog_type",
    "fopen", "for", "form", "frame_number", "frequency", "fresnel", "function", "gamma", "gather", "gif",
    "global_lights", "global_settings", "gradient", "granite", "gray", "gray_threshold", "green", "ground",
    "hdr", "height_field", "hexagon", "hf_gray_16", "hierarchy", "hollow", "hypercomplex", "if", "ifdef", "iff",
    "ifndef", "image_height", "image_map", "image_pattern", "image_width", "importance", "include",
    "initial_clock", "initial_frame", "inside", "inside_vector", "int", "interior", "interior_texture",
    "internal", "interpolate", "intersection", "intervals", "inverse", "ior", "irid", "irid_wavelength",
    "isosurface", "jitter", "jpeg", "julia", "julia_fractal", "lambda", "lathe", "leopard", "light_group",
    "light_source", "linear_spline", "linear_sweep", "ln", "load_file", "local", "location", "log", "look_at",
    "looks_like", "low_error_factor", "macro", "magnet", "major_radius", "mandel", "map_type", "marble",
    "material", "material_map", "matrix", "max", "max_extent", "max_gradient", "max_intersections",
    "max_iteration", "max_sample", "max_trace_level", "media", "media_attenuation", "media_interaction",
    "merge", "mesh", "mesh2", "mesh_camera", "metallic", "method", "metric", "min", "min_extent",
    "minimum_reuse", "mm_per_unit", "mod", "mortar", "natural_spline", "nearest_count", "no", "no_bump_scale",
    "no_image", "no_radiosity", "no_reflection", "no_shadow", "noise_generator", "normal", "normal_indices",
    "normal_map", "normal_vectors", "now", "number_of_sides", "number_of_waves", "object", "octaves", "off",
    "offset", "omega", "omnimax", "on", "once", "onion", "open", "orient", "orientation", "orthographic",
    "ovus", "panoramic", "parallel", "parametric", "pass_through", "pattern", "pavement", "perspective", "pgm",
    "phase", "phong", "phong_size", "photons", "pi", "pigment", "pigment_map", "pigment_pattern", "planar",
    "plane", "png", "point_at", "poly", "poly_wave", "polygon", "pot", "pow", "ppm", "precision", "precompute",
    "premultiplied", "pretrace_end", "pretrace_start", "prism", "prod", "projected_through", "pwr",
    "quadratic_spline", "quadric", "quartic", "quaternion", "quick_color", "quick_colour", "quilted", "radial",
    "radians", "radiosity", "radius", "rainbow", "ramp_wave", "rand", "range", "ratio", "read", "reciprocal",
    "recursion_limit", "red", "reflection", "reflection_exponent", "refraction", "render", "repeat", "rgb",
    "rgbf", "rgbft", "rgbt", "right", "ripples", "rotate", "roughness", "samples", "save_file", "scale",
    "scallop_wave", "scattering", "seed", "select", "shadowless", "sin", "sine_wave", "sinh", "sint16be",
    "sint16le", "sint32be", "sint32le", "sint8", "size", "sky", "sky_sphere", "slice", "slope", "slope_map",
    "smooth", "smooth_triangle", "solid", "sor", "spacing", "specular", "sphere", "sphere_sweep", "spherical",
    "spiral1", "spiral2", "spline", "split_union", "spotlight", "spotted", "sqr", "sqrt", "statistics",
    "statues", "str", "strcmp", "strength", "strlen", "strlwr", "strupr", "sturm", "substr", "subsurface",
    "sum", "superellipsoid", "switch", "sys", "t", "tan", "tanh", "target", "text", "texture", "texture_list",
    "texture_map", "tga", "thickness", "threshold", "tiff", "tightness", "tile2", "tiles", "tiling",
    "tolerance", "toroidal", "torus", "trace", "transform", "translate", "translucency", "transmit", "triangle",
    "triangle_wave", "true", "ttf", "turb_depth", "turbulence", "type", "u", "u_steps", "uint16be", "uint16le",
    "uint8", "ultra_wide_angle", "undef", "union", "up", "use_alpha", "use_color", "use_colour", "use_index",
    "user_defined", "utf8", "uv_indices", "uv_mapping", "uv_vectors", "v", "v_steps", "val", "variance",
    "vaxis_rotate", "vcross", "vdot", "version", "vertex_vectors", "vlength", "vnormalize", "vrotate", "vstr",
    "vturbulence", "warning", "warp", "water_level", "waves", "while", "width", "wood", "wrinkles", "write",
    "x", "y", "yes", "z",
};

// Compares whole words with case, as POV-Ray does: "box" is reserved, "Box" is not.
int pov_reserved(const char *word) {
  for (const char *w : pov_words)
    if (strcmp(w, word) == 0)
      return 1;
  return 0;
}

void pov_identifier(char *out, size_t capacity, const char *name) {
  // With less than two bytes there is no room for one character and the terminator, so out is left
  // untouched.
  if (!out || capacity < 2)
    return;
  if (!name)
    name = "";
  if (name[0] == '@')
    name++;
  // start stays on the slash, not after it, and the slash is then written as "_":
  // "models/tree.ppm" gives "_tree", while "tree.ppm" gives "tree".
  const char *start = strrchr(name, '/');
  if (!start)
    start = name;
  // Searched from start, so a dot in a folder name is not taken for the extension: "a.b/tree" ends
  // at its terminator, not at the dot.
  const char *end = strrchr(start, '.');
  if (!end)
    end = start + strlen(start);
  size_t n = 0;
  // An identifier cannot begin with a digit: "2trees.png" becomes "_2trees".
  if (start < end && isdigit((unsigned char)*start))
    out[n++] = '_';
  // n + 1 < capacity keeps one byte back for the terminator, so a long name is cut. The unsigned
  // char casts matter because isalnum is undefined for negative values other than EOF, which bytes
  // above 127 can be as plain char.
  for (const char *p = start; p < end && n + 1 < capacity; p++)
    out[n++] = isalnum((unsigned char)*p) ? *p : '_';
  // Names such as "" or ".png" leave nothing to copy, and an empty identifier would not parse.
  if (n == 0)
    out[n++] = '_';
  out[n] = 0;
}

int pov_write_identifier(stream *s, const char *name) {
  // Holds 299 characters and the terminator; longer identifiers are cut.
  char id[300];
  pov_identifier(id, sizeof id, name);
  return stream_puts(s, id) >= 0;
}

// ---------------------------------------------------------------- "track.pov"

// 1 when id is reserved or given to one of the first upto names.
static int pov_id_taken(char (*ids)[POV_IDENTIFIER_BYTES], const char *const *names, int32_t upto, const char *id) {
  if (pov_reserved(id))
    return 1;
  // Null names are skipped, as their slot holds an empty string and not an identifier in use.
  for (int32_t j = 0; j < upto; j++)
    if (names[j] && strcmp(ids[j], id) == 0)
      return 1;
  return 0;
}

// Works in index order, and each entry looks only at those before it. "a/tree.x" and "b/tree.y"
// both reduce to "_tree", so the second becomes "_tree_2"; "box.x" hits a reserved word and
// becomes "box_2".
void pov_model_identifiers(const char *const *names, int32_t count, char (*ids)[POV_IDENTIFIER_BYTES]) {
  for (int32_t i = 0; i < count; i++) {
    char *id = ids[i];
    id[0] = 0;
    if (!names[i])
      continue;
    // Looks for an earlier entry with the same full name. Copying its identifier before any clash
    // test matters: the test would see the name as taken and give one model two identifiers.
    int32_t same = -1;
    for (int32_t j = 0; j < i && same < 0; j++)
      if (names[j] && strcmp(names[j], names[i]) == 0)
        same = j;
    if (same >= 0) {
      memcpy(id, ids[same], POV_IDENTIFIER_BYTES);
      continue;
    }
    // Sixteen bytes shorter than the final buffer, so "_", up to ten digits and the terminator fit
    // even after the longest base. Otherwise the suffix could be cut off and the loop below would
    // keep trying the same text.
    char base[POV_IDENTIFIER_BYTES - 16];
    pov_identifier(base, sizeof base, names[i]);
    snprintf(id, POV_IDENTIFIER_BYTES, "%s", base);
    // Each try starts again from base, giving "tree_2", "tree_3" and not "tree_2_3".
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
  // No statues counts as success and writes nothing.
  if (count <= 0)
    return 1;
  int ok = 1;
  // Each model once, at its first statue.
  for (int32_t i = 0; i < count; i++) {
    const statue *st = statue_at(i);
    if (!st->model)
      continue;
    // Compares model names, not pointers, because identifiers are also given out by name: two
    // model records of one name share an identifier and must be declared once.
    int first = 1;
    for (int32_t j = 0; j < i && first; j++)
      if (statue_at(j)->model && strcmp(model_name(statue_at(j)->model), model_name(st->model)) == 0)
        first = 0;
    if (!first)
      continue;
    ok &= stream_printf(s, "#declare %s = ", statue_id(x, i)) >= 0;
    model_export_pov(st->model, s);
  }
  // Comes after the model declarations, since POV-Ray needs an identifier declared before it is
  // used.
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
      // The length test keeps texture + n - 4 inside the string. Names not ending in ".ppm" are
      // written as png.
      const char *type = n > 4 && strcmp(texture + n - 4, ".ppm") == 0 ? "ppm" : "png";
      ok &= stream_printf(s,
                          "\t\ttexture { uv_mapping pigment { image_map { %s \"%s\"} } scale <1,-1,1> }\n",
                          type, texture) >= 0;
    }
    const float *m = st->orientation;
    // The nine values go out transposed, because POV-Ray multiplies a row vector by its matrix:
    // the result is x' = m[0]x + m[1]y + m[2]z. The last three numbers are the matrix's own
    // offset, left at zero.
    ok &= stream_printf(s, "\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,0>\n", m[0], m[3], m[6], m[1], m[4], m[7],
                        m[2], m[5], m[8]) >= 0;
    // POV-Ray applies transformations in written order, so the statue turns about its model's
    // origin before it is moved. Placed before the matrix, this would swing the position around
    // the world origin.
    ok &= stream_printf(s, "\t\ttranslate <%f,%f,%f>\n\t}\n", st->x, st->y, st->z) >= 0;
  }
  ok &= stream_puts(s, "}\n") >= 0;
  return ok;
}

int write_billboards(stream *s) {
  int ok = stream_puts(s, "#declare billboards = union {\n") >= 0;
  // Starts at editor_first_billboard, so entries below that index are left out of the scene.
  for (int32_t i = editor_first_billboard(); i < game_state.billboards.count; i++) {
    const billboard *b = billboard_at(i);
    const char *texture = b->texture ? tex_name((GLuint)b->texture) : nullptr;
    if (!texture || !texture[0])
      continue;
    // The texture's name is a macro the including scene defines.
    ok &= stream_puts(s, "object {\n\t") >= 0;
    // The "()" written next turns the identifier into a macro call: texture "tree.png" gives
    // "tree()".
    ok &= pov_write_identifier(s, texture);
    ok &= stream_printf(s, "()\n\ttranslate <%f,%f,%f>\n}\n", b->x, b->y, b->z) >= 0;
  }
  ok &= stream_puts(s, "}\n") >= 0;
  return ok;
}

int write_ground(stream *s) {
  const terrain_record *t = editor_state.terrain;
  float extent = t ? t->extent : 0.0f, low = t ? t->height_min : 0.0f, high = t ? t->height_max : 0.0f;
  // A POV-Ray height field fills a unit cube. The scale by -1 and move by 1 mirror it along z
  // within that cube, so 0.25 lands at 0.75. Heights then stretch from 0..1 to low..high: with low
  // -10 and high 30 the scale is 40 and the offset -10.
  return stream_printf(s,
                       "#declare ground = height_field {\n\tpng \"terrain.png\"\n\tscale <1, 1, -1>\n"
                       "\ttranslate <0, 0, 1>\n\tscale <%f,%f,%f>\n\ttranslate <0,%f,0>\n}\n",
                       extent, high - low, extent, low) >= 0;
}

int write_pov(stream *s, void *context) {
  pov_export *x = (pov_export *)context;
  // & does not short-circuit, so all three sections are attempted even when one fails. None of
  // them refers to a name another declares.
  return write_statues(s, x) & write_billboards(s) & write_ground(s) & x->ok;
}

}  // namespace

void editor_export_pov() {
  editor_state_record &e = editor_state;
  // Zeroed first, because a failed arr_init on ids skips the one on names, and both are still
  // passed to arr_free at the end.
  pov_export x = {};
  int32_t count = game_state.statues.count;
  x.ok = arr_init(&x.ids, POV_ID_BYTES) && arr_init(&x.names, (int32_t)sizeof(const char *));
  for (int32_t i = 0; i < count && x.ok; i++) {
    const statue *s = statue_at(i);
    const char *name = s->model ? model_name(s->model) : nullptr;
    // Statues without a model get a slot as well, with a null name, which keeps array index and
    // statue index equal for statue_id.
    x.ok = arr_append(&x.ids, nullptr) && arr_append(&x.names, &name);
  }
  // The data pointers are taken only after the last append, since a growing array may move its
  // storage.
  if (x.ok)
    pov_model_identifiers((const char *const *)x.names.data, count, (char(*)[POV_ID_BYTES])x.ids.data);
  char name[1200];
  snprintf(name, sizeof name, "@%s/track.pov", game_state.track_folder ? game_state.track_folder : "");
  // The conditions are tested left to right, so without a folder or after a failed allocation
  // nothing is written and the status becomes "Pov failed!".
  int ok = x.ok && game_state.track_folder && stream_save_replacing(name, write_pov, &x);
  arr_free(&x.ids);
  arr_free(&x.names);
  e.status = ok ? "Pov!" : "Pov failed!";
}
