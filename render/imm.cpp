// The immediate-mode batch and its GPU buffers.
#include "render/imm.h"

#include "render/gl.h"
#include "render/gl_procs.h"
#include "render/gl_queue.h"

#include <cstring>

imm_batch_state imm_batch;
float imm_current_color[4] = {1, 1, 1, 1};
float imm_current_texcoord[4] = {0, 0, 0, 1};
int32_t imm_in_primitive;

static const GLsizeiptr vertex_bytes = IMM_MAX_VERTICES * (GLsizeiptr)sizeof(imm_batch_vertex);
static const GLsizeiptr index_bytes = IMM_MAX_INDICES * (GLsizeiptr)sizeof(uint16_t);

static_assert(sizeof(imm_batch_vertex) == 48, "the GPU layout is 48 bytes per vertex");

// Where the batch's last queued draw starts in the queue, and the word
// count just after it; -1 when there is none since the last replay.
static int32_t last_draw_at = -1, last_draw_end;

// ---------------------------------------------------------------- GPU objects

void imm_create_buffers() {
  imm_batch.created = 1;
  gl_fn.GenVertexArrays(1, &imm_batch.vertex_array);
  gl_fn.GenBuffers(1, &imm_batch.vertex_buffer);
  gl_fn.GenBuffers(1, &imm_batch.index_buffer);
  gl_fn.BindVertexArray(imm_batch.vertex_array);
  gl_fn.BindBuffer(GL_ARRAY_BUFFER, imm_batch.vertex_buffer);
  gl_fn.BufferData(GL_ARRAY_BUFFER, vertex_bytes, nullptr, GL_DYNAMIC_DRAW);
  const GLsizei stride = (GLsizei)sizeof(imm_batch_vertex);
  gl_fn.EnableVertexAttribArray(0);
  gl_fn.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, (const void *)offsetof(imm_batch_vertex, position));
  gl_fn.EnableVertexAttribArray(8);
  gl_fn.VertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, stride, (const void *)offsetof(imm_batch_vertex, texcoord));
  gl_fn.EnableVertexAttribArray(3);
  gl_fn.VertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, (const void *)offsetof(imm_batch_vertex, color));
  gl_fn.BindBuffer(GL_ARRAY_BUFFER, 0);
  gl_fn.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, imm_batch.index_buffer);
  gl_fn.BufferData(GL_ELEMENT_ARRAY_BUFFER, index_bytes, nullptr, GL_DYNAMIC_DRAW);
  gl_fn.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  gl_fn.BindVertexArray(0);
}

void imm_init() {
  if (!imm_batch.created)
    imm_create_buffers();
}

void imm_upload() {
  imm_batch_state &b = imm_batch;
  b.uploaded = 0;
  const int32_t vertices = b.vertex_total + b.vertex_count;
  if (vertices == 0 || !b.created)
    return;
  b.uploaded = 1;
  // The element binding belongs to the bound vertex array, so it is read
  // before the batch's array replaces it.
  gl_fn.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &b.saved_vertex_array);
  gl_fn.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &b.saved_array_buffer);
  gl_fn.GetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &b.saved_element_buffer);
  gl_fn.BindVertexArray(b.vertex_array);
  gl_fn.BindBuffer(GL_ARRAY_BUFFER, b.vertex_buffer);
  gl_fn.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.index_buffer);
  // Orphaned each time, so the driver hands out fresh storage instead of
  // waiting for earlier draws that still read the old contents.
  gl_fn.BufferData(GL_ARRAY_BUFFER, vertex_bytes, nullptr, GL_DYNAMIC_DRAW);
  gl_fn.BufferData(GL_ELEMENT_ARRAY_BUFFER, index_bytes, nullptr, GL_DYNAMIC_DRAW);
  gl_fn.BufferSubData(GL_ARRAY_BUFFER, 0, vertices * (GLsizeiptr)sizeof(imm_batch_vertex), b.vertices);
  const int32_t indices = b.index_total + b.index_count;
  if (indices > 0)
    gl_fn.BufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, indices * (GLsizeiptr)sizeof(uint16_t), b.indices);
}

void imm_restore() {
  imm_batch_state &b = imm_batch;
  last_draw_at = -1;  // the queue is empty again
  if (b.uploaded) {
    gl_fn.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, (GLuint)b.saved_element_buffer);
    gl_fn.BindBuffer(GL_ARRAY_BUFFER, (GLuint)b.saved_array_buffer);
    gl_fn.BindVertexArray((GLuint)b.saved_vertex_array);
    b.uploaded = 0;
  }
  // A replay in the middle of a primitive (a full queue, or a flushing call
  // made where it should not be) must not lose the vertices given so far:
  // they have not been queued yet, so they move to the front and the
  // primitive goes on from there.
  if (b.open && b.vertex_count > 0 && b.vertex_total > 0)
    memmove(b.vertices, b.vertices + b.vertex_total, (size_t)b.vertex_count * sizeof(imm_batch_vertex));
  if (!b.open)
    b.vertex_count = 0;
  b.vertex_total = 0;
  b.index_total = 0;
  b.index_count = 0;
}

// ---------------------------------------------------------------- draws

void imm_draw_arrays(GLenum mode, int32_t first, int32_t count) { gl_draw_arrays_now(mode, first, count); }

void imm_draw_elements(int32_t first_index, int32_t index_count, int32_t first_vertex, int32_t vertex_count) {
  gl_draw_range_elements_now(GL_TRIANGLES, (GLuint)first_vertex, (GLuint)(first_vertex + vertex_count - 1),
                             index_count, GL_UNSIGNED_SHORT, (const void *)(uintptr_t)(2 * first_index));
}

// ---------------------------------------------------------------- merged draws

// A draw that continues the last one queued, with nothing queued between
// them, only lengthens it: the same triangles (or points, or lines) in the
// same order in one call, so many small primitives (quads, sprites, glyphs)
// do not cost a draw call each. Strips, fans and loops never merge, since
// joining them would join their shapes. 1 when merged.
static int merge_draw(uint32_t op, uint32_t mode, int32_t first_index, int32_t indices, int32_t first, int32_t n) {
  if (last_draw_at < 0 || gl_command_queue.count != last_draw_end)
    return 0;
  uint32_t *w = gl_command_queue.words + last_draw_at;
  if (w[0] != op)
    return 0;
  if (op == GL_OP_DRAW_ARRAYS) {
    if (w[1] != mode || (mode != GL_POINTS && mode != GL_LINES && mode != GL_TRIANGLES) ||
        (int32_t)(w[2] + w[3]) != first)
      return 0;
    w[3] += (uint32_t)n;
    return 1;
  }
  if ((int32_t)(w[1] + w[2]) != first_index || (int32_t)(w[3] + w[4]) != first)
    return 0;
  w[2] += (uint32_t)indices;
  w[4] += (uint32_t)n;
  return 1;
}

static void queue_draw_arrays(GLenum mode, int32_t first, int32_t n) {
  if (merge_draw(GL_OP_DRAW_ARRAYS, mode, 0, 0, first, n))
    return;
  last_draw_at = gl_command_queue.count;
  gl_queue_draw_arrays(mode, first, n);
  last_draw_end = gl_command_queue.count;
}

static void queue_draw_elements(int32_t first_index, int32_t indices, int32_t first, int32_t n) {
  if (merge_draw(GL_OP_DRAW_ELEMENTS, GL_TRIANGLES, first_index, indices, first, n))
    return;
  last_draw_at = gl_command_queue.count;
  gl_queue_draw_elements(first_index, indices, first, n);
  last_draw_end = gl_command_queue.count;
}

// ---------------------------------------------------------------- primitives

void imm_begin(int mode) {
  imm_batch_state &b = imm_batch;
  if (!b.created)
    imm_create_buffers();
  b.vertex_total += b.vertex_count;
  b.index_total += b.index_count;
  b.mode = mode;
  b.vertex_count = 0;
  b.index_count = 0;
  b.close_pending = 0;
  b.open = 1;
}

void imm_assemble() {
  imm_batch_state &b = imm_batch;
  // Room for the draw first: a replay for it would move the batch under
  // the positions computed below.
  gl_queue_reserve(5);
  const int32_t first = b.vertex_total;
  int32_t n = b.vertex_count;
  uint16_t *out = b.indices + b.index_total;
  int32_t k = 0;
  switch (b.mode) {
  case GL_POINTS:
  case GL_LINES:
  case GL_LINE_LOOP:
  case GL_LINE_STRIP:
  case GL_TRIANGLES:
  case GL_TRIANGLE_STRIP:
  case GL_TRIANGLE_FAN:
    b.index_count = 0;
    if (n > 0)
      queue_draw_arrays((GLenum)b.mode, first, n);
    return;
  case GL_QUADS:
    n -= n % 4;
    for (int32_t q = 0; q < n; q += 4) {
      const uint16_t a = (uint16_t)(first + q);
      out[k++] = a;
      out[k++] = (uint16_t)(a + 1);
      out[k++] = (uint16_t)(a + 3);
      out[k++] = (uint16_t)(a + 3);
      out[k++] = (uint16_t)(a + 1);
      out[k++] = (uint16_t)(a + 2);
    }
    break;
  case GL_QUAD_STRIP:
    n = n < 4 ? 0 : n - n % 2;
    for (int32_t i = 0; i + 2 < n; i++) {
      const uint16_t a = (uint16_t)(first + i);
      out[k++] = a;
      out[k++] = (uint16_t)(i % 2 ? a + 2 : a + 1);
      out[k++] = (uint16_t)(i % 2 ? a + 1 : a + 2);
    }
    break;
  case GL_POLYGON:
    if (n < 3)
      n = 0;
    for (int32_t i = 1; i + 1 < n; i++) {
      out[k++] = (uint16_t)first;
      out[k++] = (uint16_t)(first + i);
      out[k++] = (uint16_t)(first + i + 1);
    }
    break;
  default:
    b.index_count = 0;
    return;
  }
  b.index_count = k;
  if (k > 0)
    queue_draw_elements(b.index_total, k, first, n);
}

void imm_wrap() {
  imm_batch_state &b = imm_batch;
  imm_batch_vertex *v = b.vertices;
  const int32_t n = b.vertex_count;
  // What the restarted primitive begins with, saved before the replay.
  imm_batch_vertex keep[2];
  int32_t kept = 0;
  switch (b.mode) {
  case GL_LINE_LOOP:
    b.loop_first = v[0];
    b.close_pending = 1;
    b.mode = GL_LINE_STRIP;
    keep[kept++] = v[n - 1];
    break;
  case GL_LINE_STRIP: keep[kept++] = v[n - 1]; break;
  case GL_TRIANGLES:
    // 8190 = 2730 whole triangles; the last two vertices start the next.
    keep[kept++] = v[n - 2];
    keep[kept++] = v[n - 1];
    b.vertex_count = n - 2;
    break;
  case GL_TRIANGLE_STRIP:
  case GL_QUAD_STRIP:
    keep[kept++] = v[n - 2];
    keep[kept++] = v[n - 1];
    break;
  case GL_TRIANGLE_FAN:
  case GL_POLYGON:
    keep[kept++] = v[0];  // the fan's centre
    keep[kept++] = v[n - 1];
    break;
  default: break;  // points, lines, quads: whole units, nothing carries over
  }
  imm_assemble();
  // Queued: the replay uploads and draws it and need not keep it.
  b.open = 0;
  gl_queue_run();
  b.open = 1;
  for (int32_t i = 0; i < kept; i++)
    v[i] = keep[i];
  b.vertex_count = kept;
}

void imm_flush() {
  imm_batch_state &b = imm_batch;
  if (b.vertex_count >= IMM_MAX_VERTICES) {
    imm_wrap();
  } else if (b.vertex_total + b.vertex_count >= IMM_MAX_VERTICES) {
    const int32_t total = b.vertex_total, count = b.vertex_count;
    b.vertex_count = 0;
    gl_queue_run();
    memmove(b.vertices, b.vertices + total, (size_t)count * sizeof(imm_batch_vertex));
    b.vertex_count = count;
    b.vertex_total = 0;
    b.index_total = 0;
  } else if (!imm_in_primitive) {
    gl_queue_run();
  }
}

void imm_end() {
  imm_batch_state &b = imm_batch;
  if (b.close_pending) {
    if (b.vertex_total + b.vertex_count >= IMM_MAX_VERTICES)
      imm_flush();
    b.vertices[b.vertex_total + b.vertex_count] = b.loop_first;
    b.vertex_count++;
    b.close_pending = 0;
  }
  imm_assemble();
  b.open = 0;
}
