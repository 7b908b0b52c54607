// Mip-chain images: one block holding level 0 and then every smaller level
// down to 1x1 (each side halved, at least 1), rows top first, channels
// interleaved, 8 bits each. Width, height and channels travel beside the
// block. Whoever holds the image owns the block (mem_alloc family); the
// operations that replace a block free the old one. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest side any image file may claim; sizes beyond it are refused before
// anything is allocated.
constexpr int IMG_MAX_SIDE = 16384;

// Mip flags taken from a texture's info text.
enum {
  IMG_MIP_MAX_ALPHA = 1,  // "[mip_max_alpha]": a level's alpha is the block's maximum
  IMG_MIP_CUSTOM = 2,     // "[mip_custom]": the file is a hand-drawn atlas of its levels
};

// ---------------------------------------------------------------- layout

// 1 when both sides are 1 to IMG_MAX_SIDE and channels 1 to 4; readers test
// every size from a file with this before they allocate.
int img_size_ok(int width, int height, int channels);
// img_size_ok, showing "Image size %dx%d out of range" when it fails.
int img_size_check(int width, int height, int channels);
// Bytes of the whole chain (64-bit arithmetic); an image of at most one
// pixel takes exactly channels bytes.
size_t img_mip_chain_bytes(int width, int height, int channels);
// Steps (*width, *height) to the next level's size.
void img_mip_next_size(int *width, int *height);
// A block for the whole chain from mem_alloc, or null (after a message)
// when the sizes are out of range or memory runs out. Level 0 is not set.
uint8_t *img_mip_alloc(int width, int height, int channels);

// ---------------------------------------------------------------- levels

// Each writes the next level right after the given one and does nothing
// for a level of at most one pixel.
// Box filter over 2x2 blocks; a line (width or height 1) averages pairs.
void img_mip_level_box(uint8_t *pixels, int width, int height, int channels);
void img_mip_level_rgb(uint8_t *pixels, int width, int height);
// Alpha-weighted colours; flag IMG_MIP_MAX_ALPHA takes the largest alpha.
void img_mip_level_rgba(uint8_t *pixels, int width, int height, int flags);
// The RGBA filter along a line of length pixels (pairs).
void img_mip_level_rgba2x1(uint8_t *pixels, int length, int flags);

// Fill every level after level 0.
// RGBA (4 channels) alpha-weighted with flags 0, other counts box-filtered.
void img_build_mips(uint8_t *pixels, int width, int height, int channels);
void img_build_mips_rgb(uint8_t *pixels, int width, int height);
void img_build_mips_rgba(uint8_t *pixels, int width, int height);
// RGBA with the given flags, any other channel count box-filtered.
void img_build_mips_flags(uint8_t *pixels, int width, int height, int channels, int flags);

// ---------------------------------------------------------------- resampling

// Nearest-sample copy of a width x height level into a new_width x
// new_height level: output (x, y) takes input (x w / w', y h / h').
void img_resample_nearest(const uint8_t *src, int width, int height, int channels, uint8_t *dst, int new_width,
                          int new_height);
// Resamples to power-of-two sides (each the largest not above it), then
// drops top levels: while drop_count is positive or the level has more
// than pixel_limit pixels, except that a level of at most 16384 pixels is
// never dropped. May replace *pixels and the sizes; 1, or 0 when memory
// ran out (the image is then left as it was).
int img_reduce_pow2(uint8_t **pixels, int *width, int *height, int channels, int pixel_limit, int drop_count);

// ---------------------------------------------------------------- atlases

// Turns a hand-drawn atlas (level 0 in the top two thirds, the smaller
// levels below it) into a plain chain, replacing the block and the height.
// An atlas whose height is not 3/2 of a level or whose levels would not fit
// draws "Warning: Invalid height for custom MIP map in '%.950s'" and is
// kept as an ordinary image whose chain is built with flags. 1, or 0 when
// memory ran out (the image is then left with its chain built).
int img_unpack_mip_atlas(const char *name, uint8_t **pixels, int *width, int *height, int channels, int flags);
