// PNG through libpng. libpng reports errors by longjmp to the point set
// with png_jmpbuf; each setjmp lives in a small function whose caller owns
// every resource in a job record, so nothing that changes after setjmp is
// read from a clobbered local once libpng jumps back.
#include "render/image_png.h"

#include "core/mem.h"
#include "core/stream.h"
#include "render/image_mip.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

// Fixed so that the same pixels always give the same file bytes (the data
// builder's digest depends on it); 6 is zlib's usual trade-off.
static const int PNG_WRITE_LEVEL = 6;

// Largest block libpng may allocate while reading. It allocates a whole
// ancillary chunk (text included) at the length the file claims, and its
// own limit on that only warns, so a few bytes could ask for 2 GB; the
// blocks it needs for any image we accept (rows, zlib) stay far below.
static const png_alloc_size_t IMG_PNG_BLOCK_MAX = 8 * 1024 * 1024;

static png_voidp png_capped_malloc(png_structp, png_alloc_size_t size) {
  return size <= IMG_PNG_BLOCK_MAX ? malloc(size) : nullptr;
}

static void png_capped_free(png_structp, png_voidp block) { free(block); }

// ---------------------------------------------------------------- callbacks

static void png_read_callback(png_structp png, png_bytep data, png_size_t length) {
  stream *file = (stream *)png_get_io_ptr(png);
  // A short read is an error: libpng must never decode stale bytes.
  if (stream_read(file, data, length) != length) png_error(png, "Read Error");
}

static void png_write_callback(png_structp png, png_bytep data, png_size_t length) {
  stream *file = (stream *)png_get_io_ptr(png);
  if (stream_write(file, data, length) != length) png_error(png, "Write Error");
}

static void png_flush_callback(png_structp png) { stream_flush((stream *)png_get_io_ptr(png)); }

// ---------------------------------------------------------------- info text

// Appends length bytes to *text (a NUL-terminated heap string or null); the
// old string is freed. On running out of memory the text stays as it was.
static void text_append(char **text, const char *more, size_t length) {
  size_t old = *text ? strlen(*text) : 0;
  char *joined = (char *)mem_alloc(old + length + 1);
  if (!joined) return;
  if (old) memcpy(joined, *text, old);
  memcpy(joined + old, more, length);
  joined[old + length] = 0;
  mem_free(*text);
  *text = joined;
}

void img_png_collect_text(png_struct_def *png, png_info_def *info, char **text) {
  png_textp chunks = nullptr;
  int count = 0;
  png_get_text(png, info, &chunks, &count);
  for (int i = 0; i < count; i++)
    if (chunks[i].text) text_append(text, chunks[i].text, strlen(chunks[i].text));
}

int img_mip_flags_from_info(const char *info) {
  if (!info) return 0;
  int flags = 0;
  if (strstr(info, "[mip_max_alpha]")) flags |= IMG_MIP_MAX_ALPHA;
  if (strstr(info, "[mip_custom]")) flags |= IMG_MIP_CUSTOM;
  return flags;
}

// ---------------------------------------------------------------- reading

struct png_read_job {
  stream *file;
  png_structp png;
  png_infop info, end;
  int grey16;       // 1: 16-bit grey samples, 0: 8-bit RGB(A) chain
  uint8_t *pixels;  // the result block
  png_bytep *rows;
  char *text;
  int width, height, channels, bit_depth;
};

static void png_check_sizes(png_read_job *job, size_t row_bytes) {
  if (!img_size_ok(job->width, job->height, job->channels)) png_error(job->png, "Image size out of range");
  png_read_update_info(job->png, job->info);
  // What libpng will write per row must be exactly what the rows hold.
  if (png_get_rowbytes(job->png, job->info) != row_bytes) png_error(job->png, "Unexpected row size");
}

// Everything between the signature and the last row; returns 0 when
// libpng jumped back with an error.
static int png_read_body(png_read_job *job) {
  if (setjmp(png_jmpbuf(job->png))) return 0;
  png_set_user_limits(job->png, IMG_MAX_SIDE, IMG_MAX_SIDE);
  png_set_read_fn(job->png, job->file, png_read_callback);
  png_set_sig_bytes(job->png, 8);
  png_read_info(job->png, job->info);
  png_uint_32 w, h;
  int depth, colour, interlace;
  png_get_IHDR(job->png, job->info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
  job->width = (int)w;
  job->height = (int)h;
  job->bit_depth = depth;
  size_t row_bytes;
  if (!job->grey16) {
    job->channels = (colour & PNG_COLOR_MASK_ALPHA) ? 4 : 3;
    if (png_get_valid(job->png, job->info, PNG_INFO_tRNS)) {
      png_set_tRNS_to_alpha(job->png);
      job->channels = 4;
    }
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(job->png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(job->png);
    if (depth == 16) png_set_strip_16(job->png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(job->png);
    png_set_interlace_handling(job->png);
    row_bytes = (size_t)job->width * job->channels;
    png_check_sizes(job, row_bytes);
    job->pixels = (uint8_t *)mem_alloc(img_mip_chain_bytes(job->width, job->height, job->channels));
  } else {
    job->channels = 1;
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(job->png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(job->png);
    if (depth == 16) png_set_swap(job->png);
    // A palette with transparency expands to RGBA, so its alpha goes too.
    if ((colour & PNG_COLOR_MASK_ALPHA) || colour == PNG_COLOR_TYPE_PALETTE) png_set_strip_alpha(job->png);
    if (colour == PNG_COLOR_TYPE_RGB || colour == PNG_COLOR_TYPE_RGB_ALPHA || colour == PNG_COLOR_TYPE_PALETTE)
      png_set_rgb_to_gray_fixed(job->png, 1, -1, -1);
    png_set_interlace_handling(job->png);
    row_bytes = (size_t)job->width * (depth == 16 ? 2 : 1);
    png_check_sizes(job, row_bytes);
    job->pixels = (uint8_t *)mem_alloc((size_t)job->width * job->height * 2);
  }
  job->rows = (png_bytep *)mem_alloc(sizeof(png_bytep) * (size_t)job->height);
  if (!job->pixels || !job->rows) png_error(job->png, "Out of memory");
  size_t stride = job->grey16 ? (size_t)job->width * 2 : row_bytes;
  for (int i = 0; i < job->height; i++) job->rows[i] = job->pixels + (size_t)i * stride;
  png_read_image(job->png, job->rows);
  png_read_end(job->png, job->end);
  if (!job->grey16) {
    img_png_collect_text(job->png, job->info, &job->text);
    img_png_collect_text(job->png, job->end, &job->text);
  }
  return 1;
}

// Runs one read from the signature on; 1 with job's pixels and text set
// (the caller owns them), or 0 with everything freed.
static int png_read_job_run(png_read_job *job) {
  uint8_t signature[8];
  if (stream_read(job->file, signature, 8) != 8 || png_sig_cmp(signature, 0, 8)) return 0;
  job->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr, nullptr, png_capped_malloc,
                                      png_capped_free);
  if (job->png) job->info = png_create_info_struct(job->png);
  if (job->info) job->end = png_create_info_struct(job->png);
  int ok = job->end && png_read_body(job);
  if (job->png) png_destroy_read_struct(&job->png, job->info ? &job->info : nullptr, job->end ? &job->end : nullptr);
  mem_free(job->rows);
  job->rows = nullptr;
  if (!ok) {
    mem_free(job->pixels);
    mem_free(job->text);
    job->pixels = nullptr;
    job->text = nullptr;
  }
  return ok;
}

int img_parse_png(stream *file, uint8_t **pixels, int *width, int *height, int *channels, char **info) {
  png_read_job job = {};
  job.file = file;
  if (!png_read_job_run(&job)) return 0;
  *pixels = job.pixels;
  *width = job.width;
  *height = job.height;
  *channels = job.channels;
  *info = job.text;
  return 1;
}

int img_png_finish(const char *name, const char *info, uint8_t **pixels, int *width, int *height, int channels) {
  int flags = img_mip_flags_from_info(info);
  if (flags & IMG_MIP_CUSTOM) return img_unpack_mip_atlas(name, pixels, width, height, channels, flags);
  img_build_mips_flags(*pixels, *width, *height, channels, flags & IMG_MIP_MAX_ALPHA);
  return 1;
}

// Appends the side file "<name>.info" (an "@" name stays one) to *text.
static void append_side_file(const char *name, char **text) {
  size_t len = strlen(name);
  char *side_name = (char *)mem_alloc(len + 6);
  if (!side_name) return;
  memcpy(side_name, name, len);
  memcpy(side_name + len, ".info", 6);
  char *side = file_to_string(side_name);
  if (side) text_append(text, side, strlen(side));
  mem_free(side);
  mem_free(side_name);
}

// Reads a whole image from the stream (closing it), adds the side file when
// asked, fills the chain and hands everything out; 0 with nothing left
// allocated on any failure.
static int png_read_all(stream *file, const char *name, int side_file, uint8_t **pixels, int *width, int *height,
                        int *channels, char **info) {
  if (!file) return 0;
  uint8_t *block;
  int w, h, ch;
  char *text;
  int ok = img_parse_png(file, &block, &w, &h, &ch, &text);
  stream_close(file);
  if (!ok) return 0;
  if (side_file) append_side_file(name, &text);
  if (!img_png_finish(name, text, &block, &w, &h, ch)) {
    mem_free(block);
    mem_free(text);
    return 0;
  }
  *pixels = block;
  *width = w;
  *height = h;
  *channels = ch;
  *info = text;
  return 1;
}

int img_read_png(const char *name, uint8_t **pixels, int *width, int *height, int *channels, char **info) {
  return png_read_all(stream_open(name, "rb"), name, 1, pixels, width, height, channels, info);
}

int img_decode_png(const void *bytes, size_t size, const char *name, uint8_t **pixels, int *width, int *height,
                   int *channels, char **info) {
  return png_read_all(stream_open_memory(bytes, size), name, 0, pixels, width, height, channels, info);
}

int img_parse_png_grey16(stream *file, uint16_t **samples, int *width, int *height) {
  png_read_job job = {};
  job.file = file;
  job.grey16 = 1;
  if (!png_read_job_run(&job)) return 0;
  if (job.bit_depth < 16) {
    // 8-bit samples sit at each row's start; widen from the last backwards
    // so no sample is overwritten before it is read (v -> v * 257).
    for (int y = 0; y < job.height; y++) {
      uint8_t *row = job.pixels + (size_t)y * job.width * 2;
      for (int x = job.width - 1; x >= 0; x--) row[2 * x] = row[2 * x + 1] = row[x];
    }
  }
  *samples = (uint16_t *)job.pixels;
  *width = job.width;
  *height = job.height;
  return 1;
}

int img_read_png_grey16(const char *name, uint16_t **samples, int *width, int *height) {
  stream *file = stream_open(name, "rb");
  if (!file) return 0;
  int ok = img_parse_png_grey16(file, samples, width, height);
  stream_close(file);
  return ok;
}

// ---------------------------------------------------------------- writing

struct png_write_job {
  stream *file;
  png_structp png;
  png_infop info;
  png_bytep *rows;
  int width, height, grey16;
};

static int png_write_body(png_write_job *job) {
  if (setjmp(png_jmpbuf(job->png))) return 0;
  png_set_write_fn(job->png, job->file, png_write_callback, png_flush_callback);
  png_set_compression_level(job->png, PNG_WRITE_LEVEL);
  png_set_IHDR(job->png, job->info, (png_uint_32)job->width, (png_uint_32)job->height, job->grey16 ? 16 : 8,
               job->grey16 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_rows(job->png, job->info, job->rows);
  png_write_png(job->png, job->info, job->grey16 ? PNG_TRANSFORM_SWAP_ENDIAN : PNG_TRANSFORM_IDENTITY, nullptr);
  return 1;
}

static int png_write_file(const char *name, const uint8_t *data, int width, int height, int grey16) {
  if (!img_size_ok(width, height, 3) || !data) return 0;
  png_write_job job = {};
  job.width = width;
  job.height = height;
  job.grey16 = grey16;
  job.rows = (png_bytep *)mem_alloc(sizeof(png_bytep) * (size_t)height);
  if (!job.rows) return 0;
  size_t stride = (size_t)width * (grey16 ? 2 : 3);
  for (int i = 0; i < height; i++)
    job.rows[i] = (png_bytep)(data + (grey16 ? (size_t)i : (size_t)(height - 1 - i)) * stride);
  job.file = stream_open(name, "wb");
  int ok = 0;
  if (job.file) {
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (job.png) job.info = png_create_info_struct(job.png);
    ok = job.info && png_write_body(&job);
    if (job.png) png_destroy_write_struct(&job.png, job.info ? &job.info : nullptr);
    // A full disk shows only when the buffered bytes go out.
    ok = stream_flush(job.file) && ok;
    stream_close(job.file);
  }
  mem_free(job.rows);
  return ok;
}

int img_write_png_grey16(const char *name, const uint16_t *samples, int width, int height) {
  return png_write_file(name, (const uint8_t *)samples, width, height, 1);
}

int img_write_png_rgb(const char *name, const uint8_t *pixels, int width, int height) {
  return png_write_file(name, pixels, width, height, 0);
}
