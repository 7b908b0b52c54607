// A window with a current context of one kind (desktop core or ES 3.0),
// the GL layer started on it and an offscreen RGBA8 target to draw into
// and read back. Every TEST runs in its own process, so each makes its own.
#pragma once

#include "core/console.h"
#include "platform/velk.h"
#include "render/gl.h"
#include "render/gl_procs.h"
#include "render/gl_shaders.h"
#include "render/imm.h"
#include "render/model.h"
#include "render/tex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

struct gl_context_kind {
  const char *name;
  const char *options;
  int es;
};

// 3.2 is the first desktop version with a core profile: asking for 3.1
// gets whatever the driver likes, often a compatibility context, which
// would let fixed-function leftovers pass unnoticed.
inline const gl_context_kind gl_context_kinds[] = {
    {"Core", "[glmajor:3][glminor:2][glcore:yes]", 0},
    {"ES30", "[gles:yes][glmajor:3][glminor:0]", 1},
};

inline void PrintTo(const gl_context_kind &k, std::ostream *os) { *os << k.name; }

inline std::string gl_kind_name(const ::testing::TestParamInfo<gl_context_kind> &info) { return info.param.name; }

// Entry points the game never calls but the tests read state with.
struct gl_test_procs {
  void(GL_APIENTRY *GetUniformfv)(GLuint program, GLint location, GLfloat *params);
  void(GL_APIENTRY *GetUniformiv)(GLuint program, GLint location, GLint *params);
  void(GL_APIENTRY *GetIntegerv)(GLenum pname, GLint *data);
  void(GL_APIENTRY *GetBooleanv)(GLenum pname, GLboolean *data);
  GLboolean(GL_APIENTRY *IsEnabled)(GLenum cap);
};

struct rgba {
  int r, g, b, a;
};

class GLFixture : public ::testing::TestWithParam<gl_context_kind> {
 protected:
  static constexpr int W = 128, H = 128;
  velk_context *ctx = nullptr;
  std::string log_path;
  gl_test_procs t{};
  GLuint target_texture = 0, target_fbo = 0;

  void SetUp() override {
    // Death tests re-run the test in a fresh process, which makes its own
    // window, rather than fork one holding a live X connection.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    log_path = "/tmp/torvale_gl_test_" + std::to_string(getpid()) + ".log";
    setenv("VELK_LOGFILE", log_path.c_str(), 1);
    velk_log_restart();  // the test before closed its log for the rest of the run
    // The console as a program starts: messages are counted from line 0.
    console_clear();
    console_lines.write_index = 0;
    setenv("VELK_OPTIONS", GetParam().options, 1);
    velk_options_reset();
    velk_set_gl_version(3, 1, VELK_GL_CORE);
    ctx = velk_create_gl_window("Torvale GL test", 160, 160, 32, 0, 24, 0, 0);
    ASSERT_NE(ctx, nullptr) << velk_last_error();
    gl_init(ctx);
    imm_color(1, 1, 1, 1);  // a new context's current colour, whatever the test before left
    ASSERT_TRUE(gl_version_sufficient()) << gl_version_text;
    ASSERT_EQ(gl_is_es, GetParam().es) << gl_version_text;
    ASSERT_TRUE(gl_build_shaders());
    t.GetUniformfv = (decltype(t.GetUniformfv))velk_get_proc(ctx, "glGetUniformfv");
    t.GetUniformiv = (decltype(t.GetUniformiv))velk_get_proc(ctx, "glGetUniformiv");
    t.GetIntegerv = (decltype(t.GetIntegerv))velk_get_proc(ctx, "glGetIntegerv");
    t.GetBooleanv = (decltype(t.GetBooleanv))velk_get_proc(ctx, "glGetBooleanv");
    t.IsEnabled = (decltype(t.IsEnabled))velk_get_proc(ctx, "glIsEnabled");
    ASSERT_TRUE(t.GetUniformfv && t.GetUniformiv && t.GetIntegerv && t.GetBooleanv && t.IsEnabled);
    make_target();
    qzglViewport(0, 0, W, H);
    qzglClearColor(0, 0, 0, 0);
    qzglClear(GL_COLOR_BUFFER_BIT);
  }

  void TearDown() override {
    if (ctx) {
      // The textures and models die with this context: the registries must
      // not hand their ids to the next test's context.
      tex_flush(1);
      model_flush(1);
      gl_delete_programs();
      velk_destroy_gl_window(ctx);
    }
    velk_log_close();
    remove(log_path.c_str());
  }

  void make_target() {
    qzglGenTextures(1, &target_texture);
    qzglBindTexture(GL_TEXTURE_2D, target_texture);
    qzglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    qzglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    qzglGenFramebuffers(1, &target_fbo);
    qzglBindFramebuffer(GL_FRAMEBUFFER, target_fbo);
    qzglFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_texture, 0);
    ASSERT_EQ(qzglCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
    qzglBindTexture(GL_TEXTURE_2D, 0);
  }

  // A w x h frame for pictures: nearest-filtered RGBA8 colour and 24-bit
  // depth textures on a frame buffer, left bound; fails when incomplete.
  static void make_depth_frame(int w, int h, GLuint *fbo, GLuint *colour, GLuint *depth) {
    qzglGenTextures(1, colour);
    qzglBindTexture(GL_TEXTURE_2D, *colour);
    qzglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    qzglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    qzglGenTextures(1, depth);
    qzglBindTexture(GL_TEXTURE_2D, *depth);
    qzglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    qzglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    qzglTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    qzglBindTexture(GL_TEXTURE_2D, 0);
    qzglGenFramebuffers(1, fbo);
    qzglBindFramebuffer(GL_FRAMEBUFFER, *fbo);
    qzglFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *colour, 0);
    qzglFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, *depth, 0);
    ASSERT_EQ(qzglCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
  }

  // The view matrix m (column-major) of a level camera at eye looking at
  // target (not straight above or below), with its unit side s, up u and
  // forward f in world space.
  static void look_at(const float eye[3], const float target[3], float m[16], float s[3], float u[3], float f[3]) {
    for (int k = 0; k < 3; k++)
      f[k] = target[k] - eye[k];
    float fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (int k = 0; k < 3; k++)
      f[k] /= fl;
    float sl = std::sqrt(f[2] * f[2] + f[0] * f[0]);
    s[0] = -f[2] / sl, s[1] = 0, s[2] = f[0] / sl;
    u[0] = s[1] * f[2] - s[2] * f[1], u[1] = s[2] * f[0] - s[0] * f[2], u[2] = s[0] * f[1] - s[1] * f[0];
    const float v[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, 0, 0, 0, 1};
    for (int k = 0; k < 16; k++)
      m[k] = v[k];
    m[12] = -(s[0] * eye[0] + s[1] * eye[1] + s[2] * eye[2]);
    m[13] = -(u[0] * eye[0] + u[1] * eye[1] + u[2] * eye[2]);
    m[14] = f[0] * eye[0] + f[1] * eye[1] + f[2] * eye[2];
  }

  std::string log_text() const {
    std::ifstream f(log_path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  static int count_of(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      n++;
    return n;
  }

  rgba pixel(int x, int y) {
    GLubyte p[4] = {0, 0, 0, 0};
    qzglReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
  }

  std::vector<GLubyte> image() {
    std::vector<GLubyte> px((size_t)W * H * 4);
    qzglPixelStorei(GL_PACK_ALIGNMENT, 1);
    qzglReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }

  // Pixel coordinates as drawing units: (0, 0) is the lower-left corner.
  void pixel_projection() {
    qzglMatrixMode(GL_PROJECTION);
    qzglLoadIdentity();
    qzglOrtho(0, W, 0, H, -1, 1);
    qzglMatrixMode(GL_MODELVIEW);
    qzglLoadIdentity();
  }

  GLint uniform_location(int slot, const char *name) {
    gl_queue_run();
    return gl_fn.GetUniformLocation(gl_program_id(slot), name);
  }

  std::vector<float> uniform_floats(int slot, const char *name, int n) {
    std::vector<float> v((size_t)n, NAN);
    GLint loc = uniform_location(slot, name);
    EXPECT_GE(loc, 0) << name;
    if (loc >= 0)
      t.GetUniformfv(gl_program_id(slot), loc, v.data());
    return v;
  }

  GLint uniform_int(int slot, const char *name) {
    GLint v = -12345;
    GLint loc = uniform_location(slot, name);
    EXPECT_GE(loc, 0) << name;
    if (loc >= 0)
      t.GetUniformiv(gl_program_id(slot), loc, &v);
    return v;
  }

  // A small texture from RGBA bytes, nearest filtering, clamped.
  GLuint make_texture(int w, int h, const std::vector<GLubyte> &rgba_bytes, GLenum filter = GL_NEAREST) {
    GLuint id = 0;
    qzglGenTextures(1, &id);
    qzglBindTexture(GL_TEXTURE_2D, id);
    qzglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)filter);
    qzglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)filter);
    qzglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    qzglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    qzglPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    qzglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba_bytes.data());
    return id;
  }

  // Binds a texture to a unit and leaves unit 0 active.
  void bind_unit(int unit, GLuint texture) {
    qzglActiveTexture(GL_TEXTURE0 + unit);
    qzglBindTexture(GL_TEXTURE_2D, texture);
    qzglActiveTexture(GL_TEXTURE0);
  }

  // A quad from (x0, y0) to (x1, y1) through the batch in one colour.
  static void imm_rect(float x0, float y0, float x1, float y1, float r, float g, float b, float a = 1) {
    imm_begin(GL_QUADS);
    imm_color(r, g, b, a);
    imm_texcoord(0, 0);
    imm_vertex2(x0, y0);
    imm_texcoord(1, 0);
    imm_vertex2(x1, y0);
    imm_texcoord(1, 1);
    imm_vertex2(x1, y1);
    imm_texcoord(0, 1);
    imm_vertex2(x0, y1);
    imm_end();
  }
};

#define GL_FIXTURE_KINDS(suite) \
  INSTANTIATE_TEST_SUITE_P(Contexts, suite, ::testing::ValuesIn(gl_context_kinds), gl_kind_name)

inline void expect_rgba_near(rgba got, rgba want, int tolerance, const char *what) {
  EXPECT_NEAR(got.r, want.r, tolerance) << what;
  EXPECT_NEAR(got.g, want.g, tolerance) << what;
  EXPECT_NEAR(got.b, want.b, tolerance) << what;
  EXPECT_NEAR(got.a, want.a, tolerance) << what;
}
