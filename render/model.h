// The model registry, levels of detail and drawing. Models are loaded by
// name once and shared; a model named with "@" also gets every indexed
// file named like it with "_lod" and a number N as a level drawn from 2^N
// feet on. Entries carry a generation (0 = permanent) and a track change
// frees the entries of older generations. Main thread only, with the GL
// context current for everything that loads, draws or frees.
#pragma once

#include "render/zm.h"

#include <cstdint>

struct stream;

// ---------------------------------------------------------------- shared state

// The current generation: the track loader adds 1 at the start of each
// track load and calls model_flush (0) after it.
extern int32_t model_generation;
// Multiplied into the material alpha (the scene fades ghost riders with
// it); 1 otherwise.
extern float model_opacity;
// Set by the caller before drawing: nonzero while the drawn object's own
// specular map is bound (the white default otherwise).
extern int32_t model_specular_flag;
// Every drawn mesh adds its triangles to render_counters.polygons and every
// draw call counts one model (render/gl.h).

// Settings model drawing reads; the game copies them from its run options
// at start-up and whenever the settings change.
struct model_settings_record {
  float lod_scale;      // camera distances are multiplied by it; 1 by default
  float lod_bias;       // feet taken off every level's distance; 0 by default
  int32_t reflections;  // nonzero draws reflection meshes
  int32_t verbose;      // nonzero reports deletions
};
extern model_settings_record model_settings;
// The position (world feet) of the view camera; the scene sets it for each
// view before drawing. Levels of detail are chosen by distance from it.
extern float model_camera_position[3];

// The track's light as lit meshes use it: ambient + global ambient as the
// ambient colour, the sun colour as diffuse and specular light.
struct model_light_settings {
  float ambient[3], global_ambient[3], sun_color[3];
};
extern model_light_settings model_light;

// ---------------------------------------------------------------- registry

// The model of that name (the same record on every later request), read
// with its levels of detail on first use; null when it cannot be read.
model_record *model_load(const char *name);
// A loaded model whose name equals name, or equals it with A-Z taken as
// a-z (then "Warning: case mismatch on '%.900s'"); null when none. A model
// of an older track is stamped with the current generation; a permanent
// one (generation 0) stays permanent.
model_record *model_find(const char *name);
// The file name the model was read from.
const char *model_name(const model_record *model);
// Nonzero when reflections are on and the model has a reflection mesh.
int model_has_reflection(const model_record *model);
// Frees every model of a generation other than 0 and the current one, or
// every model when all is 1 (the list's storage too).
void model_flush(int all);
// Number of models in the registry (levels of detail not counted).
int model_count();

// ---------------------------------------------------------------- levels

// The level of detail drawn for a model at position (world feet) from the
// view camera: the farthest level whose distance, less the bias, the
// scaled camera distance has reached.
const model_record *model_choose_level(const model_record *model, const float *position);
// Reads the value N of an indexed name's "_lod" suffix when name begins
// with stem followed by "_lod" and a decimal number; 1 with *n set, else 0.
int model_lod_suffix(const char *name, const char *stem, float *n);

// ---------------------------------------------------------------- drawing
// The caller has set the model-view matrix and the program (norm_spec_lit
// for model_draw, norm_env for reflections) and bound the textures; eye
// and rotation are not used. The bone arrays and count go unchanged to
// gl_set_bones: n centres, n translations (3 floats each), n 3x3 rotations.

// Draws the ordinary and emissive meshes of the chosen level, up to its
// first reflection mesh.
void model_draw(const model_record *model, const float *eye, const float *position, const float *rotation,
                const float *bone_centres, const float *bone_translations, const float *bone_rotations,
                int bone_count);
// Draws every reflection mesh of the chosen level with its colour times
// opacity as the reflection strength.
void model_draw_reflection(const model_record *model, const float *eye, const float *position,
                           const float *rotation, const float *bone_centres, const float *bone_translations,
                           const float *bone_rotations, int bone_count);
// The same without a pose.
void model_draw_rigid(const model_record *model, const float *eye, const float *position, const float *rotation);
void model_draw_reflection_rigid(const model_record *model, const float *eye, const float *position,
                                 const float *rotation);
// One mesh's triangles with whatever material is set.
void model_draw_mesh_plain(const model_record *mesh);
// The triangle edges of the first mesh of the farthest level as lines, in
// the current colour, through the immediate-mode batch.
void model_draw_wireframe(const model_record *model);

// ---------------------------------------------------------------- export

// Writes the model (its own meshes, not its levels) as POV-Ray text: one
// "mesh2" object, or a "union" of one per mesh.
void model_export_pov(const model_record *model, stream *s);
// Writes one mesh as a "mesh2" object.
void model_export_pov_mesh(const model_record *mesh, stream *s);
