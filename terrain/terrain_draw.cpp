// Terrain mesh drawing: the patch variants, the fan batch and the two
// recursive walks over the quadtree.
#include "terrain/terrain_draw.h"

#include "core/mem.h"
#include "state/game_state.h"
#include "render/gl.h"
#include "render/gl_queue.h"
#include "render/gl_shaders.h"
#include "terrain/terrain.h"
#include "terrain/terrain_lod.h"

#include <cmath>
#include <cstring>

// Draws the ground by walking a quadtree of square nodes from the root, in one of two ways. In
// patch mode a node that is not split further is drawn as one prebuilt mesh, moved and scaled into
// place, in a variant that matches coarser neighbours. Otherwise triangles are generated around
// node centres and gathered in a shared vertex batch. terrain_patch_meshes must have built the GL
// objects first, as terrain_draw_mesh returns at once without them. terrain_draw_mesh sets the
// camera cell, view planes and pass flag that the walks read, and flushes the batch before the
// pass changes.
terrain_mesh_objects terrain_meshes;

// The fan batch: world (x, z) per vertex, and the texture states.
static float fan_vertices[TERRAIN_FAN_VERTICES * 2];
static int32_t fan_vertex_count;
// Each state covers the vertices from its first up to the first of the next state, or up to
// fan_vertex_count for the last one.
static terrain_fan_draw_state fan_states[TERRAIN_FAN_STATES];
static int32_t fan_state_count;
// The pass being drawn: 1 in the wire-frame pass.
static int wire_pass;

// Ground triangles handed to the driver since its last flush. A software
// rasterizer draws nothing of a frame until it is flushed, so the ground
// goes to it in batches: its threads draw one while the next is set up.
enum { FLUSH_TRIANGLES = 32768 };
static int32_t unflushed_triangles;
// The view volume of the current draw: planes a x + b y + c z + d >= 0 in
// world coordinates that every visible point satisfies (none when the draw
// culls nothing).
static double view_planes[6][4];
static int view_plane_count;

// ---------------------------------------------------------------- patch meshes

int terrain_patch_triangles(int n, int mask, uint32_t *out) {
  // The blocks share a grid of v x v vertices numbered row by row, and each block is a fan around
  // its own centre. out needs room for 24 * n * n indices, the count with no stitching; each
  // stitched side saves n triangles. With n = 4 that is 128 triangles for mask 0 and 124 when only
  // the north side is stitched.
  int v = 2 * n + 1;
  int count = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      int centre = (2 * i + 1) * v + 2 * j + 1;
      // Rim from the top right, anticlockwise on the page: TR TM TL ML BL BM BR MR.
      int rim[9];
      int k = 0;
      rim[k++] = (2 * i) * v + 2 * j + 2;
      // A stitched side drops the middle vertex of each block edge along it, so the rim runs
      // straight from corner to corner like the edge of a neighbour with half as many vertices.
      // Keeping the middle would open a crack wherever its height is off that line.
      if (!(i == 0 && (mask & TERRAIN_STITCH_NORTH)))
        rim[k++] = (2 * i) * v + 2 * j + 1;
      rim[k++] = (2 * i) * v + 2 * j;
      if (!(j == 0 && (mask & TERRAIN_STITCH_WEST)))
        rim[k++] = (2 * i + 1) * v + 2 * j;
      rim[k++] = (2 * i + 2) * v + 2 * j;
      if (!(i == n - 1 && (mask & TERRAIN_STITCH_SOUTH)))
        rim[k++] = (2 * i + 2) * v + 2 * j + 1;
      rim[k++] = (2 * i + 2) * v + 2 * j + 2;
      if (!(j == n - 1 && (mask & TERRAIN_STITCH_EAST)))
        rim[k++] = (2 * i + 1) * v + 2 * j + 2;
      // Repeating the first vertex closes the ring. With no side stitched this fills all nine
      // entries and gives eight triangles.
      rim[k++] = rim[0];
      for (int e = 0; e + 1 < k; e++) {
        out[3 * count] = (uint32_t)centre;
        out[3 * count + 1] = (uint32_t)rim[e];
        out[3 * count + 2] = (uint32_t)rim[e + 1];
        count++;
      }
    }
  return count;
}

// A vertex array over the shared patch vertices with its own index buffer.
static void patch_variant(GLuint *array, GLuint *buffer, const uint32_t *indices, int index_count) {
  qzglGenVertexArrays(1, array);
  qzglBindVertexArray(*array);
  qzglBindBuffer(GL_ARRAY_BUFFER, terrain_meshes.vertex_buffer);
  qzglEnableVertexAttribArray(GL_ATTR_POSITION);
  qzglVertexAttribPointer(GL_ATTR_POSITION, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
  qzglGenBuffers(1, buffer);
  qzglBindBuffer(GL_ELEMENT_ARRAY_BUFFER, *buffer);
  qzglBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)index_count * 4, indices, GL_STATIC_DRAW);
  // The vertex array records the index buffer binding, so it is unbound before
  // GL_ELEMENT_ARRAY_BUFFER is cleared. The other order would take the indices away from it.
  qzglBindVertexArray(0);
  qzglBindBuffer(GL_ARRAY_BUFFER, 0);
  qzglBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void terrain_patch_meshes(int shift) {
  terrain_patch_meshes_free();
  // The clamp bounds the mesh size: a shift of 7 becomes 4, which gives 16 blocks and 33 vertices
  // per side.
  shift = shift < 0 ? 0 : (shift > 4 ? 4 : shift);
  int n = 1 << shift, v = 2 * n + 1;
  terrain_meshes.shift = shift;
  terrain_meshes.blocks = n;

  float *uv = (float *)mem_alloc((size_t)v * v * 2 * sizeof(float));
  // Eight triangles of three indices per block, the unstitched maximum, so the one array serves
  // every mask in turn. The line list below needs twice that, two ends for each of three edges.
  uint32_t *tris = (uint32_t *)mem_alloc((size_t)24 * n * n * sizeof(uint32_t));
  uint32_t *lines = (uint32_t *)mem_alloc((size_t)48 * n * n * sizeof(uint32_t));
  // On this path fan_array is still 0 from the free above, so terrain_draw_mesh draws nothing
  // until a later call succeeds.
  if (!uv || !tris || !lines) {
    mem_free(uv);
    mem_free(tris);
    mem_free(lines);
    return;
  }
  for (int row = 0; row < v; row++)
    for (int column = 0; column < v; column++) {
      // Positions run from 0 to 1 across the patch, so one vertex buffer fits nodes of any size;
      // terrain_draw_patches supplies the offset and scale.
      uv[2 * (row * v + column)] = (float)column / (float)(2 * n);
      uv[2 * (row * v + column) + 1] = (float)row / (float)(2 * n);
    }
  qzglGenBuffers(1, &terrain_meshes.vertex_buffer);
  qzglBindBuffer(GL_ARRAY_BUFFER, terrain_meshes.vertex_buffer);
  qzglBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)v * v * 8, uv, GL_STATIC_DRAW);
  qzglBindBuffer(GL_ARRAY_BUFFER, 0);

  for (int mask = 0; mask < TERRAIN_PATCH_VARIANTS; mask++) {
    int count = terrain_patch_triangles(n, mask, tris);
    terrain_meshes.solid_triangles[mask] = count;
    patch_variant(&terrain_meshes.solid_arrays[mask], &terrain_meshes.solid_indices[mask], tris, 3 * count);
    for (int t = 0; t < count; t++) {
      const uint32_t *a = tris + 3 * t;
      uint32_t *l = lines + 6 * t;
      // The three edges of the triangle as separate lines. An edge shared by two triangles is
      // therefore listed twice.
      l[0] = a[0], l[1] = a[1], l[2] = a[1], l[3] = a[2], l[4] = a[2], l[5] = a[0];
    }
    terrain_meshes.wire_index_count[mask] = 6 * count;
    patch_variant(&terrain_meshes.wire_arrays[mask], &terrain_meshes.wire_indices[mask], lines, 6 * count);
  }
  mem_free(uv);
  mem_free(tris);
  mem_free(lines);

  qzglGenVertexArrays(1, &terrain_meshes.fan_array);
  qzglBindVertexArray(terrain_meshes.fan_array);
  qzglGenBuffers(1, &terrain_meshes.fan_buffer);
  qzglBindBuffer(GL_ARRAY_BUFFER, terrain_meshes.fan_buffer);
  // Only storage is reserved here, for a full batch; terrain_fan_flush uploads the vertices.
  qzglBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)sizeof fan_vertices, nullptr, GL_DYNAMIC_DRAW);
  qzglEnableVertexAttribArray(GL_ATTR_POSITION);
  qzglVertexAttribPointer(GL_ATTR_POSITION, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
  qzglBindVertexArray(0);
  qzglBindBuffer(GL_ARRAY_BUFFER, 0);
  fan_vertex_count = 0;
  fan_state_count = 0;
}

void terrain_patch_meshes_free() {
  if (terrain_meshes.vertex_buffer) {
    qzglDeleteVertexArrays(TERRAIN_PATCH_VARIANTS, terrain_meshes.solid_arrays);
    qzglDeleteBuffers(TERRAIN_PATCH_VARIANTS, terrain_meshes.solid_indices);
    qzglDeleteVertexArrays(TERRAIN_PATCH_VARIANTS, terrain_meshes.wire_arrays);
    qzglDeleteBuffers(TERRAIN_PATCH_VARIANTS, terrain_meshes.wire_indices);
    qzglDeleteBuffers(1, &terrain_meshes.vertex_buffer);
  }
  if (terrain_meshes.fan_array) {
    qzglDeleteVertexArrays(1, &terrain_meshes.fan_array);
    qzglDeleteBuffers(1, &terrain_meshes.fan_buffer);
  }
  // Zeroed names make a repeated call skip the GL deletes, and the zero fan_array also turns
  // terrain_draw_mesh off.
  memset(&terrain_meshes, 0, sizeof terrain_meshes);
}

// ---------------------------------------------------------------- node queries

int terrain_node_culled(const terrain_record *t, int level, int x, int z) {
  // Tests only the plane through the camera at right angles to its direction, using the box corner
  // furthest along that direction. If even that corner is behind, the whole box is. A zero
  // direction gives dot = 0 and culls nothing.
  const float *dir = t->camera_dir;
  // h is half the node's edge, so node x spans 2 * x * h to (2 * x + 2) * h. With side = 1025 and
  // spacing 1, node x = 3 of level 2 has h = 128 and spans 768 to 1024.
  float h = (float)((t->side - 1) >> (level + 1)) * t->spacing;
  float cx = dir[0] >= 0 ? (float)(2 * x + 2) * h : (float)(2 * x) * h;
  float cz = dir[2] >= 0 ? (float)(2 * z + 2) * h : (float)(2 * z) * h;
  float cy = dir[1] >= 0 ? t->height_max : t->height_min;
  float dot = (cx - t->camera_pos[0]) * dir[0] + (cy - t->camera_pos[1]) * dir[1] + (cz - t->camera_pos[2]) * dir[2];
  return dot < 0;
}

void terrain_view_planes(const terrain_record *t) {
  view_plane_count = 0;
  const float *dir = t->camera_dir;
  // A zero camera direction leaves the plane count at 0, which makes terrain_node_outside_view
  // accept every node.
  if (dir[0] == 0 && dir[1] == 0 && dir[2] == 0)
    return;
  gl_view_planes(view_planes);
  view_plane_count = 6;
}

int terrain_node_outside_view(const terrain_record *t, int level, int x, int z) {
  if (view_plane_count == 0)
    return 0;
  double h = (double)((t->side - 1) >> (level + 1)) * t->spacing;
  // A little slack so that float rounding of the mesh placement can never
  // turn away a box that touches the view.
  double pad = 0.01 * t->spacing;
  double lo[3] = {2 * x * h - pad, (double)t->height_min - pad, 2 * z * h - pad};
  double hi[3] = {(2 * x + 2) * h + pad, (double)t->height_max + pad, (2 * z + 2) * h + pad};
  for (int i = 0; i < view_plane_count; i++) {
    const double *q = view_planes[i];
    // The box corner furthest inside the plane.
    double d = q[3];
    // The test errs towards drawing: a box outside the view volume but not wholly beyond a single
    // plane is kept.
    for (int k = 0; k < 3; k++)
      d += q[k] * (q[k] >= 0 ? hi[k] : lo[k]);
    if (d < 0)
      return 1;
  }
  return 0;
}

int terrain_patch_stitch_mask(const terrain_record *t, int level, int x, int z) {
  if (level == 0)
    return 0;
  // Siblings exist at this level too, so only the two sides on the parent's outline can meet a
  // coarser node, and at most two bits are set. The nodes across those sides are looked up one
  // level up. For level 2, x = 1, z = 2 these are (0, 0) to the north and (1, 1) to the east.
  // Sides on the terrain's border are not stitched.
  int up = level - 1, side_up = 1 << up;
  int mask = 0;
  if (!(z & 1)) {
    if (z >= 2 && !terrain_lod_refined(t, up, x / 2, z / 2 - 1))
      mask |= TERRAIN_STITCH_NORTH;
  } else if (z / 2 + 1 < side_up && !terrain_lod_refined(t, up, x / 2, z / 2 + 1)) {
    mask |= TERRAIN_STITCH_SOUTH;
  }
  if (!(x & 1)) {
    if (x >= 2 && !terrain_lod_refined(t, up, x / 2 - 1, z / 2))
      mask |= TERRAIN_STITCH_WEST;
  } else if (x / 2 + 1 < side_up && !terrain_lod_refined(t, up, x / 2 + 1, z / 2)) {
    mask |= TERRAIN_STITCH_EAST;
  }
  return mask;
}

int terrain_node_texture_level(const terrain_record *t, int level, int x, int z) {
  int count = t->pyr_level_count;
  if (count <= 1)
    return 0;
  // Node and level squares are compared in grid cells, not world units. The lowest level that
  // holds the whole node wins, since a patch or fan is drawn with one set of textures; the last
  // level is the fallback and is not tested.
  int h = (t->side - 1) >> (level + 1);
  int x0 = 2 * x * h, z0 = 2 * z * h, x1 = x0 + 2 * h, z1 = z0 + 2 * h;
  for (int i = 0; i < count - 1; i++) {
    int ox = t->pyr_origin[i][0], oz = t->pyr_origin[i][1], s = t->pyr_size[i];
    if (ox <= x0 && x1 <= ox + s && oz <= z0 && z1 <= oz + s)
      return i;
  }
  return count - 1;
}

// Texture offset and scale that map world x, z onto level i's square.
static void level_mapping(const terrain_record *t, int i, float offset[2], float *scale) {
  // With origin 64, size 128 and spacing 2 the offset is -128 and the scale 1/256, so world x =
  // 256, the middle of the square, maps to (256 - 128) / 256 = 0.5.
  offset[0] = -(float)t->pyr_origin[i][0] * t->spacing;
  offset[1] = -(float)t->pyr_origin[i][1] * t->spacing;
  *scale = 1.0f / ((float)t->pyr_size[i] * t->spacing);
}

static void bind_ground_textures(GLuint colour, GLuint normal, GLuint specular) {
  qzglActiveTexture(GL_TEXTURE0);
  qzglBindTexture(GL_TEXTURE_2D, colour);
  qzglActiveTexture(GL_TEXTURE1);
  qzglBindTexture(GL_TEXTURE_2D, normal);
  qzglActiveTexture(GL_TEXTURE2);
  qzglBindTexture(GL_TEXTURE_2D, specular);
  // Unit 0 is left active for later texture calls. Unit 3, which holds the heights during a draw,
  // is not touched.
  qzglActiveTexture(GL_TEXTURE0);
}

// ---------------------------------------------------------------- patch walk

void terrain_draw_patches(terrain_record *t, int level, int x, int z) {
  if (terrain_node_culled(t, level, x, z) || terrain_node_outside_view(t, level, x, z))
    return;
  // A patch already splits its node into 2^shift blocks per side, so the walk stops shift levels
  // early. With bits = 9 and shift = 2 it ends at level 7, where a block is as large as a level 9
  // node.
  if (level < t->bits - terrain_meshes.shift && terrain_lod_refined(t, level, x, z)) {
    terrain_draw_patches(t, level + 1, 2 * x, 2 * z);
    terrain_draw_patches(t, level + 1, 2 * x + 1, 2 * z);
    terrain_draw_patches(t, level + 1, 2 * x, 2 * z + 1);
    terrain_draw_patches(t, level + 1, 2 * x + 1, 2 * z + 1);
    return;
  }
  int mask = terrain_patch_stitch_mask(t, level, x, z);
  int h = (t->side - 1) >> (level + 1);
  float offset[2] = {(float)(2 * x * h) * t->spacing, (float)(2 * z * h) * t->spacing};
  // Stretches the 0 to 1 patch over the node: the offset is its low corner and the scale its full
  // edge, both in world units.
  gl_set_mesh_offset_scale(offset, t->spacing * (float)((t->side - 1) >> level));
  int i = terrain_node_texture_level(t, level, x, z);
  float tex_offset[2], tex_scale;
  level_mapping(t, i, tex_offset, &tex_scale);
  gl_set_tex_offset_scale(tex_offset, tex_scale);
  bind_ground_textures(wire_pass ? gl_black_texture : t->pyr_colour[i], t->pyr_normal[i], t->pyr_specular[i]);
  if (!wire_pass) {
    qzglBindVertexArray(terrain_meshes.solid_arrays[mask]);
    qzglDrawElements(GL_TRIANGLES, 3 * terrain_meshes.solid_triangles[mask], GL_UNSIGNED_INT, nullptr);
    t->stat_triangles += terrain_meshes.solid_triangles[mask];
    unflushed_triangles += terrain_meshes.solid_triangles[mask];
    // At shift 4 an unstitched patch has 2048 triangles, so 16 of them reach the limit.
    if (unflushed_triangles >= FLUSH_TRIANGLES) {
      qzglFlush();
      unflushed_triangles = 0;
    }
  } else {
    qzglBindVertexArray(terrain_meshes.wire_arrays[mask]);
    qzglDrawElements(GL_LINES, terrain_meshes.wire_index_count[mask], GL_UNSIGNED_INT, nullptr);
  }
  qzglBindVertexArray(0);
}

// ---------------------------------------------------------------- fan batch

void terrain_fan_flush() {
  // The primitive type and the stored colour textures depend on wire_pass, so a batch has to be
  // flushed in the pass that filled it.
  if (fan_vertex_count > 0) {
    qzglBindVertexArray(terrain_meshes.fan_array);
    qzglBindBuffer(GL_ARRAY_BUFFER, terrain_meshes.fan_buffer);
    qzglBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)fan_vertex_count * 8, fan_vertices);
    float zero[2] = {0, 0};
    for (int s = 0; s < fan_state_count; s++) {
      const terrain_fan_draw_state &st = fan_states[s];
      int end = s + 1 < fan_state_count ? fan_states[s + 1].first : fan_vertex_count;
      // A state can be empty when its first triangle found the array full and caused this flush;
      // it has nothing to draw yet but is carried over below.
      if (end <= st.first)
        continue;
      bind_ground_textures(st.colour, st.normal, st.specular);
      gl_set_tex_offset_scale(st.offset, st.scale);
      gl_set_mesh_offset_scale(zero, 1.0f);
      qzglDrawArrays(wire_pass ? GL_LINES : GL_TRIANGLES, st.first, end - st.first);
    }
  }
  // Orphan the buffer so the next batch does not wait for these draws.
  if (terrain_meshes.fan_buffer) {
    qzglBindBuffer(GL_ARRAY_BUFFER, terrain_meshes.fan_buffer);
    qzglBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)sizeof fan_vertices, nullptr, GL_DYNAMIC_DRAW);
  }
  fan_vertex_count = 0;
  // The last state stays on as state 0, because a flush can fall in the middle of a fan and the
  // triangles that follow still need its textures.
  if (fan_state_count > 0) {
    fan_states[0] = fan_states[fan_state_count - 1];
    fan_states[0].first = 0;
    fan_state_count = 1;
  }
}

static inline void fan_append(const float p[2]) {
  fan_vertices[2 * fan_vertex_count] = p[0];
  fan_vertices[2 * fan_vertex_count + 1] = p[1];
  fan_vertex_count++;
}

// Takes world (x, z) corners. The solid pass appends three vertices, the wire pass three separate
// segments; room is checked before each whole primitive, so a flush never splits one.
void terrain_fan_triangle(const float a[2], const float b[2], const float c[2]) {
  if (!wire_pass) {
    if (fan_vertex_count > TERRAIN_FAN_VERTICES - 4)
      terrain_fan_flush();
    fan_append(a);
    fan_append(b);
    fan_append(c);
    return;
  }
  const float *seg[3][2] = {{a, b}, {b, c}, {c, a}};
  for (auto &s : seg) {
    if (fan_vertex_count > TERRAIN_FAN_VERTICES - 3)
      terrain_fan_flush();
    fan_append(s[0]);
    fan_append(s[1]);
  }
}

void terrain_fan_state(terrain_record *t, int level, int x, int z) {
  int i = terrain_node_texture_level(t, level, x, z);
  terrain_fan_draw_state st;
  st.colour = wire_pass ? gl_black_texture : t->pyr_colour[i];
  st.normal = t->pyr_normal[i];
  st.specular = t->pyr_specular[i];
  level_mapping(t, i, st.offset, &st.scale);
  st.first = fan_vertex_count;
  // No vertices were added since the last state, so it is replaced instead of leaving an empty
  // range. This also replaces the state carried over from an earlier pass or batch.
  if (fan_state_count > 0 && fan_states[fan_state_count - 1].first == fan_vertex_count) {
    fan_states[fan_state_count - 1] = st;
    return;
  }
  if (fan_state_count == TERRAIN_FAN_STATES) {
    // The flush empties the vertices and leaves exactly one state, the old last one, which the new
    // state then overwrites.
    terrain_fan_flush();
    st.first = 0;
    fan_states[0] = st;
    return;
  }
  fan_states[fan_state_count++] = st;
}

// Directions around a node centre, 0 north then anticlockwise on the page.
static const int fan_dir[8][2] = {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}};

// Joins the node's centre to rim points in count successive directions from first, taken modulo 8,
// which gives at most count - 1 triangles. first = 1 with count = 9 starts and ends at the
// north-west corner and so closes the full fan.
void terrain_fan(terrain_record *t, int level, int x, int z, int first, int count) {
  terrain_fan_state(t, level, x, z);
  float h = (float)((t->side - 1) >> (level + 1)) * t->spacing;
  float centre[2] = {(float)(2 * x + 1) * h, (float)(2 * z + 1) * h};
  int last = (1 << level) - 1;
  float prev[2];
  int have = 0;
  for (int d = first; d < first + count; d++) {
    int dx = fan_dir[d & 7][0], dz = fan_dir[d & 7][1];
    int nx = x + dx, nz = z + dz;
    // Corners are always kept. An edge middle is left out when the neighbour of the same level
    // exists but is not refined: that area is then covered by a larger fan with no vertex there.
    // On the terrain's border there is no neighbour to match, so the middle stays.
    if (!(dx && dz) && nx >= 0 && nz >= 0 && nx <= last && nz <= last && !terrain_lod_refined(t, level, nx, nz))
      continue;
    float rim[2] = {(float)(2 * x + 1 + dx) * h, (float)(2 * z + 1 + dz) * h};
    if (!wire_pass)
      t->stat_triangles++;
    if (have)
      terrain_fan_triangle(centre, prev, rim);
    prev[0] = rim[0];
    prev[1] = rim[1];
    have = 1;
  }
}

// Three directions from an even first run edge middle, corner, edge middle: the two triangles that
// cover one child's quarter of the node.
void terrain_fan_quadrant(terrain_record *t, int level, int x, int z, int first) {
  terrain_fan(t, level, x, z, first, 3);
}

// ---------------------------------------------------------------- fan walk

void terrain_draw_fans(terrain_record *t, int level, int x, int z) {
  // The node's own fan covers the quarters of children that are not refined, and refined children
  // draw themselves. Quarters are taken from the far side towards the camera. The nearest child is
  // handled by looping instead of recursing.
  for (;;) {
    if (terrain_node_culled(t, level, x, z) || terrain_node_outside_view(t, level, x, z))
      return;
    if (level == t->bits) {
      terrain_fan(t, level, x, z, 1, 9);
      return;
    }
    int h = (t->side - 1) >> (level + 1);
    // q is the child quarter on the camera's side: bit 0 for the high x half, bit 1 for the high z
    // half. A camera exactly on the centre line counts as the high half.
    int q = ((2 * x + 1) * h <= t->camera_cell[0] ? 1 : 0) | ((2 * z + 1) * h <= t->camera_cell[1] ? 2 : 0);
    // Row q lists the children with the camera's own first, the diagonally opposite one last and
    // the two side ones between. For q = 1 that is 1, 3, 0, 2.
    static const int order[4][4] = {{0, 1, 2, 3}, {1, 3, 0, 2}, {2, 0, 3, 1}, {3, 2, 1, 0}};
    // Turns fan directions to match that order: child 0 of the order covers directions r to r + 2,
    // child 2 r + 2 to r + 4, child 3 r + 4 to r + 6 and child 1 r + 6 to r + 8.
    static const int rotation[4] = {0, 6, 2, 4};
    // F and K give the first direction and count of the single run of unrefined quarters for each
    // mask m. For m = 3 children 2 and 3 remain, directions 2 to 6, hence F = 2 and K = 5. Masks
    // 0, 2, 4, 6, 9 and 15 have their own cases and do not use the tables.
    static const int F[16] = {0, 2, 0, 2, 0, 4, 0, 4, 6, 0, 0, 2, 6, 6, 0, 0};
    static const int K[16] = {0, 7, 0, 5, 0, 5, 0, 3, 7, 0, 5, 3, 5, 3, 3, 0};
    int r = rotation[q];
    int cx[4], cz[4];
    int m = 0;
    for (int j = 0; j < 4; j++) {
      int k = order[q][j];
      cx[j] = 2 * x + (k & 1);
      cz[j] = 2 * z + (k >> 1);
      if (terrain_lod_refined(t, level + 1, cx[j], cz[j]))
        m |= 1 << j;
    }
    int child = level + 1;
    auto walk = [&](int j) { terrain_draw_fans(t, child, cx[j], cz[j]); };
    switch (m) {
      case 0:
        terrain_fan(t, level, x, z, 1, 9);
        return;
      case 15:
        walk(3);
        walk(2);
        walk(1);
        break;
      case 2:
        // Three quarters remain, cut along the diagonal of child 2's quarter: directions r + 3 to
        // r + 6 are the far part, drawn before child 1, and r to r + 3 the near part, drawn after
        // it. Case 4 mirrors this across child 1's quarter.
        terrain_fan(t, level, x, z, r + 3, 4);
        walk(1);
        terrain_fan(t, level, x, z, r, 4);
        return;
      case 4:
        terrain_fan(t, level, x, z, r + 4, 4);
        walk(2);
        terrain_fan(t, level, x, z, r + 7, 4);
        return;
      case 6:
        // The two unrefined quarters touch only at the centre, so they need two separate fans, one
        // before and one after the side children.
        terrain_fan_quadrant(t, level, x, z, r + 4);
        walk(1);
        walk(2);
        terrain_fan_quadrant(t, level, x, z, r);
        return;
      case 9:
        walk(3);
        terrain_fan_quadrant(t, level, x, z, r + 6);
        terrain_fan_quadrant(t, level, x, z, r + 2);
        break;
      default: {
        int first = r + F[m], count = K[m];
        // Without bit 8 the run includes the far quarter, so the fan goes first; otherwise the far
        // child and then the side children come before it.
        if (!(m & 8)) {
          terrain_fan(t, level, x, z, first, count);
          if (m & 4)
            walk(2);
          if (m & 2)
            walk(1);
        } else {
          walk(3);
          if (m & 4)
            walk(2);
          if (m & 2)
            walk(1);
          terrain_fan(t, level, x, z, first, count);
        }
        // The fan has already covered child 0's quarter, so there is nothing left to descend into.
        if (!(m & 1))
          return;
        break;
      }
    }
    // Continue with child 0 of the visiting order.
    level = child;
    x = cx[0];
    z = cz[0];
  }
}

// ---------------------------------------------------------------- the draw

void terrain_draw_mesh(terrain_record *t) {
  if (!t->heights || !t->refine_bits || !t->lod_thresholds || !terrain_meshes.fan_array)
    return;
  qzglBindVertexArray(terrain_meshes.fan_array);
  qzglBindBuffer(GL_ARRAY_BUFFER, terrain_meshes.fan_buffer);
  qzglActiveTexture(GL_TEXTURE3);
  // The mesh vertices hold only x and z; the height texture stays bound on unit 3 through both
  // passes.
  qzglBindTexture(GL_TEXTURE_2D, t->heights_texture);
  qzglActiveTexture(GL_TEXTURE0);

  // floor, not a cast, keeps cells right for a camera off the low edge: -0.5 cells becomes -1,
  // where a cast would give 0.
  t->camera_cell[0] = (int32_t)std::floor(t->camera_pos[0] * t->spacing_inv);
  t->camera_cell[1] = (int32_t)std::floor(t->spacing_inv * t->camera_pos[2]);
  t->stat_triangles = 0;
  unflushed_triangles = 0;
  t->facing_mask = (t->camera_dir[0] >= 0 ? 1 : 0) | (t->camera_dir[1] >= 0 ? 2 : 0) | (t->camera_dir[2] >= 0 ? 4 : 0);

  terrain_lod_refine(t);

  qzglDisable(GL_BLEND);
  gl_use_program(GL_SLOT_TERRAIN);
  float ambient[4] = {lighting.ambient[0], lighting.ambient[1], lighting.ambient[2], 1.0f};
  gl_set_ambient(ambient);
  gl_set_diffuse(lighting.sun_color);
  gl_set_specular_color(lighting.sun_color);
  // Must come before the walks, which test each node against these planes.
  terrain_view_planes(t);

  int passes = t->settings.wireframe ? 2 : 1;
  for (int pass = 0; pass < passes; pass++) {
    wire_pass = pass;
    if (t->settings.patch_mode) {
      terrain_draw_patches(t, 0, 0, 0);
    } else {
      terrain_draw_fans(t, 0, 0, 0);
      // Draws what is left in the batch while wire_pass still has the value it was filled with.
      terrain_fan_flush();
    }
  }
  wire_pass = 0;
  // Drops the planes, so a later terrain_node_outside_view call is not judged by an old view.
  view_plane_count = 0;

  gl_use_program(GL_SLOT_UNLIT);
  // Counting down leaves unit 0 active at the end.
  for (int unit = 3; unit >= 0; unit--) {
    qzglActiveTexture(GL_TEXTURE0 + unit);
    qzglBindTexture(GL_TEXTURE_2D, 0);
  }
  qzglBindBuffer(GL_ARRAY_BUFFER, 0);
  qzglBindVertexArray(0);
}
