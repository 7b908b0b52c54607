// Animated textures (".seq" files that start "ANIM1"): a set of frames and
// a sequence that plays them at a fixed number of tics per step, and the
// canvas that track scripts paste frames into. The registry loads them
// (tex_load) and frees them (tex_flush); the scene drawing calls
// tex_animate once per drawn view. Main thread only, GL context current.
#pragma once

#include "render/gl_defs.h"

#include <cstdint>

struct stream;

// Limits on what a ".seq" file may ask for; larger counts are refused.
constexpr int32_t TEX_ANIM_MAX_FRAMES = 4096;
constexpr int32_t TEX_ANIM_MAX_SEQUENCE = 1048576;

struct anim_frame {
  int32_t width, height, channels;  // channels 3 or 4
  uint8_t *pixels;                  // a mip chain
};

struct texture_anim {
  GLuint id;
  int32_t length;       // sequence entries
  int32_t frame_count;
  int32_t current;      // frame the texture shows
  int32_t tics_per_step;
  int32_t loop;
  int32_t start_tic;
  int32_t stopped;
  anim_frame *frames;   // frame_count, in the record's allocation
  uint8_t *canvas;      // chain of frame 0's size, null until first used
  int32_t *sequence;    // length frame indices, in the record's allocation
};

// ---------------------------------------------------------------- loading

// Reads a ".seq" body (the stream right after "ANIM1"), uploads the first
// sequence entry's frame with the wrap flags and adds the animation; its
// texture id, or 0 after the file's message ("Error reading .seq frame %d",
// "EOF while reading .seq", "Can't read %.900s", "Width/height mismatch
// reading .seq", "Depth mismatch reading .seq") or none.
GLuint tex_anim_load(stream *file, int wrap_flags);
// Frees the animations whose texture id is no longer registered (tex_name
// is null), or with all set every animation and the list's storage.
// verbose shows "deleting anim %d for tid %d".
void tex_anim_flush(int all, int verbose);
// The first animation with the id, or null.
texture_anim *tex_anim_find(GLuint id);
int tex_anim_count();

// ---------------------------------------------------------------- playing

// The frame index the animation shows at the tic (not stopped).
int tex_anim_frame_at(const texture_anim *anim, int32_t tic);
// Moves every running animation to its frame for the tic (negative: none).
void tex_animate(int32_t tic);
// The first animation with the id runs from the tic, or stops keeping its
// frame; nothing when no animation has the id.
void tex_anim_start(GLuint id, int32_t tic);
void tex_anim_stop(GLuint id);

// ---------------------------------------------------------------- canvas

// Gives the animation a canvas (once) and clears its level 0; 1, or 0
// when no animation has the id.
int tex_begin_custom_frame(GLuint id);
// Pastes a rectangle of a frame into the canvas, all six values fractions
// of frame 0's size; RGBA frames are composited over the canvas by alpha.
// 1 when something was pasted.
int tex_paste_custom_frame(GLuint id, int frame, float src_x, float src_y, float dst_x, float dst_y, float width,
                           float height);
// Builds the canvas's levels and sends them to the texture; 1, or 0 when
// there is no animation or no canvas.
int tex_end_custom_frame(GLuint id);
