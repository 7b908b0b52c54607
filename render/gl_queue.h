// The deferred GL command list and the emulated fixed-function matrix
// stacks. Matrix and state calls of the drawing code and the draws of the
// immediate-mode batch are queued, so that every vertex batched since the
// last replay reaches the GPU in one upload before any of its draws run.
// Main thread only, with the OpenGL context current.
#pragma once

#include "render/gl_defs.h"

#include <cstdint>

enum {
  GL_QUEUE_WORDS = 1048576,
  GL_MATRIX_STACK_COUNT = 10,  // modelview, projection, texture units 0 to 7
  GL_MATRIX_STACK_DEPTH = 32,
  GL_TEXTURE_UNITS = 8,
};

// Opcodes of the queued commands; each is followed by its argument words.
enum {
  GL_OP_ACTIVE_TEXTURE = 1,
  GL_OP_BIND_TEXTURE,
  GL_OP_BLEND_FUNC,
  GL_OP_DEPTH_FUNC,
  GL_OP_DEPTH_MASK,
  GL_OP_DISABLE,
  GL_OP_DRAW_ARRAYS,
  GL_OP_DRAW_ELEMENTS,
  GL_OP_ENABLE,
  GL_OP_FRUSTUM,
  GL_OP_LOAD_MATRIX,
  GL_OP_LOAD_IDENTITY,
  GL_OP_MATRIX_MODE,
  GL_OP_MULT_MATRIX,
  GL_OP_ORTHO,
  GL_OP_POP_MATRIX,
  GL_OP_PUSH_MATRIX,
  GL_OP_ROTATE,
  GL_OP_SCALE,
  GL_OP_TRANSLATE,
  GL_OP_LAST = GL_OP_TRANSLATE,
};

// Integers are stored as 32-bit words, floats as their 32-bit patterns.
struct gl_queue {
  int32_t count;
  uint32_t words[GL_QUEUE_WORDS];
};
extern gl_queue gl_command_queue;

// Stack 0 modelview, 1 projection, 2 + u texture unit u. Matrices are
// column-major: element (row r, column c) at 4c + r. Bit s of dirty: the top
// of stack s changed since it was last sent to the current program.
struct gl_matrix_state {
  float matrices[GL_MATRIX_STACK_COUNT][GL_MATRIX_STACK_DEPTH][16];
  int32_t depth[GL_MATRIX_STACK_COUNT];  // index of the top matrix, 0 to 31
  int32_t current;                       // current stack, 0 to 9
  int32_t active_unit;                   // 0 to 7
  uint32_t dirty;
};
extern gl_matrix_state gl_matrix_stacks;

// ---------------------------------------------------------------- queue writers
// Each appends one command, replaying the queue first when it does not fit.
// Arguments are those of the OpenGL call of the same name.
void qzglActiveTexture(GLenum unit);
void qzglBindTexture(GLenum target, GLuint texture);
void qzglBlendFunc(GLenum source, GLenum destination);
void qzglDepthFunc(GLenum function);
void qzglDepthMask(GLboolean flag);
void qzglDisable(GLenum capability);
void qzglEnable(GLenum capability);
void qzglMatrixMode(GLenum mode);
void qzglLoadIdentity();
// m: 16 floats, column-major.
void qzglLoadMatrixf(const float *m);
void qzglMultMatrixf(const float *m);
void qzglTranslatef(float x, float y, float z);
// Angle in degrees about the axis (x, y, z), which need not be unit length.
void qzglRotatef(float degrees, float x, float y, float z);
void qzglScalef(float x, float y, float z);
// The planes are stored as floats.
void qzglFrustum(double left, double right, double bottom, double top, double near_plane, double far_plane);
void qzglOrtho(double left, double right, double bottom, double top, double near_plane, double far_plane);
void qzglPushMatrix();
void qzglPopMatrix();
// The immediate-mode batch's draws, in batch vertex and index positions.
void gl_queue_draw_arrays(GLenum mode, int32_t first, int32_t count);
void gl_queue_draw_elements(int32_t first_index, int32_t index_count, int32_t first_vertex, int32_t vertex_count);

// ---------------------------------------------------------------- replay
// Uploads the batch, executes every queued command in order and empties the
// queue. An unknown opcode is fatal: "Invalid GL command queued", status 1.
void gl_queue_run();
// Replays first when words more words would not fit, so that a caller can
// compute batch positions that stay valid until its command is stored.
void gl_queue_reserve(int32_t words);
// Sends every dirty matrix to the current program as "u_modelview",
// "u_projection", "u_texture0".."u_texture7" and clears all dirty bits.
void gl_upload_matrices();

// ---------------------------------------------------------------- immediate
// The same operations on the stacks without the queue, exactly as replayed.
// Every stack's matrix 0 becomes the identity at depth 0 (gl_init).
void gl_matrix_reset();
void gl_matrix_identity_now();
void gl_matrix_load_now(const float *m);
void gl_matrix_mult_now(const float *m);
void gl_matrix_translate_now(float x, float y, float z);
void gl_matrix_scale_now(float x, float y, float z);
void gl_matrix_rotate_now(float degrees, float x, float y, float z);
void gl_matrix_frustum_now(double left, double right, double bottom, double top, double near_plane,
                           double far_plane);
void gl_matrix_ortho_now(double left, double right, double bottom, double top, double near_plane,
                         double far_plane);
void gl_matrix_mode_now(GLenum mode);
// Overflow and underflow log an error and change nothing.
void gl_matrix_push_now();
void gl_matrix_pop_now();
// Selects the OpenGL texture unit and the stack bookkeeping that goes with it.
void gl_active_texture_now(GLenum unit);
// The top matrix of the current stack (16 floats, column-major).
float *gl_current_matrix();
// The view volume of the current projection x modelview (the queue replayed
// first): six planes a x + b y + c z + d >= 0 in the modelview's input
// coordinates that every point drawn inside the clip volume satisfies.
void gl_view_planes(double planes[6][4]);
