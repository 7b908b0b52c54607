// The ".zm" model reader (see zm.h).
#include "render/zm.h"

#include "core/console.h"
#include "core/mem.h"
#include "core/stream.h"
#include "core/text.h"
#include "render/gl.h"

#include <cmath>
#include <cstring>

// Turns mesh text into a linked chain of model records that are ready to draw. The file and memory
// entry points meet in read_model, which picks the form with or without a header from the first
// character. For each mesh, mesh_alloc makes one zeroed block, read_body fills it, and
// complete_mesh adds tangents, removes broken triangles and uploads on request. Texel ratios come
// last, over the finished chain, because they use triangle indices without checking them.
// s_dropped is shared by all of this: read_model resets it, complete_mesh adds to it and
// read_model reports it.
static_assert((int)MODEL_MAX_BONES == (int)GL_MAX_BONES, "a mesh's bones must fit the shaders' palette");

// Triangles removed from the file being read, for its one message.
static int32_t s_dropped;

// 2^-20 and 2^-80: below them a texture mapping or a triangle counts as
// having no extent.
static const float TINY_DET = 9.5367431640625e-07f;
// Compared with the squared length of the edges' cross product, which is twice the area, so the
// limit lies at a cross length of 2^-40.
static const float TINY_AREA2 = 8.2718061255302767e-25f;

// ---------------------------------------------------------------- allocation

// One block: the record, the arrays in upload order, then the name. Every
// array element is 4 bytes and the record's size is a multiple of 8, so
// each array is aligned.
static model_record *mesh_alloc(const char *name, int32_t vertices, int32_t triangles, int32_t bones) {
  size_t v = (size_t)vertices, t = (size_t)triangles;
  // 11 is 3 + 3 + 3 + 2 for position, normal, tangent and texture coordinates; bones add 4 weights
  // and 4 indices. 100 vertices and 50 triangles without bones need 1100 + 150 words, or 5000
  // bytes, besides the record and the name. model_upload repeats these numbers, so change both
  // together.
  size_t per_vertex = bones > 0 ? 19 : 11;  // floats and ints of one vertex
  size_t vertex_words, triangle_words, words, bytes, total;
  size_t name_bytes = strlen(name) + 1;
  if (!mem_size_mul(v, per_vertex, &vertex_words) || !mem_size_mul(t, 3, &triangle_words) ||
      !mem_size_add(vertex_words, triangle_words, &words) || !mem_size_mul(words, 4, &bytes) ||
      !mem_size_add(bytes, sizeof(model_record), &total) || !mem_size_add(total, name_bytes, &total))
    return nullptr;
  // The zero fill matters: read_weights takes a weight of 0 as a free slot, model_free takes a GL
  // name of 0 as absent, and next_mesh must be null at the end of a chain.
  uint8_t *block = (uint8_t *)mem_calloc(1, total);
  if (!block)
    return nullptr;
  model_record *m = (model_record *)block;
  float *f = (float *)(block + sizeof(model_record));
  m->positions = f;
  m->normals = f + 3 * v;
  m->tangents = f + 6 * v;
  m->texcoords = f + 9 * v;
  f += 11 * v;
  if (bones > 0) {
    m->weights = f;
    m->bones = (int32_t *)(f + 4 * v);
    f += 8 * v;
  }
  m->triangles = (int32_t *)f;
  // The name comes last because it is the one part that needs no alignment.
  m->name = (char *)(m->triangles + 3 * t);
  memcpy(m->name, name, name_bytes);
  m->vertex_count = vertices;
  m->triangle_count = triangles;
  m->bone_count = bones;
  m->opacity = 1;
  return m;
}

// The link is read before the block is freed, since it lies inside that block. Meshes that were
// never uploaded have only zero GL names, so freeing them makes no GL call.
void model_free(model_record *model) {
  while (model) {
    model_record *next = model->next_mesh;
    if (model->vertex_array)
      qzglDeleteVertexArrays(1, &model->vertex_array);
    if (model->vertex_buffer)
      qzglDeleteBuffers(1, &model->vertex_buffer);
    if (model->index_buffer)
      qzglDeleteBuffers(1, &model->index_buffer);
    mem_free(model);
    model = next;
  }
}

// ---------------------------------------------------------------- reading

static int counts_ok(int32_t vertices, int32_t triangles) {
  return vertices >= 0 && vertices <= MODEL_MAX_VERTICES && triangles >= 0 && triangles <= MODEL_MAX_TRIANGLES;
}

// The four strongest influences of one vertex from its bone weights, in
// the slots the shaders sum; 1 when a fifth positive weight displaced one.
static int read_weights(stream *s, model_record *m, int32_t vertex, int *ok) {
  float *w = m->weights + 4 * vertex;
  int32_t *b = m->bones + 4 * vertex;
  int crowded = 0;
  // The file gives one number for each bone, in bone order, so the position in the list is the
  // bone index and zeros must be read too.
  for (int j = 0; j < m->bone_count; j++) {
    float value;
    if (stream_scanf(s, "%f", &value) != 1) {
      *ok = 0;
      return crowded;
    }
    // Written so that NaN is skipped along with zero and negative weights.
    if (!(value > 0))
      continue;
    int weakest = 0;
    // The strict comparison lets ties go to the lowest slot, so the first four positive weights
    // fill slots 0 to 3 in order.
    for (int k = 1; k < 4; k++)
      if (w[k] < w[weakest])
        weakest = k;
    if (w[weakest] != 0)
      crowded = 1;
    w[weakest] = value;
    b[weakest] = j;
  }
  float sum = w[0] + w[1] + w[2] + w[3];
  // Scales the weights to a sum of 1: 1 and 3 become 0.25 and 0.75. A vertex without any positive
  // weight gets 0.25 in each slot, and as its bone indices are still 0 it follows bone 0 entirely.
  for (int k = 0; k < 4; k++)
    w[k] = sum != 0 ? w[k] / sum : 0.25f;
  return crowded;
}

// Vertices and triangles of a mesh whose arrays are allocated; 0 when a
// value cannot be read.
static int read_body(stream *s, model_record *m) {
  int warned = 0;
  for (int32_t i = 0; i < m->vertex_count; i++) {
    float *p = m->positions + 3 * i, *n = m->normals + 3 * i, *uv = m->texcoords + 2 * i;
    if (stream_scanf(s, "%f %f %f %f %f %f %f %f", &p[0], &p[1], &p[2], &n[0], &n[1], &n[2], &uv[0], &uv[1]) != 8)
      return 0;
    uv[1] = 1 - uv[1];
    if (m->bone_count > 0) {
      int ok = 1;
      // read_weights must stand before the warned test: the other way round, the short circuit
      // would leave the weights of later vertices unread in the stream after the first warning.
      if (read_weights(s, m, i, &ok) && !warned) {
        char text[1024];
        string_format(text, sizeof text, "Warning: vertex with more than 4 bone influences in '%.900s'", m->name);
        console_print(text);
        warned = 1;
      }
      if (!ok)
        return 0;
    }
  }
  // The indices are stored unchecked here. model_compute_tangents skips triangles that are out of
  // range, and model_drop_degenerate removes them.
  for (int32_t i = 0; i < m->triangle_count; i++) {
    int32_t *t = m->triangles + 3 * i;
    if (stream_scanf(s, "%d %d %d", &t[0], &t[1], &t[2]) != 3)
      return 0;
  }
  return 1;
}

// Tangents come first, so a triangle without area still contributes to its vertices before it is
// removed. The upload comes last because the index buffer is sized from the reduced triangle
// count.
static void complete_mesh(model_record *m, int upload) {
  model_compute_tangents(m);
  s_dropped += model_drop_degenerate(m);
  if (upload)
    model_upload(m);
}

// Returns null alike for the end of the file, a malformed block, refused counts and a failed
// allocation; read_zm relies on this to end its loop.
static model_record *read_mesh(stream *s, const char *name, int32_t bone_count, int upload) {
  float material, opacity, red, green, blue;
  int32_t vertices, triangles;
  if (stream_scanf(s, "%f %f %f %f %f %d %d", &material, &opacity, &red, &green, &blue, &vertices, &triangles) != 7)
    return nullptr;
  if (!counts_ok(vertices, triangles) || bone_count < 0 || bone_count > MODEL_MAX_BONES)
    return nullptr;
  model_record *m = mesh_alloc(name, vertices, triangles, bone_count);
  if (!m)
    return nullptr;
  m->material = material;
  m->red = red;
  m->green = green;
  m->blue = blue;
  if (material < 0)
    m->opacity = opacity;
  // An exact comparison works here because -1 has an exact float representation.
  m->reflection = material == MODEL_MATERIAL_REFLECTION;
  if (!read_body(s, m)) {
    // mem_free is enough at this point: nothing has been uploaded and no other mesh is linked yet.
    mem_free(m);
    return nullptr;
  }
  complete_mesh(m, upload);
  return m;
}

model_record *model_read_mesh(stream *s, const char *name, int32_t bone_count) {
  return read_mesh(s, name, bone_count, 1);
}

model_record *model_parse_mesh(stream *s, const char *name, int32_t bone_count) {
  return read_mesh(s, name, bone_count, 0);
}

// The older form without a header: one mesh of vertex and triangle counts.
static model_record *read_headerless(stream *s, const char *name, int upload) {
  int32_t vertices, triangles;
  if (stream_scanf(s, "%d %d", &vertices, &triangles) != 2 || !counts_ok(vertices, triangles))
    return nullptr;
  model_record *m = mesh_alloc(name, vertices, triangles, 0);
  if (!m)
    return nullptr;
  // This form carries no material or colour, so the mesh is white with a shininess exponent of 32,
  // and its opacity stays at the 1 set by mesh_alloc.
  m->material = 32;
  m->red = m->green = m->blue = 1;
  if (!read_body(s, m)) {
    mem_free(m);
    return nullptr;
  }
  complete_mesh(m, upload);
  return m;
}

static model_record *read_zm(stream *s, const char *name, int upload) {
  // Version 1 has no bone count, so its meshes are read with 0 bones and carry no weights.
  int32_t version, bones = 0;
  if (stream_scanf(s, "%d", &version) != 1)
    return nullptr;
  if (version == 2) {
    char word[1024];
    // The word is read only to move past it. The width of 1023 leaves room for the terminator.
    if (stream_scanf(s, "%d %1023s", &bones, word) != 2)
      return nullptr;
    // read_mesh would refuse such a count as well, but silently; testing it here gives the user a
    // message.
    if (bones < 0 || bones > MODEL_MAX_BONES) {
      char text[1100];
      string_format(text, sizeof text, "Too many bones (%d) in '%.900s'", bones, name);
      console_print(text);
      return nullptr;
    }
  } else if (version != 1) {
    return nullptr;
  }
  model_record *first = read_mesh(s, name, bones, upload);
  if (!first)
    return nullptr;
  model_record *last = first;
  // The first block that cannot be read ends the chain, whether the file is finished or the block
  // is damaged. The meshes read before it are kept.
  while (model_record *m = read_mesh(s, name, bones, upload)) {
    last->next_mesh = m;
    last = m;
    if (m->reflection)
      first->reflection = 1;
  }
  return first;
}

static model_record *read_model(stream *s, const char *name, int upload) {
  s_dropped = 0;
  model_record *model;
  // Only peeks, so that without a "Z" the first digit of the vertex count is still there for
  // read_headerless.
  if (stream_peekc(s) == 'Z') {
    stream_getc(s);
    // Anything else after a "Z" is no number either, so the older form
    // would refuse it too.
    model = stream_getc(s) == 'M' ? read_zm(s, name, upload) : nullptr;
  } else {
    model = read_headerless(s, name, upload);
  }
  // Must follow the removal of broken triangles, as edge_ratio indexes the vertex arrays without a
  // range check.
  if (model)
    model_texel_ratios(model);
  if (s_dropped > 0) {
    char text[1100];
    string_format(text, sizeof text, "%d degenerate triangles deleted in %.100s", s_dropped, name);
    console_print(text);
  }
  return model;
}

model_record *model_read_stream(stream *s, const char *name) { return read_model(s, name, 1); }

model_record *model_read_file(const char *name) {
  stream *s = stream_open(name, "rb");
  if (!s)
    return nullptr;
  model_record *model = read_model(s, name, 1);
  stream_close(s);
  return model;
}

model_record *model_parse_memory(const void *data, size_t size, const char *name) {
  stream *s = stream_open_memory(data, size);
  if (!s)
    return nullptr;
  model_record *model = read_model(s, name, 0);
  stream_close(s);
  return model;
}

// ---------------------------------------------------------------- completing

static int triangle_in_range(const model_record *m, const int32_t *t) {
  // The unsigned casts catch negative indices with the same comparison: -1 becomes 4294967295,
  // which is above any vertex count.
  return (uint32_t)t[0] < (uint32_t)m->vertex_count && (uint32_t)t[1] < (uint32_t)m->vertex_count &&
         (uint32_t)t[2] < (uint32_t)m->vertex_count;
}

static void sub3(const float *a, const float *b, float *out) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}

static void cross3(const float *a, const float *b, float *out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

static float dot3(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The tangent of a triangle whose texture mapping has no extent: a tiny
// vector along its longer edge, so that it steers the vertex sums only
// where nothing better exists.
static void fallback_tangent(const float *e1, const float *e2, float *out) {
  // Squared lengths are enough to choose the edge. Edge (3, 4, 0) has length 5 and is scaled to
  // length 2^-20. When both edges are zero, the x axis stands in at the same tiny length, which
  // avoids a division by zero.
  float l1 = dot3(e1, e1), l2 = dot3(e2, e2);
  const float *e = l1 > l2 ? e1 : l2 > 0 ? e2 : nullptr;
  if (!e) {
    out[0] = TINY_DET;
    out[1] = out[2] = 0;
    return;
  }
  float scale = TINY_DET / sqrtf(dot3(e, e));
  out[0] = e[0] * scale;
  out[1] = e[1] * scale;
  out[2] = e[2] * scale;
}

void model_compute_tangents(model_record *m) {
  memset(m->tangents, 0, sizeof(float) * 3 * (size_t)m->vertex_count);
  for (int32_t i = 0; i < m->triangle_count; i++) {
    const int32_t *t = m->triangles + 3 * i;
    if (!triangle_in_range(m, t))
      continue;
    const float *pa = m->positions + 3 * t[0], *pb = m->positions + 3 * t[1], *pc = m->positions + 3 * t[2];
    const float *ta = m->texcoords + 2 * t[0], *tb = m->texcoords + 2 * t[1], *tc = m->texcoords + 2 * t[2];
    float e1[3], e2[3], tangent[3];
    sub3(pb, pa, e1);
    sub3(pc, pa, e2);
    float du1 = tb[0] - ta[0], dv1 = tb[1] - ta[1], du2 = tc[0] - ta[0], dv2 = tc[1] - ta[1];
    // Twice the signed area of the triangle in texture space, and the divisor of the solution
    // below.
    float det = du1 * dv2 - dv1 * du2;
    if (fabsf(det) < TINY_DET) {
      fallback_tangent(e1, e2, tangent);
    } else {
      float bitangent[3], face[3], frame[3];
      for (int k = 0; k < 3; k++) {
        // Solves e1 = du1 * T + dv1 * B and e2 = du2 * T + dv2 * B for the tangent T and bitangent
        // B. With du1 = dv2 = 1 and dv1 = du2 = 0, det is 1, T is e1 and B is e2.
        tangent[k] = (e1[k] * dv2 - e2[k] * dv1) / det;
        bitangent[k] = (e2[k] * du1 - e1[k] * du2) / det;
      }
      // A mirrored mapping flips the tangent so that the shader's frame
      // keeps the mesh's winding.
      cross3(e2, e1, face);
      cross3(tangent, bitangent, frame);
      if (dot3(face, frame) >= 0)
        for (int k = 0; k < 3; k++)
          tangent[k] = -tangent[k];
    }
    // Sums without normalising first, so triangles with longer tangents weigh more, and the tiny
    // fallback vectors hardly count beside them.
    for (int v = 0; v < 3; v++)
      for (int k = 0; k < 3; k++)
        m->tangents[3 * t[v] + k] += tangent[k];
  }
  for (int32_t i = 0; i < m->vertex_count; i++) {
    float *tangent = m->tangents + 3 * i;
    float length = sqrtf(dot3(tangent, tangent));
    // Also false for NaN. Vertices that no triangle uses, or whose tangents cancel out, get the x
    // axis instead of a division by zero.
    if (length > 0) {
      tangent[0] /= length;
      tangent[1] /= length;
      tangent[2] /= length;
    } else {
      tangent[0] = 1;
      tangent[1] = tangent[2] = 0;
    }
  }
}

int32_t model_drop_degenerate(model_record *m) {
  int32_t kept = 0;
  for (int32_t i = 0; i < m->triangle_count; i++) {
    const int32_t *t = m->triangles + 3 * i;
    if (!triangle_in_range(m, t))
      continue;
    float e1[3], e2[3], n[3];
    sub3(m->positions + 3 * t[1], m->positions + 3 * t[0], e1);
    sub3(m->positions + 3 * t[2], m->positions + 3 * t[0], e2);
    cross3(e1, e2, n);
    // Written so that a NaN area counts as broken.
    if (!(dot3(n, n) >= TINY_AREA2))
      continue;
    // Compacts in place: kept never exceeds i, so no unread triangle is overwritten. If the middle
    // one of three is broken, the third moves to slot 1 and the function returns 1.
    memmove(m->triangles + 3 * kept, t, 3 * sizeof(int32_t));
    kept++;
  }
  int32_t removed = m->triangle_count - kept;
  m->triangle_count = kept;
  return removed;
}

// ---------------------------------------------------------------- upload

enum { ATTR_POSITION = 0, ATTR_NORMAL = 2, ATTR_TEXCOORD = 8, ATTR_TANGENT = 9, ATTR_WEIGHTS = 10, ATTR_BONES = 11 };

// The offset is in bytes into the buffer bound to GL_ARRAY_BUFFER, and the setting is recorded in
// the bound vertex array, so both must be bound before the call. Stride 0 means tightly packed.
static void attribute(GLuint index, GLint size, GLenum type, size_t offset) {
  qzglVertexAttribPointer(index, size, type, GL_FALSE, 0, (const void *)offset);
  qzglEnableVertexAttribArray(index);
}

void model_upload(model_record *m) {
  size_t v = (size_t)m->vertex_count;
  qzglGenVertexArrays(1, &m->vertex_array);
  qzglGenBuffers(1, &m->vertex_buffer);
  qzglGenBuffers(1, &m->index_buffer);
  qzglBindVertexArray(m->vertex_array);
  qzglBindBuffer(GL_ARRAY_BUFFER, m->vertex_buffer);
  // The arrays lie back to back in the record in exactly this order.
  size_t words = v * (m->bone_count > 0 ? 19 : 11);
  qzglBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(words * 4), m->positions, GL_STATIC_DRAW);
  attribute(ATTR_POSITION, 3, GL_FLOAT, 0);
  attribute(ATTR_NORMAL, 3, GL_FLOAT, 12 * v);
  attribute(ATTR_TANGENT, 3, GL_FLOAT, 24 * v);
  attribute(ATTR_TEXCOORD, 2, GL_FLOAT, 36 * v);
  if (m->bone_count > 0) {
    // Offsets are bytes per vertex of the arrays before, times v. With 100 vertices the weights
    // start at 4400 and the bones at 6000, and the data ends at 7600, which is 19 * 4 * 100.
    attribute(ATTR_WEIGHTS, 4, GL_FLOAT, 44 * v);
    // Not normalised: the shader takes the indices as float values.
    attribute(ATTR_BONES, 4, GL_INT, 60 * v);
  }
  // The attributes have already captured the vertex buffer, so unbinding it does not affect them.
  // The index buffer binding belongs to the vertex array, so it is left in place until the vertex
  // array itself is unbound.
  qzglBindBuffer(GL_ARRAY_BUFFER, 0);
  qzglBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m->index_buffer);
  qzglBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(12 * (size_t)m->triangle_count), m->triangles, GL_STATIC_DRAW);
  qzglBindVertexArray(0);
}

// ---------------------------------------------------------------- texel ratios

static void edge_ratio(model_record *m, int32_t a, int32_t b) {
  float d[3];
  sub3(m->positions + 3 * b, m->positions + 3 * a, d);
  float length = sqrtf(dot3(d, d));
  // Skips edges shorter than 1/16 unit, which would give huge ratios, and NaN lengths too. An edge
  // of length 2 that spans 0.5 in u gives a ratio of 0.25.
  if (!(length >= 0.0625f))
    return;
  float du = fabsf(m->texcoords[2 * b] - m->texcoords[2 * a]) / length;
  float dv = fabsf(m->texcoords[2 * b + 1] - m->texcoords[2 * a + 1]) / length;
  if (du > m->max_du)
    m->max_du = du;
  if (dv > m->max_dv)
    m->max_dv = dv;
}

void model_texel_ratios(model_record *model) {
  for (model_record *m = model; m; m = m->next_mesh) {
    m->max_du = m->max_dv = 0;
    for (int32_t i = 0; i < m->triangle_count; i++) {
      const int32_t *t = m->triangles + 3 * i;
      edge_ratio(m, t[0], t[1]);
      edge_ratio(m, t[1], t[2]);
      edge_ratio(m, t[2], t[0]);
    }
  }
  // Runs after each mesh has its own ratios, because it raises the first mesh's values to the
  // largest of the chain. The model must not be null.
  for (model_record *m = model->next_mesh; m; m = m->next_mesh) {
    if (m->max_du > model->max_du)
      model->max_du = m->max_du;
    if (m->max_dv > model->max_dv)
      model->max_dv = m->max_dv;
  }
}

static float texel_limit(float ratio, int32_t side) {
  // For side 1024 the threshold is 0.125: ratio 0.25 gives 4096, while 0.1 gives the cap of 8192.
  // With a positive side, a ratio of 0 takes the cap and is never a divisor.
  return ratio < (float)side / 8192 ? 8192 : (float)side / ratio;
}

void model_texel_limits(const model_record *model, int32_t side, float *limit_u, float *limit_v) {
  *limit_u = texel_limit(model->max_du, side);
  *limit_v = texel_limit(model->max_dv, side);
}
