// Texture upload: mip-chain images (render/image_mip.h) become OpenGL
// textures with the registry's wrap, filter and compression choices, and
// images are first adapted in size (powers of two, the texture-detail
// setting, and a test that drops top levels carrying no detail). All GL
// calls go through the GL layer; main thread only, context current.
#pragma once

#include "render/gl_defs.h"

#include <cstddef>
#include <cstdint>

// Upload flags.
enum {
  TEX_REPEAT_S = 1,
  TEX_REPEAT_T = 2,
  TEX_COMPRESS = 4,  // desktop OpenGL only: ES 3.0 has no generic compressed formats
  TEX_BASE_LEVEL_ONLY = 8,
};

// Bytes of texture data handed to OpenGL by tex_upload and tex_upload_mips
// (a compressed level counts what the driver reports). The track loader
// sets it to 0 at the start of each load; the registry adds to it.
extern int64_t tex_bytes_total;

// ---------------------------------------------------------------- uploads

// A new texture holding the whole chain (level 0 only with
// TEX_BASE_LEVEL_ONLY): channels 4 is RGBA, any other RGB. Wraps repeat per
// flag, else clamp to edge; trilinear filtering (linear without levels).
GLuint tex_upload(const uint8_t *pixels, int width, int height, int channels, int flags);
// tex_upload with TEX_BASE_LEVEL_ONLY added.
GLuint tex_upload_base_level(const uint8_t *pixels, int width, int height, int channels, int flags);
// A clamped, trilinear, never compressed texture of the whole chain (the
// images the terrain, fonts and tread marks build themselves).
GLuint tex_upload_mips(const uint8_t *pixels, int width, int height, int channels);
// Adapts the image's size, then tex_upload: non-power-of-two sides become
// the largest power of two below them, reduction_level top levels are
// dropped while both sides exceed 128, and levels that the next level
// predicts within 4 per channel are dropped down to 16x16 (with name set,
// "%.64s reduced to %dx%d (originally %dx%d)"). The caller keeps and frees
// its pixels. 0 when memory runs out.
GLuint tex_upload_reduced(const uint8_t *pixels, int width, int height, int channels, int reduction_level,
                          int flags, const char *name);

// ---------------------------------------------------------------- border colour

// Sets the bound texture's border colour from the image (nothing on
// OpenGL ES, which has no border colour).
void tex_set_border_color(const uint8_t *pixels, int width, int height, int channels);
// The colour itself: for RGB the most frequent red/blue bucket pair among
// the edge pixels whose green bucket is 0, as (r/7, 0, b/7, 0); for other
// channel counts (0, 0, 0, 0).
void tex_border_color(const uint8_t *pixels, int width, int height, int channels, float rgba[4]);

// ---------------------------------------------------------------- size choice

// 1 when every pixel of the width x height level is predicted within 4 per
// channel by bilinear interpolation (weights 3:1) of the next level, which
// follows it in the chain: the level carries no detail of its own.
int tex_level_has_no_detail(const uint8_t *level, int width, int height, int channels);

struct tex_reduction {
  size_t offset;      // bytes from the chain's start to the level to upload
  int width, height;  // that level's size
  int detail_drops;   // levels dropped by the detail test
};
// Chooses the level of a power-of-two chain that tex_upload_reduced sends.
void tex_reduce_plan(const uint8_t *pixels, int width, int height, int channels, int reduction_level,
                     tex_reduction *out);
