/*
 * Turns the bytes of a track's terrain files into arrays that the caller passes in or takes over.
 * The header goes first: its bit count fixes the grid side and its height range the scale that the
 * sample readers then need. Inline samples and image pixels go through the same scaling and feed
 * the digest in the same byte order, so equal samples give equal digests. The shadow, tile-map and
 * decal readers don't depend on one another; what they share with the rest is only the position in
 * the stream.
 */
#include "terrain/terrain_files.h"

#include "core/console.h"
#include "core/mem.h"
#include "core/ripemd160.h"
#include "core/stream.h"
#include "platform/velk.h"
#include "render/image_raster.h"

#include <cmath>
#include <cstdio>
#include <cstring>

int terrain_header_valid(const terrain_hf_header *h) {
  if (h->bits < TERRAIN_FILE_MIN_BITS || h->bits > TERRAIN_FILE_MAX_BITS)
    return 0;
  // Written so that NaN fails every comparison.
  if (!(h->spacing >= TERRAIN_MIN_SPACING && h->spacing <= TERRAIN_MAX_SPACING))
    return 0;
  // Equal limits pass: the span is then 0 and every sample gives height_min.
  if (!std::isfinite(h->height_min) || !std::isfinite(h->height_max) || !(h->height_max >= h->height_min))
    return 0;
  // The sample scale is this float difference; it overflows for limits
  // near the ends of the float range.
  float span = h->height_max - h->height_min;
  return std::isfinite(span);
}

int terrain_header_read(stream *file, terrain_hf_header *header) {
  terrain_hf_header h = {};
  // Scans into a local, so a failed read leaves the caller's header untouched.
  if (stream_scanf(file, "%d %f %f %f ", &h.bits, &h.spacing, &h.height_min, &h.height_max) != 4 ||
      !terrain_header_valid(&h)) {
    console_print("Bad height field parameters");
    return 0;
  }
  *header = h;
  return 1;
}

int terrain_samples_read(stream *file, int n, float height_min, float height_max, float *heights,
                         ripemd160_context *digest) {
  // A row at a time: one read per row instead of two getc per sample.
  uint8_t row[2 * 8193];
  // 8193 is the side of the largest grid, 2^13 + 1 at 12 bits; a larger n would overrun the row
  // buffer.
  if (n < 1 || 2 * (size_t)n > sizeof row)
    return 0;
  for (int z = 0; z < n; z++) {
    size_t bytes = 2 * (size_t)n;
    if (stream_read(file, row, bytes) != bytes) {
      console_print("Height samples end early");
      return 0;
    }
    if (digest)
      ripemd160_update(digest, row, bytes);
    float *out = heights + (size_t)z * n;
    // Low byte first: the bytes 0x00 0x80 make 32768, which over a range of 0 to 100 is a height
    // of about 50.0008.
    for (int x = 0; x < n; x++)
      out[x] = terrain_sample_height(height_min, height_max, (uint16_t)(row[2 * x] | row[2 * x + 1] << 8));
  }
  return 1;
}

void terrain_samples_from_image(const uint16_t *image, int width, int height, int n, float height_min,
                                float height_max, float *heights, ripemd160_context *digest) {
  for (int z = 0; z < n; z++) {
    // Needs a width and height of at least 1, as the clamp indexes the last row and column.
    const uint16_t *line = image + (size_t)(z < height ? z : height - 1) * width;
    for (int x = 0; x < n; x++) {
      uint16_t s = line[x < width ? x : width - 1];
      if (digest) {
        uint8_t bytes[2] = {(uint8_t)s, (uint8_t)(s >> 8)};
        ripemd160_update(digest, bytes, 2);
      }
      heights[(size_t)z * n + x] = terrain_sample_height(height_min, height_max, s);
    }
  }
}

int terrain_shadows_read(stream *file, int n, uint8_t **shadows) {
  *shadows = nullptr;
  uint8_t *grey = nullptr;
  int width = 0, height = 0;
  if (!img_read_pgm(file, &grey, &width, &height)) {
    console_print("Error reading shadows");
    return 0;
  }
  if (width != n || height != n) {
    velk_log("Bad shadow dimensions (%dx%d)\n", width, height);
    mem_free(grey);
    return 0;
  }
  // Inverted in place, so the PGM reader's block becomes the caller's; a file value of 200 ends as
  // 55.
  size_t count = (size_t)n * n;
  for (size_t i = 0; i < count; i++)
    grey[i] = (uint8_t)~grey[i];
  *shadows = grey;
  return 1;
}

long terrain_tilemap_read(stream *file, const char *name, int bits, int tile_count, uint8_t *map) {
  long total = 1L << (2 * bits);
  long got = (long)stream_read(file, map, (size_t)total);
  if (got < total) {
    // Bytes past the end would otherwise hold whatever the block held.
    memset(map + got, 0, (size_t)(total - got));
    char text[1024];
    snprintf(text, sizeof text, "Tile map '%.900s' is short: %ld of %ld bytes", name ? name : "", got, total);
    console_print(text);
  }
  if (tile_count >= 1) {
    // With 5 tiles a byte of 9 becomes 4. Above 256 tiles the limit stays 255, the most a byte can
    // name.
    uint8_t last = (uint8_t)(tile_count > 256 ? 255 : tile_count - 1);
    for (long i = 0; i < total; i++)
      if (map[i] > last)
        map[i] = last;
  }
  return got;
}

int terrain_decal_scan(stream *file, terrain_decal_entry *entry) {
  // Emptied first, so the name is a valid string even when the scan stops before it.
  entry->texture[0] = 0;
  int got = stream_scanf(file, "[ %f %f ] %f %f %f %1023s ", &entry->x, &entry->z, &entry->angle, &entry->size,
                         &entry->aspect, entry->texture);
  return got == 6;
}

int terrain_decal_entry_finite(const terrain_decal_entry *entry) {
  return std::isfinite(entry->x) && std::isfinite(entry->z) && std::isfinite(entry->angle) &&
         std::isfinite(entry->size) && std::isfinite(entry->aspect);
}
