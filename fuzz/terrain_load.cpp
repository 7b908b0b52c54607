// A whole track folder through the terrain loader, without GL: heights,
// shadows, ground tiles, tile map and decals from fuzzed files. A load
// that answers 1 leaves a usable record (finite grid, every tile-map byte
// a tile the track has, finite decals each in grid cells that name it
// back); one that answers 0 has freed the terrain.
//
// Input: records of one byte naming the file (its value modulo 7 indexes
// the table below), two bytes of length (low first) and the file's bytes;
// a file named twice keeps the last. Textures load for every name holding
// ".png". Headers past 7 bits are left out: the grid would outgrow a quick
// run.
#include "fuzz/fuzz_scratch.h"
#include "fuzz/fuzz_terrain.h"

#include <cstdint>
#include <string>
#include <unistd.h>

using fuzz_terrain::require;

namespace {

const char *const file_names[] = {"terrain.hf", "shadows.pgm", "tileinfo", "texturelist",
                                  "tilemap",    "decals",      "terrain.png"};
enum { FILE_KINDS = sizeof file_names / sizeof file_names[0] };
std::string folder;

uint32_t fake_texture(const char *name) {
  if (!strstr(name, ".png"))
    return 0;
  uint32_t h = 2166136261u;
  for (const char *c = name; *c; c++)
    h = (h ^ (uint8_t)*c) * 16777619u;
  return 1 + (h & 0xffff);
}

void require_loaded(const terrain_record *t) {
  fuzz_terrain::require_heights(t);
  require(t->shadows && t->dirty_blocks && t->tile_map);
  require(t->tile_count >= 1 && t->tile_count <= MAX_TILES);
  size_t cells = (size_t)1 << (2 * t->bits);
  for (size_t i = 0; i < cells; i++)
    require(t->tile_map[i] < t->tile_count);
  require(t->pyr_level_count >= 1 && t->pyr_level_count <= TERRAIN_LOAD_MAX_LEVELS);
  const decal *d = (const decal *)t->decal_list.data;
  for (int32_t i = 0; i < t->decal_list.count; i++) {
    require(d[i].colour_texture != 0);
    for (const float *f = &d[i].x; f < d[i].uv + 8; f++)
      require(std::isfinite(*f));
  }
  for (int c = 0; c < DECAL_GRID_CELLS; c++) {
    const int32_t *index = (const int32_t *)t->decal_grid[c].data;
    for (int32_t k = 0; k < t->decal_grid[c].count; k++) {
      require(index[k] >= 0 && index[k] < t->decal_list.count);
      if (k > 0)
        require(index[k - 1] < index[k]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  folder = fuzz_scratch::make("terrain_load");
  terrain_load_steps = {};
  terrain_load_steps.load_texture = fake_texture;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (folder.empty())
    LLVMFuzzerInitialize(nullptr, nullptr);
  std::string files[FILE_KINDS];
  bool present[FILE_KINDS] = {};
  for (size_t at = 0; at + 3 <= size;) {
    int kind = data[at] % FILE_KINDS;
    size_t length = (size_t)data[at + 1] | (size_t)data[at + 2] << 8;
    at += 3;
    if (length > size - at)
      length = size - at;
    files[kind].assign((const char *)data + at, length);
    present[kind] = true;
    at += length;
  }
  if (present[0]) {
    terrain_hf_header header;
    int body;
    size_t body_at;
    if (fuzz_terrain::peek_header((const uint8_t *)files[0].data(), files[0].size(), &header, &body, &body_at) &&
        header.bits > 7)
      return 0;
  }
  for (int k = 0; k < FILE_KINDS; k++) {
    std::string path = folder + "/" + file_names[k];
    if (present[k])
      fuzz_scratch::write_file(path, files[k]);
    else
      unlink(path.c_str());
  }
  terrain_record *t = fuzz_terrain::fresh_record();
  if (terrain_load(t, folder.c_str()))
    require_loaded(t);
  else
    fuzz_terrain::require_freed(t);
  terrain_free(t);
  fuzz_terrain::require_freed(t);
  return 0;
}
