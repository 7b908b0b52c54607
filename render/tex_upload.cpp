// Texture upload, border colour and size reduction.
#include "render/tex_upload.h"

#include "core/console.h"
#include "core/mem.h"
#include "render/gl.h"
#include "render/image_mip.h"

#include <cstdio>
#include <cstdlib>

// GL_CLAMP is gone from core and ES contexts: setting it raises an error
// that the upload drains.

int64_t tex_bytes_total = 0;

// Levels up to this side are sent without the detail test; the test stops
// once a passing level is this small (so 16x16 is the smallest result).
static const int DETAIL_TEST_MIN_SIDE = 16;
static const int DETAIL_TEST_STOP_SIDE = 33;
// The reduction setting never takes a texture below this side.
static const int REDUCTION_MIN_SIDE = 128;

// ---------------------------------------------------------------- uploads

static void set_wrap_and_filters(int repeat_s, int repeat_t, int level0_only) {
  qzglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLfloat)(repeat_s ? GL_REPEAT : GL_CLAMP));
  qzglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLfloat)(repeat_t ? GL_REPEAT : GL_CLAMP));
  // Clears errors from GL_CLAMP and from earlier calls, so that the check below sees only those of
  // clamp-to-edge. The order of these three steps matters. With both sides repeating, no clamp
  // call is made and the check finds no error from one.
  gl_drain_errors();
  if (!repeat_s) qzglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLfloat)GL_CLAMP_TO_EDGE);
  if (!repeat_t) qzglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLfloat)GL_CLAMP_TO_EDGE);
  // A driver that refused clamp-to-edge is old enough to get nearest sampling.
  int failed = qzglGetError() != GL_NO_ERROR;
  // A texture with only level 0 needs a filter without mipmaps: under a mipmapped one OpenGL
  // treats it as incomplete and does not sample the image.
  GLenum min_filter = failed ? (level0_only ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                             : (level0_only ? GL_LINEAR : GL_LINEAR_MIPMAP_LINEAR);
  qzglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLfloat)min_filter);
  qzglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLfloat)GL_LINEAR);
}

// Bytes the driver holds for a level just loaded.
static int64_t level_bytes(int level, int w, int h, int channels, int compressed) {
  // The level must already be loaded into the bound texture, since its state is queried from the
  // driver. The driver may store a level uncompressed although compression was asked for; then the
  // plain pixel size counts.
  if (compressed) {
    GLint is_compressed = 0, size = 0;
    qzglGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED, &is_compressed);
    if (is_compressed) {
      qzglGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
      return size;
    }
  }
  return (int64_t)w * h * channels;
}

// Sends the chain level by level; each level's data follows the previous
// level's max(w, 1) x max(h, 1) pixels.
static void load_levels(const uint8_t *pixels, int width, int height, int channels, GLint internal_format,
                        int level0_only) {
  GLenum format = channels == 4 ? GL_RGBA : GL_RGB;
  // The two formats differ only when tex_upload chose a compressed one, so no separate argument is
  // needed.
  int compressed = internal_format != (GLint)format;
  // Rows of RGB levels are not 4-byte multiples (a 2x1 level is 6 bytes).
  qzglPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  int w = width, h = height;
  // The sides shift down to 0 independently and the longer one keeps the loop going: 8x2 sends
  // 8x2, 4x1, 2x1 and 1x1, then both are 0.
  for (int level = 0; w > 0 || h > 0; level++) {
    int lw = w > 1 ? w : 1, lh = h > 1 ? h : 1;
    qzglTexImage2D(GL_TEXTURE_2D, level, internal_format, lw, lh, 0, format, GL_UNSIGNED_BYTE, pixels);
    tex_bytes_total += level_bytes(level, lw, lh, channels, compressed);
    if (level0_only) break;
    pixels += (size_t)lw * lh * channels;
    w >>= 1;
    h >>= 1;
  }
}

GLuint tex_upload(const uint8_t *pixels, int width, int height, int channels, int flags) {
  GLenum format = channels == 4 ? GL_RGBA : GL_RGB;
  GLint internal_format = (GLint)format;
  if ((flags & TEX_COMPRESS) && gl_version_major > 1 && !gl_is_es)
    internal_format = channels == 4 ? GL_COMPRESSED_RGBA : GL_COMPRESSED_RGB;
  GLuint id = 0;
  qzglGenTextures(1, &id);
  qzglBindTexture(GL_TEXTURE_2D, id);
  // Wrap, filters and border colour apply to the bound texture, so these calls have to stay
  // between the two binds.
  set_wrap_and_filters(flags & TEX_REPEAT_S, flags & TEX_REPEAT_T, flags & TEX_BASE_LEVEL_ONLY);
  tex_set_border_color(pixels, width, height, channels);
  // An image with both sides 0 loads no levels, yet the new texture's id is still returned.
  if (width > 0 || height > 0) load_levels(pixels, width, height, channels, internal_format, flags & TEX_BASE_LEVEL_ONLY);
  qzglBindTexture(GL_TEXTURE_2D, 0);
  return id;
}

GLuint tex_upload_base_level(const uint8_t *pixels, int width, int height, int channels, int flags) {
  return tex_upload(pixels, width, height, channels, flags | TEX_BASE_LEVEL_ONLY);
}

GLuint tex_upload_mips(const uint8_t *pixels, int width, int height, int channels) {
  return tex_upload(pixels, width, height, channels, 0);
}

// ---------------------------------------------------------------- border colour

void tex_border_color(const uint8_t *pixels, int width, int height, int channels, float rgba[4]) {
  rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
  if (channels != 3 || width < 1 || height < 1) return;
  int count[8][8] = {};  // [blue bucket][red bucket] of edge pixels with no green
  // The integer division makes bucket 0 cover 0 to 36 and leaves bucket 7 to 255 alone, so a pixel
  // counts only when its green is at most 36.
  auto add = [&](int x, int y) {
    const uint8_t *p = pixels + ((size_t)y * width + x) * 3;
    if (p[1] * 7 / 255 == 0) count[p[2] * 7 / 255][p[0] * 7 / 255]++;
  };
  // Corners are visited by both loops and so weigh double, as do the pixels of an image one row
  // high or one column wide.
  for (int x = 0; x < width; x++) {
    add(x, 0);
    add(x, height - 1);
  }
  for (int y = 0; y < height; y++) {
    add(0, y);
    add(width - 1, y);
  }
  // The comparison is strict, so on a tie the lower blue bucket wins, then the lower red one. When
  // no edge pixel qualifies, the colour stays black.
  int best_r = 0, best_b = 0, best = 0;
  for (int b = 0; b < 8; b++)
    for (int r = 0; r < 8; r++)
      if (count[b][r] > best) {
        best = count[b][r];
        best_r = r;
        best_b = b;
      }
  const float k = 1.0f / 7.0f;
  rgba[0] = (float)best_r * k;
  rgba[2] = (float)best_b * k;
}

void tex_set_border_color(const uint8_t *pixels, int width, int height, int channels) {
  if (gl_is_es) return;
  float rgba[4];
  tex_border_color(pixels, width, height, channels, rgba);
  qzglTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, rgba);
}

// ---------------------------------------------------------------- size choice

int tex_level_has_no_detail(const uint8_t *level, int width, int height, int channels) {
  int nw = width / 2 > 1 ? width / 2 : 1, nh = height / 2 > 1 ? height / 2 : 1;
  const uint8_t *next = level + (size_t)width * height * channels;
  int tested = channels < 4 ? channels : 4;
  auto clamp = [](int v, int n) { return v < 0 ? 0 : v >= n ? n - 1 : v; };
  for (int y = 0; y < height; y++) {
    // The near row holds this pixel and the far row is the neighbour on the side it leans to: y 4
    // uses rows 2 and 1, y 5 uses rows 2 and 3. Clamping repeats the edge row. Columns work the
    // same way.
    int near_row = clamp(y / 2, nh), far_row = clamp(y % 2 ? y / 2 + 1 : y / 2 - 1, nh);
    const uint8_t *r0 = next + (size_t)near_row * nw * channels, *r1 = next + (size_t)far_row * nw * channels;
    for (int x = 0; x < width; x++) {
      size_t near_col = (size_t)clamp(x / 2, nw) * channels, far_col = (size_t)clamp(x % 2 ? x / 2 + 1 : x / 2 - 1, nw) * channels;
      const uint8_t *p = level + ((size_t)y * width + x) * channels;
      for (int c = 0; c < tested; c++) {
        // Interpolates along each row first, then between the rows. Near row 100 and 60 gives 90,
        // far row 80 and 40 gives 70, and the prediction is (270 + 70) >> 2 = 85, so values 81 to
        // 89 pass.
        int h0 = (3 * r0[near_col + c] + r0[far_col + c]) >> 2;
        int h1 = (3 * r1[near_col + c] + r1[far_col + c]) >> 2;
        if (abs(p[c] - ((3 * h0 + h1) >> 2)) > 4) return 0;
      }
    }
  }
  return 1;
}

void tex_reduce_plan(const uint8_t *pixels, int width, int height, int channels, int reduction_level,
                     tex_reduction *out) {
  size_t offset = 0;
  int w = width, h = height;
  auto step = [&]() {
    // Adds the current level's bytes before the size changes; the other way round the offset would
    // point into the wrong level.
    offset += (size_t)w * h * channels;
    img_mip_next_size(&w, &h);
  };
  // Both sides must exceed the limit: 256x256 stops at 128x128 whatever the setting, and 512x128
  // is not reduced at all.
  for (int dropped = 0; dropped < reduction_level && w > REDUCTION_MIN_SIDE && h > REDUCTION_MIN_SIDE; dropped++)
    step();
  out->detail_drops = 0;
  if (w > DETAIL_TEST_MIN_SIDE || h > DETAIL_TEST_MIN_SIDE) {
    while (tex_level_has_no_detail(pixels + offset, w, h, channels)) {
      // Judged on the size before the drop. A 64x64 level that passes lets 32x32 be tested; if
      // that passes too, 16x16 is the result and testing ends.
      int keep_testing = w > DETAIL_TEST_STOP_SIDE || h > DETAIL_TEST_STOP_SIDE;
      step();
      out->detail_drops++;
      if (!keep_testing) break;
    }
  }
  out->offset = offset;
  out->width = w;
  out->height = h;
}

// The result is strictly below n except for n up to 1: 100 gives 64 and 64 gives 32.
static int pow2_below(int n) {
  if (n <= 1) return 1;
  int p = 1;
  while (p * 2 < n) p *= 2;
  return p;
}

GLuint tex_upload_reduced(const uint8_t *pixels, int width, int height, int channels, int reduction_level,
                          int flags, const char *name) {
  // n & (n - 1) is 0 for a power of two; for 96 it is 64. One odd side is enough to resample the
  // image.
  if ((width & (width - 1)) | (height & (height - 1))) {
    int nw = pow2_below(width), nh = pow2_below(height);
    uint8_t *block = img_mip_alloc(nw, nh, channels);
    if (!block) return 0;
    img_resample_nearest(pixels, width, height, channels, block, nw, nh);
    img_build_mips(block, nw, nh, channels);
    // Recurses only once, as both sides are now powers of two. OpenGL copies the pixels during the
    // upload, so the block can be freed right after.
    GLuint id = tex_upload_reduced(block, nw, nh, channels, reduction_level, flags, name);
    mem_free(block);
    return id;
  }
  tex_reduction plan;
  tex_reduce_plan(pixels, width, height, channels, reduction_level, &plan);
  // Drops made by the reduction setting alone are not reported. After resampling, the original
  // size shown is that of the resampled block: 100x60 appears as 64x32.
  if (plan.detail_drops && name) {
    char text[160];
    snprintf(text, sizeof text, "%.64s reduced to %dx%d (originally %dx%d)", name, plan.width, plan.height, width,
             height);
    console_print(text);
  }
  return tex_upload(pixels + plan.offset, plan.width, plan.height, channels, flags);
}
