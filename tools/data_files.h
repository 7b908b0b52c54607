// What the data builder's generators hand back: named files for the
// default game data, and the few encoders they share. Every generator is
// deterministic: no clock, no std::*_distribution, no unordered iteration;
// the same sources give the same bytes on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct data_file {
  std::string name;   // archive member name, "/" separators, no leading "/"
  std::string bytes;
};

typedef std::vector<data_file> data_list;

// Appends one file; 1, or 0 when bytes could not be made (ok is 0).
int data_add(data_list *list, const std::string &name, std::string bytes, int ok = 1);

// PNG encoders with every choice fixed (zlib level and strategy, one row
// filter, no time chunk). Rows top first. 1 on success.
int png_rgb8(std::string *out, int width, int height, const std::vector<uint8_t> &rgb);
int png_rgba8(std::string *out, int width, int height, const std::vector<uint8_t> &rgba);
int png_grey8(std::string *out, int width, int height, const std::vector<uint8_t> &grey);
// 16-bit grey samples, written big-endian as PNG wants them.
int png_grey16(std::string *out, int width, int height, const std::vector<uint16_t> &grey);
// A PNG with text chunks ("key", "text" pairs), as texture info text.
int png_rgba8_text(std::string *out, int width, int height, const std::vector<uint8_t> &rgba,
                   const std::vector<std::pair<std::string, std::string>> &text);

// The bytes as a gzip file (zlib level 9, no name, time 0), which the
// game's streams open under the name without ".gz". 1 on success.
int data_gzip(std::string *out, const std::string &bytes);

// Integer hash for deterministic noise: the same inputs give the same
// 32 bits everywhere.
uint32_t data_hash(uint32_t a, uint32_t b = 0, uint32_t c = 0);

// The whole file at path into text; 1, or 0 (text empty or partial) when
// it cannot be read. No message: callers name what they were reading.
int data_read_file(const char *path, std::string *text);

// Adds the file <folder>/<name> to the archive under name as it is
// written, after checking it is text (not empty, no NUL, which would end
// it early for the game's readers). 1, or 0 after a message naming the
// generator.
int data_add_text_source(data_list *list, const char *folder, const std::string &name, const char *generator);

// printf into a string (any length).
std::string data_format(const char *pattern, ...) __attribute__((format(printf, 1, 2)));

// Writes the bytes to path through a temporary file renamed into place,
// leaving a file that already holds them untouched (so nothing rebuilds
// for it). 1, or 0 after a message on standard error.
int data_write_file(const std::string &path, const std::string &bytes);
