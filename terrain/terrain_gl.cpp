// Terrain textures made at load, the height-block upload and the load
// steps.
#include "terrain/terrain_gl.h"

#include "render/gl.h"
#include "render/tex.h"
#include "terrain/terrain.h"
#include "terrain/terrain_draw.h"
#include "terrain/terrain_load.h"
#include "terrain/terrain_lod.h"
#include "terrain/terrain_pyramid.h"
#include "terrain/terrain_treadmark.h"

#include <cstring>

int32_t terrain_sync_budget = 1;

// OpenGL ES 3.0 filters 32-bit float textures only with an extension.
static GLint float_filter() {
  // Without the extension a linear filter would leave the texture incomplete, and every height
  // would be sampled as 0.
  if (gl_is_es && !(gl_extensions_text && strstr(gl_extensions_text, "GL_OES_texture_float_linear")))
    return GL_NEAREST;
  return GL_LINEAR;
}

// Leaves the new texture bound, so that the caller's upload goes into it; the callers unbind it
// afterwards.
static GLuint new_texture(GLint min_filter, GLint mag_filter) {
  GLuint id = 0;
  qzglGenTextures(1, &id);
  qzglBindTexture(GL_TEXTURE_2D, id);
  qzglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
  qzglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter);
  qzglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  qzglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return id;
}

void terrain_gl_heights_ready(terrain_record *t) {
  int n = t->side;
  GLint filter = float_filter();
  t->heights_texture = new_texture(filter, filter);
  // The last row and column of the grid are not in the texture.
  qzglPixelStorei(GL_UNPACK_ROW_LENGTH, n);
  // The row length of n makes GL step over the omitted column: with n = 257 it takes 256 floats
  // from each row and skips one.
  qzglTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, n - 1, n - 1, 0, GL_RED, GL_FLOAT, t->heights);
  qzglPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  qzglBindTexture(GL_TEXTURE_2D, 0);
  terrain_patch_meshes(t->settings.mesh_shift);
  qzglGenFramebuffers(1, &t->pyr_framebuffer);
}

void terrain_gl_thresholds(terrain_record *t) { terrain_lod_errors(t, TERRAIN_LOD_UNLIMITED); }

void terrain_gl_shadows_ready(terrain_record *t) {
  int n = t->side;
  t->shadow_texture = new_texture(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
  // n is odd, so the default 4-byte alignment would round every row up, 257 bytes to 260, and
  // shear the image.
  qzglPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  qzglPixelStorei(GL_UNPACK_ROW_LENGTH, n);
  qzglTexImage2D(GL_TEXTURE_2D, 0, GL_R8, n - 1, n - 1, 0, GL_RED, GL_UNSIGNED_BYTE, t->shadows);
  qzglPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  qzglPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Must follow the upload of level 0, from which the smaller levels are made; the trilinear
  // filter needs them all.
  qzglGenerateMipmap(GL_TEXTURE_2D);
  qzglBindTexture(GL_TEXTURE_2D, 0);
}

void terrain_gl_tilemap_ready(terrain_record *t) {
  int side = 1 << t->bits;
  t->tilemap_texture = new_texture(GL_NEAREST, GL_NEAREST);
  // Matters for the smallest map: at bits 1 a row is 2 bytes long, which the default alignment
  // would pad to 4.
  qzglPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  qzglTexImage2D(GL_TEXTURE_2D, 0, GL_R8, side, side, 0, GL_RED, GL_UNSIGNED_BYTE, t->tile_map);
  qzglPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  qzglBindTexture(GL_TEXTURE_2D, 0);
}

void terrain_tilemap_upload(terrain_record *t, int x0, int z0, int x1, int z1) {
  int side = 1 << t->bits;
  // On a map 64 tiles wide, x0 = -2 and x1 = 3 are cut to columns 0 to 2. A rectangle wholly
  // outside ends with x1 <= x0 or z1 <= z0 and is dropped below.
  x0 = x0 < 0 ? 0 : x0;
  z0 = z0 < 0 ? 0 : z0;
  x1 = x1 > side ? side : x1;
  z1 = z1 > side ? side : z1;
  if (!t->tilemap_texture || !t->tile_map || x1 <= x0 || z1 <= z0)
    return;
  // Desktop GL 3.1 and ES 3.0 both read a sub-rectangle of a larger
  // client array through the unpack row length.
  qzglBindTexture(GL_TEXTURE_2D, t->tilemap_texture);
  qzglPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  qzglPixelStorei(GL_UNPACK_ROW_LENGTH, side);
  qzglTexSubImage2D(GL_TEXTURE_2D, 0, x0, z0, x1 - x0, z1 - z0, GL_RED, GL_UNSIGNED_BYTE,
                    t->tile_map + (size_t)z0 * side + x0);
  qzglPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  qzglPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  qzglBindTexture(GL_TEXTURE_2D, 0);
}

void terrain_gl_finished(terrain_record *t) {
  // Uniforms go to the program in use, so the terrain program is selected before they are set; the
  // unlit program is left current.
  gl_use_program(GL_SLOT_TERRAIN);
  gl_set_terrain_spacing(t->spacing);
  // side - 1 is the width of the heights texture, which lacks the grid's last column, so this is
  // the size of one texel.
  gl_set_heights_dim_inv(1.0f / (float)(t->side - 1));
  gl_use_program(GL_SLOT_UNLIT);
  decal_batches_rebuild(t);
}

// Zeroes the id, so that a second release doesn't delete a name GL may have given out again.
static void delete_texture(uint32_t *id) {
  if (*id)
    qzglDeleteTextures(1, id);
  *id = 0;
}

// Runs at the start of every terrain_load by way of terrain_free, so it has to cope with a record
// that has no GL objects yet.
void terrain_gl_release(terrain_record *t) {
  if (t->pyr_framebuffer)
    qzglDeleteFramebuffers(1, &t->pyr_framebuffer);
  t->pyr_framebuffer = 0;
  terrain_patch_meshes_free();
  terrain_materials_gl_release(t);  // decal buffers and the atlases
  for (int i = 0; i < TERRAIN_PYRAMID_SLOTS; i++) {
    delete_texture(&t->pyr_colour[i]);
    delete_texture(&t->pyr_normal[i]);
    delete_texture(&t->pyr_specular[i]);
  }
  delete_texture(&t->heights_texture);
  delete_texture(&t->shadow_texture);
  delete_texture(&t->tilemap_texture);
}

static uint32_t registry_load(const char *name) { return tex_load(name); }
static const char *registry_name(uint32_t id) { return tex_name(id); }

// Has to run before terrain_load, which silently skips a step whose pointer is null.
void terrain_gl_steps_install() {
  terrain_load_steps.load_texture = registry_load;
  terrain_load_steps.texture_name = registry_name;
  terrain_load_steps.heights_ready = terrain_gl_heights_ready;
  terrain_load_steps.thresholds = terrain_gl_thresholds;
  terrain_load_steps.shadows_ready = terrain_gl_shadows_ready;
  terrain_load_steps.tiles_ready = terrain_tiles_gl_ready;
  terrain_load_steps.tilemap_ready = terrain_gl_tilemap_ready;
  terrain_load_steps.pyramid_ready = terrain_pyramid_create;
  terrain_load_steps.decals_ready = decal_gl_create;
  terrain_load_steps.finished = terrain_gl_finished;
  terrain_load_steps.release = terrain_gl_release;
}

// ---------------------------------------------------------------- per frame

int terrain_height_texture_update(terrain_record *t, int count) {
  if (count <= 0)
    return 1;
  if (!t->dirty_blocks || !t->heights)
    return 0;
  int b = terrain_block_count(t), total = b * b;
  // A grid smaller than one block is uploaded as a single piece of n - 1 cells a side.
  int n = t->side, side = n - 1 < TERRAIN_BLOCK_CELLS ? n - 1 : TERRAIN_BLOCK_CELLS;
  int k = t->dirty_cursor;
  if (k < 0 || k >= total)
    k = 0;
  int last = k;
  // One full turn at most, so the search ends even when fewer than count blocks are dirty. Clean
  // blocks cost a visit but nothing from count.
  for (int visited = 0; visited < total && count > 0; visited++) {
    last = k;
    // One bit per block in row order: block 10 is bit 2 of byte 1.
    if (t->dirty_blocks[k >> 3] >> (k & 7) & 1) {
      int bx = k % b, bz = k / b;
      qzglBindTexture(GL_TEXTURE_2D, t->heights_texture);
      qzglPixelStorei(GL_UNPACK_ROW_LENGTH, n);
      // The first sample of the block inside the full grid; the row length of n set above leads
      // from there to the block's next row.
      const float *from = t->heights + (size_t)bz * TERRAIN_BLOCK_CELLS * n + (size_t)bx * TERRAIN_BLOCK_CELLS;
      qzglTexSubImage2D(GL_TEXTURE_2D, 0, bx * TERRAIN_BLOCK_CELLS, bz * TERRAIN_BLOCK_CELLS, side, side, GL_RED,
                        GL_FLOAT, from);
      qzglPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      qzglBindTexture(GL_TEXTURE_2D, 0);
      t->dirty_blocks[k >> 3] &= (uint8_t) ~(1u << (k & 7));
      count--;
    }
    k = (k + 1) % total;
  }
  // The next call goes on after the last block examined, so a small budget still reaches every
  // block in turn.
  t->dirty_cursor = k;
  // Tells where the search stopped, not whether dirty blocks remain: a full turn from block 5 of
  // 16 ends at block 4 and answers 0, while one from block 0 answers 1.
  return last == total - 1;
}

void terrain_lod_refresh(terrain_record *t) {
  terrain_lod_errors(t, 8000);
  terrain_height_texture_update(t, terrain_sync_budget);
}

void terrain_lod_rebuild(terrain_record *t) {
  terrain_lod_errors(t, TERRAIN_LOD_UNLIMITED);
  // The count exceeds the number of blocks in any grid, so the search makes one full turn and
  // uploads every dirty block.
  terrain_height_texture_update(t, 2147483647);
  t->camera_cell[0] = t->camera_cell[1] = -1000000;
}
