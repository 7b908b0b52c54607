// A track's "lighting" file, read and post-processed as a track load does.
// Whatever the file holds, the light that reaches the scene is usable: no
// non-finite number in the lighting record, the fog or a lens flare; clip
// planes within their clamps; a unit sun; at most 8 elements a flare, each
// flare a point or a direction; every sky id a loaded texture (the
// defaults stand in for skies that do not load); every flare texture 0 or
// registered. The textures go with the flush after each input.
//
// The game folder holds the default sky images and the small textures of
// the texture harnesses; inputs naming files by path ('/') are skipped.
#include "core/stream.h"
#include "fuzz/fuzz_tex.h"
#include "state/game_state.h"
#include "game/lighting.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static void require(bool ok, int line = __builtin_LINE()) {
  if (ok)
    return;
  fprintf(stderr, "check failed at line %d\n", line);
  abort();
}

static void require_finite(const float *v, int n, int line = __builtin_LINE()) {
  for (int i = 0; i < n; i++)
    require(std::isfinite(v[i]), line);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_tex::setup();
  std::string game = fuzz_scratch::root() + "/game/";
  const char *const skies[6] = {"sky-n.ppm", "sky-e.ppm", "sky-s.ppm", "sky-w.ppm", "sky-u.ppm", "sky-env.ppm"};
  for (const char *sky : skies)
    fuzz_scratch::write_file(game + sky, "P6\n2 2\n255\n" + std::string(12, '\x60'));
  fuzz_scratch::write_file(game + "flare-glow.png", "P6\n2 2\n255\n" + std::string(12, '\x7f'));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (fuzz_scratch::root().empty())
    LLVMFuzzerInitialize(nullptr, nullptr);
  if (memchr(data, '/', size))
    return 0;
  stream *s = stream_open_memory(data, size);
  if (!s)
    abort();
  int ok = lighting_read(s);
  stream_close(s);
  require(ok == 0 || ok == 1);
  lighting_finish();

  const lighting_record &l = lighting;
  require_finite(l.sun_vector, 3);
  require_finite(l.sun_color, 3);
  require_finite(l.ambient, 3);
  require_finite(l.global_ambient, 3);
  double sun = std::sqrt((double)l.sun_vector[0] * l.sun_vector[0] + (double)l.sun_vector[1] * l.sun_vector[1] +
                         (double)l.sun_vector[2] * l.sun_vector[2]);
  require(std::fabs(sun - 1.0) < 1e-5);
  require(l.near_plane >= 1.0f / 1024 && l.near_plane <= 0.875f);
  require(l.far_plane >= l.near_plane && l.far_plane <= 1048576.0f);
  require(l.dynamic_lighting == 0 || l.dynamic_lighting == 1);
  require_finite(fog_color, 3);
  require(std::isfinite(fog_density));
  for (int i = 0; i < 6; i++)
    require(game_state.sky_textures[i] != 0 && tex_name((GLuint)game_state.sky_textures[i]));
  require(lens_flares.count >= 0 && (lens_flares.count == 0 || lens_flares.data));
  for (int32_t i = 0; i < lens_flares.count; i++) {
    const lens_flare *f = (const lens_flare *)arr_at(&lens_flares, i);
    require(f->kind == LENS_FLARE_POINT || f->kind == LENS_FLARE_DIRECTION);
    require(f->element_count >= 0 && f->element_count <= LENS_FLARE_ELEMENTS);
    require(f->visibility == 0);
    require_finite(f->source, 3);
    for (int e = 0; e < f->element_count; e++) {
      require_finite(f->placement[e], 2);
      require_finite(f->color[e], 3);
      require(std::isfinite(f->size[e]));
      require(f->texture[e] == 0 || tex_name((GLuint)f->texture[e]));
    }
  }
  fuzz_tex::finish();
  for (int i = 0; i < 6; i++)
    game_state.sky_textures[i] = 0;
  return 0;
}
