// A track's "tilemap": 4^bits tile indices, one per 2 x 2 cells. The
// reader must take exactly the bytes the map holds (a short file leaves
// the rest 0), write nothing past the map, and bring every index within
// the tiles the track has.
//
// Input: the first byte gives bits (1..8 from its low three bits) and the
// second the tile count (0..255); the rest is the file.
#include "fuzz/fuzz_terrain.h"
#include "core/stream.h"
#include "terrain/terrain_files.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using fuzz_terrain::require;


extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  int bits = 1 + (data[0] & 7), tile_count = data[1];
  const uint8_t *file = data + 2;
  size_t file_size = size - 2, cells = (size_t)1 << (2 * bits);
  // A guard band each side catches writes outside the map.
  const size_t guard = 64;
  std::vector<uint8_t> map(cells + 2 * guard, 0xA5);
  stream *s = stream_open_memory(file, file_size);
  if (!s)
    abort();
  long got = terrain_tilemap_read(s, "tilemap", bits, tile_count, map.data() + guard);
  stream_close(s);
  size_t expect = file_size < cells ? file_size : cells;
  require(got == (long)expect);
  for (size_t i = 0; i < guard; i++)
    require(map[i] == 0xA5 && map[guard + cells + i] == 0xA5);
  for (size_t i = 0; i < cells; i++) {
    int byte = i < expect ? file[i] : 0;
    if (tile_count >= 1 && byte > tile_count - 1)
      byte = tile_count - 1;
    require(map[guard + i] == byte);
  }
  return 0;
}
