// A track's "billboards": entries are read until one does not match; each
// added billboard has a finite position and size, a tint's colour (alpha
// always 255) and, with nothing to load here, no texture; the count read
// is the count added, each with its two sort keys.
//
// The search folders are empty and inputs naming files by path ('/') are
// skipped: no texture is found, so no GL call is made.
#include "fuzz/fuzz_require.h"
#include "fuzz/fuzz_scratch.h"
#include "core/stream.h"
#include "core/text.h"
#include "game/billboard.h"
#include "state/game_state.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_scratch::start_once("billboards");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_scratch::start_once("billboards");
  if (memchr(data, '/', size))
    return 0;
  game_state_record &g = game_state;
  g.terrain = nullptr;
  fuzz_require(arr_init(&g.billboards, sizeof(billboard)) && arr_init(&g.billboard_keys, 4));
  g.first_script_billboard = 0;
  stream *s = stream_open_memory(data, size);
  if (!s)
    abort();
  int32_t added = billboards_read(s);
  stream_close(s);
  fuzz_require(added == g.billboards.count && g.billboard_keys.count == 2 * added);
  for (int32_t i = 0; i < added; i++) {
    const billboard *b = billboard_at(i);
    fuzz_require(b != nullptr);
    fuzz_require(std::isfinite(b->x) && std::isfinite(b->y) && std::isfinite(b->z) && std::isfinite(b->size) &&
            std::isfinite(b->aspect) && std::isfinite(b->height));
    fuzz_require(b->texture == 0 && b->color[3] == 255);
  }
  fuzz_require(billboard_at(added) == nullptr && billboard_at(-1) == nullptr);
  arr_free(&g.billboards);
  arr_free(&g.billboard_keys);
  return 0;
}
