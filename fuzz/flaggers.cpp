// A track's "flaggers": the start flagger, the lap flagger and any number
// of checkpoint flaggers, read until an item does not match. The first
// byte sets the track's checkpoint count (0 to 63), the rest is the file.
// Afterwards every flagger's billboard is -1 or a billboard that exists,
// every checkpoint index lies in -1 .. count - 1, the start flagger's
// walk is finite, and with nothing to load here no texture is set.
//
// The search folders are empty and inputs naming files by path ('/') are
// skipped: no texture is found, so no GL call is made.
#include "fuzz/fuzz_require.h"
#include "fuzz/fuzz_scratch.h"
#include "core/stream.h"
#include "core/text.h"
#include "game/billboard.h"
#include "state/game_state.h"
#include "game/track_objects.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_scratch::start_once("flaggers");
  return 0;
}

static bool billboard_ok(int32_t i) { return i == -1 || (i >= 0 && i < game_state.billboards.count); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_scratch::start_once("flaggers");
  if (size < 1 || memchr(data, '/', size))
    return 0;
  game_state_record &g = game_state;
  g.terrain = nullptr;
  g.checkpoint_count = data[0] & 63;
  fuzz_require(arr_init(&g.billboards, sizeof(billboard)) && arr_init(&g.billboard_keys, 4));
  stream *s = stream_open_memory(data + 1, size - 1);
  if (!s)
    abort();
  flaggers_read(s);
  stream_close(s);

  fuzz_require(billboard_ok(start_flagger.billboard) && billboard_ok(lap_flagger.billboard));
  if (start_flagger.billboard >= 0) {
    for (int k = 0; k < 3; k++)
      fuzz_require(std::isfinite(start_flagger.a[k]) && std::isfinite(start_flagger.b[k]));
    fuzz_require(std::isfinite(start_flagger.walk_seconds));
  }
  for (int32_t t : start_flagger.textures)
    fuzz_require(t == 0);
  for (int32_t t : lap_flagger.textures)
    fuzz_require(t == 0);
  for (int32_t i = 0; i < checkpoint_flaggers.count; i++) {
    const checkpoint_flagger *f = (const checkpoint_flagger *)arr_at(&checkpoint_flaggers, i);
    fuzz_require(f && billboard_ok(f->billboard) && f->texture == 0 && f->flag_texture == 0);
    for (int32_t c : f->checkpoints)
      fuzz_require(c >= -1 && c < g.checkpoint_count);
  }
  for (int32_t i = 0; i < g.billboards.count; i++) {
    const billboard *b = billboard_at(i);
    fuzz_require(std::isfinite(b->x) && std::isfinite(b->y) && std::isfinite(b->z) && std::isfinite(b->size) &&
            std::isfinite(b->aspect));
  }
  flaggers_read(nullptr);  // the reset a track load starts with
  fuzz_require(start_flagger.billboard == -1 && lap_flagger.billboard == -1 && checkpoint_flaggers.count == 0);
  arr_free(&g.billboards);
  arr_free(&g.billboard_keys);
  g.checkpoint_count = 0;
  return 0;
}
