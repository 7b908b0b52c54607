// The texture harnesses' world: the stand-in OpenGL, the registry at its
// start settings, and a game folder of small textures that fuzzed alias
// targets and animation frames may name ("@a.ppm", "@b.z7", "@c.png",
// "@loop", "@l1" ... "@l9", "@anim.seq", "@colors/white.png"). After each
// input everything is flushed and no texture may be left.
#pragma once

#include "fuzz/fuzz_gl.h"
#include "fuzz/fuzz_images.h"
#include "fuzz/fuzz_scratch.h"
#include "render/image_png.h"
#include "render/tex.h"
#include "render/tex_anim.h"
#include "render/tex_upload.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz_tex {

inline std::string z7_file(int w, int h, uint8_t fill) {
  std::string f = "Z7 " + std::to_string(w) + " " + std::to_string(h) + "\n";
  f += std::string(4, (char)fill);                   // the first pixel
  f += std::string((size_t)w * h * 4 - 4, '\0');     // all the same
  return f;
}

inline void setup() {
  fuzz_scratch::make("tex");
  std::string game = fuzz_scratch::use_as_search_folders();
  uint8_t white[3 * 4] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  if (!img_write_png_rgb((game + "colors/white.png").c_str(), white, 2, 2) ||
      !img_write_png_rgb((game + "c.png").c_str(), white, 2, 2))
    abort();
  fuzz_scratch::write_file(game + "c.png.info", "[mip_max_alpha][compress]");
  fuzz_scratch::write_file(game + "a.ppm", "P6\n2 2\n255\n" + std::string(12, '\x40'));
  fuzz_scratch::write_file(game + "b.z7", z7_file(2, 2, 0x80));
  fuzz_scratch::write_file(game + "loop", "LINK @loop\n");
  for (int i = 1; i <= 9; i++)
    fuzz_scratch::write_file(game + "l" + std::to_string(i), "LINK @l" + std::to_string(i + 1) + "\n");
  fuzz_scratch::write_file(game + "l10", "LINK  @a.ppm \n");
  fuzz_scratch::write_file(game + "anim.seq", "ANIM1 3 2 2 1\n0 1 0\n" + z7_file(2, 2, 9) + "PNG @c.png\n");
  tex_settings = {0, 0, 262144, 0};
  fuzz_gl::install();
}

// Frees everything the input loaded; every texture must go with it.
inline void finish() {
  tex_flush(1);
  if (tex_entry_count() || tex_anim_count() || fuzz_gl::live_count())
    abort();
  tex_generation = 0;
  tex_bytes_total = 0;
}

}  // namespace fuzz_tex
