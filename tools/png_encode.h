// A small PNG writer for the data builder: 8-bit RGBA, no interlace, no
// time stamps or text, so that the same pixels always give the same bytes.
#pragma once

#include <cstdint>
#include <string>

// Appends the PNG file of a width x height RGBA picture (rows top first) to
// out; 0 for an empty picture or when zlib fails.
int png_encode_rgba(const uint8_t *rgba, int width, int height, std::string *out);
