// Checks the engine-sound harnesses share: a game-data folder with a few
// sample files and one good table, and what a loaded soundtable must hold.
#pragma once

#include "fuzz/fuzz_scratch.h"
#include "bike/engine_sound_files.h"
#include "core/file_index.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_sound {

// Stops the run on a broken invariant, naming the harness's line.
inline void require(bool ok, const char *file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (ok)
    return;
  fprintf(stderr, "check failed at %s:%d\n", file, line);
  abort();
}

// "@a.raw" (64 samples), "@b.raw" (one), "@empty.raw" (none), "@odd.raw"
// (three bytes) and "@t.table", a good 2 x 2 table over them.
inline void make_game_folder(const char *harness) {
  fuzz_scratch::make(harness);
  std::string game = fuzz_scratch::use_as_search_folders();
  std::string a;
  for (int i = 0; i < 64; i++) {
    int v = (i * 2731) % 65536 - 32768;
    a += (char)(v & 255);
    a += (char)((v >> 8) & 255);
  }
  fuzz_scratch::write_file(game + "a.raw", a);
  fuzz_scratch::write_file(game + "b.raw", std::string("\x00\x80", 2));
  fuzz_scratch::write_file(game + "empty.raw", "");
  fuzz_scratch::write_file(game + "odd.raw", "abc");
  fuzz_scratch::write_file(game + "t.table", "SOUNDTABLE 2 2\n1000 8000\n0 1\n0 1 -1 2 @a.raw\n-1 1 @b.raw\n"
                                             "3 -1 4 @a.raw\n-1 1 @a.raw\n");
  file_index_build();
}

// A table read in full: sides and cells within the limits, every cell with
// samples in -1..1, a period the limits allow, remap entries already
// reduced modulo it, finite row and column values.
inline void require_table(const soundtable *t) {
  require(t && t->name && t->cells);
  require(t->rows >= 1 && t->rows <= SOUNDTABLE_MAX_SIDE && t->columns >= 1 && t->columns <= SOUNDTABLE_MAX_SIDE);
  require((int64_t)t->rows * t->columns <= SOUNDTABLE_MAX_CELLS);
  for (int32_t i = 0; i < t->rows * t->columns; i++) {
    const soundtable_cell &c = t->cells[i];
    require(c.samples && c.count >= 1 && c.count <= ENGINE_SAMPLES_MAX);
    require(c.samples[0] >= -1 && c.samples[0] <= 1 && c.samples[c.count - 1] >= -1 && c.samples[c.count - 1] <= 1);
    require(c.period >= 1 && c.period <= SOUNDTABLE_MAX_PERIOD);
    require(c.remap_length >= 0 && c.remap_length <= SOUNDTABLE_MAX_REMAP && (c.remap_length == 0 || c.remap));
    for (int32_t k = 0; k < c.remap_length; k++)
      require(c.remap[k] >= 0 && c.remap[k] < c.period);
    require(std::isfinite(c.row_value) && std::isfinite(c.column_value));
  }
}

}  // namespace fuzz_sound
