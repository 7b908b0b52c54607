// Ground-texture pyramid: level textures, the stage machine that paints
// them, the re-centring copy and the decal tiles.
#include "terrain/terrain_pyramid.h"

#include "core/console.h"
#include "core/mem.h"
#include "core/text.h"
#include "render/gl.h"
#include "render/gl_shaders.h"
#include "render/image_mip.h"
#include "render/imm.h"
#include "render/tex_upload.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef GL_TEXTURE_MIN_LOD
#define GL_TEXTURE_MIN_LOD 0x813A
#endif
#ifndef GL_TEXTURE_MAX_LOD
#define GL_TEXTURE_MAX_LOD 0x813B
#endif

// -1 until the first update reads "QZ_TERRAIN_TEXTURE_TORTURE".
static int torture = -1;

// TARGET is the spare slot that stages render into while the levels keep their finished textures.
// It also serves as the idle value: pyr_current == TARGET means no job is running.
enum { TARGET = TERRAIN_PYRAMID_TARGET, KIND_COLOUR = 0, KIND_NORMAL = 1, KIND_SPECULAR = 2 };

static int mipmaps_on(const terrain_record *t) { return t->settings.ground_mipmaps != 0; }

// ---------------------------------------------------------------- creation

uint32_t pyramid_checker_texture(int w, int h, int c, int mipmaps) {
  // c divides below, and callers pass dims / 8, which is 0 for dims under 8.
  if (c < 1)
    c = 1;
  uint8_t *pixels = img_mip_alloc(w, h, 3);
  if (!pixels)
    return 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t *p = pixels + ((size_t)y * w + x) * 3;
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
        p[0] = p[1] = 0;
        p[2] = 255;
      } else {
        p[0] = p[1] = p[2] = ((x / c + y / c) & 1) ? 255 : 0;
      }
    }
  img_build_mips_rgb(pixels, w, h);
  GLuint id = tex_upload_mips(pixels, w, h, 3);
  mem_free(pixels);
  qzglBindTexture(GL_TEXTURE_2D, id);
  if (mipmaps) {
    qzglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    qzglGenerateMipmap(GL_TEXTURE_2D);
  } else {
    // GL_NEAREST reads the base level only, so the texture stays usable when no mip chain is kept.
    qzglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  }
  qzglBindTexture(GL_TEXTURE_2D, 0);
  return id;
}

static void regenerate_mipmaps(const terrain_record *t, uint32_t texture) {
  if (!mipmaps_on(t))
    return;
  qzglBindTexture(GL_TEXTURE_2D, texture);
  qzglGenerateMipmap(GL_TEXTURE_2D);
  qzglBindTexture(GL_TEXTURE_2D, 0);
}

// Ends a phase that rendered: texture detached, default framebuffer,
// depth writes on, unlit program.
static void release_target() {
  // Detaching acts on the bound framebuffer, so it has to come before framebuffer 0 is bound.
  qzglFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  qzglBindFramebuffer(GL_FRAMEBUFFER, 0);
  qzglDepthMask(GL_TRUE);
  gl_use_program(GL_SLOT_UNLIT);
}

void terrain_pyramid_create(terrain_record *t) {
  int dims = t->pyr_dims;
  for (int slot = 0; slot < TERRAIN_PYRAMID_SLOTS; slot++) {
    // Slots between the level count and TARGET stay without textures; TARGET gets its three
    // however few levels there are.
    if (slot >= t->pyr_level_count && slot != TARGET)
      continue;
    t->pyr_colour[slot] = pyramid_checker_texture(dims, dims, dims / 8, mipmaps_on(t));
    t->pyr_normal[slot] = pyramid_checker_texture(dims, dims, dims / 8, mipmaps_on(t));
    t->pyr_specular[slot] = pyramid_checker_texture(dims, dims, dims / 8, mipmaps_on(t));
  }
  for (int slot = 0; slot < TERRAIN_PYRAMID_SLOTS; slot++) {
    if (slot >= t->pyr_level_count && slot != TARGET)
      continue;
    uint32_t ids[3] = {t->pyr_colour[slot], t->pyr_normal[slot], t->pyr_specular[slot]};
    for (uint32_t id : ids) {
      // The checker pattern only gives each texture its storage; this pass replaces it with
      // transparent black. The mipmaps are rebuilt after release_target so that they follow the
      // cleared base level.
      pyramid_bind_target(t, id);
      qzglClearColor(0, 0, 0, 0);
      qzglClear(GL_COLOR_BUFFER_BIT);
      release_target();
      regenerate_mipmaps(t, id);
    }
  }
}

// ---------------------------------------------------------------- targets

void pyramid_bind_target(terrain_record *t, uint32_t texture) {
  // release_target turns depth writes back on but leaves the depth test disabled. Both matrices
  // are overwritten below without being saved, which is why terrain_texture_update pushes them
  // around its stages.
  qzglDepthMask(GL_FALSE);
  qzglDisable(GL_DEPTH_TEST);
  qzglViewport(0, 0, t->pyr_dims, t->pyr_dims);
  qzglBindFramebuffer(GL_FRAMEBUFFER, t->pyr_framebuffer);
  qzglFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  GLenum status = qzglCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    char text[64];
    string_format(text, sizeof text, "Framebuffer error %x", (unsigned)status);
    console_print(text);
    qzglBindFramebuffer(GL_FRAMEBUFFER, 0);
    return;
  }
  qzglMatrixMode(GL_PROJECTION);
  qzglLoadIdentity();
  qzglOrtho(-1, 1, -1, 1, -100, 100);
  qzglMatrixMode(GL_MODELVIEW);
  qzglLoadIdentity();
}

// Maps a ground rectangle, given in units of two grid cells, onto the -1..1 square of the
// projection that pyramid_bind_target set. With spacing 2, x = 10 and w = 8, world x from 40 to 72
// becomes -1 to 1. The 90 degree turn lays world z along the vertical axis, smallest z at the
// bottom, and world y becomes depth, where -100..100 leaves room for the quad at y = -1.
void pyramid_region_projection(terrain_record *t, float x, float z, float w, float h) {
  float s = t->spacing;
  qzglMatrixMode(GL_MODELVIEW);
  qzglLoadIdentity();
  qzglRotatef(90, 1, 0, 0);
  qzglTranslatef(-1, 0, 1);
  qzglScalef(2.0f / (2.0f * w * s), 1, -2.0f / (2.0f * h * s));
  qzglTranslatef(-2.0f * x * s, 0, -2.0f * z * s);
}

// Leaves unit 0 active and the modelview matrix selected, so the caller can set its region next.
// Blending is off on return: a pass that blends must enable it after this call. normal_cleanup has
// to follow the drawing.
void pyramid_normal_setup(terrain_record *t) {
  qzglDisable(GL_BLEND);
  gl_use_program(GL_SLOT_TERRAIN_NORMALS);
  float k = t->spacing_inv / (float)(t->side - 1);
  qzglActiveTexture(GL_TEXTURE1);
  qzglBindTexture(GL_TEXTURE_2D, t->shadow_texture);
  qzglMatrixMode(GL_TEXTURE);
  qzglLoadIdentity();
  // The turn moves z into the second texture coordinate, so a ground position (x, z) reads the
  // shadow texture at (x k, z k). With side 513, a point 512 cells out lands at 1.
  qzglRotatef(-90, 1, 0, 0);
  qzglScalef(k, 1, k);
  qzglMatrixMode(GL_MODELVIEW);
  qzglActiveTexture(GL_TEXTURE0);
}

// Unit 1 unbound with its texture matrix back to identity; unit 0 active.
static void normal_cleanup() {
  // The texture matrix belongs to the active unit, so unit 1 must be active when the identity is
  // loaded; otherwise unit 0's matrix would be reset and the shadow scaling would stay behind.
  qzglActiveTexture(GL_TEXTURE1);
  qzglBindTexture(GL_TEXTURE_2D, 0);
  qzglMatrixMode(GL_TEXTURE);
  qzglLoadIdentity();
  qzglMatrixMode(GL_MODELVIEW);
  qzglActiveTexture(GL_TEXTURE0);
}

// The terrain's square at y = -1 with one texture coordinate, or the four
// corners of the texture when spread is set.
static void full_quad(const terrain_record *t, int spread) {
  float e = t->extent;
  const float corners[4][2] = {{0, 0}, {e, 0}, {e, e}, {0, e}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  imm_begin(GL_QUADS);
  imm_in_primitive = 1;
  imm_color(1, 1, 1, 1);
  for (int i = 0; i < 4; i++) {
    if (spread)
      imm_texcoord(uv[i][0], uv[i][1]);
    else
      imm_texcoord(0, 0);
    imm_vertex3(corners[i][0], -1, corners[i][1]);
  }
  imm_end();
  imm_in_primitive = 0;
}

// ---------------------------------------------------------------- copy and decals

int pyramid_overlap_mask(int dx, int dz, int size) {
  // Bit 4 * row + column is set for each of the 4 x 4 destination tiles that the old square
  // covers; dx and dz are the new origin minus the old. With size 64, dx = -16 and dz = -32, three
  // columns from column 1 give the row 0xE, and two rows from row 2 give 0xEE00. The divisions
  // round down, so the mask is exact when dx and dz are multiples of size / 4.
  int w = size - std::abs(dx), h = size - std::abs(dz);
  if (w <= 0 || h <= 0)
    return 0;
  int c0 = dx >= 0 ? 0 : (-dx) * 4 / size;
  int r0 = dz >= 0 ? 0 : (-dz) * 4 / size;
  int row = (15 >> (4 - w * 4 / size)) << c0;
  int rows = row * 0x1111;
  return ((rows >> (4 * (4 - h * 4 / size))) << (4 * r0)) & 0xFFFF;
}

// Carries over the part of the level's old image that the new square still shows, and answers the
// mask of tiles that need no decals drawn. A 0 makes the decal phase paint all 16. A level with
// its DUE flag set is not used as a source.
int pyramid_copy_overlap(terrain_record *t, uint32_t destination, uint32_t source) {
  int level = t->pyr_current;
  if (level < 0 || level >= TARGET || (t->pyr_flags[level] & PYRAMID_FLAG_DUE))
    return 0;
  int s = t->pyr_size[TARGET];
  int dx = t->pyr_origin[TARGET][0] - t->pyr_origin[level][0];
  int dz = t->pyr_origin[TARGET][1] - t->pyr_origin[level][1];
  if (!(-s < dx && dx < s && -s < dz && dz < s))
    return 0;
  pyramid_bind_target(t, destination);
  // Blending is off so that the copied texels, alpha included, replace what the base phase drew.
  qzglDisable(GL_BLEND);
  qzglBindTexture(GL_TEXTURE_2D, source);
  // Along each axis the source part [s0, s1] lands at [d0, d1] (0..1).
  float fx = (float)dx / (float)s, fz = (float)dz / (float)s;
  // With s = 64, dx = 16 takes the source from 0.25 to 1 and puts it at 0 to 0.75; dx = -16 takes
  // 0 to 0.75 and puts it at 0.25 to 1. Both squares have the same side, so the copy keeps its
  // scale.
  float sx0 = dx >= 0 ? fx : 0, sx1 = dx >= 0 ? 1 : 1 + fx, dx0 = dx >= 0 ? 0 : -fx, dx1 = dx >= 0 ? 1 - fx : 1;
  float sz0 = dz >= 0 ? fz : 0, sz1 = dz >= 0 ? 1 : 1 + fz, dz0 = dz >= 0 ? 0 : -fz, dz1 = dz >= 0 ? 1 - fz : 1;
  imm_begin(GL_QUADS);
  imm_in_primitive = 1;
  imm_color(1, 1, 1, 1);
  imm_texcoord(sx0, sz0);
  imm_vertex2(2 * dx0 - 1, 2 * dz0 - 1);
  imm_texcoord(sx1, sz0);
  imm_vertex2(2 * dx1 - 1, 2 * dz0 - 1);
  imm_texcoord(sx1, sz1);
  imm_vertex2(2 * dx1 - 1, 2 * dz1 - 1);
  imm_texcoord(sx0, sz1);
  imm_vertex2(2 * dx0 - 1, 2 * dz1 - 1);
  imm_end();
  imm_in_primitive = 0;
  qzglBindTexture(GL_TEXTURE_2D, 0);
  release_target();
  return pyramid_overlap_mask(dx, dz, s);
}

static uint32_t batch_texture(const decal_batch *b, int kind) {
  return kind == KIND_COLOUR ? b->colour_texture : (kind == KIND_NORMAL ? b->normal_texture : b->specular_texture);
}

// Draws the batches of one vertex array: every batch whose texture of the
// kind is set, from its first decal; answers the decals the list holds.
static int draw_batches(uint32_t vertex_array, growable_array *batches, int kind) {
  qzglBindVertexArray(vertex_array);
  qzglVertexAttrib4f(GL_ATTR_COLOR, 1, 1, 1, 1);
  int before = 0;
  for (int32_t b = 0; b < batches->count; b++) {
    const decal_batch *batch = (const decal_batch *)arr_at(batches, b);
    uint32_t texture = batch_texture(batch, kind);
    if (texture) {
      qzglBindTexture(GL_TEXTURE_2D, texture);
      qzglDrawArrays(GL_TRIANGLES, DECAL_VERTICES * before, DECAL_VERTICES * batch->count);
    }
    // Batches lie back to back in the vertex array, so one without a texture of this kind still
    // advances the offset. With counts 3 and 2, the second batch starts at vertex 3 *
    // DECAL_VERTICES whether or not the first was drawn.
    before += batch->count;
  }
  qzglBindVertexArray(0);
  return before;
}

static int cell_of(const terrain_record *t, float world) {
  // A position exactly at the far edge gives DECAL_GRID_SIDE, one past the last cell; the clamp
  // brings that, and positions off the terrain, back to a border cell.
  int c = (int)std::floor(world * (float)DECAL_GRID_SIDE / t->extent);
  return c < 0 ? 0 : (c > DECAL_GRID_SIDE - 1 ? DECAL_GRID_SIDE - 1 : c);
}

// x, z and size count units of two grid cells. Tiles whose bit is set in mask are skipped, at most
// budget others are drawn, and the answer is mask with their bits added, to be passed in again
// next time. A tile without decals also uses up budget.
int pyramid_draw_decal_tiles(terrain_record *t, int x, int z, int size, int kind, int budget, int mask) {
  int dims = t->pyr_dims;
  float unit = 2.0f * t->spacing;  // world feet per unit of two height elements
  float cell_world = t->extent / (float)DECAL_GRID_SIDE;
  int drawn = 0;
  for (int bit = 0; bit < 16 && drawn < budget; bit++) {
    if (mask & (1 << bit))
      continue;
    // Bit 6 is row 1, column 2: at dims 1024, texels 512 to 768 across and 256 to 512 up.
    int row = bit >> 2, column = bit & 3;
    qzglEnable(GL_BLEND);
    qzglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The tile in texels and in world feet.
    int tx0 = column * dims / 4, tx1 = (column + 1) * dims / 4;
    int tz0 = row * dims / 4, tz1 = (row + 1) * dims / 4;
    float wx0 = ((float)x + (float)(column * size) / 4.0f) * unit, wx1 = wx0 + (float)size / 4.0f * unit;
    float wz0 = ((float)z + (float)(row * size) / 4.0f) * unit, wz1 = wz0 + (float)size / 4.0f * unit;
    float texel = (float)size * unit / (float)dims;  // world feet per texel
    for (int cz = cell_of(t, wz0); cz <= cell_of(t, wz1); cz++)
      for (int cx = cell_of(t, wx0); cx <= cell_of(t, wx1); cx++) {
        int c = cz * DECAL_GRID_SIDE + cx;
        if (t->decal_grid[c].count <= 0 || !t->decal_vertex_arrays[c])
          continue;
        // The part of the tile this cell covers, in whole texels.
        float px0 = std::fmax(wx0, (float)cx * cell_world), px1 = std::fmin(wx1, (float)(cx + 1) * cell_world);
        float pz0 = std::fmax(wz0, (float)cz * cell_world), pz1 = std::fmin(wz1, (float)(cz + 1) * cell_world);
        float origin_x = (float)x * unit, origin_z = (float)z * unit;
        // Rounding outward leaves no gap between neighbouring cells. The clamp to the tile then
        // keeps blended decals from being applied a second time to a tile already finished.
        int vx0 = (int)std::floor((px0 - origin_x) / texel), vx1 = (int)std::ceil((px1 - origin_x) / texel);
        int vz0 = (int)std::floor((pz0 - origin_z) / texel), vz1 = (int)std::ceil((pz1 - origin_z) / texel);
        vx0 = vx0 < tx0 ? tx0 : vx0, vx1 = vx1 > tx1 ? tx1 : vx1;
        vz0 = vz0 < tz0 ? tz0 : vz0, vz1 = vz1 > tz1 ? tz1 : vz1;
        // A cell that merely touches the tile's edge comes out with no width or height here.
        if (vx1 <= vx0 || vz1 <= vz0)
          continue;
        qzglViewport(vx0, vz0, vx1 - vx0, vz1 - vz0);
        float texels_per_unit = (float)dims / (float)size;
        // Viewport and projection describe the same rectangle, so the scale matches that of the
        // whole square and decals are cut at the rectangle's edge. At dims 1024 and size 128 there
        // are 8 texels per unit, so vx0 = 256 starts at x + 32.
        pyramid_region_projection(t, (float)x + (float)vx0 / texels_per_unit, (float)z + (float)vz0 / texels_per_unit,
                                  (float)(vx1 - vx0) / texels_per_unit, (float)(vz1 - vz0) / texels_per_unit);
        t->stat_decal_quads += draw_batches(t->decal_vertex_arrays[c], &t->decal_batches[c], kind);
      }
    qzglViewport(0, 0, dims, dims);
    qzglMatrixMode(GL_MODELVIEW);
    qzglLoadIdentity();
    mask |= 1 << bit;
    drawn++;
  }
  return mask;
}

// ---------------------------------------------------------------- levels

int pyramid_wanted_origin(int c, int size, int n) {
  // Centres the square on the multiple of a quarter side nearest to c. With size 64 and n = 513, c
  // = 100 becomes 108, is cut to 96 and gives origin 64; c = 10 gives -16, clamped to 0. The
  // minimum of 1 keeps the remainder from dividing by zero.
  int quarter = size / 4 > 0 ? size / 4 : 1;
  int a = c + size / 8;
  int w = (a - a % quarter) - size / 2;
  int last = n - 1 - size;
  if (w > last)
    w = last;
  // This clamp comes last so that a square as large as the terrain, or larger, sits at 0.
  if (w < 0)
    w = 0;
  return w;
}

int pyramid_level_needs_work(const terrain_record *t, int i) {
  if (t->pyr_flags[i] & PYRAMID_FLAG_DUE)
    return 1;
  int s = t->pyr_size[i];
  int ox = t->pyr_origin[i][0], oz = t->pyr_origin[i][1];
  int cx = t->camera_cell[0], cz = t->camera_cell[1];
  int64_t ax = std::llabs((int64_t)ox + s / 2 - cx), az = std::llabs((int64_t)oz + s / 2 - cz);
  // A level moves only once the camera is more than a quarter side from its centre, while origins
  // snap to the nearest quarter, so small movements back and forth do not cause repaints. With
  // size 64 and origin 64, camera cell 112 stays and 113 moves the origin to 80.
  if (!(ax * 4 > s || az * 4 > s))
    return 0;
  // Near the terrain's border the camera can be far off centre while the clamped origin cannot
  // move; without this comparison the level would be repainted endlessly.
  return pyramid_wanted_origin(cx, s, t->side) != ox || pyramid_wanted_origin(cz, s, t->side) != oz;
}

void terrain_texture_invalidate(terrain_record *t, int x0, int z0, int x1, int z1) {
  for (int i = 0; i < t->pyr_level_count; i++) {
    int ox = t->pyr_origin[i][0], oz = t->pyr_origin[i][1], s = t->pyr_size[i];
    // The comparisons include the edges, so a rectangle that only touches a level's square marks
    // it too.
    if (ox <= x1 && x0 <= ox + s && oz <= z1 && z0 <= oz + s)
      t->pyr_flags[i] |= PYRAMID_FLAG_STALE;
  }
}

// Exchanges the render slot's three textures with level i's.
static void exchange_with_slot(terrain_record *t, int i) {
  // Only texture names change hands, no pixels: the finished image becomes the level's, and the
  // old one becomes the next job's render target. The origin must go with it, or the new image
  // would be placed at the old square.
  uint32_t *a[3] = {t->pyr_colour, t->pyr_normal, t->pyr_specular};
  for (uint32_t *k : a) {
    uint32_t v = k[i];
    k[i] = k[TARGET];
    k[TARGET] = v;
  }
  t->pyr_origin[i][0] = t->pyr_origin[TARGET][0];
  t->pyr_origin[i][1] = t->pyr_origin[TARGET][1];
}

// The tile-atlas level of detail so that a tile-map cell of r texels
// samples atlas cells of about r texels.
static int atlas_lod(const terrain_record *t, int atlas_cells) {
  // A tile-map cell spans two grid cells. With dims 1024 and size 512, r is 4; with 4 atlas cells
  // a side, cell is 64, and k = 4 is the first shift that brings it down to 4.
  int r = 2 * t->pyr_dims / (t->pyr_size[TARGET] > 0 ? t->pyr_size[TARGET] : 1);
  r = r < 1 ? 1 : r;
  int cell = 256 / atlas_cells;
  if (r >= cell)
    return 0;
  int k = 1;
  while ((cell >> k) > r)
    k++;
  return k;
}

// The overlay pass of phases 12 to 14 for one kind into the slot texture.
static void overlay_pass(terrain_record *t, uint32_t slot_texture, uint32_t level_texture, int kind) {
  // An overlay job's target has the level's own origin, so the copy covers the whole square and
  // the new decals are blended over it. The copy ends by releasing the target, hence the second
  // bind.
  pyramid_copy_overlap(t, slot_texture, level_texture);
  pyramid_bind_target(t, slot_texture);
  if (kind == KIND_NORMAL)
    pyramid_normal_setup(t);
  // This must follow pyramid_normal_setup, which turns blending off.
  qzglEnable(GL_BLEND);
  qzglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  qzglViewport(0, 0, t->pyr_dims, t->pyr_dims);
  int s = t->pyr_size[TARGET];
  pyramid_region_projection(t, (float)(t->pyr_origin[TARGET][0] / 2), (float)(t->pyr_origin[TARGET][1] / 2),
                            (float)(s / 2), (float)(s / 2));
  int drawn = draw_batches(t->overlay_vertex_array, &t->overlay_batches, kind);
  if (kind == KIND_COLOUR)
    t->stat_decal_quads += drawn;
  if (kind == KIND_NORMAL)
    normal_cleanup();
  release_target();
  regenerate_mipmaps(t, slot_texture);
}

// One stage of the current job. Phases that copy nothing go on at once
// into their decal phase.
static void run_stage(terrain_record *t) {
  // pyr_stage packs the tile mask above the phase number, so an interrupted decal phase needs no
  // other state. Phases 0 to 3 make colour, 4 to 7 normals and 8 to 11 specular, each as base,
  // copy, decals, mipmaps; 12 to 14 add overlay decals to the finished levels. A negative stage is
  // a fresh job and starts at phase 0.
  int phase = t->pyr_stage % PYRAMID_PHASES;
  int mask = t->pyr_stage / PYRAMID_PHASES;
  if (t->pyr_stage < 0 || phase < 0)
    phase = 0, mask = 0;
  int i = t->pyr_current;
  int s = t->pyr_size[TARGET];
  int x0 = t->pyr_origin[TARGET][0], z0 = t->pyr_origin[TARGET][1];
  // At least one tile per stage, or a decal phase would never reach its full mask.
  int budget = t->settings.tiles_per_step >= 1 ? t->settings.tiles_per_step : 1;
  auto region = [&] { pyramid_region_projection(t, (float)(x0 / 2), (float)(z0 / 2), (float)(s / 2), (float)(s / 2)); };
  auto decal_phase = [&](int kind, uint32_t target, int m, int next) {
    pyramid_bind_target(t, target);
    if (kind == KIND_NORMAL)
      pyramid_normal_setup(t);
    int done = pyramid_draw_decal_tiles(t, x0 / 2, z0 / 2, s / 2, kind, budget, m);
    if (kind == KIND_NORMAL)
      normal_cleanup();
    release_target();
    // next - 1 is the decal phase itself, so it repeats with the larger mask until every tile is
    // done. After a copy that left mask 0x7777, four tiles remain, which a budget of 4 finishes in
    // one stage.
    t->pyr_stage = done == PYRAMID_ALL_TILES ? next : done * PYRAMID_PHASES + (next - 1);
  };
  switch (phase) {
    case 0: {
      pyramid_bind_target(t, t->pyr_colour[TARGET]);
      gl_use_program(GL_SLOT_TILEMAP);
      int a = 1;
      // Smallest power of two whose square holds all the tiles: 5 tiles give 4.
      while (a * a < t->tile_count)
        a <<= 1;
      gl_set_tilemap_scales(t->spacing_inv, 1.0f / (float)(1 << t->bits), 1.0f / (float)a);
      region();
      qzglDisable(GL_BLEND);
      int k = atlas_lod(t, a);
      qzglActiveTexture(GL_TEXTURE0);
      qzglBindTexture(GL_TEXTURE_2D, t->tile_atlas_texture);
      // Equal limits pin the atlas to mip level k. They are stored in the texture, so each colour
      // base sets them again for its own level size.
      qzglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, (float)k);
      qzglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, (float)k);
      qzglActiveTexture(GL_TEXTURE1);
      qzglBindTexture(GL_TEXTURE_2D, t->tilemap_texture);
      qzglActiveTexture(GL_TEXTURE0);
      full_quad(t, 0);
      qzglActiveTexture(GL_TEXTURE1);
      qzglBindTexture(GL_TEXTURE_2D, 0);
      qzglActiveTexture(GL_TEXTURE0);
      qzglBindTexture(GL_TEXTURE_2D, 0);
      release_target();
      t->pyr_stage = 1;
      return;
    }
    case 1:
    case 5:
    case 9: {
      uint32_t *kind = phase == 1 ? t->pyr_colour : (phase == 5 ? t->pyr_normal : t->pyr_specular);
      int m = pyramid_copy_overlap(t, kind[TARGET], kind[i]);
      t->pyr_stage = m * PYRAMID_PHASES + phase + 1;
      // The nested call runs a decal phase, which never calls back, so this goes one deep.
      if (m == 0)
        run_stage(t);
      return;
    }
    case 2:
      decal_phase(KIND_COLOUR, t->pyr_colour[TARGET], mask, 3);
      return;
    case 3:
      regenerate_mipmaps(t, t->pyr_colour[TARGET]);
      t->pyr_stage = 4;
      return;
    case 4:
      pyramid_bind_target(t, t->pyr_normal[TARGET]);
      pyramid_normal_setup(t);
      // Enabled here because pyramid_normal_setup has just turned blending off.
      qzglEnable(GL_BLEND);
      qzglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      region();
      qzglBindTexture(GL_TEXTURE_2D, gl_flat_normal_texture);
      full_quad(t, 1);
      qzglBindTexture(GL_TEXTURE_2D, 0);
      normal_cleanup();
      release_target();
      t->pyr_stage = 5;
      return;
    case 6:
      decal_phase(KIND_NORMAL, t->pyr_normal[TARGET], mask, 7);
      return;
    case 7:
      regenerate_mipmaps(t, t->pyr_normal[TARGET]);
      t->pyr_stage = 8;
      return;
    case 8:
      pyramid_bind_target(t, t->pyr_specular[TARGET]);
      qzglBindTexture(GL_TEXTURE_2D, gl_white_texture);
      qzglDisable(GL_BLEND);
      imm_begin(GL_QUADS);
      imm_in_primitive = 1;
      // The corners are already in the -1..1 square, relying on the identity modelview from
      // pyramid_bind_target, so no region is set. The colour is put back to white afterwards.
      imm_color(0, 1, 1, 1);
      imm_texcoord(0, 0);
      imm_vertex3(-1, 1, -1);
      imm_vertex3(-1, -1, -1);
      imm_vertex3(1, -1, -1);
      imm_vertex3(1, 1, -1);
      imm_end();
      imm_in_primitive = 0;
      imm_color(1, 1, 1, 1);
      qzglBindTexture(GL_TEXTURE_2D, 0);
      release_target();
      t->pyr_stage = 9;
      return;
    case 10:
      decal_phase(KIND_SPECULAR, t->pyr_specular[TARGET], mask, 11);
      return;
    case 11:
      regenerate_mipmaps(t, t->pyr_specular[TARGET]);
      // The swap waits until all three kinds are done, so a level never shows new colour with old
      // normals or the wrong origin.
      exchange_with_slot(t, i);
      t->pyr_flags[i] &= PYRAMID_FLAG_STALE;
      t->pyr_current = TARGET;
      t->pyr_stage = PYRAMID_PHASES;
      return;
    case 12:
      t->pyr_flags[i] &= PYRAMID_FLAG_STALE;
      overlay_pass(t, t->pyr_colour[TARGET], t->pyr_colour[i], KIND_COLOUR);
      t->pyr_stage = 13;
      return;
    case 13:
      overlay_pass(t, t->pyr_normal[TARGET], t->pyr_normal[i], KIND_NORMAL);
      t->pyr_stage = 14;
      return;
    case 14:
      overlay_pass(t, t->pyr_specular[TARGET], t->pyr_specular[i], KIND_SPECULAR);
      exchange_with_slot(t, i);
      t->pyr_current = TARGET;
      // The job goes straight to the next level without becoming idle, so no repaint can start
      // between levels. Each level is its own target square, which makes its copy complete.
      if (i + 1 < t->pyr_level_count) {
        t->pyr_current = i + 1;
        t->pyr_origin[TARGET][0] = t->pyr_origin[i + 1][0];
        t->pyr_origin[TARGET][1] = t->pyr_origin[i + 1][1];
        t->pyr_size[TARGET] = t->pyr_size[i + 1];
        t->pyr_stage = 12;
      } else {
        // The lists are emptied only after the last level, since every level draws from them. A
        // count above 0 would start the overlay job again at the next idle step.
        t->overlay_batches.count = 0;
        t->overlay_list.count = 0;
        t->pyr_stage = PYRAMID_PHASES;
      }
      return;
  }
}

// Starts a job for level i at the target square (origin x, z).
static void start_job(terrain_record *t, int i, int x, int z, int phase) {
  t->pyr_current = i;
  t->pyr_origin[TARGET][0] = x;
  t->pyr_origin[TARGET][1] = z;
  t->pyr_size[TARGET] = t->pyr_size[i];
  t->pyr_stage = phase;
}

// One stage: a new job when idle, else the next stage of the current one.
static int step_once(terrain_record *t) {
  if (t->pyr_current == TARGET) {
    // Overlay decals come before repaints, but only once the current job has ended.
    if (t->overlay_batches.count > 0 && t->pyr_level_count > 0) {
      start_job(t, 0, t->pyr_origin[0][0], t->pyr_origin[0][1], 12);
    } else {
      int chosen = -1;
      // Levels run from finest to whole terrain, so searching from the end repaints the coarsest
      // first.
      for (int i = t->pyr_level_count - 1; i >= 0 && chosen < 0; i--)
        if (pyramid_level_needs_work(t, i))
          chosen = i;
      if (chosen < 0)
        return 0;
      int s = t->pyr_size[chosen];
      start_job(t, chosen, pyramid_wanted_origin(t->camera_cell[0], s, t->side),
                pyramid_wanted_origin(t->camera_cell[1], s, t->side), -1);
    }
  }
  run_stage(t);
  return 1;
}

int terrain_texture_step(terrain_record *t) {
  if (t->pyr_level_count <= 0 || !t->pyr_framebuffer)
    return 0;
  int ran = step_once(t);
  // Until the whole-terrain level has been painted once, keep going: the
  // first frame after a load then has a complete coarse texture. A job
  // runs at most 12 stages plus 3 x 16 decal tiles, so this ends.
  int whole = t->pyr_level_count - 1;
  // The whole-terrain level's wanted origin is 0, and exchange_with_slot stores it when the job
  // ends; a nonzero origin therefore means that level has not been painted yet.
  for (int guard = 0; ran && t->pyr_origin[whole][0] != 0 && guard < 1000; guard++)
    if (!step_once(t))
      break;
  return ran;
}

void terrain_texture_update(terrain_record *t) {
  if (torture < 0) {
    const char *v = getenv("QZ_TERRAIN_TEXTURE_TORTURE");
    int n = 0;
    torture = v && sscanf(v, "%d", &n) == 1 && n >= 1 ? 1 : 0;
    if (torture)
      fprintf(stderr, "Terrain texture torture test enabled!\n");
  }
  if (t->pyr_level_count <= 0 || !t->pyr_framebuffer)
    return;
  gl_use_program(GL_SLOT_UNLIT);
  // The batches are rebuilt only with no job running and none due, because a job spread over
  // several calls draws from them. This check still uses the camera cell of the previous update.
  if (t->pyr_current == TARGET) {
    int busy = 0;
    for (int i = 0; i < t->pyr_level_count && !busy; i++)
      busy = pyramid_level_needs_work(t, i);
    if (!busy)
      decal_batches_rebuild(t);
  }
  t->stat_decal_quads = 0;
  t->camera_cell[0] = (int32_t)std::floor(t->camera_pos[0] * t->spacing_inv);
  t->camera_cell[1] = (int32_t)std::floor(t->camera_pos[2] * t->spacing_inv);

  // The stages load their own projection and modelview matrices, so the caller's are saved here
  // and restored at the end.
  qzglMatrixMode(GL_PROJECTION);
  qzglPushMatrix();
  qzglMatrixMode(GL_MODELVIEW);
  qzglPushMatrix();
  if (torture) {
    int n = t->side;
    for (int i = 0; i < t->pyr_level_count; i++) {
      int ox = t->pyr_origin[i][0], oz = t->pyr_origin[i][1], s = t->pyr_size[i];
      if (ox + s >= 0 && ox <= n && oz + s >= 0 && oz <= n)
        t->pyr_flags[i] |= PYRAMID_FLAG_STALE;
    }
    // Torture mode finishes all work within the call instead of one stage; the guard bounds it if
    // levels keep asking for work.
    for (int guard = 0; guard < 100000 && terrain_texture_step(t); guard++) {
    }
  } else {
    terrain_texture_step(t);
  }
  qzglMatrixMode(GL_PROJECTION);
  qzglPopMatrix();
  qzglMatrixMode(GL_MODELVIEW);
  qzglPopMatrix();
}
