// PPM, PGM and Z6/Z7 readers, and the RGB/RGBA loaders.
#include "render/image_raster.h"

#include "core/console.h"
#include "core/mem.h"
#include "core/stream.h"
#include "render/image_mip.h"
#include "render/image_png.h"

#include <cstdio>
#include <cstring>

// maxval: negative means unreadable (silent refusal, as always); 0 would
// divide by zero in the scaling.
static int maxval_ok(int maxval) {
  if (maxval < 0) return 0;
  if (maxval == 0) {
    char text[64];
    snprintf(text, sizeof text, "Image maxval %d out of range", maxval);
    console_print(text);
    return 0;
  }
  return 1;
}

int img_header_number(stream *file) {
  char hash[2];
  while (stream_scanf(file, " %1[#]%*[^\n]", hash) == 1) {
  }
  int value;
  return stream_scanf(file, "%d", &value) == 1 ? value : -1;
}

static void data_ended() { console_print("Image data ends early"); }

// Raw samples: floor(b * 255 / maxval) kept in 8 bits, so bytes above
// maxval wrap as they always have.
static void scale_raw(uint8_t *samples, size_t count, int maxval) {
  if (maxval == 255) return;
  for (size_t i = 0; i < count; i++) samples[i] = (uint8_t)(samples[i] * 255 / maxval);
}

// ASCII samples: v * 255 / maxval truncating toward zero, kept in 8 bits;
// an unreadable sample is -1. The product is 64-bit because v comes from
// the file.
static void read_ascii(stream *file, uint8_t *samples, size_t count, int maxval) {
  const uint8_t unreadable = (uint8_t)((int64_t)-1 * 255 / maxval);
  for (size_t i = 0; i < count; i++) {
    int value = img_header_number(file);
    // Past the end of the file every later sample is unreadable too: fill
    // them at once rather than asking the stream millions of times.
    if (value == -1 && stream_peekc(file) < 0) {
      memset(samples + i, unreadable, count - i);
      return;
    }
    samples[i] = (uint8_t)((int64_t)value * 255 / maxval);
  }
}

// The header numbers and samples of a PPM (3 channels, a chain block) or
// PGM (1 channel, a plain block) after its token; null on refusal.
static uint8_t *read_pnm(stream *file, int raw, int channels, int *width, int *height) {
  int w = img_header_number(file);
  int h = img_header_number(file);
  int maxval = img_header_number(file);
  if (maxval < 0) return nullptr;
  if (!img_size_check(w, h, channels)) return nullptr;
  if (!maxval_ok(maxval)) return nullptr;
  uint8_t *block = channels == 1 ? (uint8_t *)mem_alloc((size_t)w * h) : img_mip_alloc(w, h, channels);
  if (!block) return nullptr;
  size_t count = (size_t)w * h * channels;
  if (raw) {
    stream_getc(file);  // the one separator byte after maxval
    if (stream_read(file, block, count) != count) {
      data_ended();
      mem_free(block);
      return nullptr;
    }
    scale_raw(block, count, maxval);
  } else {
    read_ascii(file, block, count, maxval);
  }
  *width = w;
  *height = h;
  return block;
}

int img_read_ppm(const char *token, stream *file, uint8_t **pixels, int *width, int *height) {
  int raw = !strcmp(token, "P6");
  if (!raw && strcmp(token, "P3")) return 0;
  int w, h;
  uint8_t *block = read_pnm(file, raw, 3, &w, &h);
  if (!block) return 0;
  img_build_mips_rgb(block, w, h);
  *pixels = block;
  *width = w;
  *height = h;
  return 1;
}

int img_read_pgm(stream *file, uint8_t **samples, int *width, int *height) {
  char token[16];
  if (stream_scanf(file, "%15s", token) != 1) return 0;
  int w, h;
  uint8_t *block = read_pnm(file, token[1] == '5', 1, &w, &h);
  if (!block) return 0;
  *samples = block;
  *width = w;
  *height = h;
  return 1;
}

// ---------------------------------------------------------------- Z6/Z7

static inline uint8_t predict(const uint8_t *row, const uint8_t *up, int x, int y, int c, int channels) {
  if (y == 0) return x == 0 ? 0 : row[(size_t)(x - 1) * channels + c];
  if (x == 0) return up[c];
  int left = row[(size_t)(x - 1) * channels + c];
  int above = up[(size_t)x * channels + c];
  int corner = up[(size_t)(x - 1) * channels + c];
  int p = left + above - corner;
  return (uint8_t)(p < 0 ? 0 : p > 255 ? 255 : p);
}

int img_read_zraster(const char *token, stream *file, int channels, uint8_t **pixels, int *width, int *height) {
  int stored;
  if (!strcmp(token, "Z6"))
    stored = 3;
  else if (!strcmp(token, "Z7"))
    stored = 4;
  else
    return 0;
  if (channels != 3 && channels != 4) return 0;
  int w = img_header_number(file);
  int h = img_header_number(file);
  if (w < 0 || h < 0) return 0;
  if (!img_size_check(w, h, channels)) return 0;
  stream_getc(file);  // exactly one byte after the height
  uint8_t *block = img_mip_alloc(w, h, channels);
  if (!block) return 0;
  size_t in_row = (size_t)w * stored;
  uint8_t *line = (uint8_t *)mem_alloc(in_row);
  if (!line) {
    mem_free(block);
    return 0;
  }
  // Decoded per kept channel; a Z7 alpha read as RGB is skipped, a Z6 read
  // as RGBA gets alpha 255. Channels predict only from themselves.
  int decoded = stored < channels ? stored : channels;
  for (int y = 0; y < h; y++) {
    size_t got = stream_read(file, line, in_row);
    if (got < in_row) memset(line + got, 255, in_row - got);  // a short file reads as 255s
    uint8_t *row = block + (size_t)y * w * channels;
    const uint8_t *up = y ? row - (size_t)w * channels : nullptr;
    for (int x = 0; x < w; x++) {
      const uint8_t *in = line + (size_t)x * stored;
      uint8_t *out = row + (size_t)x * channels;
      for (int c = 0; c < decoded; c++) out[c] = (uint8_t)(predict(row, up, x, y, c, channels) + in[c]);
      if (channels > stored) out[3] = 255;
    }
  }
  mem_free(line);
  img_build_mips(block, w, h, channels);
  *pixels = block;
  *width = w;
  *height = h;
  return 1;
}

int img_read_zraster_rgb(const char *token, stream *file, uint8_t **pixels, int *width, int *height) {
  return img_read_zraster(token, file, 3, pixels, width, height);
}

int img_read_zraster_rgba(const char *token, stream *file, uint8_t **pixels, int *width, int *height) {
  return img_read_zraster(token, file, 4, pixels, width, height);
}

// ---------------------------------------------------------------- loaders

uint8_t *img_chain_convert(const uint8_t *pixels, int width, int height, int from_channels, int to_channels) {
  size_t count = img_mip_chain_bytes(width, height, 1);
  uint8_t *block = (uint8_t *)mem_alloc(count * to_channels);
  if (!block) return nullptr;
  int common = from_channels < to_channels ? from_channels : to_channels;
  for (size_t i = 0; i < count; i++) {
    const uint8_t *in = pixels + i * from_channels;
    uint8_t *out = block + i * to_channels;
    for (int c = 0; c < common; c++) out[c] = in[c];
    for (int c = common; c < to_channels; c++) out[c] = 255;
  }
  return block;
}

// Replaces *pixels by the same chain in the wanted channel count.
static int convert_in_place(uint8_t **pixels, int width, int height, int from_channels, int to_channels) {
  if (from_channels == to_channels) return 1;
  uint8_t *block = img_chain_convert(*pixels, width, height, from_channels, to_channels);
  mem_free(*pixels);
  *pixels = block;
  return block != nullptr;
}

int img_read_raster(stream *file, int channels, uint8_t **pixels, int *width, int *height) {
  char token[16];
  if (stream_scanf(file, "%15s", token) != 1) return 0;
  if (!strcmp(token, "Z6") || !strcmp(token, "Z7")) return img_read_zraster(token, file, channels, pixels, width, height);
  if (strcmp(token, "P3") && strcmp(token, "P6")) return 0;
  uint8_t *block;
  int w, h;
  if (!img_read_ppm(token, file, &block, &w, &h) || !convert_in_place(&block, w, h, 3, channels)) return 0;
  *pixels = block;
  *width = w;
  *height = h;
  return 1;
}

static int load_chain(const char *name, int channels, uint8_t **pixels, int *width, int *height) {
  uint8_t *block;
  int w, h, got_channels;
  char *info = nullptr;
  if (img_read_png(name, &block, &w, &h, &got_channels, &info)) {
    mem_free(info);
    if (!convert_in_place(&block, w, h, got_channels, channels)) return 0;
    *pixels = block;
    *width = w;
    *height = h;
    return 1;
  }
  stream *file = stream_open(name, "rb");
  if (!file) return 0;
  int ok = img_read_raster(file, channels, pixels, width, height);
  stream_close(file);
  return ok;
}

int img_load_rgb(const char *name, uint8_t **pixels, int *width, int *height) {
  return load_chain(name, 3, pixels, width, height);
}

int img_load_rgba(const char *name, uint8_t **pixels, int *width, int *height) {
  return load_chain(name, 4, pixels, width, height);
}
