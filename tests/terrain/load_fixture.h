// Track folders for the terrain loading and saving tests: a temporary user
// folder with a track "t" in it, written file by file, and a heap terrain
// record that is freed (terrain_free) with everything it owns.
#pragma once

#include "core/console.h"
#include "core/core_fixture.h"
#include "core/paths.h"
#include "render/image_png.h"
#include "terrain/terrain.h"
#include "terrain/terrain_load.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace load_fixture {

struct terrain_deleter {
  void operator()(terrain_record *t) const {
    terrain_free(t);
    free(t);
  }
};
typedef std::unique_ptr<terrain_record, terrain_deleter> terrain_ptr;

inline terrain_ptr terrain_new() { return terrain_ptr((terrain_record *)calloc(1, sizeof(terrain_record))); }

inline std::string newest_console_line() {
  return console_lines.lines[(console_lines.write_index + CONSOLE_LINE_COUNT - 1) % CONSOLE_LINE_COUNT];
}

// "addtile" lines for count tiles.
inline std::string tileinfo(int count) {
  std::string text;
  for (int i = 0; i < count; i++)
    text += "name tile" + std::to_string(i) + "\naddtile\n";
  return text;
}

// Little-endian 16-bit samples as file bytes.
inline std::string sample_bytes(const std::vector<uint16_t> &samples) {
  std::string body;
  for (uint16_t s : samples) {
    body += (char)(s & 255);
    body += (char)(s >> 8);
  }
  return body;
}

// Rough samples: an integer hash of the position.
inline std::vector<uint16_t> rough_samples(int n, uint32_t seed) {
  std::vector<uint16_t> s((size_t)n * n);
  for (size_t i = 0; i < s.size(); i++) {
    uint32_t h = (uint32_t)i * 2654435761u ^ seed;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    s[i] = (uint16_t)h;
  }
  return s;
}

// A user folder with a track folder "t" (loaded as "@t") and the game-data
// folder empty; the search folders are read again for it.
struct track_tree {
  fixture::tree tree;
  std::string dir;  // the track folder's path, ending in "/"
  track_tree() : dir(tree.user + "t/") {
    fixture::make_dirs(dir);
    search_folders_free();
  }
  ~track_tree() { search_folders_free(); }
  void write(const std::string &name, const std::string &bytes) { fixture::write_file(dir + name, bytes); }
  std::string read(const std::string &name) { return fixture::read_file(dir + name); }
  void write_png(const std::string &name, const std::vector<uint16_t> &samples, int w, int h) {
    ASSERT_EQ(img_write_png_grey16((dir + name).c_str(), samples.data(), w, h), 1);
  }
  // A complete small track: header "bits 2 -10 50" with the samples in
  // "terrain.png", count tiles and a tile map of tile 0.
  void basic(int bits, const std::vector<uint16_t> &samples, int tiles = 4) {
    int n = (1 << (bits + 1)) + 1;
    write("terrain.hf", std::to_string(bits) + " 2 -10 50\n");
    write_png("terrain.png", samples, n, n);
    write("tileinfo", tileinfo(tiles));
    write("tilemap", std::string((size_t)1 << (2 * bits), '\0'));
  }
};

}  // namespace load_fixture
