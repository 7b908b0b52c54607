// ".braap" engine-sound descriptions from a bike's folder, read over a
// starting description. A read that answers 1 leaves a description the
// mixer can run: finite values everywhere, torques apart, lags of the ring,
// list counts 1..100 and a soundtable that holds; one that answers 0
// leaves the description exactly as it was. "soundtable" lines may name
// "@t.table" (good) or other names in a small game-data folder.
#include "fuzz/fuzz_sound.h"
#include "core/stream.h"

#include <cstdint>
#include <cstring>

using fuzz_sound::require;

namespace {

soundtable_cell start_cells[2];
float start_wave[4] = {0, 0.5f, -0.5f, 0};
const soundtable *start_table;

engine_sound_desc start_desc() {
  engine_sound_desc d;
  memset(&d, 0, sizeof d);
  d.table = start_table;
  d.firing = 0.5f;
  d.lowtorque = -2.5f;
  d.hightorque = 2.5f;
  d.minrpm = 1000;
  engine_sound_set_pipe(&d, 5, 0.91820717f, -0.85f, 0, 15);
  d.bias_count = d.scale_count = 1;
  d.scale[0] = 1;
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_sound::make_game_folder("braap");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (fuzz_scratch::root().empty())
    LLVMFuzzerInitialize(nullptr, nullptr);
  if (!start_table) {
    for (int c = 0; c < 2; c++) {
      start_cells[c].samples = start_wave;
      start_cells[c].count = 4;
      start_cells[c].period = 1;
      start_cells[c].column_value = (float)c;
    }
    start_table = soundtable_add("built-in", 1, 2, start_cells);
    require(start_table != nullptr);
  }
  engine_sound_desc d = start_desc(), before = d;
  stream *s = stream_open_memory(data, size);
  if (!s)
    abort();
  int ok = engine_sound_read_braap(&d, s, "fuzz.braap");
  stream_close(s);
  if (!ok) {
    require(memcmp(&d, &before, sizeof d) == 0);
  } else {
    require(std::isfinite(d.firing) && std::isfinite(d.minrpm));
    require(std::isfinite(d.lowtorque) && std::isfinite(d.hightorque) && d.lowtorque != d.hightorque &&
            std::isfinite(d.hightorque - d.lowtorque));
    for (int k = 0; k < ENGINE_SOUND_TAPS; k++)
      require(d.tap_lags[k] >= 0 && d.tap_lags[k] <= 32768 && std::isfinite(d.tap_gains[k]));
    require(d.bias_count >= 1 && d.bias_count <= ENGINE_SOUND_CYCLE_VALUES);
    require(d.scale_count >= 1 && d.scale_count <= ENGINE_SOUND_CYCLE_VALUES);
    for (int k = 0; k < d.bias_count; k++)
      require(std::isfinite(d.bias[k]));
    for (int k = 0; k < d.scale_count; k++)
      require(std::isfinite(d.scale[k]));
    if (d.table != start_table)
      fuzz_sound::require_table(d.table);
  }
  // Tables a line loaded are freed with the cache; the built-in one stays
  // only until then, so it is made again next time.
  engine_sound_files_free();
  start_table = nullptr;
  return 0;
}
