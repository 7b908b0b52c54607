// The deferred command list and the matrix stacks it drives.
#include "render/gl_queue.h"

#include "platform/velk.h"
#include "render/gl.h"
#include "render/gl_procs.h"
#include "render/imm.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Records OpenGL calls as runs of 32-bit words and executes them later, in the order they were
// made. The qzgl writers append an opcode and its arguments to one shared array; gl_queue_run
// uploads the immediate-mode batch, then walks the array and passes each command to an OpenGL
// function, an immediate-mode draw or one of the _now functions. The latter keep the matrix stacks
// on the CPU and set a dirty bit for a stack whose top changes, which gl_upload_matrices later
// turns into uniform updates. Stack state therefore lags behind the writers until a replay.
gl_queue gl_command_queue;
// Starts out as all zeros, not identities, so gl_matrix_reset has to run before any product is
// taken.
gl_matrix_state gl_matrix_stacks;

// Words per command, indexed by opcode (0 is no command).
static const int32_t command_words[GL_OP_LAST + 1] = {0, 2, 3, 3, 2, 2, 2, 4, 5, 2, 7, 17, 1, 2, 17, 7, 1, 1, 5, 4, 4};

static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// ---------------------------------------------------------------- writing

void gl_queue_reserve(int32_t words) {
  // An exact fit is allowed: with 1048570 words stored, 6 more fit, while 7 would make 1048577 and
  // force a replay that restarts at word 0.
  if (gl_command_queue.count + words > GL_QUEUE_WORDS)
    gl_queue_run();
}

// The words are counted before they are written. The caller must fill every one of them before
// anything else appends or replays, or the replay would read leftovers from earlier commands.
static uint32_t *queue_append(int32_t words) {
  gl_queue_reserve(words);
  uint32_t *at = gl_command_queue.words + gl_command_queue.count;
  gl_command_queue.count += words;
  return at;
}

static uint32_t float_word(float f) {
  uint32_t w;
  // Copies the bit pattern without converting the value: 1.0f becomes 0x3F800000, not 1.
  // word_float is the exact inverse.
  memcpy(&w, &f, 4);
  return w;
}

static float word_float(uint32_t w) {
  float f;
  memcpy(&f, &w, 4);
  return f;
}

static void queue_op(uint32_t op) { *queue_append(1) = op; }

static void queue_op_int(uint32_t op, uint32_t a) {
  uint32_t *w = queue_append(2);
  w[0] = op;
  w[1] = a;
}

static void queue_op_int2(uint32_t op, uint32_t a, uint32_t b) {
  uint32_t *w = queue_append(3);
  w[0] = op;
  w[1] = a;
  w[2] = b;
}

// The values are copied here, so the caller may reuse or free its array as soon as the call
// returns.
static void queue_op_floats(uint32_t op, const float *f, int n) {
  uint32_t *w = queue_append(1 + n);
  w[0] = op;
  for (int i = 0; i < n; i++)
    w[1 + i] = float_word(f[i]);
}

static void queue_planes(uint32_t op, double l, double r, double b, double t, double n, double f) {
  // Narrowing happens before the replay tests for degenerate planes, so two doubles that round to
  // the same float count as equal there.
  const float planes[6] = {(float)l, (float)r, (float)b, (float)t, (float)n, (float)f};
  queue_op_floats(op, planes, 6);
}

void qzglActiveTexture(GLenum unit) { queue_op_int(GL_OP_ACTIVE_TEXTURE, unit); }
void qzglBindTexture(GLenum target, GLuint texture) { queue_op_int2(GL_OP_BIND_TEXTURE, target, texture); }
void qzglBlendFunc(GLenum source, GLenum destination) { queue_op_int2(GL_OP_BLEND_FUNC, source, destination); }
void qzglDepthFunc(GLenum function) { queue_op_int(GL_OP_DEPTH_FUNC, function); }
void qzglDepthMask(GLboolean flag) { queue_op_int(GL_OP_DEPTH_MASK, flag); }
void qzglDisable(GLenum capability) { queue_op_int(GL_OP_DISABLE, capability); }
void qzglEnable(GLenum capability) { queue_op_int(GL_OP_ENABLE, capability); }
void qzglMatrixMode(GLenum mode) { queue_op_int(GL_OP_MATRIX_MODE, mode); }
void qzglLoadIdentity() { queue_op(GL_OP_LOAD_IDENTITY); }
void qzglLoadMatrixf(const float *m) { queue_op_floats(GL_OP_LOAD_MATRIX, m, 16); }
void qzglMultMatrixf(const float *m) { queue_op_floats(GL_OP_MULT_MATRIX, m, 16); }

void qzglTranslatef(float x, float y, float z) {
  const float v[3] = {x, y, z};
  queue_op_floats(GL_OP_TRANSLATE, v, 3);
}

void qzglRotatef(float degrees, float x, float y, float z) {
  const float v[4] = {degrees, x, y, z};
  queue_op_floats(GL_OP_ROTATE, v, 4);
}

void qzglScalef(float x, float y, float z) {
  const float v[3] = {x, y, z};
  queue_op_floats(GL_OP_SCALE, v, 3);
}

void qzglFrustum(double l, double r, double b, double t, double n, double f) { queue_planes(GL_OP_FRUSTUM, l, r, b, t, n, f); }
void qzglOrtho(double l, double r, double b, double t, double n, double f) { queue_planes(GL_OP_ORTHO, l, r, b, t, n, f); }
void qzglPushMatrix() { queue_op(GL_OP_PUSH_MATRIX); }
void qzglPopMatrix() { queue_op(GL_OP_POP_MATRIX); }

// Occupies 4 words. A caller that worked out first from the batch needs to have reserved that many
// beforehand, so that this append cannot trigger a replay in between.
void gl_queue_draw_arrays(GLenum mode, int32_t first, int32_t count) {
  uint32_t *w = queue_append(4);
  w[0] = GL_OP_DRAW_ARRAYS;
  w[1] = mode;
  w[2] = (uint32_t)first;
  w[3] = (uint32_t)count;
}

void gl_queue_draw_elements(int32_t first_index, int32_t index_count, int32_t first_vertex, int32_t vertex_count) {
  uint32_t *w = queue_append(5);
  w[0] = GL_OP_DRAW_ELEMENTS;
  w[1] = (uint32_t)first_index;
  w[2] = (uint32_t)index_count;
  w[3] = (uint32_t)first_vertex;
  w[4] = (uint32_t)vertex_count;
}

// ---------------------------------------------------------------- replay

[[noreturn]] static void fatal_invalid_command() {
  velk_log("Invalid GL command queued\n");
  fputs("Invalid GL command queued\n", stderr);
  exit(1);
}

// Expects w to point at a complete command with a valid opcode; gl_queue_run checks both, so the
// argument words are read here without further tests.
static void replay_command(const uint32_t *w) {
  float f[16];
  switch (w[0]) {
  // Goes through the wrapper rather than straight to OpenGL, because the active unit also decides
  // which texture matrix stack later commands change.
  case GL_OP_ACTIVE_TEXTURE: gl_active_texture_now(w[1]); break;
  case GL_OP_BIND_TEXTURE: gl_fn.BindTexture(w[1], w[2]); break;
  case GL_OP_BLEND_FUNC: gl_fn.BlendFunc(w[1], w[2]); break;
  case GL_OP_DEPTH_FUNC: gl_fn.DepthFunc(w[1]); break;
  case GL_OP_DEPTH_MASK: gl_fn.DepthMask((GLboolean)(w[1] & 0xFF)); break;
  case GL_OP_DISABLE: gl_fn.Disable(w[1]); break;
  case GL_OP_DRAW_ARRAYS: imm_draw_arrays(w[1], (int32_t)w[2], (int32_t)w[3]); break;
  case GL_OP_DRAW_ELEMENTS: imm_draw_elements((int32_t)w[1], (int32_t)w[2], (int32_t)w[3], (int32_t)w[4]); break;
  case GL_OP_ENABLE: gl_fn.Enable(w[1]); break;
  case GL_OP_LOAD_MATRIX:
  case GL_OP_MULT_MATRIX:
    for (int i = 0; i < 16; i++)
      f[i] = word_float(w[1 + i]);
    if (w[0] == GL_OP_LOAD_MATRIX)
      gl_matrix_load_now(f);
    else
      gl_matrix_mult_now(f);
    break;
  case GL_OP_FRUSTUM:
  case GL_OP_ORTHO:
    for (int i = 0; i < 6; i++)
      f[i] = word_float(w[1 + i]);
    if (w[0] == GL_OP_FRUSTUM)
      gl_matrix_frustum_now(f[0], f[1], f[2], f[3], f[4], f[5]);
    else
      gl_matrix_ortho_now(f[0], f[1], f[2], f[3], f[4], f[5]);
    break;
  case GL_OP_LOAD_IDENTITY: gl_matrix_identity_now(); break;
  case GL_OP_MATRIX_MODE: gl_matrix_mode_now(w[1]); break;
  case GL_OP_POP_MATRIX: gl_matrix_pop_now(); break;
  case GL_OP_PUSH_MATRIX: gl_matrix_push_now(); break;
  case GL_OP_ROTATE: gl_matrix_rotate_now(word_float(w[1]), word_float(w[2]), word_float(w[3]), word_float(w[4])); break;
  case GL_OP_SCALE: gl_matrix_scale_now(word_float(w[1]), word_float(w[2]), word_float(w[3])); break;
  case GL_OP_TRANSLATE: gl_matrix_translate_now(word_float(w[1]), word_float(w[2]), word_float(w[3])); break;
  default: fatal_invalid_command();
  }
}

void gl_queue_run() {
  // Must come before the loop: the queued draws refer to batch data by position, and that data has
  // to be on the GPU when they run.
  imm_upload();
  const int32_t count = gl_command_queue.count;
  int32_t at = 0;
  // The opcode is range-checked before it indexes command_words. For the length test, a 5-word
  // element draw at word 10 ends at 15, so a count of 14 is fatal.
  while (at < count) {
    const uint32_t *w = gl_command_queue.words + at;
    // A command cut off by the end of the queue is as invalid as a bad opcode.
    if (w[0] == 0 || w[0] > GL_OP_LAST || at + command_words[w[0]] > count)
      fatal_invalid_command();
    replay_command(w);
    at += command_words[w[0]];
  }
  gl_command_queue.count = 0;
  imm_restore();
}

// ---------------------------------------------------------------- matrices

static void mark_dirty() { gl_matrix_stacks.dirty |= 1u << gl_matrix_stacks.current; }

// The pointer names the level that is on top now; a later push, pop or mode change moves the top
// elsewhere. Writing through it does not set the dirty bit, so the functions here that do so call
// mark_dirty themselves.
float *gl_current_matrix() {
  gl_matrix_state &s = gl_matrix_stacks;
  return s.matrices[s.current][s.depth[s.current]];
}

void gl_view_planes(double planes[6][4]) {
  // Queued matrix commands have not reached the stacks yet; without this replay the planes would
  // describe an older view.
  gl_queue_run();
  const gl_matrix_state &s = gl_matrix_stacks;
  const float *mv = s.matrices[0][s.depth[0]], *p = s.matrices[1][s.depth[1]];
  // clip = projection x modelview, column-major.
  double m[16];
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++) {
      double sum = 0;
      for (int k = 0; k < 4; k++)
        sum += (double)p[4 * k + r] * (double)mv[4 * c + k];
      m[4 * c + r] = sum;
    }
  // -w <= x, y, z <= w: the rows w + x, w - x, w + y, ... of the clip matrix.
  int n = 0;
  // The sign starts at -1, so planes 0 and 1 are w - x and w + x, then come the y pair and the z
  // pair. With both matrices identity, plane 0 is (-1, 0, 0, 1), meaning x <= 1. The planes are
  // not scaled to unit normals, so their values are not distances.
  for (int i = 0; i < 3; i++)
    for (int sign = -1; sign <= 1; sign += 2, n++)
      for (int c = 0; c < 4; c++)
        planes[n][c] = m[4 * c + 3] + sign * m[4 * c + i];
}

void gl_matrix_reset() {
  for (int s = 0; s < GL_MATRIX_STACK_COUNT; s++) {
    // Only level 0 needs a value, since a push fills each higher level before it becomes the top.
    gl_matrix_stacks.depth[s] = 0;
    memcpy(gl_matrix_stacks.matrices[s][0], identity, sizeof identity);
  }
  gl_matrix_stacks.current = 0;
  gl_matrix_stacks.active_unit = 0;
  // Ten stacks give 1023, bits 0 to 9 set, so the next upload considers every stack.
  gl_matrix_stacks.dirty = (1u << GL_MATRIX_STACK_COUNT) - 1;
}

void gl_matrix_identity_now() {
  memcpy(gl_current_matrix(), identity, sizeof identity);
  mark_dirty();
}

void gl_matrix_load_now(const float *m) {
  memcpy(gl_current_matrix(), m, 16 * sizeof(float));
  mark_dirty();
}

// A := A x M in single precision, as OpenGL's own matrix products.
void gl_matrix_mult_now(const float *m) {
  float *a = gl_current_matrix();
  // The product is built apart because each result element reads a whole row of a; writing in
  // place would spoil inputs still needed.
  float r[16];
  for (int c = 0; c < 4; c++)
    for (int row = 0; row < 4; row++) {
      float sum = 0;
      for (int k = 0; k < 4; k++)
        sum += a[4 * k + row] * m[4 * c + k];
      r[4 * c + row] = sum;
    }
  memcpy(a, r, sizeof r);
  mark_dirty();
}

// The matrices of rotate, frustum and ortho are computed in double
// precision and stored as floats before the product.
static void mult_doubles(const double *m) {
  float mf[16];
  for (int i = 0; i < 16; i++)
    mf[i] = (float)m[i];
  gl_matrix_mult_now(mf);
}

// The new matrix goes on the right, so the latest transform acts on a vertex first. After a scale
// by 2, translating by 1 in x gives a[0] * m[12] = 2: the origin lands at x = 2.
void gl_matrix_translate_now(float x, float y, float z) {
  float m[16];
  memcpy(m, identity, sizeof m);
  m[12] = x;
  m[13] = y;
  m[14] = z;
  gl_matrix_mult_now(m);
}

void gl_matrix_scale_now(float x, float y, float z) {
  float m[16];
  memcpy(m, identity, sizeof m);
  m[0] = x;
  m[5] = y;
  m[10] = z;
  gl_matrix_mult_now(m);
}

void gl_matrix_rotate_now(float degrees, float x, float y, float z) {
  const float radians = (float)(degrees * 0.017453292519943295);
  const double c = cos(radians), s = sin(radians);
  double ax = x, ay = y, az = z;
  const double len = sqrt(ax * ax + ay * ay + az * az);
  // A zero axis has no direction: OpenGL leaves the matrix alone then, and
  // so do we, rather than fill it with NaN.
  if (!(len > 0))
    return;
  ax /= len;
  ay /= len;
  az /= len;
  const double t = 1 - c;
  // Listed column by column, so each source line is a column. For 90 degrees about z the first is
  // about (0, 1, 0, 0), turning the x axis onto y.
  const double m[16] = {ax * ax * t + c,      ay * ax * t + az * s, az * ax * t - ay * s, 0,
                        ax * ay * t - az * s, ay * ay * t + c,      az * ay * t + ax * s, 0,
                        ax * az * t + ay * s, ay * az * t - ax * s, az * az * t + c,      0,
                        0,                    0,                    0,                    1};
  mult_doubles(m);
}

// Degenerate planes would fill the matrix with infinities; OpenGL refuses
// them (GL_INVALID_VALUE) and so do we, leaving the matrix unchanged.
void gl_matrix_frustum_now(double l, double r, double b, double t, double n, double f) {
  if (l == r || b == t || n == f || !(n > 0) || !(f > 0))
    return;
  double m[16] = {0};
  m[0] = 2 * n / (r - l);
  m[5] = 2 * n / (t - b);
  m[8] = (r + l) / (r - l);
  m[9] = (t + b) / (t - b);
  // Near maps to -1 and far to 1 after the divide by w = -z. With n = 1 and f = 3, m[10] = -2 and
  // m[14] = -3: z = -1 gives -1 / 1, and z = -3 gives 3 / 3.
  m[10] = (f + n) / (n - f);
  m[11] = -1;
  m[14] = 2 * f * n / (n - f);
  mult_doubles(m);
}

void gl_matrix_ortho_now(double l, double r, double b, double t, double n, double f) {
  // Unlike a frustum, zero or negative near and far are accepted, and swapped planes merely flip
  // an axis. With b = 480 and t = 0, y = 0 maps to 1 and y = 480 to -1.
  if (l == r || b == t || n == f)
    return;
  double m[16] = {0};
  m[0] = 2 / (r - l);
  m[5] = 2 / (t - b);
  m[10] = -2 / (f - n);
  m[12] = (r + l) / (l - r);
  m[13] = (t + b) / (b - t);
  m[14] = (f + n) / (n - f);
  m[15] = 1;
  mult_doubles(m);
}

// Texture mode picks the stack of the active unit, so unit 3 selects stack 5. Any other mode value
// leaves the selection as it was.
void gl_matrix_mode_now(GLenum mode) {
  if (mode == GL_MODELVIEW)
    gl_matrix_stacks.current = 0;
  else if (mode == GL_PROJECTION)
    gl_matrix_stacks.current = 1;
  else if (mode == GL_TEXTURE)
    gl_matrix_stacks.current = 2 + gl_matrix_stacks.active_unit;
}

void gl_matrix_push_now() {
  gl_matrix_state &s = gl_matrix_stacks;
  int32_t &d = s.depth[s.current];
  // The last usable index is 31, so from depth 0 there is room for 31 pushes.
  if (d == GL_MATRIX_STACK_DEPTH - 1) {
    velk_log("Error: qzglPushMatrix overflowed\n");
    return;
  }
  memcpy(s.matrices[s.current][d + 1], s.matrices[s.current][d], 16 * sizeof(float));
  // No dirty mark is needed: the new top is a copy of the old one, so what the program holds is as
  // current as before. A pop may uncover a different matrix and does mark it.
  d++;
}

void gl_matrix_pop_now() {
  gl_matrix_state &s = gl_matrix_stacks;
  if (s.depth[s.current] == 0) {
    velk_log("Error: qzglPopMatrix with empty stack\n");
    return;
  }
  s.depth[s.current]--;
  mark_dirty();
}

void gl_active_texture_now(GLenum unit) {
  gl_fn.ActiveTexture(unit);
  // The subtraction is unsigned, so a unit below GL_TEXTURE0 wraps to a huge number and the single
  // comparison rejects it too.
  const uint32_t u = unit - GL_TEXTURE0;
  if (u >= GL_TEXTURE_UNITS) {
    velk_log("Error: glActiveTexture out of range\n");
    return;
  }
  gl_matrix_stacks.active_unit = (int32_t)u;
  // While a texture stack is selected, the selection follows the unit: going from unit 0 to 2
  // moves it from stack 2 to 4. Modelview and projection stay selected.
  if (gl_matrix_stacks.current >= 2)
    gl_matrix_stacks.current = 2 + (int32_t)u;
}

void gl_upload_matrices() {
  if (!gl_matrix_stacks.dirty)
    return;
  for (int s = 0; s < GL_MATRIX_STACK_COUNT; s++) {
    if (!(gl_matrix_stacks.dirty & (1u << s)))
      continue;
    // A negative location means the program has no such uniform, and the matrix is skipped.
    GLint loc = gl_matrix_uniform_location(s);
    if (loc >= 0)
      gl_fn.UniformMatrix4fv(loc, 1, GL_FALSE, gl_matrix_stacks.matrices[s][gl_matrix_stacks.depth[s]]);
  }
  // Bits of skipped stacks are cleared as well, so a clear bit says nothing about what a different
  // program holds.
  gl_matrix_stacks.dirty = 0;
}
