/*
 * Turns pixels and bytes into named entries for the data list, and moves whole files to and from
 * disk. Each PNG encoder checks its buffer size, then goes through png_encode, which sets up the
 * row pointers and lets png_write_rows make the libpng calls. Results are 1 or 0, and data_add
 * takes such a result so that a failed encoding adds no entry. The rest hashes integers, gzips,
 * reads and formats text, and replaces files by rename.
 */
#include "tools/data_files.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// bytes is taken by value and moved into the list. Finish encoding before the call: C++ doesn't
// fix the order of arguments, so an encoder run inside the ok argument might fill bytes after it
// was copied.
int data_add(data_list *list, const std::string &name, std::string bytes, int ok) {
  if (!ok)
    return 0;
  list->push_back(data_file{name, std::move(bytes)});
  return 1;
}

static void png_append(png_structp png, png_bytep data, png_size_t length) {
  ((std::string *)png_get_io_ptr(png))->append((const char *)data, length);
}

// Must exist though it does nothing: given a null flush function, libpng falls back to one that
// treats the io pointer as a FILE, and here it is a std::string.
static void png_no_flush(png_structp) {}

// The libpng calls, kept apart from every object that owns memory, so a
// longjmp back to setjmp finds nothing changed after it.
static int png_write_rows(png_structp png, png_infop info, std::string *out, int width, int height, int depth,
                          int colour, png_bytepp rows, png_textp text, int text_count) {
  // libpng reports an error by jumping back here, where setjmp then returns nonzero; png_encode
  // still frees the structs.
  if (setjmp(png_jmpbuf(png)))
    return 0;
  png_set_write_fn(png, out, png_append, png_no_flush);
  png_set_compression_level(png, 9);
  png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, depth, colour, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (text_count > 0)
    png_set_text(png, info, text, text_count);
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  return 1;
}

static int png_encode(std::string *out, int width, int height, int depth, int colour, int bytes_per_pixel,
                      const uint8_t *pixels, const std::vector<std::pair<std::string, std::string>> *text) {
  if (width <= 0 || height <= 0)
    return 0;
  // libpng takes one pointer per row into the caller's pixels, with no padding between rows: at
  // width 4 and 3 bytes a pixel, row 2 starts at byte 24.
  std::vector<png_bytep> rows((size_t)height);
  for (int y = 0; y < height; y++)
    rows[(size_t)y] = (png_bytep)pixels + (size_t)y * width * bytes_per_pixel;
  std::vector<png_text> chunks;
  if (text) {
    for (const auto &t : *text) {
      png_text c = {};
      c.compression = PNG_TEXT_COMPRESSION_NONE;
      // Borrowed from the caller's strings, which must stay unchanged until the PNG is written.
      c.key = (png_charp)t.first.c_str();
      c.text = (png_charp)t.second.c_str();
      c.text_length = t.second.size();
      chunks.push_back(c);
    }
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Collects the PNG apart from out, so a failure halfway leaves out as it was. Success appends to
  // out rather than replacing it.
  std::string bytes;
  int ok = info && png_write_rows(png, info, &bytes, width, height, depth, colour, rows.data(), chunks.data(),
                                  (int)chunks.size());
  png_destroy_write_struct(&png, info ? &info : nullptr);
  if (ok)
    *out += bytes;
  return ok;
}

int png_rgb8(std::string *out, int width, int height, const std::vector<uint8_t> &rgb) {
  // A larger buffer passes and its tail is ignored; 2 x 2 pixels need 12 bytes.
  if (rgb.size() < (size_t)width * height * 3)
    return 0;
  return png_encode(out, width, height, 8, PNG_COLOR_TYPE_RGB, 3, rgb.data(), nullptr);
}

int png_rgba8(std::string *out, int width, int height, const std::vector<uint8_t> &rgba) {
  if (rgba.size() < (size_t)width * height * 4)
    return 0;
  return png_encode(out, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, 4, rgba.data(), nullptr);
}

int png_rgba8_text(std::string *out, int width, int height, const std::vector<uint8_t> &rgba,
                   const std::vector<std::pair<std::string, std::string>> &text) {
  if (rgba.size() < (size_t)width * height * 4)
    return 0;
  return png_encode(out, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, 4, rgba.data(), &text);
}

int png_grey8(std::string *out, int width, int height, const std::vector<uint8_t> &grey) {
  if (grey.size() < (size_t)width * height)
    return 0;
  return png_encode(out, width, height, 8, PNG_COLOR_TYPE_GRAY, 1, grey.data(), nullptr);
}

int png_grey16(std::string *out, int width, int height, const std::vector<uint16_t> &grey) {
  if (grey.size() < (size_t)width * height)
    return 0;
  // Split by shifts, so the result is the same on any host byte order: 0x1234 becomes 0x12, 0x34.
  std::vector<uint8_t> be(grey.size() * 2);
  for (size_t i = 0; i < grey.size(); i++) {
    be[2 * i] = (uint8_t)(grey[i] >> 8);
    be[2 * i + 1] = (uint8_t)grey[i];
  }
  return png_encode(out, width, height, 16, PNG_COLOR_TYPE_GRAY, 2, be.data(), nullptr);
}

uint32_t data_hash(uint32_t a, uint32_t b, uint32_t c) {
  // lowbias32-style mixing of each word in turn.
  uint32_t h = 0x9e3779b9u;
  uint32_t words[3] = {a, b, c};
  // The words go in one after another, so swapping a and b changes the result. The nonzero start
  // matters: these steps turn 0 into 0, so all-zero input would otherwise hash to 0.
  for (uint32_t w : words) {
    h ^= w;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
  }
  return h;
}

int data_gzip(std::string *out, const std::string &bytes) {
  out->clear();
  z_stream z{};
  // 15 + 16: a gzip wrapper; zlib writes its header with no name and a
  // time of 0, so the bytes depend on the input alone.
  if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return 0;
  // Room for the worst case, so that a single deflate call with Z_FINISH can end the stream;
  // total_out then trims the string.
  out->resize(deflateBound(&z, (uLong)bytes.size()) + 32);
  z.next_in = (Bytef *)bytes.data();
  z.avail_in = (uInt)bytes.size();
  z.next_out = (Bytef *)&(*out)[0];
  z.avail_out = (uInt)out->size();
  int result = deflate(&z, Z_FINISH);
  out->resize(z.total_out);
  deflateEnd(&z);
  if (result != Z_STREAM_END) {
    out->clear();
    return 0;
  }
  return 1;
}

int data_read_file(const char *path, std::string *text) {
  text->clear();
  FILE *f = fopen(path, "rb");
  if (!f)
    return 0;
  char block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof block, f)) > 0)
    text->append(block, n);
  // fread returns 0 both at the end of the file and on an error; ferror tells them apart.
  int ok = !ferror(f);
  fclose(f);
  return ok;
}

int data_add_text_source(data_list *list, const char *folder, const std::string &name, const char *generator) {
  std::string text;
  if (!data_read_file((std::string(folder) + "/" + name).c_str(), &text)) {
    fprintf(stderr, "%s: can't read data/%s\n", generator, name.c_str());
    return 0;
  }
  if (text.empty() || memchr(text.data(), 0, text.size())) {
    fprintf(stderr, "%s: data/%s is empty or not text\n", generator, name.c_str());
    return 0;
  }
  return data_add(list, name, text);
}

static std::string read_whole_file(const char *path) {
  std::string text;
  data_read_file(path, &text);
  return text;
}

int data_write_file(const std::string &path, const std::string &bytes) {
  if (read_whole_file(path.c_str()) == bytes)
    return 1;
  std::string temp = path + ".tmp";
  FILE *f = fopen(temp.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "can't write '%s'\n", temp.c_str());
    return 0;
  }
  int ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that it runs even after a short write. It also flushes, so a full disk
  // may show up only here.
  ok = fclose(f) == 0 && ok;
  // Until the rename succeeds the old file at path is intact; on failure only the temporary file
  // is removed.
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    fprintf(stderr, "can't write '%s'\n", path.c_str());
    remove(temp.c_str());
    return 0;
  }
  return 1;
}

std::string data_format(const char *pattern, ...) {
  va_list args, again;
  va_start(args, pattern);
  // The first vsnprintf uses up args, so the second pass needs its own copy.
  va_copy(again, args);
  // Measures only: "%d" with 42 gives 2. A negative n means a formatting error and yields an empty
  // string.
  int n = vsnprintf(nullptr, 0, pattern, args);
  va_end(args);
  std::string text(n > 0 ? (size_t)n : 0, '\0');
  if (n > 0)
    vsnprintf(&text[0], (size_t)n + 1, pattern, again);
  va_end(again);
  return text;
}
