// The immediate-mode batch: begin a primitive, give colours, texture
// coordinates and vertices, end it, in the fixed-function style, on an
// OpenGL 3 core or ES 3 context. Vertices collect in one 8192-vertex array;
// quads, quad strips and polygons become indexed triangles; each finished
// primitive queues one draw (or lengthens the last queued draw when it
// continues it with nothing queued between: triangles, quads, polygons,
// points and lines, never strips, fans or loops), and each replay of the
// queue uploads the whole batch once before its draws run. A longer primitive streams through the
// array in pieces that share the vertices it needs to continue.
// Drawn with the current program (normally unlit) through attribute
// locations 0 (position), 8 (texture coordinate) and 3 (colour).
// Main thread only.
#pragma once

#include "render/gl_defs.h"

#include <cstdint>

enum {
  IMM_MAX_VERTICES = 8192,
  IMM_MAX_INDICES = 3 * IMM_MAX_VERTICES,  // the most any mix of primitives needs
};

// Also the layout of the GPU vertex buffer: 48 bytes.
struct imm_batch_vertex {
  float position[4];
  float texcoord[4];
  float color[4];
};

struct imm_batch_state {
  imm_batch_vertex vertices[IMM_MAX_VERTICES];
  uint16_t indices[IMM_MAX_INDICES];
  GLuint vertex_array, vertex_buffer, index_buffer;
  int32_t created;
  int32_t mode;          // GL_POINTS .. GL_POLYGON
  int32_t vertex_count;  // of the current primitive
  int32_t vertex_total;  // of the earlier ones: the current one's first vertex
  int32_t index_count, index_total;
  int32_t open;       // between imm_begin and imm_end
  // A line loop split across batches is drawn as strips; its first vertex
  // closes it at imm_end.
  int32_t close_pending;
  imm_batch_vertex loop_first;
  GLint saved_vertex_array, saved_array_buffer, saved_element_buffer;
  int32_t uploaded;  // the last upload bound the batch's objects
};
extern imm_batch_state imm_batch;

// Copied into each new vertex; they persist across primitives and replays.
extern float imm_current_color[4];     // starts 1, 1, 1, 1
extern float imm_current_texcoord[4];  // starts 0, 0, 0, 1

// Set by drawing code to 1 after imm_begin and to 0 after imm_end.
extern int32_t imm_in_primitive;

// Creates the vertex array and the two buffers unless they exist.
void imm_init();
void imm_create_buffers();

// Starts a primitive of an OpenGL mode 0 to 9 (GL_POINTS .. GL_POLYGON);
// another mode draws nothing.
void imm_begin(int mode);
// Ends the primitive and queues (or merges) its draw. Quads, quad strips
// and polygons with too few vertices are dropped; surplus quad vertices are
// ignored.
void imm_end();
// Makes room when the array is full (called by the vertex calls).
void imm_flush();

// The replay's first and last steps (gl_queue_run).
void imm_upload();
void imm_restore();
// The replay of the queued draws, in batch positions.
void imm_draw_arrays(GLenum mode, int32_t first, int32_t count);
void imm_draw_elements(int32_t first_index, int32_t index_count, int32_t first_vertex, int32_t vertex_count);

// Internal steps: queue the current primitive's draw; draw a primitive that
// fills the whole array and restart it with what it still needs.
void imm_assemble();
void imm_wrap();

// ---------------------------------------------------------------- per vertex
// Small enough to be inline in every drawing module.

inline void imm_color(float r, float g, float b, float a) {
  imm_current_color[0] = r;
  imm_current_color[1] = g;
  imm_current_color[2] = b;
  imm_current_color[3] = a;
}

inline void imm_texcoord(float s, float t) {
  imm_current_texcoord[0] = s;
  imm_current_texcoord[1] = t;
  imm_current_texcoord[2] = 0;
  imm_current_texcoord[3] = 1;
}

// Appends (x, y, z, 1) with the current texture coordinate and colour.
inline void imm_vertex3(float x, float y, float z) {
  if (imm_batch.vertex_total + imm_batch.vertex_count >= IMM_MAX_VERTICES)
    imm_flush();
  imm_batch_vertex &v = imm_batch.vertices[imm_batch.vertex_total + imm_batch.vertex_count];
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = z;
  v.position[3] = 1;
  for (int i = 0; i < 4; i++) {
    v.texcoord[i] = imm_current_texcoord[i];
    v.color[i] = imm_current_color[i];
  }
  imm_batch.vertex_count++;
}

// Appends (x, y, 0, 1).
inline void imm_vertex2(float x, float y) { imm_vertex3(x, y, 0); }
