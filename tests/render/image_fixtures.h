// Fixtures for the image and texture tests: PNG files written with libpng
// itself (so the reader is checked against the library, not against our own
// writer), the newest console line, and tiny helpers for pixel blocks.
#pragma once

#include "core/console.h"
#include "core/core_fixture.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct png_fixture {
  int width = 1, height = 1;
  int colour_type = PNG_COLOR_TYPE_RGB;
  int bit_depth = 8;
  std::vector<uint8_t> rows;           // packed rows as libpng takes them, top first
  std::vector<png_color> palette;      // colour type 3
  std::vector<uint8_t> trns_alpha;     // palette tRNS entries
  int trns_grey = -1;                  // grey tRNS value
  std::vector<std::string> texts;      // tEXt chunks before the image data
  std::vector<std::string> end_texts;  // tEXt chunks after it
  int interlace = PNG_INTERLACE_NONE;
};

inline void fixture_png_write_cb(png_structp png, png_bytep data, png_size_t length) {
  auto *out = (std::string *)png_get_io_ptr(png);
  out->append((const char *)data, length);
}

inline void fixture_png_flush_cb(png_structp) {}

inline png_text fixture_png_text(const std::string &t) {
  png_text chunk = {};
  chunk.compression = PNG_TEXT_COMPRESSION_NONE;
  chunk.key = (char *)"Comment";
  chunk.text = (char *)t.c_str();
  chunk.text_length = t.size();
  return chunk;
}

// The libpng calls, apart from everything that owns memory, so that a
// longjmp back to setjmp finds no local changed after it.
inline int fixture_png_run(png_structp png, png_infop info, const png_fixture &f, std::string *out, png_bytep *rows,
                           std::vector<png_text> *texts, std::vector<png_text> *end_texts) {
  if (setjmp(png_jmpbuf(png))) return 0;
  png_set_write_fn(png, out, fixture_png_write_cb, fixture_png_flush_cb);
  png_set_IHDR(png, info, f.width, f.height, f.bit_depth, f.colour_type, f.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!f.palette.empty()) png_set_PLTE(png, info, f.palette.data(), (int)f.palette.size());
  if (!f.trns_alpha.empty()) png_set_tRNS(png, info, f.trns_alpha.data(), (int)f.trns_alpha.size(), nullptr);
  if (f.trns_grey >= 0) {
    png_color_16 c = {};
    c.gray = (png_uint_16)f.trns_grey;
    png_set_tRNS(png, info, nullptr, 0, &c);
  }
  if (!texts->empty()) png_set_text(png, info, texts->data(), (int)texts->size());
  png_write_info(png, info);
  if (f.interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
  png_write_image(png, rows);
  if (!end_texts->empty()) png_set_text(png, info, end_texts->data(), (int)end_texts->size());
  png_write_end(png, info);
  return 1;
}

// The PNG file bytes for the fixture (empty when libpng refuses it).
inline std::string fixture_png_bytes(const png_fixture &f) {
  std::string out;
  std::vector<png_bytep> rows(f.height);
  size_t stride = f.rows.size() / f.height;
  for (int i = 0; i < f.height; i++) rows[i] = (png_bytep)f.rows.data() + i * stride;
  std::vector<png_text> texts, end_texts;
  for (const std::string &t : f.texts) texts.push_back(fixture_png_text(t));
  for (const std::string &t : f.end_texts) end_texts.push_back(fixture_png_text(t));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (!fixture_png_run(png, info, f, &out, rows.data(), &texts, &end_texts)) out.clear();
  png_destroy_write_struct(&png, &info);
  return out;
}

// An 8-bit RGB or RGBA fixture from packed pixels.
inline png_fixture fixture_png_rgb(int w, int h, int channels, const std::vector<uint8_t> &pixels) {
  png_fixture f;
  f.width = w;
  f.height = h;
  f.colour_type = channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
  f.rows = pixels;
  return f;
}

// Offset of the first chunk of the given type in PNG bytes, or npos.
inline size_t fixture_png_chunk(const std::string &png, const char *type) {
  size_t at = 8;
  while (at + 8 <= png.size()) {
    uint32_t len = ((uint8_t)png[at] << 24) | ((uint8_t)png[at + 1] << 16) | ((uint8_t)png[at + 2] << 8) | (uint8_t)png[at + 3];
    if (!memcmp(png.data() + at + 4, type, 4)) return at;
    at += 12 + (size_t)len;
  }
  return std::string::npos;
}

// Rewrites the IHDR sizes of PNG bytes, with a valid CRC so that only the
// sizes themselves can make a reader refuse the file.
inline void fixture_png_set_size(std::string *png, uint32_t w, uint32_t h) {
  size_t at = fixture_png_chunk(*png, "IHDR");
  uint8_t *p = (uint8_t *)png->data() + at;
  for (int i = 0; i < 4; i++) {
    p[8 + i] = (uint8_t)(w >> (24 - 8 * i));
    p[12 + i] = (uint8_t)(h >> (24 - 8 * i));
  }
  uint32_t crc = (uint32_t)crc32(0, p + 4, 17);
  for (int i = 0; i < 4; i++) p[21 + i] = (uint8_t)(crc >> (24 - 8 * i));
}

// A temporary tree (user and game-data folders set in the environment)
// whose root holds the test's own files.
struct image_dir : fixture::tree {
  std::string operator/(const std::string &name) const { return root + "/" + name; }
};

// A Z6 (3 channels) or Z7 (4 channels) file of the pixels, written out for
// round trips: each stored byte is the value minus the prediction from the
// same channel's decoded neighbours.
inline std::string fixture_z_bytes(const std::vector<uint8_t> &px, int w, int h, int ch) {
  std::string out = (ch == 4 ? "Z7\n" : "Z6\n") + std::to_string(w) + " " + std::to_string(h) + "\n";
  auto at = [&](int x, int y, int c) { return (int)px[((size_t)y * w + x) * ch + c]; };
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < ch; c++) {
        int p = 0;
        if (y == 0 && x > 0)
          p = at(x - 1, 0, c);
        else if (x == 0 && y > 0)
          p = at(0, y - 1, c);
        else if (x > 0 && y > 0)
          p = std::min(255, std::max(0, at(x - 1, y, c) + at(x, y - 1, c) - at(x - 1, y - 1, c)));
        out += (char)(uint8_t)(at(x, y, c) - p);
      }
  return out;
}

// The newest line of the on-screen message ring.
inline std::string last_console_line() {
  return console_lines.lines[(console_lines.write_index + CONSOLE_LINE_COUNT - 1) % CONSOLE_LINE_COUNT];
}

// Every line printed since the ring held `before` as its write index.
inline std::string console_since(int before) {
  std::string all;
  for (int i = before; i != console_lines.write_index; i = (i + 1) % CONSOLE_LINE_COUNT) {
    all += console_lines.lines[i];
    all += "\n";
  }
  return all;
}
