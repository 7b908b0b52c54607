// Texture files as the registry reads them, from memory: the first token
// picks the format ("LINK" alias files above all, and Z7, Z6, P3/P6, ANIM1).
// An alias may name any texture, an alias among them, or loop; whatever
// it names, the load ends, a texture it returns is registered, a second
// load by the same name gives the same texture, and flushing leaves no
// texture behind.
//
// Input: the first byte picks the registry settings and the name the file
// is loaded as; the rest is the file.
#include "core/stream.h"
#include "fuzz/fuzz_tex.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The name a file is registered under, with the wrap rules it implies; some
// are names that the scratch folder's aliases also lead to.
const char *const names[] = {"@input", "@input-repeat.png", "@Input-hrepeat.tga", "@input-vrepeat.x",
                             "@a.ppm", "@l1",               "@colors/white.png",  "@INPUT"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_tex::setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const char *name = names[data[0] & 7];
  tex_settings.reduction_level = (data[0] >> 3) & 3;
  tex_settings.compression = (data[0] >> 5) % 3;
  tex_settings.verbose = data[0] >> 7;
  if (fuzz_claims_large_image(data + 1, size - 1))
    return 0;  // legal but too slow to decode on every run
  stream *s = stream_open_memory(data + 1, size - 1);
  if (!s)
    return 0;
  GLuint id = tex_load_stream(s, name);
  if (id) {
    // A texture handed out is registered (an alias gives its target's), and
    // the name now finds a texture.
    if (!tex_name(id))
      abort();
    GLuint again = tex_load(name);
    if (!again || !tex_name(again))
      abort();
  }
  // Loading through the links made so far must end too.
  tex_load("@input");
  fuzz_tex::finish();
  return 0;
}
