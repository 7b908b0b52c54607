// The scene's billboard stage: depth keys along the camera's backward axis,
// a four-pass 8-bit radix sort of the billboards in front of the camera
// (farthest first), the regrouping that lets billboards of one texture
// share a batch where the camera sees them apart, and the drawing of the
// sprites turned toward the camera about the vertical axis. The same keys
// and sort order the wheel-log labels. Main thread only; drawing with the
// GL context current.
#pragma once

#include <cstdint>

// Keys are feet along the axis in 1/1024 units, offset by 2^24 so that
// positions within 16384 feet of the origin stay positive; anything
// farther is clamped to the key range, so it still sorts at its end.
inline constexpr int32_t SCENE_KEY_OFFSET = 16777216;
inline constexpr int32_t SCENE_KEY_MAX = 2 * SCENE_KEY_OFFSET - 1;

// The depth key of a distance d (feet) along the camera's backward axis:
// floor(d x 1024 + 2^24), clamped to 0 .. SCENE_KEY_MAX (NaN gives 0).
int32_t scene_depth_key(double d);

// One stable counting pass of the least-significant-digit radix sort:
// the count indices of src go to dst ordered by the digit
// (key >> shift) & 255 of each billboard's sort_key (wheel-log entries'
// for the second), keys read as signed 32-bit integers.
void billboard_sort_pass(int32_t *dst, const int32_t *src, int32_t count, int shift);
void wheel_log_sort_pass(int32_t *dst, const int32_t *src, int32_t count, int shift);

// Moves billboards of the same texture next to each other in a sorted
// list of count indices (ended by -1 or count): for each position, the
// first entry of the same texture within the next lookahead - 1 entries
// jumps up beside it unless one of the entries it passes overlaps it as
// seen from the camera (x, z), the billboards' horizontal segments laid
// along (dx, dz). Nothing happens with a lookahead of 1 or less.
void billboard_group_textures(int32_t *order, int32_t count, int32_t lookahead, float camera_x, float camera_z,
                              float dx, float dz);

// The billboard stage for a camera at position with a row-major rotation
// (columns right, up, backward): keys written into every drawable
// billboard, the ones in front sorted farthest first into
// game_state.billboard_keys (followed by -1), regrouped by texture with the
// lookahead and drawn as camera-facing quads batched per texture (each
// change counts a texture bind). Returns the number of billboards drawn;
// 0 for an empty array or a camera looking straight up or down.
int32_t scene_draw_billboards(const float *position, const float *rotation, int32_t lookahead);
