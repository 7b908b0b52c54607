// Animated textures (".seq" files, "ANIM1") from shared tracks: the file
// is loaded from memory as the registry does, then played and pasted into
// its canvas as the scene and track scripts would. Any frame shown must be
// one of the file's, and every upload must read only the frame's chain.
//
// Input: 16 control bytes (tics, pastes), then the file.
#include "core/stream.h"
#include "fuzz/fuzz_tex.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const size_t CONTROL = 16;

// A fraction from -2 to about 2 in steps of 1/64.
float fraction(uint8_t b) { return (float)(int8_t)b / 64.0f; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_tex::setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < CONTROL)
    return 0;
  const uint8_t *c = data;
  tex_settings.anim_pixel_limit = c[0] & 1 ? 262144 : 64;
  if (fuzz_claims_large_image(data + CONTROL, size - CONTROL))
    return 0;  // legal but too slow to decode on every run
  stream *s = stream_open_memory(data + CONTROL, size - CONTROL);
  if (!s)
    return 0;
  GLuint id = tex_load_stream(s, c[0] & 2 ? "@input-repeat.seq" : "@input.seq");
  texture_anim *anim = id ? tex_anim_find(id) : nullptr;
  if (anim) {
    if (anim->length < 1 || anim->frame_count < 1 || anim->tics_per_step < 1)
      abort();
    for (int i = 0; i < anim->length; i++)
      if (anim->sequence[i] < 0 || anim->sequence[i] >= anim->frame_count)
        abort();
    for (int i = 0; i < anim->frame_count; i++)
      fuzz_check_chain(anim->frames[i].pixels, anim->frames[i].width, anim->frames[i].height,
                       anim->frames[i].channels);
    int32_t tic = 0;
    for (int step = 0; step < 6; step++) {
      tic += c[1 + step] * (c[7] & 15);
      if (c[8] & (1 << step))
        tex_anim_stop(id);
      else if (c[9] & (1 << step))
        tex_anim_start(id, tic - c[10]);
      tex_animate(tic);
      if (anim->current < 0 || anim->current >= anim->frame_count)
        abort();
    }
    if (tex_begin_custom_frame(id)) {
      for (int paste = 0; paste < 3; paste++) {
        const uint8_t *p = c + 8 + paste;
        tex_paste_custom_frame(id, (int)(p[0] % (anim->frame_count + 1)), fraction(p[1]), fraction(p[2]),
                               fraction(p[3]), fraction(p[4]), fraction(p[5]) + 1.0f, fraction(p[0]) + 1.0f);
      }
      if (!tex_end_custom_frame(id))
        abort();
    }
  }
  fuzz_tex::finish();
  return 0;
}
