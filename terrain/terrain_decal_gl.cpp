// The GPU side of the decals: one vertex array and buffer of quads per grid
// cell and one for the overlay of appended decals. Main thread, context
// current.
#include "terrain/terrain_decal.h"

#include "render/gl.h"
#include "render/gl_queue.h"
#include "render/gl_shaders.h"
#include "terrain/terrain.h"

#include <cstring>

void decal_vertex_array(uint32_t *vertex_array, uint32_t *buffer) {
  GLuint vao = 0, vbo = 0;
  qzglGenVertexArrays(1, &vao);
  qzglGenBuffers(1, &vbo);
  qzglBindVertexArray(vao);
  qzglBindBuffer(GL_ARRAY_BUFFER, vbo);
  const GLsizei stride = DECAL_VERTEX_FLOATS * sizeof(float);
  qzglVertexAttribPointer(GL_ATTR_POSITION, 3, GL_FLOAT, GL_FALSE, stride, (const void *)0);
  qzglEnableVertexAttribArray(GL_ATTR_POSITION);
  qzglVertexAttribPointer(GL_ATTR_TEXCOORD, 2, GL_FLOAT, GL_FALSE, stride, (const void *)(3 * sizeof(float)));
  qzglEnableVertexAttribArray(GL_ATTR_TEXCOORD);
  qzglBindVertexArray(0);
  qzglBindBuffer(GL_ARRAY_BUFFER, 0);
  *vertex_array = vao;
  *buffer = vbo;
}

// A buffer filled in one piece gets its data with its size; a chunked one
// is sized empty first and then filled piece by piece.
static void buffer_chunk(void *, size_t offset, size_t bytes, const float *data, size_t total) {
  if (offset == 0 && bytes == total) {
    qzglBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)total, data, GL_STATIC_DRAW);
    return;
  }
  if (offset == 0)
    qzglBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)total, nullptr, GL_STATIC_DRAW);
  qzglBufferSubData(GL_ARRAY_BUFFER, (GLintptr)offset, (GLsizeiptr)bytes, data);
}

int decal_upload(terrain_record *terrain, const growable_array *list, uint32_t buffer) {
  if (list->count <= 0)
    return 0;
  qzglBindBuffer(GL_ARRAY_BUFFER, buffer);
  int chunks = decal_upload_chunks(terrain, list, buffer_chunk, nullptr);
  qzglBindBuffer(GL_ARRAY_BUFFER, 0);
  return chunks;
}

void decal_batches_rebuild(terrain_record *t) {
  for (int c = 0; c < DECAL_GRID_CELLS; c++) {
    uint64_t bit = (uint64_t)1 << c;
    if (!(t->decal_cell_dirty & bit))
      continue;
    t->decal_cell_dirty &= ~bit;
    decal_upload(t, &t->decal_grid[c], t->decal_buffers[c]);
    decal_batches_build(t, &t->decal_grid[c], &t->decal_batches[c]);
  }
  // Stale levels become due for a full redraw.
  for (int i = 0; i < 16; i++)
    t->pyr_flags[i] <<= 1;
  t->overlay_list.count = 0;
  t->overlay_batches.count = 0;
  int32_t pending = t->overlay_pending, count = t->decal_list.count;
  if (pending >= 1 && pending <= count) {
    for (int32_t i = count - pending; i < count; i++)
      if (!arr_append(&t->overlay_list, &i))
        break;
    decal_upload(t, &t->overlay_list, t->overlay_buffer);
    decal_batches_build(t, &t->overlay_list, &t->overlay_batches);
  }
  t->overlay_pending = 0;
}

void decal_gl_create(terrain_record *t) {
  for (int c = 0; c < DECAL_GRID_CELLS; c++)
    decal_vertex_array(&t->decal_vertex_arrays[c], &t->decal_buffers[c]);
  decal_vertex_array(&t->overlay_vertex_array, &t->overlay_buffer);
}

void decal_gl_free(terrain_record *t) {
  qzglDeleteVertexArrays(DECAL_GRID_CELLS, t->decal_vertex_arrays);
  qzglDeleteBuffers(DECAL_GRID_CELLS, t->decal_buffers);
  qzglDeleteVertexArrays(1, &t->overlay_vertex_array);
  qzglDeleteBuffers(1, &t->overlay_buffer);
  memset(t->decal_vertex_arrays, 0, sizeof t->decal_vertex_arrays);
  memset(t->decal_buffers, 0, sizeof t->decal_buffers);
  t->overlay_vertex_array = t->overlay_buffer = 0;
}
