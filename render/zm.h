// The ".zm" model reader: a text format of one or more meshes, each with a
// material, a colour, vertices (position, normal, texture coordinates and
// optional bone weights) and triangles. A file becomes a chain of
// model_records, one per mesh; each mesh is completed (tangents, broken
// triangles removed) and, when read for drawing, uploaded into OpenGL
// buffers. The registry, levels of detail and drawing are render/model.h.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct stream;

enum {
  // The skinning shaders hold a palette of 32 bones; a mesh naming more
  // would index past it on the GPU.
  MODEL_MAX_BONES = 32,
  // Bounds on the counts a file may declare, checked before the mesh's one
  // allocation is sized (at most about 100 MB together).
  MODEL_MAX_VERTICES = 1 << 20,
  MODEL_MAX_TRIANGLES = 1 << 21,
};

// Material values besides a shininess exponent.
static const float MODEL_MATERIAL_REFLECTION = -1.0f;
static const float MODEL_MATERIAL_EMISSIVE = -2.0f;

// One mesh of a loaded model. The first mesh of a file stands for the whole
// model and carries the registry's fields. The record, its arrays and its
// name are one allocation.
struct model_record {
  char *name;                 // the file name it was read from
  model_record *next_mesh;    // the following mesh of the same file
  int32_t generation;         // first mesh only; 0 = permanent
  int32_t reflection;         // reflection mesh; on the first mesh: any mesh is
  uint32_t vertex_array, vertex_buffer, index_buffer;  // 0 until uploaded
  int32_t vertex_count, triangle_count, bone_count;
  float red, green, blue;
  float opacity;              // the file's value for materials below 0, else 1
  float material;             // shininess exponent, or -1 / -2
  // Per vertex, laid out back to back in this order (the upload sends them
  // as one block): 3, 3, 3 and 2 floats; with bones 4 floats and 4 ints.
  float *positions, *normals, *tangents;
  float *texcoords;           // u as read, v stored as 1 - v
  float *weights;             // null without bones
  int32_t *bones;             // null without bones
  int32_t *triangles;         // 3 vertex indices each, all below vertex_count
  // Largest |du| and |dv| per unit of edge length; on the first mesh the
  // largest over the model.
  float max_du, max_dv;
  float lod_distance;         // feet; 0 for the model itself
  model_record *lod_next;     // next level of detail (farther), or null
};

// ---------------------------------------------------------------- reading

// Reads, completes and uploads the model file: the first mesh of the
// chain, or null when it cannot be opened, its header is bad or its first
// mesh cannot be read. Free it with model_free.
model_record *model_read_file(const char *name);
// The same from an open stream (left open); name is stored in the meshes.
model_record *model_read_stream(stream *s, const char *name);
// The same from a memory block without touching OpenGL: the meshes have no
// buffers. For tests and fuzzing.
model_record *model_parse_memory(const void *data, size_t size, const char *name);
// Reads one mesh block of a file with the bone count, completes it and
// uploads it; null (nothing kept) when the block cannot be read. Removed
// triangles are added to the count of the file being read.
model_record *model_read_mesh(stream *s, const char *name, int32_t bone_count);
// model_read_mesh without the upload.
model_record *model_parse_mesh(stream *s, const char *name, int32_t bone_count);

// ---------------------------------------------------------------- completing

// Fills the unit tangents from positions and texture coordinates.
void model_compute_tangents(model_record *mesh);
// Removes triangles with an index outside the vertices or (nearly) no
// area, keeping the others in order; returns how many were removed.
int32_t model_drop_degenerate(model_record *mesh);
// Creates the mesh's vertex array and buffers from its arrays.
void model_upload(model_record *mesh);
// Computes the texel ratios of every mesh of the model and the model's.
void model_texel_ratios(model_record *model);
// For a texture of the given side: the largest useful side along u and v
// (side / ratio, 8192 when the ratio is below side / 8192).
void model_texel_limits(const model_record *model, int32_t side, float *limit_u, float *limit_v);

// ---------------------------------------------------------------- freeing

// Frees every mesh of the chain, deleting its GL objects that are not 0.
// Levels of detail are not followed (the registry frees them).
void model_free(model_record *model);
