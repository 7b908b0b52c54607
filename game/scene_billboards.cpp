// Billboard depth keys, radix sort, texture regrouping and drawing.
#include "game/scene_billboards.h"

#include "state/game_state.h"
#include "state/wheel_log.h"
#include "render/gl.h"
#include "render/imm.h"

#include <cmath>
#include <cstring>

int32_t scene_depth_key(double d) {
  // The camera's own distance minus 2 feet, for example, comes out 2048 lower; smaller keys lie
  // farther ahead.
  double k = std::floor(d * 1024.0 + SCENE_KEY_OFFSET);
  // Written as a negated comparison so that NaN also returns here and never reaches the integer
  // cast.
  if (!(k > 0))
    return 0;
  return k > SCENE_KEY_MAX ? SCENE_KEY_MAX : (int32_t)k;
}

namespace {

// The counting pass over any record array whose key sits at a fixed place.
template <typename Key>
void radix_pass(int32_t *dst, const int32_t *src, int32_t count, int shift, Key key) {
  int32_t start[256] = {};
  for (int32_t i = 0; i < count; i++)
    start[(key(src[i]) >> shift) & 255]++;
  // Turns the digit counts into start offsets: counts 2, 0, 3 become 0, 2, 2.
  int32_t sum = 0;
  for (int32_t &s : start) {
    int32_t n = s;
    s = sum;
    sum += n;
  }
  // Walking src forward while each start advances keeps entries with equal digits in their earlier
  // order; the passes on higher digits depend on that.
  for (int32_t i = 0; i < count; i++)
    dst[start[(key(src[i]) >> shift) & 255]++] = src[i];
}

// A billboard's horizontal segment relative to the camera: its two ends.
struct segment {
  float left[2], right[2];
};

segment segment_of(const billboard &b, float cx, float cz, float dx, float dz) {
  float h = b.size * b.aspect * 0.5f;
  float x = b.x - cx, z = b.z - cz;
  return {{x - h * dx, z - h * dz}, {x + h * dx, z + h * dz}};
}

float cross2(const float *p, const float *q) { return p[0] * q[1] - p[1] * q[0]; }

// The in-between billboard e hides part of the candidate c, or c of e.
int segments_overlap(const segment &e, const segment &c) {
  // A negative first product means c's left end lies left of e's right end as the camera sees
  // them, and the second tests the reverse. Both must hold for an overlap; segments that only
  // touch give 0 and count as apart.
  return cross2(e.right, c.left) < 0 && cross2(c.right, e.left) < 0;
}

}  // namespace

void billboard_sort_pass(int32_t *dst, const int32_t *src, int32_t count, int shift) {
  const billboard *b = (const billboard *)game_state.billboards.data;
  radix_pass(dst, src, count, shift, [b](int32_t i) { return b[i].sort_key; });
}

void wheel_log_sort_pass(int32_t *dst, const int32_t *src, int32_t count, int shift) {
  const wheel_log_entry *e = (const wheel_log_entry *)wheel_log.data;
  radix_pass(dst, src, count, shift, [e](int32_t i) { return e[i].depth_key; });
}

void billboard_group_textures(int32_t *order, int32_t count, int32_t lookahead, float camera_x, float camera_z,
                              float dx, float dz) {
  if (lookahead <= 1)
    return;
  const billboard *all = (const billboard *)game_state.billboards.data;
  // A candidate moved up to u + 1 becomes the next u, so a run of one texture grows entry by
  // entry.
  for (int32_t u = 0; u < count && order[u] >= 0; u++) {
    int32_t texture = all[order[u]].texture;
    int32_t w = 0;
    for (int32_t j = 1; j < lookahead && u + j < count && order[u + j] >= 0; j++)
      if (all[order[u + j]].texture == texture) {
        w = j;
        break;
      }
    // 0 means no match within reach and 1 means the match is already the neighbour, so neither
    // needs a move.
    if (w <= 1)
      continue;
    int32_t candidate = order[u + w];
    segment c = segment_of(all[candidate], camera_x, camera_z, dx, dz);
    int blocked = 0;
    // The passed entries are farther away and would now be blended after the candidate, over it.
    // That is harmless only where they do not overlap it on screen.
    for (int32_t j = 1; j < w && !blocked; j++)
      blocked = segments_overlap(segment_of(all[order[u + j]], camera_x, camera_z, dx, dz), c);
    if (blocked)
      continue;
    // Shifts the passed entries back one place in their old order; with w = 3, entries u + 1 and u
    // + 2 move to u + 2 and u + 3, over the candidate's old place.
    memmove(order + u + 2, order + u + 1, (size_t)(w - 1) * sizeof *order);
    order[u + 1] = candidate;
  }
}

int32_t scene_draw_billboards(const float *position, const float *rotation, int32_t lookahead) {
  game_state_record &g = game_state;
  int32_t n = g.billboards.count;
  // The sort needs two indices per billboard, one half for each side of its passes; the closing -1
  // also fits, since k is at most n.
  if (n <= 0 || g.billboards.elem_size != (int32_t)sizeof(billboard) || g.billboard_keys.count < 2 * n)
    return 0;
  billboard *all = (billboard *)g.billboards.data;
  int32_t *buffer = (int32_t *)g.billboard_keys.data;
  const float back[3] = {rotation[2], rotation[5], rotation[8]};
  // The axis points backward, so whatever lies in front of the camera has a smaller key than this,
  // and ascending order is farthest first.
  int32_t camera_key =
      scene_depth_key((double)position[0] * back[0] + (double)position[1] * back[1] + (double)position[2] * back[2]);
  int32_t k = 0;
  for (int32_t i = 0; i < n; i++) {
    billboard &b = all[i];
    if (!b.texture || !b.color[3])
      continue;
    // Particles sort by their near edge so a cloud of them layers well.
    double lead = i < ROOST_POOL_SIZE ? (double)b.size * b.aspect : 0.0;
    // A particle 2 feet wide gets a key 2048 higher, so it is also left out once that lead reaches
    // the camera's key.
    b.sort_key = scene_depth_key(lead + (double)b.x * back[0] + (double)b.y * back[1] + (double)b.z * back[2]);
    if (b.sort_key < camera_key)
      buffer[k++] = i;
  }
  // Four passes back and forth between the two halves end in the first.
  for (int shift = 0; shift < 32; shift += 16) {
    billboard_sort_pass(buffer + k, buffer, k, shift);
    billboard_sort_pass(buffer, buffer + k, k, shift + 8);
  }
  buffer[k] = -1;

  // Length of the backward axis on the ground plane. It is 0 when looking straight up or down,
  // where no horizontal right direction can be formed by the division below.
  float flat = std::sqrt(back[2] * back[2] + back[0] * back[0]);
  if (!(flat > 0))
    return 0;
  float dx = back[2] / flat, dz = -back[0] / flat;
  billboard_group_textures(buffer, k, lookahead, position[0], position[2], dx, dz);

  qzglDisable(GL_CULL_FACE);
  qzglEnable(GL_BLEND);
  qzglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Without depth writes the clear parts of a near sprite cannot cut holes in sprites drawn later.
  qzglDepthMask(GL_FALSE);
  int32_t bound = -1;
  int open = 0;
  for (int32_t j = 0; j < k; j++) {
    const billboard &b = all[buffer[j]];
    if (b.texture != bound) {
      // A texture cannot be bound inside an open batch, so the old one ends first.
      if (open)
        imm_end();
      qzglBindTexture(GL_TEXTURE_2D, (GLuint)b.texture);
      render_counters.texture_binds++;
      bound = b.texture;
      imm_begin(GL_QUADS);
      open = 1;
    }
    // The quad stands on b.y and reaches half its width to either side of b.x and b.z.
    float h = b.size * b.aspect * 0.5f;
    imm_color(b.color[0] / 255.0f, b.color[1] / 255.0f, b.color[2] / 255.0f, b.color[3] / 255.0f);
    imm_texcoord(0, 1);
    imm_vertex3(b.x - h * dx, b.y, b.z - h * dz);
    imm_texcoord(1, 1);
    imm_vertex3(b.x + h * dx, b.y, b.z + h * dz);
    imm_texcoord(1, 0);
    imm_vertex3(b.x + h * dx, b.y + b.size, b.z + h * dz);
    imm_texcoord(0, 0);
    imm_vertex3(b.x - h * dx, b.y + b.size, b.z - h * dz);
  }
  if (open)
    imm_end();
  // Blending stays on here; draw_ghosts switches it off at its end.
  qzglDepthMask(GL_TRUE);
  qzglEnable(GL_CULL_FACE);
  return k;
}
