// "SOUNDTABLE" files a ".braap" names: read into a table that joins the
// loaded list only when read in full. A table read must hold what the
// mixer indexes without checks (see fuzz_sound::require_table) and be
// found by its name; a refused one must not be found. Sample files come
// from a game-data folder of a few good and bad ones ("@a.raw", "@b.raw",
// "@empty.raw", "@odd.raw").
#include "fuzz/fuzz_sound.h"
#include "core/stream.h"

#include <cstdint>

using fuzz_sound::require;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_sound::make_game_folder("soundtable");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = false;
  if (!ready) {
    if (fuzz_scratch::root().empty())
      LLVMFuzzerInitialize(nullptr, nullptr);
    ready = true;
  }
  stream *s = stream_open_memory(data, size);
  if (!s)
    abort();
  const soundtable *t = soundtable_read(s, "@fuzz.table");
  stream_close(s);
  if (t) {
    fuzz_sound::require_table(t);
    require(soundtable_find("@fuzz.table") == t);
  } else {
    require(soundtable_find("@fuzz.table") == nullptr);
  }
  // Each input reads afresh: nothing may outlive the free.
  engine_sound_files_free();
  require(soundtable_find("@fuzz.table") == nullptr && engine_samples_cached() == 0);
  return 0;
}
