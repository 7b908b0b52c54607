// Animated textures: ".seq" loading, playback by tic and script canvases.
#include "render/tex_anim.h"

#include "core/console.h"
#include "core/mem.h"
#include "core/stream.h"
#include "core/text.h"
#include "render/gl.h"
#include "render/image_mip.h"
#include "render/image_png.h"
#include "render/image_raster.h"
#include "render/tex.h"
#include "render/tex_upload.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

// Loads frame sequences as textures, swaps their pixels as tics advance, and lets scripts compose
// a picture out of frames. Loading parses the whole stream, uploads one frame and appends the
// record to a shared list, where playback and the canvas functions later find it by texture id.
// Frames and canvas go to the same texture through one sending routine that overwrites existing
// levels, so sizes must never change after the upload. Canvas calls run in the order begin, paste
// as often as needed, end; paste and end do nothing until a first begin has made the canvas.
static int list_ready;
static growable_array anims;  // texture_anim *

// The list holds pointers, so a slot is dereferenced once. Records stay where they are when the
// list grows or closes a gap.
static texture_anim *anim_at(int i) { return *(texture_anim **)arr_at(&anims, i); }

texture_anim *tex_anim_find(GLuint id) {
  // The array has no storage before the first load and after a full flush, so the flag is tested
  // before it is touched.
  if (!list_ready) return nullptr;
  for (int i = 0; i < anims.count; i++)
    if (anim_at(i)->id == id) return anim_at(i);
  return nullptr;
}

int tex_anim_count() { return list_ready ? anims.count : 0; }

static void show_int(const char *format, int value) {
  char line[128];
  snprintf(line, sizeof line, format, value);
  console_print(line);
}

// Frees the frames read so far (count of them), the canvas and the record.
static void anim_free(texture_anim *anim, int count) {
  // Frames and sequence lie inside the record's block; only the pixels are separate. Frames from
  // count on may hold unset pointers and must not be freed.
  for (int i = 0; i < count; i++) mem_free(anim->frames[i].pixels);
  mem_free(anim->canvas);
  mem_free(anim);
}

// ---------------------------------------------------------------- loading

// One frame: an inline Z7 image or a line naming a PNG file. 0 when the
// load must end (after the frame's message, where there is one).
static int read_frame(stream *file, int index, anim_frame *frame) {
  char token[16];
  if (stream_scanf(file, "%15s", token) != 1) return 0;
  uint8_t *pixels = nullptr;
  int w, h, channels;
  if (!strcmp(token, "Z7")) {
    channels = 4;
    // The token has already been consumed from the stream, so it is handed to the reader along
    // with the file.
    if (!img_read_zraster_rgba(token, file, &pixels, &w, &h)) return 0;
  } else if (!strcmp(token, "PNG")) {
    char line[1025];
    if (!stream_read_line(file, line, sizeof line)) {
      console_print("EOF while reading .seq");
      return 0;
    }
    // The rest of the line still has the blank after the token and the newline; inner spaces of
    // the name survive. The test of *start is needed because strchr also finds the terminator.
    char *start = line, *end = line + strlen(line);
    while (*start && strchr(" \t\r\n\v\f", *start)) start++;
    while (end > start && strchr(" \t\r\n\v\f", end[-1])) *--end = 0;
    char *info = nullptr;
    if (!img_read_png(start, &pixels, &w, &h, &channels, &info)) {
      char text[1024];
      snprintf(text, sizeof text, "Can't read %.900s", start);
      console_print(text);
      return 0;
    }
    mem_free(info);
  } else {
    show_int("Error reading .seq frame %d", index);
    return 0;
  }
  // Size and buffer go in by address, so the frame is filled in only afterwards. On failure the
  // pixels are still owned here.
  if (!img_reduce_pow2(&pixels, &w, &h, channels, tex_settings.anim_pixel_limit, 0)) {
    mem_free(pixels);
    return 0;
  }
  frame->width = w;
  frame->height = h;
  frame->channels = channels;
  frame->pixels = pixels;
  return 1;
}

GLuint tex_anim_load(stream *file, int wrap_flags) {
  int length, count, tics, loop;
  if (stream_scanf(file, "%d %d %d %d", &length, &count, &tics, &loop) != 4 || length <= 0 || count <= 0) return 0;
  // Steps divide by the tics per step and the sequence indexes the frames:
  // files that would break either are refused before anything is made.
  if (tics < 1 || count > TEX_ANIM_MAX_FRAMES || length > TEX_ANIM_MAX_SEQUENCE) {
    show_int("Error reading .seq frame %d", 0);
    return 0;
  }
  // One block holds record, frames and sequence. The frames come before the 32-bit indices so that
  // their pointers stay aligned, and the limits above keep the sum small.
  size_t bytes = sizeof(texture_anim) + sizeof(anim_frame) * (size_t)count + sizeof(int32_t) * (size_t)length;
  texture_anim *anim = (texture_anim *)mem_alloc(bytes);
  if (!anim) {
    show_int("Error reading .seq frame %d", 0);
    return 0;
  }
  // Clears the record only, not the arrays behind it. Canvas starts null, and start_tic and
  // stopped start at 0, so a new animation runs from tic 0 without tex_anim_start.
  memset(anim, 0, sizeof *anim);
  anim->length = length;
  anim->frame_count = count;
  anim->tics_per_step = tics;
  anim->loop = loop;
  anim->frames = (anim_frame *)(anim + 1);
  anim->sequence = (int32_t *)(anim->frames + count);
  for (int i = 0; i < length; i++) {
    if (stream_scanf(file, "%d ", &anim->sequence[i]) != 1) {
      anim_free(anim, 0);
      return 0;
    }
    // With 3 frames the valid indices are 0 to 2. Playback indexes the frames without another
    // test, so this check has to hold for each entry.
    if (anim->sequence[i] < 0 || anim->sequence[i] >= count) {
      show_int("Error reading .seq frame %d", anim->sequence[i]);
      anim_free(anim, 0);
      return 0;
    }
  }
  for (int i = 0; i < count; i++) {
    if (!read_frame(file, i, &anim->frames[i])) {
      // Frame i stored no pixels, so only the i frames before it are freed.
      anim_free(anim, i);
      return 0;
    }
  }
  const anim_frame *first = &anim->frames[0];
  // Later frames overwrite the storage made for the first upload, and pasting indexes each frame
  // with frame 0's width, so sizes and channels must agree. They are compared after the reduction.
  for (int i = 1; i < count; i++) {
    const anim_frame *f = &anim->frames[i];
    const char *mismatch = f->width != first->width || f->height != first->height ? "Width/height mismatch reading .seq"
                           : f->channels != first->channels                       ? "Depth mismatch reading .seq"
                                                                                  : nullptr;
    if (mismatch) {
      console_print(mismatch);
      anim_free(anim, count);
      return 0;
    }
  }
  // The result of arr_init doubles as the flag, so a failed start is tried again by the next load.
  if (!list_ready && !(list_ready = arr_init(&anims, sizeof(texture_anim *)))) {
    anim_free(anim, count);
    return 0;
  }
  anim->current = anim->sequence[0];
  const anim_frame *shown = &anim->frames[anim->current];
  anim->id = tex_upload(shown->pixels, shown->width, shown->height, shown->channels, wrap_flags);
  // Taken before the append, because a failed append frees the record that holds it.
  GLuint id = anim->id;
  if (!arr_append(&anims, &anim)) anim_free(anim, count);  // the texture still works, unanimated
  return id;
}

void tex_anim_flush(int all, int verbose) {
  if (!list_ready) return;
  // Runs backwards, so closing a gap moves only entries already visited.
  for (int i = anims.count - 1; i >= 0; i--) {
    texture_anim *anim = anim_at(i);
    if (!all && tex_name(anim->id)) continue;
    if (verbose) {
      char line[96];
      snprintf(line, sizeof line, "deleting anim %d for tid %d", i, (int)anim->id);
      console_print(line);
    }
    anim_free(anim, anim->frame_count);
    texture_anim **data = (texture_anim **)anims.data;
    // With 5 entries, removing entry 1 moves 3 pointers down; removing the last moves none.
    memmove(data + i, data + i + 1, sizeof(*data) * (size_t)(anims.count - i - 1));
    anims.count--;
  }
  if (all) {
    arr_free(&anims);
    list_ready = 0;
  }
}

// ---------------------------------------------------------------- playing

int tex_anim_frame_at(const texture_anim *anim, int32_t tic) {
  // The difference of two 32-bit tics can overflow an int, so it is taken in 64 bits. Tics before
  // the start count as the first step.
  int64_t since = (int64_t)tic - anim->start_tic;
  int64_t step = (since > 0 ? since : 0) / anim->tics_per_step;
  // With length 4 and 3 tics per step, 13 tics give step 4: a loop wraps to entry 0, a single run
  // stays on entry 3.
  step = anim->loop ? step % anim->length : (step < anim->length - 1 ? step : anim->length - 1);
  return anim->sequence[step];
}

// Sends every level of a chain to the texture, down to 1x1.
static void send_chain(GLuint id, const uint8_t *pixels, int width, int height, int channels) {
  GLenum format = channels == 4 ? GL_RGBA : GL_RGB;
  qzglBindTexture(GL_TEXTURE_2D, id);
  qzglPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int level = 0;; level++) {
    qzglTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels);
    // Tested before the pointer advances, so 1x1 is sent and nothing behind it is read. A 4x2 RGB
    // level advances by 24 bytes.
    if ((int64_t)width * height <= 1) break;
    pixels += (size_t)width * height * channels;
    img_mip_next_size(&width, &height);
  }
  qzglBindTexture(GL_TEXTURE_2D, 0);
}

void tex_animate(int32_t tic) {
  if (tic < 0 || !list_ready) return;
  for (int i = 0; i < anims.count; i++) {
    texture_anim *anim = anim_at(i);
    if (anim->stopped) continue;
    int index = tex_anim_frame_at(anim, tic);
    // Sends nothing while the frame is unchanged, which makes repeated calls for the same tic
    // cheap.
    if (index == anim->current) continue;
    const anim_frame *f = &anim->frames[index];
    send_chain(anim->id, f->pixels, f->width, f->height, f->channels);
    anim->current = index;
  }
}

void tex_anim_start(GLuint id, int32_t tic) {
  texture_anim *anim = tex_anim_find(id);
  if (!anim) return;
  // current is left alone, so the next tex_animate uploads only if the frame due differs from it.
  anim->stopped = 0;
  anim->start_tic = tic;
}

void tex_anim_stop(GLuint id) {
  texture_anim *anim = tex_anim_find(id);
  if (anim) anim->stopped = 1;
}

// ---------------------------------------------------------------- canvas

int tex_begin_custom_frame(GLuint id) {
  texture_anim *anim = tex_anim_find(id);
  if (!anim) return 0;
  const anim_frame *f = &anim->frames[0];
  if (!anim->canvas) {
    // Room for the whole chain, since the end call builds the smaller levels in place. The buffer
    // is reused until the record is freed.
    anim->canvas = (uint8_t *)mem_alloc(img_mip_chain_bytes(f->width, f->height, f->channels));
    if (!anim->canvas) return 0;
  }
  memset(anim->canvas, 0, (size_t)f->width * f->height * f->channels);
  return 1;
}

// A position from a fraction of a side: ceil(fraction x size - 0.5), the
// product in single precision. Scripts may pass anything, so the result is
// held to a range where every later sum stays well inside an int.
static int fraction_to_pixels(float fraction, int size) {
  // Exact halves go down: 0.5 of 5 is 2.5 and gives 2, while 0.3 of 8 is about 2.4 and also gives
  // 2.
  double v = std::ceil((double)(fraction * (float)size) - 0.5);
  if (!(v > -(1 << 30))) v = -(1 << 30);  // also catches NaN
  if (v > (1 << 30)) v = 1 << 30;
  return (int)v;
}

// Extents are cut toward zero, unlike positions: 0.99 of 8 is 7 here but 8 as a position.
static int truncate_to_pixels(float fraction, int size) {
  double v = (double)(fraction * (float)size);
  if (!(v > -(1 << 30))) v = -(1 << 30);
  if (v > (1 << 30)) v = 1 << 30;
  return (int)v;
}

// Composites source pixel s over canvas pixel d (RGBA).
static void blend_pixel(const uint8_t *s, uint8_t *d) {
  int I = s[3], J = d[3];
  if (I == 0) {
    if (J == 0) memcpy(d, s, 4);
  } else if (I == 255 || J == 0) {
    memcpy(d, s, 4);
  } else if (J == 255) {
    // Source 200 at alpha 128 over 100 gives (25600 + 12700) / 255 = 150; the canvas stays opaque.
    for (int c = 0; c < 3; c++) d[c] = (uint8_t)((s[c] * I + d[c] * (255 - I)) / 255);
  } else {
    int n = J * (255 - I) + 255 * I;
    for (int c = 0; c < 3; c++) d[c] = (uint8_t)((255 * s[c] * I + d[c] * J * (255 - I)) / n);
    d[3] = (uint8_t)(I + J * (255 - I) / 255);
  }
}

// Moves a negative start of one rectangle to 0, shrinking the extent and
// moving the other rectangle's start along; 0 when nothing is left or the
// start lies at or past the side.
static int clip_start(int *start, int *other, int *extent, int side) {
  if (*start < 0) {
    *extent += *start;
    // An extent of exactly 0 passes here and is refused by the caller's last test. Start -3, other
    // 2, extent 10 become 0, 5 and 7.
    if (*extent < 0) return 0;
    *other -= *start;
    *start = 0;
  }
  return *start < side;
}

int tex_paste_custom_frame(GLuint id, int frame, float src_x, float src_y, float dst_x, float dst_y, float width,
                           float height) {
  texture_anim *anim = tex_anim_find(id);
  if (!anim || frame < 0 || frame >= anim->frame_count || !anim->canvas) return 0;
  const int W = anim->frames[0].width, H = anim->frames[0].height, ch = anim->frames[0].channels;
  int sx = fraction_to_pixels(src_x, W), sy = fraction_to_pixels(src_y, H);
  int dx = fraction_to_pixels(dst_x, W), dy = fraction_to_pixels(dst_y, H);
  int w = truncate_to_pixels(width, W), h = truncate_to_pixels(height, H);
  // The larger start decides, so neither rectangle passes the side: starts 10 and 40 on side 64
  // cut a width of 30 to 24.
  if (w > W - (sx > dx ? sx : dx)) w = W - (sx > dx ? sx : dx);
  if (h > H - (sy > dy ? sy : dy)) h = H - (sy > dy ? sy : dy);
  // Clipping one start can move the other, so both rectangles are clipped in turn. Each clip keeps
  // start plus extent unchanged for both, so the limits above still hold.
  if (!clip_start(&sx, &dx, &w, W) || !clip_start(&sy, &dy, &h, H) || !clip_start(&dx, &sx, &w, W) ||
      !clip_start(&dy, &sy, &h, H) || w <= 0 || h <= 0)
    return 0;
  const uint8_t *src = anim->frames[frame].pixels;
  for (int j = 0; j < h; j++) {
    const uint8_t *s = src + ((size_t)(sy + j) * W + sx) * ch;
    uint8_t *d = anim->canvas + ((size_t)(dy + j) * W + dx) * ch;
    if (ch == 4)
      for (int i = 0; i < w; i++) blend_pixel(s + 4 * i, d + 4 * i);
    else
      memcpy(d, s, (size_t)w * ch);
  }
  return 1;
}

int tex_end_custom_frame(GLuint id) {
  texture_anim *anim = tex_anim_find(id);
  if (!anim || !anim->canvas) return 0;
  const anim_frame *f = &anim->frames[0];
  img_build_mips(anim->canvas, f->width, f->height, f->channels);
  // current is not updated, so a running animation replaces the canvas picture once a different
  // frame falls due.
  send_chain(anim->id, anim->canvas, f->width, f->height, f->channels);
  return 1;
}
