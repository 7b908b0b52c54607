// Readers of the terrain files of a track folder, on plain buffers: the
// "terrain.hf" header and its inline samples, the 16-bit heights image,
// "shadows.pgm", "tilemap" and the "decals" entries. No terrain record and
// no GL here, so each can be fed any bytes; the loader strings them
// together. Every reader checks sizes before it allocates or indexes and
// answers 0 after a clear message; none aborts. Main thread only.
#pragma once

#include <cstdint>

struct stream;
struct ripemd160_context;

// Limits of a usable height field. Past 12 bits the grid's allocations and
// the level-of-detail tables outgrow what the game sizes for, and the
// heights texture reaches the usual GL size limit; the spacing bounds keep
// the ground-texture levels' "double the cells until they span 64 ft"
// loop and the grid's extent finite.
enum { TERRAIN_FILE_MIN_BITS = 1, TERRAIN_FILE_MAX_BITS = 12 };
inline constexpr float TERRAIN_MIN_SPACING = 1.0f / 64.0f;
inline constexpr float TERRAIN_MAX_SPACING = 1024.0f;

// The "terrain.hf" header: bits, spacing (feet) and the height range the
// 16-bit samples span.
struct terrain_hf_header {
  int32_t bits;
  float spacing;
  float height_min;
  float height_max;
};

// Grid points a side for bits: 2^(bits+1) + 1.
inline int terrain_side_for_bits(int bits) { return (1 << (bits + 1)) + 1; }

// Scans the header with "%d %f %f %f " (the blank eats the white space after
// the last number) and checks it with terrain_header_valid; 1, or 0 after
// "Bad height field parameters" on the console.
int terrain_header_read(stream *file, terrain_hf_header *header);
// 1 when bits is 1..12, the spacing finite within [1/64, 1024], both
// heights finite, max >= min and max - min finite as a float.
int terrain_header_valid(const terrain_hf_header *header);

// Height of sample s: min + (max - min) * s / 65535, in double precision
// from the float difference, stored as float (0 gives min, 65535 max).
inline float terrain_sample_height(float height_min, float height_max, uint16_t s) {
  return (float)(height_min + (double)(height_max - height_min) * s / 65535.0);
}

// The inline body after ':': n * n little-endian 16-bit samples in row
// order into heights (n * n floats), each sample's two bytes fed to digest
// (null: none). 1, or 0 after "Height samples end early" when the file
// holds fewer.
int terrain_samples_read(stream *file, int n, float height_min, float height_max, float *heights,
                         ripemd160_context *digest);
// Heights of an n * n grid from a width x height image of samples: point
// (x, z) takes the pixel at column min(x, width - 1), row min(z, height - 1),
// so a small image repeats its last row and column and a large one is
// cropped. Each sample used is fed to digest low byte first, in row order.
void terrain_samples_from_image(const uint16_t *image, int width, int height, int n, float height_min,
                                float height_max, float *heights, ripemd160_context *digest);

// "shadows.pgm" as n * n shadow bytes (255 - the file's value: 0 is fully
// lit) in a new block (mem_free) at *shadows. 1; 0 after "Error reading
// shadows" on the console when the PGM cannot be read, or after the log
// line "Bad shadow dimensions (%dx%d)" when it is not n x n; *shadows is
// then null.
int terrain_shadows_read(stream *file, int n, uint8_t **shadows);

// The 4^bits tile-map bytes into map. A short file leaves the rest 0 and
// warns "Tile map '%.900s' is short: %ld of %ld bytes" (name is only for
// the message); with tile_count >= 1 every byte above tile_count - 1
// becomes tile_count - 1. Answers the bytes read.
long terrain_tilemap_read(stream *file, const char *name, int bits, int tile_count, uint8_t *map);

// One "decals" entry, scanned with "[ %f %f ] %f %f %f %1023s ": x, z,
// angle, size, aspect and the colour texture's name (NUL-terminated, at
// most 1023 characters). 1 when all six were read; 0 at the end or at the
// first entry cut short.
struct terrain_decal_entry {
  float x, z, angle, size, aspect;
  char texture[1024];
};
int terrain_decal_scan(stream *file, terrain_decal_entry *entry);
// 1 when the entry's five numbers are finite. "%f" reads "inf", "nan"
// and values past the float range as such; a decal there can be neither
// placed nor drawn, so the loader skips it like one whose texture fails.
int terrain_decal_entry_finite(const terrain_decal_entry *entry);
