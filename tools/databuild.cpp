// The data builder: writes the default game-data folder, for now the
// archive "zzzz.dpk", and a header holding the digest the game checks at
// start-up. Every member is made here by a generator function, in the
// fixed order of the member table, with no time stamps: the same sources
// give the same bytes, and so the same digest, on every build.
//
//   databuild OUTPUT_FOLDER DIGEST_HEADER
#include "core/ripemd160.h"
#include "tools/font_sheets.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// What the game digests of the archive at start-up: its first MiB.
static const size_t checked_bytes = 1048576;

struct data_member {
  const char *name;  // "/" separators, no line feed
  // Appends the member's bytes; 0 when it cannot be made.
  int (*make)(std::string *out);
};

static int make_readme(std::string *out) {
  *out +=
      "Torvale default game data\n"
      "=========================\n"
      "\n"
      "This archive is made by the data builder when the game is built. The\n"
      "game looks for it in its data folder (the folder of the executable, or\n"
      "the folder that QZ_HOME names) and will not start without it.\n"
      "\n"
      "Loose files in the user folder or the data folder take the place of\n"
      "members of the same name here; other .dpk archives whose names sort\n"
      "before this one override it as well.\n";
  return 1;
}

// PNG members: libpng writes into memory with every choice that could
// differ between runs fixed (zlib level and strategy, one row filter) and
// no time chunk, which libpng writes only when asked to.
static void png_append(png_structp png, png_bytep data, png_size_t length) {
  ((std::string *)png_get_io_ptr(png))->append((const char *)data, length);
}

static void png_no_flush(png_structp) {}

// The libpng calls, kept apart from every object that owns memory, so a
// longjmp back to setjmp finds nothing changed after it.
static int png_write_rows(png_structp png, png_infop info, std::string *out, int width, int height, int channels,
                          png_bytepp rows) {
  if (setjmp(png_jmpbuf(png)))
    return 0;
  png_set_write_fn(png, out, png_append, png_no_flush);
  png_set_compression_level(png, 9);
  png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8,
               channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  return 1;
}

// Appends an 8-bit RGB (3) or RGBA (4) PNG of the pixels, rows top first.
static int png_bytes(std::string *out, int width, int height, int channels, const std::vector<uint8_t> &pixels) {
  std::vector<png_bytep> rows((size_t)height);
  for (int y = 0; y < height; y++)
    rows[(size_t)y] = (png_bytep)pixels.data() + (size_t)y * width * channels;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::string bytes;
  int ok = info && png_write_rows(png, info, &bytes, width, height, channels, rows.data());
  png_destroy_write_struct(&png, info ? &info : nullptr);
  if (ok)
    *out += bytes;
  return ok;
}

// The texture an alias file falls back to when its target does not load.
static int make_white(std::string *out) { return png_bytes(out, 8, 8, 3, std::vector<uint8_t>(8 * 8 * 3, 255)); }

// The default fonts as RGBA PNGs (tools/font_sheets.h draws them).
static int png_sheet(int (*draw)(std::vector<uint8_t> *, int *, int *), std::string *out) {
  std::vector<uint8_t> pixels;
  int width, height;
  return draw(&pixels, &width, &height) && png_bytes(out, width, height, 4, pixels);
}
static int make_font(std::string *out) { return png_sheet(font_sheet_text_rgba, out); }
static int make_numbers(std::string *out) { return png_sheet(font_sheet_numbers_rgba, out); }
static int make_numbers_condensed(std::string *out) { return png_sheet(font_sheet_numbers_condensed_rgba, out); }

// Archive order is this table's order; the game's index sorts by name
// itself, so order here matters only for the bytes (and so the digest).
static const data_member members[] = {
    {"readme.txt", make_readme},
    {"colors/white.png", make_white},
    {"font.png", make_font},
    {"numbers.png", make_numbers},
    {"numbers-condensed.png", make_numbers_condensed},
};

static int member_name_ok(const char *name) {
  // A header line holds the size, a blank and the name, at most 1022
  // characters before its line feed.
  size_t len = strlen(name);
  return len > 0 && len <= 1000 && !strchr(name, '\n') && !strchr(name, '\r') && name[0] != '/';
}

// The archive: one "size name" line per member, a "-" line, then the
// members' bytes back to back in header order.
static int build_archive(std::string *archive) {
  std::string header, data;
  for (const data_member &m : members) {
    if (!member_name_ok(m.name)) {
      fprintf(stderr, "databuild: bad member name '%s'\n", m.name);
      return 0;
    }
    std::string bytes;
    if (!m.make(&bytes)) {
      fprintf(stderr, "databuild: can't make '%s'\n", m.name);
      return 0;
    }
    if (bytes.size() > 0x7fffffff || data.size() + bytes.size() > 0x7fffffff) {
      fprintf(stderr, "databuild: '%s' makes the archive too large\n", m.name);
      return 0;
    }
    header += std::to_string(bytes.size()) + " " + m.name + "\n";
    data += bytes;
  }
  *archive = header + "-\n" + data;
  return 1;
}

static std::string read_file(const char *path) {
  std::string text;
  FILE *f = fopen(path, "rb");
  if (!f)
    return text;
  char block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof block, f)) > 0)
    text.append(block, n);
  fclose(f);
  return text;
}

// Writes through a temporary file renamed into place, and leaves a file
// that already holds these bytes untouched so nothing rebuilds for it.
static int write_file(const std::string &path, const std::string &bytes) {
  if (read_file(path.c_str()) == bytes)
    return 1;
  std::string temp = path + ".tmp";
  FILE *f = fopen(temp.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "databuild: can't write '%s'\n", temp.c_str());
    return 0;
  }
  int ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    fprintf(stderr, "databuild: can't write '%s'\n", path.c_str());
    remove(temp.c_str());
    return 0;
  }
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: databuild OUTPUT_FOLDER DIGEST_HEADER\n");
    return 1;
  }
  std::string archive;
  if (!build_archive(&archive))
    return 1;
  ripemd160_context ctx;
  ripemd160_init(&ctx);
  ripemd160_update(&ctx, archive.data(), archive.size() < checked_bytes ? archive.size() : checked_bytes);
  ripemd160_final(&ctx);
  char hex[2 * RIPEMD160_DIGEST_BYTES + 1];
  ripemd160_to_hex(ctx.digest, hex);
  std::string header =
      "// Made by tools/databuild from the default game data at build time;\n"
      "// never edit it by hand.\n"
      "#pragma once\n"
      "\n"
      "// RIPEMD-160 of the first MiB of \"zzzz.dpk\", 40 lower-case hex digits.\n"
      "#define GAME_DATA_DIGEST \"" + std::string(hex) + "\"\n";
  std::string folder = argv[1];
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  if (!write_file(folder + "zzzz.dpk", archive) || !write_file(argv[2], header))
    return 1;
  return 0;
}
