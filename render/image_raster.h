// The raster formats with a short text header: PPM ("P3", "P6") colour
// images, PGM ("P2", "P5") grey maps, and the lossless predictive Z6 (RGB)
// and Z7 (RGBA) format, which is read but never written. Also the loaders
// that try PNG first and fall back to these. Every reader returns 1, or 0
// with its outputs unset and nothing left allocated; sizes are checked
// (sides 1 to 16384) before anything is allocated. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct stream;

// ---------------------------------------------------------------- readers
// The token readers are called right after their caller read the token
// ("%15s"); each fills an RGB or RGBA mip-chain image (render/image_mip.h),
// the caller owning the block (mem_free).

// "P3"/"P6" as an RGB chain. Refuses a maxval below 1 ("Image maxval %d out
// of range") and raw data that ends early ("Image data ends early").
int img_read_ppm(const char *token, stream *file, uint8_t **pixels, int *width, int *height);
// "P2"/"P5" (reads its own token): width x height grey bytes, no chain.
int img_read_pgm(stream *file, uint8_t **samples, int *width, int *height);
// "Z6"/"Z7" as RGB (a Z7 file's alpha is dropped); 0 for other tokens.
// Bytes missing at the end of the body count as 255, as the format always
// has.
int img_read_zraster_rgb(const char *token, stream *file, uint8_t **pixels, int *width, int *height);
// "Z6"/"Z7" as RGBA (a Z6 file is opaque); 0 for other tokens.
int img_read_zraster_rgba(const char *token, stream *file, uint8_t **pixels, int *width, int *height);
// Either of the above with channels 3 or 4.
int img_read_zraster(const char *token, stream *file, int channels, uint8_t **pixels, int *width, int *height);
// Reads the token itself and decodes "Z6", "Z7", "P3" or "P6" as a chain of
// channels (3 or 4); 0 for anything else. With stream_open_memory this is
// the entry for input held in memory.
int img_read_raster(stream *file, int channels, uint8_t **pixels, int *width, int *height);

// A header number: white space and whole "#" comment lines skipped, then
// one "%d"; -1 when none can be read.
int img_header_number(stream *file);

// ---------------------------------------------------------------- loaders

// A file (any stream name) as an RGB or RGBA mip-chain image: PNG first
// (its info text discarded), else Z6/Z7 or P3/P6 by the first token.
int img_load_rgb(const char *name, uint8_t **pixels, int *width, int *height);
int img_load_rgba(const char *name, uint8_t **pixels, int *width, int *height);

// ---------------------------------------------------------------- helpers

// A new chain block with every pixel of every level copied from from_channels
// to to_channels (3 <-> 4: alpha dropped, or set to 255); null when memory
// runs out. The source block is left alone.
uint8_t *img_chain_convert(const uint8_t *pixels, int width, int height, int from_channels, int to_channels);
