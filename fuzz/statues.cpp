// A track's "statues": entries are read until one does not match; each
// added statue has a finite position, height and orientation, a facing
// distance only for angles of 3.25 or more, and, with nothing to load
// here, no model, textures, shape or pose.
//
// The search folders are empty and inputs naming files by path ('/') are
// skipped: no model, texture or shape is found, so no GL call is made.
#include "fuzz/fuzz_require.h"
#include "fuzz/fuzz_scratch.h"
#include "core/stream.h"
#include "core/text.h"
#include "state/game_state.h"
#include "game/statue.h"
#include "game/track_objects.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_scratch::start_once("statues");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_scratch::start_once("statues");
  if (memchr(data, '/', size))
    return 0;
  game_state_record &g = game_state;
  g.terrain = nullptr;
  fuzz_require(arr_init(&g.statues, sizeof(statue)));
  g.first_script_statue = 0;
  stream *s = stream_open_memory(data, size);
  if (!s)
    abort();
  int32_t added = statues_read(s);
  stream_close(s);
  fuzz_require(added == g.statues.count);
  for (int32_t i = 0; i < added; i++) {
    const statue *st = statue_at(i);
    fuzz_require(st != nullptr);
    fuzz_require(std::isfinite(st->x) && std::isfinite(st->y) && std::isfinite(st->z) && std::isfinite(st->height) &&
            std::isfinite(st->angle));
    for (float v : st->orientation)
      fuzz_require(std::isfinite(v) && std::fabs(v) <= 1.0001f);
    fuzz_require(st->angle >= 3.25f ? st->facing_distance > 0 : st->facing_distance == 0);
    fuzz_require(!st->model && !st->shape && st->texture == 0 && st->normal_texture == 0 && st->specular_texture == 0);
    fuzz_require(st->pose_bones == 0 && !st->pose_a && !st->pose_b && !st->pose_rotations);
  }
  statue_grid_build();
  statue_grid_free();
  for (int32_t i = 0; i < g.statues.count; i++)
    statue_release(statue_at(i));
  arr_free(&g.statues);
  return 0;
}
