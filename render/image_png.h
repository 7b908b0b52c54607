// PNG reading and writing through libpng, with all file access through
// streams ("@" names, archives and gzip-compressed files work as for any
// file). Images read as 8-bit RGB or RGBA mip chains with their info text
// (the text of the PNG text chunks, then the ".info" side file), or as
// 16-bit grey samples; 16-bit grey and 8-bit RGB files are written. libpng
// reports its own errors on standard error; every failure returns 0 and
// leaves nothing allocated. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct stream;
struct png_struct_def;
struct png_info_def;

// ---------------------------------------------------------------- reading

// The file as a mip chain of 3 or 4 channels (grey widened to RGB, alpha or
// tRNS giving RGBA, 16 bits cut to 8) with every level filled: a
// "[mip_custom]" info text unpacks a hand-drawn atlas, "[mip_max_alpha]"
// builds alpha levels from the maximum. *info is a new string (mem_free)
// or null when no chunk and no side file gave text.
int img_read_png(const char *name, uint8_t **pixels, int *width, int *height, int *channels, char **info);
// The same from a memory block (no side file); name is only for messages.
int img_decode_png(const void *bytes, size_t size, const char *name, uint8_t **pixels, int *width, int *height,
                   int *channels, char **info);
// Level 0 only, with the chunk text, from an open stream positioned at the
// signature: the chain block is allocated whole but its smaller levels are
// left unset.
int img_parse_png(stream *file, uint8_t **pixels, int *width, int *height, int *channels, char **info);
// Mip flags (IMG_MIP_MAX_ALPHA, IMG_MIP_CUSTOM) from an info text (null: 0).
int img_mip_flags_from_info(const char *info);
// Fills the chain of a level-0 image as img_read_png does, from its info
// text; name is for the atlas warning. 0 only when memory ran out.
int img_png_finish(const char *name, const char *info, uint8_t **pixels, int *width, int *height, int channels);

// The file as width x height 16-bit grey samples, little-endian, rows top
// first, no chain (8-bit samples v become v * 257; colour becomes grey).
int img_read_png_grey16(const char *name, uint16_t **samples, int *width, int *height);
int img_parse_png_grey16(stream *file, uint16_t **samples, int *width, int *height);

// Appends the text (not the keywords) of every text chunk held by info to
// *text, replacing the string (mem_free of the old one).
void img_png_collect_text(png_struct_def *png, png_info_def *info, char **text);

// ---------------------------------------------------------------- writing

// 16-bit grey samples (little-endian in memory), rows top first.
int img_write_png_grey16(const char *name, const uint16_t *samples, int width, int height);
// RGB pixels stored bottom row first, as OpenGL reads a frame back; the
// file's first row is the picture's top.
int img_write_png_rgb(const char *name, const uint8_t *pixels, int width, int height);
