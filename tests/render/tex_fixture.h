// Texture tests run on a real context of each kind (desktop core and ES
// 3.0) under Xvfb, with the search folders pointed at a temporary tree and
// the registry's settings and counters at their start values.
#pragma once

#include "core/paths.h"
#include "gl_fixture.h"
#include "image_fixtures.h"
#include "render/image_mip.h"
#include "render/tex.h"
#include "render/tex_anim.h"
#include "render/tex_upload.h"

#include <string>
#include <vector>

class TexFixture : public GLFixture {
 protected:
  image_dir dir;  // before SetUp: the search folders are built on first use
  void(GL_APIENTRY *GetTexParameteriv)(GLenum, GLenum, GLint *) = nullptr;
  void(GL_APIENTRY *GetTexParameterfv)(GLenum, GLenum, GLfloat *) = nullptr;
  GLboolean(GL_APIENTRY *IsTexture)(GLuint) = nullptr;

  void SetUp() override {
    search_folders_free();  // "@" names look in this test's tree
    GLFixture::SetUp();
    if (HasFatalFailure()) return;
    GetTexParameteriv = (decltype(GetTexParameteriv))velk_get_proc(ctx, "glGetTexParameteriv");
    GetTexParameterfv = (decltype(GetTexParameterfv))velk_get_proc(ctx, "glGetTexParameterfv");
    IsTexture = (decltype(IsTexture))velk_get_proc(ctx, "glIsTexture");
    ASSERT_TRUE(GetTexParameteriv && GetTexParameterfv && IsTexture);
    tex_settings = {0, 0, 262144, 0};
    tex_generation = 0;
    tex_bytes_total = 0;
  }

  void TearDown() override {
    if (ctx) tex_flush(1);
    GLFixture::TearDown();
  }

  int es() const { return GetParam().es; }

  // A file in the game-data folder, found as "@" + name.
  void data_file(const std::string &name, const std::string &bytes) { fixture::write_file(dir.data + name, bytes); }

  GLint tex_param(GLuint id, GLenum pname) {
    GLint v = -1;
    qzglBindTexture(GL_TEXTURE_2D, id);
    gl_queue_run();
    GetTexParameteriv(GL_TEXTURE_2D, pname, &v);
    qzglBindTexture(GL_TEXTURE_2D, 0);
    return v;
  }

  // One level of a texture read back as RGBA through a framebuffer (works
  // on both context kinds); empty when the level cannot be attached, which
  // is how a missing level shows.
  std::vector<uint8_t> read_level(GLuint id, int level, int w, int h) {
    GLuint fbo = 0;
    qzglGenFramebuffers(1, &fbo);
    qzglBindFramebuffer(GL_FRAMEBUFFER, fbo);
    qzglFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, id, level);
    std::vector<uint8_t> px;
    if (qzglCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
      px.resize((size_t)w * h * 4);
      qzglPixelStorei(GL_PACK_ALIGNMENT, 1);
      qzglReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    }
    qzglBindFramebuffer(GL_FRAMEBUFFER, target_fbo);
    qzglDeleteFramebuffers(1, &fbo);
    return px;
  }

  // A chain's level as RGBA bytes, for comparing with read_level.
  static std::vector<uint8_t> level_rgba(const uint8_t *chain, int w, int h, int channels, int level) {
    const uint8_t *p = chain;
    for (int i = 0; i < level; i++) {
      p += (size_t)w * h * channels;
      img_mip_next_size(&w, &h);
    }
    std::vector<uint8_t> out;
    for (int i = 0; i < w * h; i++)
      for (int c = 0; c < 4; c++) out.push_back(c < channels ? p[i * channels + c] : 255);
    return out;
  }
};

// An RGB or RGBA chain with every level filled from a level-0 pattern.
inline std::vector<uint8_t> test_chain(int w, int h, int channels, uint32_t seed, int noise = 1) {
  std::vector<uint8_t> block(img_mip_chain_bytes(w, h, channels));
  uint32_t x = seed * 2654435761u + 7;
  for (size_t i = 0; i < (size_t)w * h * channels; i++) {
    x = x * 1103515245u + 12345u;
    block[i] = noise ? (uint8_t)(x >> 16) : (uint8_t)(seed + i % channels * 40);
  }
  img_build_mips(block.data(), w, h, channels);
  return block;
}

// A 4-channel or 3-channel PNG of a test chain's level 0.
inline std::string test_png(int w, int h, int channels, uint32_t seed, int noise = 1) {
  std::vector<uint8_t> block = test_chain(w, h, channels, seed, noise);
  block.resize((size_t)w * h * channels);
  return fixture_png_bytes(fixture_png_rgb(w, h, channels, block));
}
