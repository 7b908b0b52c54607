// A stand-in OpenGL for the texture harnesses: no context, no driver.
// gl_init without a context fills every entry point with a do-nothing
// stand-in; the few a texture load depends on are replaced here. Uploads
// read every byte a level should hold (so a chain shorter than its sizes
// shows up under the address sanitizer), and texture names are tracked so
// that a texture left behind or deleted twice aborts.
#pragma once

#include "render/gl.h"
#include "render/gl_procs.h"
#include "fuzz/fuzz_images.h"
#include "render/image_mip.h"

#include <cstdint>
#include <cstdlib>
#include <set>

namespace fuzz_gl {

inline std::set<GLuint> &live() {
  static std::set<GLuint> names;
  return names;
}
inline GLuint next_name = 1;

inline void GL_APIENTRY gen_textures(GLsizei n, GLuint *out) {
  for (GLsizei i = 0; i < n; i++) {
    out[i] = next_name++;
    live().insert(out[i]);
  }
}

inline void GL_APIENTRY delete_textures(GLsizei n, const GLuint *names) {
  for (GLsizei i = 0; i < n; i++)
    if (names[i] && !live().erase(names[i]))
      abort();  // never made, or deleted already
}

inline size_t pixel_bytes(GLenum format) { return format == GL_RGBA ? 4 : format == GL_RGB ? 3 : 1; }

inline void touch(GLsizei w, GLsizei h, GLenum format, const void *pixels) {
  if (w < 1 || h < 1 || w > IMG_MAX_SIDE || h > IMG_MAX_SIDE)
    abort();
  if (!pixels)
    return;
  fuzz_check_block(pixels, (size_t)w * h * pixel_bytes(format));
}

inline void GL_APIENTRY tex_image(GLenum, GLint, GLint, GLsizei w, GLsizei h, GLint, GLenum format, GLenum,
                                  const void *pixels) {
  touch(w, h, format, pixels);
}

inline void GL_APIENTRY tex_sub_image(GLenum, GLint, GLint, GLint, GLsizei w, GLsizei h, GLenum format, GLenum,
                                      const void *pixels) {
  touch(w, h, format, pixels);
}

// Installs the stand-in (gl_init's default textures come out as 0).
inline void install() {
  gl_init(nullptr);
  gl_fn.GenTextures = gen_textures;
  gl_fn.DeleteTextures = delete_textures;
  gl_fn.TexImage2D = tex_image;
  gl_fn.TexSubImage2D = tex_sub_image;
}

// The textures made since install, still live.
inline size_t live_count() { return live().size(); }

}  // namespace fuzz_gl
