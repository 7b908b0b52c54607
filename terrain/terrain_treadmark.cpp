// Tread marks laid behind wheels, the Morton-curve rectangle packer and the
// tread-mark slots of the atlases. Plain CPU code; the atlas textures are
// made in terrain_atlas_gl.cpp.
#include "terrain/terrain_treadmark.h"

#include "core/console.h"
#include "core/mem.h"
#include "platform/velk.h"
#include "terrain/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

// ---------------------------------------------------------------- tread marks

// A type's spacing at or below this lays no mark: the travel of one tic
// would otherwise lay marks without end (and 0 divides by 0).
static const float min_tread_spacing = 0.01f;

static int threshold_passes(float value, float threshold) {
  return threshold < 0.0f ? value < -threshold : value >= threshold;
}

int terrain_place_treadmark(terrain_record *t, float last[3], const float wheel[3], float slip, float speed,
                            int front) {
  if (t->treadmark_count > t->settings.treadmark_limit)
    return 0;
  float dx = wheel[0] - last[0], dz = wheel[2] - last[2];
  float d = std::sqrt(dx * dx + dz * dz);
  if (!std::isfinite(d)) {
    // A lost last position starts again at a good wheel.
    if (std::isfinite(wheel[0]) && std::isfinite(wheel[2])) {
      last[0] = wheel[0], last[1] = 0.0f, last[2] = wheel[2];
    }
    return 0;
  }
  int tile = terrain_tile_at(t, last[0], last[2]);
  float largest = 0.0f;
  for (int i = 0; i < TILE_TREAD_TYPES; i++) {
    const treadmark_type *m = &t->treadmark_types[tile][i];
    if (!m->tread_valid)
      break;
    if (!(m->spacing > min_tread_spacing))
      continue;
    if (m->spacing > largest)
      largest = m->spacing;
    if (!(d > 0.0f && m->spacing <= d && threshold_passes(slip, m->slip_threshold) &&
          threshold_passes(speed, m->speed_threshold) && (m->front == -1 || m->front == front)))
      continue;
    float ux = dx / d, uz = dz / d;
    float ahead = 0.5f * m->spacing - m->offset;
    decal mark;
    mark.colour_texture = t->treadmark_colour_atlas;
    mark.normal_texture = t->treadmark_normal_atlas;
    mark.specular_texture = t->treadmark_specular_atlas;
    mark.x = last[0] + ahead * ux;
    mark.z = last[2] + ahead * uz;
    mark.angle = std::atan2(-ux, -uz);
    mark.size = m->size;
    mark.aspect = m->aspect;
    mark.sine = -ux;
    mark.cosine = -uz;
    memcpy(mark.uv, m->tread_uv, sizeof mark.uv);
    if (!decal_insert(t, &mark, t->decal_list.count))
      return 0;
    last[0] += m->spacing * ux;
    last[1] = 0.0f;
    last[2] += m->spacing * uz;
    t->treadmark_count++;
    return 1;
  }
  if (d > largest) {
    last[0] = wheel[0], last[1] = 0.0f, last[2] = wheel[2];
  }
  return 0;
}

// ---------------------------------------------------------------- packing

// Gathers every second bit of m from bit `from` on: x from the even bits,
// y from the odd ones.
static int32_t morton_gather(uint64_t m, int from) {
  uint32_t out = 0;
  for (int i = 0; i < 32; i++)
    out |= (uint32_t)((m >> (2 * i + from)) & 1) << i;
  return (int32_t)out;
}

static int32_t pow2_at_least(int32_t n) {
  int32_t p = 1;
  while (p < n)
    p <<= 1;
  return p;
}

// Largest side a packed rectangle may have (larger images are refused
// before they size anything).
static const int32_t max_rect_side = 16384;

int atlas_pack(const atlas_size *sizes, atlas_place *places, atlas_size *atlas, int count) {
  if (count > ATLAS_MAX_RECTS || count < 0)
    return 0;
  for (int i = 0; i < count; i++)
    if (sizes[i].w < 1 || sizes[i].h < 1 || sizes[i].w > max_rect_side || sizes[i].h > max_rect_side)
      return 0;
  int order[ATLAS_MAX_RECTS];
  std::iota(order, order + count, 0);
  auto longer = [&](int i) { return std::max(sizes[i].w, sizes[i].h); };
  auto shorter = [&](int i) { return std::min(sizes[i].w, sizes[i].h); };
  std::stable_sort(order, order + count, [&](int a, int b) {
    if (longer(a) != longer(b))
      return longer(a) < longer(b);
    return shorter(a) > shorter(b);
  });
  // Each cell is a P x P square, P the power of two at or above the longer
  // side; a cell of area P^2 starting at a multiple of P^2 on the Morton
  // curve is an aligned square, and cells follow each other along the
  // curve, so no two overlap.
  uint64_t m = 0, area = 0;
  int32_t side = 0, used = 0, width = 1, height = 1;
  for (int n = 0; n < count; n++) {
    int i = order[n];
    int32_t l = longer(i), s = shorter(i), p = pow2_at_least(l);
    if (p == side && used + s <= p) {
      places[i] = {morton_gather(m, 0) + used, morton_gather(m, 1)};
      used += s;
      continue;
    }
    uint64_t p2 = (uint64_t)p * (uint64_t)p;
    m = (m + area + p2 - 1) & ~(p2 - 1);
    side = p;
    area = p2;
    used = s;
    int32_t x = morton_gather(m, 0), y = morton_gather(m, 1);
    places[i] = {x, y};
    width = std::max(width, x + p);
    height = std::max(height, y + p);
  }
  *atlas = {width, height};
  return 1;
}

void atlas_blit(const atlas_size *sizes, const atlas_place *places, atlas_size atlas, int count, uint8_t *pixels,
                uint8_t *const *images) {
  for (int i = 0; i < count; i++) {
    const uint8_t *src = images[i];
    if (!src)
      continue;
    int w = sizes[i].w, h = sizes[i].h, x = places[i].x, y = places[i].y;
    if (h < w) {
      // Stored turned: source column c is atlas row y + c, read from the
      // bottom source row up.
      for (int c = 0; c < w; c++) {
        uint8_t *row = pixels + ((size_t)(y + c) * (size_t)atlas.w + (size_t)x) * 4;
        for (int r = 0; r < h; r++)
          memcpy(row + (size_t)r * 4, src + ((size_t)(h - 1 - r) * (size_t)w + (size_t)c) * 4, 4);
      }
    } else {
      for (int r = 0; r < h; r++)
        memcpy(pixels + ((size_t)(y + r) * (size_t)atlas.w + (size_t)x) * 4, src + (size_t)r * (size_t)w * 4,
               (size_t)w * 4);
    }
  }
}

void atlas_slot_uv(atlas_size slot, atlas_place place, atlas_size atlas, float uv[8]) {
  float x = (float)place.x, y = (float)place.y, w = (float)slot.w, h = (float)slot.h;
  float corners[8];
  if (slot.h >= slot.w) {
    const float c[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
    memcpy(corners, c, sizeof c);
  } else {
    const float c[8] = {x + h, y, x + h, y + w, x, y + w, x, y};
    memcpy(corners, c, sizeof c);
  }
  for (int k = 0; k < 4; k++) {
    uv[2 * k] = corners[2 * k] / (float)atlas.w;
    uv[2 * k + 1] = corners[2 * k + 1] / (float)atlas.h;
  }
}

int image_resample_rgba(uint8_t **image, int w, int h, int W, int H) {
  if (*image && w == W && h == H)
    return 1;
  size_t bytes;
  if (W < 1 || H < 1 || !mem_size_mul((size_t)W * 4, (size_t)H, &bytes))
    return 0;
  uint8_t *out = (uint8_t *)mem_calloc(bytes, 1);
  if (!out)
    return 0;
  const uint8_t *src = *image;
  if (src && w > 0 && h > 0) {
    for (int Y = 0; Y < H; Y++) {
      float sy = ((float)Y + 0.5f) * (float)h / (float)H - 0.5f;
      int j0 = (int)std::floor(sy), j1 = j0 + 1;
      float wy1 = sy - (float)j0, wy0 = (float)j1 - sy;
      j0 = std::clamp(j0, 0, h - 1);
      j1 = std::clamp(j1, 0, h - 1);
      for (int X = 0; X < W; X++) {
        float sx = ((float)X + 0.5f) * (float)w / (float)W - 0.5f;
        int i0 = (int)std::floor(sx), i1 = i0 + 1;
        float wx1 = sx - (float)i0, wx0 = (float)i1 - sx;
        i0 = std::clamp(i0, 0, w - 1);
        i1 = std::clamp(i1, 0, w - 1);
        const uint8_t *p00 = src + ((size_t)j0 * w + i0) * 4, *p10 = src + ((size_t)j0 * w + i1) * 4;
        const uint8_t *p01 = src + ((size_t)j1 * w + i0) * 4, *p11 = src + ((size_t)j1 * w + i1) * 4;
        uint8_t *o = out + ((size_t)Y * W + X) * 4;
        for (int c = 0; c < 4; c++) {
          float v = wy0 * (wx0 * p00[c] + wx1 * p10[c]) + wy1 * (wx0 * p01[c] + wx1 * p11[c]) + 0.5f;
          o[c] = v >= 255.0f ? 255 : (uint8_t)v;
        }
      }
    }
  }
  mem_free(*image);
  *image = out;
  return 1;
}

// ---------------------------------------------------------------- tread-mark slots

static int name_less(const char *a, const char *b) { return strcmp(a, b) < 0; }

// The companion name of a tread image: everything from the last '.'
// replaced; null when the name has no '.'.
static char *companion_name(const char *name, const char *replacement) {
  const char *dot = strrchr(name, '.');
  if (!dot)
    return nullptr;
  size_t keep = (size_t)(dot - name), add = strlen(replacement);
  char *out = (char *)mem_alloc(keep + add + 1);
  if (out) {
    memcpy(out, name, keep);
    memcpy(out + keep, replacement, add + 1);
  }
  return out;
}

void treadmark_slots_free(treadmark_slots *slots) {
  for (int i = 0; i < slots->count; i++)
    for (int k = 0; k < 3; k++) {
      mem_free(slots->images[i][k]);
      slots->images[i][k] = nullptr;
    }
  slots->count = 0;
}

int treadmark_slots_make(terrain_record *t, treadmark_image_loader load, treadmark_slots *slots) {
  memset(slots, 0, sizeof *slots);
  // 1-2. Every distinct name, sorted byte-wise.
  const int most = MAX_TILES * TILE_TREAD_TYPES;
  const char **names = (const char **)mem_alloc(sizeof(char *) * most);
  int *slot_of = (int *)mem_alloc(sizeof(int) * most);
  if (!names || !slot_of) {
    mem_free(names);
    mem_free(slot_of);
    return 0;
  }
  int n = 0;
  int tiles = std::clamp(t->tile_count, 0, (int)MAX_TILES);
  for (int tile = 0; tile < tiles; tile++)
    for (int i = 0; i < TILE_TREAD_TYPES && t->treadmark_types[tile][i].tread_valid; i++)
      if (t->treadmark_types[tile][i].tread_texture_name)
        names[n++] = t->treadmark_types[tile][i].tread_texture_name;
  std::sort(names, names + n, name_less);
  n = (int)(std::unique(names, names + n, [](const char *a, const char *b) { return strcmp(a, b) == 0; }) - names);

  // 3-4. Load each name's three images; a name with none gets no slot.
  static const char *const kinds[3] = {"colors", "normals", "specs"};
  int dropped = 0;
  for (int k = 0; k < n; k++) {
    uint8_t *img[3] = {nullptr, nullptr, nullptr};
    int w[3] = {0, 0, 0}, h[3] = {0, 0, 0};
    char *norm = companion_name(names[k], "_tnorm.png"), *spec = companion_name(names[k], "_tspec.png");
    const char *file[3] = {names[k], norm, spec};
    int any = 0;
    for (int c = 0; c < 3; c++) {
      if (file[c] && load && load(file[c], &img[c], &w[c], &h[c]) && img[c] && w[c] > 0 && h[c] > 0)
        any = 1;
      else {
        mem_free(img[c]);
        img[c] = nullptr;
        w[c] = h[c] = 0;
      }
      if (t->settings.verbose)
        velk_log("treadmark %s %s %s\n", names[k], kinds[c], img[c] ? "found" : "not found");
    }
    mem_free(norm);
    mem_free(spec);
    if (!any || slots->count >= ATLAS_MAX_RECTS) {
      dropped += any;
      slot_of[k] = -1;
      for (int c = 0; c < 3; c++)
        mem_free(img[c]);
      continue;
    }
    int s = slots->count++;
    slot_of[k] = s;
    slots->sizes[s] = {std::max({w[0], w[1], w[2]}), std::max({h[0], h[1], h[2]})};
    // 6. Every image of the slot at the slot size (a missing one is
    // transparent black).
    for (int c = 0; c < 3; c++) {
      if (!image_resample_rgba(&img[c], w[c], h[c], slots->sizes[s].w, slots->sizes[s].h)) {
        mem_free(img[c]);
        img[c] = nullptr;
      }
      slots->images[s][c] = img[c];
    }
  }
  if (dropped > 0) {
    char message[128];
    string_format(message, sizeof message, "Too many tread mark images: %d not used", dropped);
    console_print(message);
  }
  // 7. Pack (at most 256 slots by now).
  int packed = slots->count > 0 && atlas_pack(slots->sizes, slots->places, &slots->atlas, slots->count);
  if (!packed)
    slots->atlas = {1, 1};

  // 5, 9. Every type's slot (by bisection among the sorted names), its
  // coordinates, and the name released.
  for (int tile = 0; tile < MAX_TILES; tile++)
    for (int i = 0; i < TILE_TREAD_TYPES; i++) {
      treadmark_type *m = &t->treadmark_types[tile][i];
      memset(m->tread_uv, 0, sizeof m->tread_uv);
      if (!m->tread_texture_name)
        continue;
      const char **at = std::lower_bound(names, names + n, (const char *)m->tread_texture_name, name_less);
      int s = at < names + n && strcmp(*at, m->tread_texture_name) == 0 ? slot_of[at - names] : -1;
      if (packed && s >= 0)
        atlas_slot_uv(slots->sizes[s], slots->places[s], slots->atlas, m->tread_uv);
    }
  mem_free(names);
  mem_free(slot_of);
  tile_tread_names_free(t);
  if (!packed)
    treadmark_slots_free(slots);
  return packed;
}
