// Drawing bikes under Xvfb from the default data: a GL context with the
// game-data folder indexed (a scratch user folder beside it), ODE and the
// bike records started, the art loader on, a sky for the reflections and
// an offscreen frame of fw x fh pixels with depth, read back and written
// as PNG into the test output folder (test_output/bike/).
#pragma once

#include "render/gl_fixture.h"

#include "bike/bike.h"
#include "bike/bike_draw.h"
#include "bike/bike_load.h"
#include "bike/bike_pose.h"
#include "core/file_index.h"
#include "core/mem.h"
#include "core/text.h"
#include "core/paths.h"
#include "state/game_state.h"
#include "state/run_options.h"
#include "render/image_png.h"
#include "render/model.h"
#include "render/tex.h"
#include "terrain/sphere_set.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace bike_gl {

inline std::string output_dir() {
  std::string dir = std::string(TORVALE_BUILD_DIR) + "/test_output";
  mkdir(dir.c_str(), 0777);
  dir += "/bike";
  mkdir(dir.c_str(), 0777);
  return dir + "/";
}

// Triangles of a model's nearest level that the ordinary pass draws.
inline int lit_triangles(const model_record *m) {
  int n = 0;
  for (; m && m->material != MODEL_MATERIAL_REFLECTION; m = m->next_mesh)
    n += m->triangle_count;
  return n;
}

class fixture : public GLFixture {
 protected:
  // A test may set another frame size or view in its constructor.
  int FW = 320, FH = 240;
  double view_tan_y = std::tan(40 * M_PI / 360);  // half the view's height at 1 foot
  std::string user;
  GLuint frame_colour = 0, frame_depth = 0, frame_fbo = 0, sky = 0;
  float view[16];
  float eye[3] = {9.5f, 5.0f, -1.5f};

  void SetUp() override {
    GLFixture::SetUp();
    if (HasFatalFailure())
      return;
    user = "/tmp/torvale_bike_draw_" + std::to_string(getpid());
    std::filesystem::create_directories(user + "/Torvale");
    setenv("XDG_DATA_HOME", user.c_str(), 1);
    setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
    search_folders_free();
    file_index_build();
    static int started = dInitODE2(0);
    (void)started;
    game_state.world = dWorldCreate();
    bike_records_init();
    bike_art_enable();
    tex_settings = {0, 0, 262144, 0};
    model_settings = {1, 0, 1, 0};
    run_options.verbose = 0;
    model_light = {{0.42f, 0.45f, 0.52f}, {0.1f, 0.1f, 0.1f}, {1.0f, 0.95f, 0.86f}};
    make_frame();
    // A sky for the reflections: light above, darker toward the ground.
    std::vector<GLubyte> px(64 * 64 * 4);
    for (int y = 0; y < 64; y++)
      for (int x = 0; x < 64; x++) {
        float r = std::hypot(x - 31.5f, y - 31.5f) / 32;
        GLubyte *p = &px[(y * 64 + x) * 4];
        p[0] = (GLubyte)(200 - 120 * r);
        p[1] = (GLubyte)(215 - 110 * r);
        p[2] = (GLubyte)(240 - 90 * r);
        p[3] = 255;
      }
    sky = make_texture(64, 64, px, GL_LINEAR);
    game_state.sky_textures[5] = (int32_t)sky;
  }

  void TearDown() override {
    for (bike_record &b : bike_records)
      bike_free(&b);
    bike_art = nullptr;
    if (game_state.world)
      dWorldDestroy(game_state.world);
    game_state.world = nullptr;
    game_state.sky_textures[5] = 0;
    run_options.verbose = 0;
    if (ctx) {
      qzglFinish();
      if (frame_fbo) {
        qzglDeleteFramebuffers(1, &frame_fbo);
        qzglDeleteTextures(1, &frame_colour);
        qzglDeleteTextures(1, &frame_depth);
      }
      if (sky)
        qzglDeleteTextures(1, &sky);
      model_flush(1);
      tex_flush(1);
    }
    sphere_set_free_all();
    file_index_free();
    search_folders_free();
    std::error_code error;
    std::filesystem::remove_all(user, error);
    GLFixture::TearDown();
  }

  void make_frame() {
    make_depth_frame(FW, FH, &frame_fbo, &frame_colour, &frame_depth);
  }

  // The camera at eye looking at target, the sun's direction in eye space
  // for the lit program, the frame cleared to a sky blue, depth on.
  void begin(const float target[3]) {
    float m[16], s[3], u[3], f[3];
    look_at(eye, target, m, s, u, f);
    memcpy(view, m, sizeof view);
    qzglBindFramebuffer(GL_FRAMEBUFFER, frame_fbo);
    qzglViewport(0, 0, FW, FH);
    qzglClearColor(0.55f, 0.7f, 0.9f, 1);
    qzglDepthMask(GL_TRUE);
    qzglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    double near_plane = 0.5, top = near_plane * view_tan_y, right = top * FW / FH;
    qzglMatrixMode(GL_PROJECTION);
    qzglLoadIdentity();
    qzglFrustum(-right, right, -top, top, near_plane, 1000);
    qzglMatrixMode(GL_MODELVIEW);
    qzglLoadMatrixf(m);
    float sun[3] = {-0.62f, 0.62f, -0.48f};
    float sn = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    for (float &v : sun)
      v /= sn;
    float light[3] = {s[0] * sun[0] + s[1] * sun[1] + s[2] * sun[2], u[0] * sun[0] + u[1] * sun[1] + u[2] * sun[2],
                      -(f[0] * sun[0] + f[1] * sun[1] + f[2] * sun[2])};
    gl_use_program(GL_SLOT_NORM_SPEC_LIT);
    gl_set_light_position(light);
    const float no_fog[3] = {0, 0, 0};
    gl_set_fog_color(no_fog);
    gl_set_fog_density(0);
    // The environment turns with the view: eye-space reflections back
    // into the world.
    const float world_from_eye[9] = {s[0], u[0], -f[0], s[1], u[1], -f[1], s[2], u[2], -f[2]};
    gl_set_envmat(world_from_eye);
    gl_use_program(GL_SLOT_UNLIT);
    for (int k = 0; k < 3; k++)
      model_camera_position[k] = eye[k];
    qzglEnable(GL_DEPTH_TEST);
    qzglDepthFunc(GL_LEQUAL);
  }

  // The frame, rows bottom first; written as name.png ("_es" added on an
  // ES context) into the output folder when a name is given.
  std::vector<uint8_t> read_frame(const std::string &name) {
    gl_queue_run();
    qzglDisable(GL_DEPTH_TEST);
    std::vector<uint8_t> px((size_t)FW * FH * 4);
    qzglPixelStorei(GL_PACK_ALIGNMENT, 1);
    qzglReadPixels(0, 0, FW, FH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    if (!name.empty()) {
      std::vector<uint8_t> rgb((size_t)FW * FH * 3);
      for (size_t i = 0; i < (size_t)FW * FH; i++)
        memcpy(&rgb[i * 3], &px[i * 4], 3);
      EXPECT_TRUE(img_write_png_rgb((output_dir() + name + suffix() + ".png").c_str(), rgb.data(), FW, FH));
    }
    return px;
  }

  std::string suffix() const { return GetParam().es ? "_es" : ""; }

  bike_record *cr125() {
    bike_record *b = bike_create("cr125", 0, 1, "42", nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(b, nullptr);
    return b;
  }

  void expect_additive_blending() {
    const GLenum blend_src_rgb = 0x80C9, blend_dst_rgb = 0x80C8;
    GLint src = 0, dst = 0;
    t.GetIntegerv(blend_src_rgb, &src);
    t.GetIntegerv(blend_dst_rgb, &dst);
    EXPECT_TRUE(t.IsEnabled(GL_BLEND));
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dst, GL_ONE);
  }

  static int differs_from_sky(const uint8_t *p) {
    return std::abs(p[0] - 140) > 3 || std::abs(p[1] - 178) > 3 || std::abs(p[2] - 229) > 3;
  }
};

}  // namespace bike_gl
