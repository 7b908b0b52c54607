// Bikes drawn under Xvfb from the default data: a cr125 with its rider
// from a fixed camera matches the stored frame (tests/bike/golden) within
// 2 per channel and is written into the test output folder
// (test_output/bike/cr125_rider.png); drawing leaves the bodies as they
// were; the view types leave out what the rider's own eyes should not see;
// the super-debug markers show the followed line.
#include "render/gl_fixture.h"

#include "bike/bike.h"
#include "bike/bike_draw.h"
#include "bike/bike_load.h"
#include "bike/bike_pose.h"
#include "core/file_index.h"
#include "core/mem.h"
#include "core/text.h"
#include "core/paths.h"
#include "game/game_state.h"
#include "game/run_options.h"
#include "render/image_png.h"
#include "render/model.h"
#include "render/tex.h"
#include "terrain/sphere_set.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string output_dir() {
  std::string dir = std::string(TORVALE_BUILD_DIR) + "/test_output";
  mkdir(dir.c_str(), 0777);
  dir += "/bike";
  mkdir(dir.c_str(), 0777);
  return dir + "/";
}

// Triangles of a model's nearest level that the ordinary pass draws.
int lit_triangles(const model_record *m) {
  int n = 0;
  for (; m && m->material != MODEL_MATERIAL_REFLECTION; m = m->next_mesh)
    n += m->triangle_count;
  return n;
}

class BikeDrawGL : public GLFixture {
 protected:
  static constexpr int FW = 320, FH = 240;
  std::string user;
  GLuint frame_colour = 0, frame_depth = 0, frame_fbo = 0, sky = 0;
  float view[16];
  float eye[3] = {9.5f, 5.0f, -1.5f};

  void SetUp() override {
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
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
    double near_plane = 0.5, top = near_plane * std::tan(40 * M_PI / 360), right = top * FW / FH;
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

const float bike_centre[3] = {0, 3.1f, 3.55f};

TEST_P(BikeDrawGL, Cr125WithItsRiderMatchesTheStoredFrame) {
  bike_record *b = cr125();
  ASSERT_NE(b, nullptr);
  begin(bike_centre);
  bike_draw(b, BIKE_VIEW_OUTSIDE, eye);
  std::vector<uint8_t> px = read_frame("cr125_rider");

  // The bike and rider fill a good part of the frame, and the frame ends
  // with the state the drawing promises.
  int covered = 0;
  for (size_t i = 0; i < (size_t)FW * FH; i++)
    covered += differs_from_sky(&px[i * 4]);
  EXPECT_GT(covered, FW * FH / 8);
  EXPECT_EQ(gl_program_table.current, GL_SLOT_UNLIT);
  expect_additive_blending();

  std::string golden_path = std::string(TORVALE_SOURCE_DIR) + "/tests/bike/golden/cr125_rider" + suffix() + ".png";
  uint8_t *golden = nullptr;
  int w = 0, h = 0, channels = 0;
  char *info = nullptr;
  ASSERT_EQ(img_read_png(golden_path.c_str(), &golden, &w, &h, &channels, &info), 1)
      << golden_path << " (the frame drawn is in " << output_dir() << ")";
  mem_free(info);
  ASSERT_EQ(w, FW);
  ASSERT_EQ(h, FH);
  int worst = 0, off = 0;
  for (int y = 0; y < FH; y++)
    for (int x = 0; x < FW; x++) {
      const uint8_t *g = &golden[((size_t)(FH - 1 - y) * FW + x) * channels];
      const uint8_t *p = &px[((size_t)y * FW + x) * 4];
      for (int c = 0; c < 3; c++) {
        int d = std::abs(g[c] - p[c]);
        worst = std::max(worst, d);
        off += d > 2;
      }
    }
  mem_free(golden);
  EXPECT_LE(worst, 2) << off << " channel values off; the frame drawn is in " << output_dir();
}

TEST_P(BikeDrawGL, DrawingLeavesEveryBodyAsItWas) {
  bike_record *b = cr125();
  ASSERT_NE(b, nullptr);
  // A pose the lean-back acts on, moving, with a foot dabbing.
  dBodySetPosition(b->bodies[BIKE_RIDER], 0.1, 4.4, 3.4);
  dMatrix3 R;
  dRFromAxisAndAngle(R, 0.2, 1, 0.1, 0.3);
  dBodySetRotation(b->bodies[BIKE_RIDER], R);
  dBodySetLinearVel(b->bodies[BIKE_RIDER], 3, 0.5, -20);
  b->dab_blend = 0.7f;
  bike_rider_pose pose;
  bike_rider_pose_compute(b, &pose);
  ASSERT_GT(pose.lean, 0.1f) << "the case needs the lean-back";
  struct saved {
    dReal position[3], rotation[12], quaternion[4], velocity[3], spin[3];
  } before[BIKE_BODY_COUNT], after[BIKE_BODY_COUNT];
  auto save = [&](saved *s) {
    memset(s, 0, sizeof(saved) * BIKE_BODY_COUNT);
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
      memcpy(s[i].position, dBodyGetPosition(b->bodies[i]), sizeof s[i].position);
      memcpy(s[i].rotation, dBodyGetRotation(b->bodies[i]), sizeof s[i].rotation);
      memcpy(s[i].quaternion, dBodyGetQuaternion(b->bodies[i]), sizeof s[i].quaternion);
      memcpy(s[i].velocity, dBodyGetLinearVel(b->bodies[i]), sizeof s[i].velocity);
      memcpy(s[i].spin, dBodyGetAngularVel(b->bodies[i]), sizeof s[i].spin);
    }
  };
  save(before);
  float feet[2][3];
  memcpy(feet[0], b->left_foot, sizeof feet[0]);
  memcpy(feet[1], b->right_foot, sizeof feet[1]);
  begin(bike_centre);
  for (int view = 0; view < 3; view++)
    bike_draw(b, view, eye);
  read_frame("");
  save(after);
  EXPECT_EQ(memcmp(before, after, sizeof before), 0);
  EXPECT_EQ(memcmp(feet[0], b->left_foot, sizeof feet[0]), 0);
  EXPECT_EQ(memcmp(feet[1], b->right_foot, sizeof feet[1]), 0);
}

TEST_P(BikeDrawGL, ViewTypesLeaveOutWhatTheRidersEyesShouldNotSee) {
  bike_record *b = cr125();
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->frame_model && b->swingarm_model && b->rear_wheel_model && b->rider_model && b->rider_fp_model &&
              b->head_model && b->rider_plate_model);
  // Only the lit pass counts: the nearest levels, no reflections.
  model_settings.reflections = 0;
  model_settings.lod_bias = 1000;
  int frame = lit_triangles(b->frame_model), upper = lit_triangles(b->fork_upper_model),
      lower = lit_triangles(b->fork_lower_model), arm = lit_triangles(b->swingarm_model),
      front = lit_triangles(b->front_wheel_model), rear = lit_triangles(b->rear_wheel_model),
      rider = lit_triangles(b->rider_model), fp = lit_triangles(b->rider_fp_model), head = lit_triangles(b->head_model),
      sides = lit_triangles(b->side_plates_model), plate = lit_triangles(b->front_plate_model),
      back = lit_triangles(b->rider_plate_model);
  int bike = frame + upper + lower + front + sides + plate;
  struct {
    const char *what;
    int view, crash_timer, expected;
  } cases[] = {
      {"outside", 0, 0, bike + arm + rear + rider + head + back},
      {"first person, rider hidden", 1, 0, bike},
      {"first person, own body", 2, 0, bike + fp},
      {"first person, rider hidden, crashed", 1, 300, bike + arm + rear},
      {"first person, own body, crashed", 2, 300, bike + arm + rear + fp},
      {"outside, crashed", 0, 300, bike + arm + rear + rider + head + back},
  };
  begin(bike_centre);
  for (auto &c : cases) {
    b->crash_timer = c.crash_timer;
    render_counters.polygons = 0;
    bike_draw(b, c.view, eye);
    EXPECT_EQ(render_counters.polygons, c.expected) << c.what;
  }
  // Without a first-person body the ordinary one stands in.
  b->crash_timer = 0;
  b->rider_fp_model = nullptr;
  render_counters.polygons = 0;
  bike_draw(b, BIKE_VIEW_FIRST_PERSON_BODY, eye);
  EXPECT_EQ(render_counters.polygons, bike + rider);
  // With reflections on, the reflection meshes add to every part drawn.
  model_settings.reflections = 1;
  render_counters.polygons = 0;
  bike_draw(b, BIKE_VIEW_OUTSIDE, eye);
  EXPECT_GT(render_counters.polygons, bike + arm + rear + rider + head + back);
  read_frame("");
}

TEST_P(BikeDrawGL, ABikeWithoutModelsStillLeavesAdditiveBlending) {
  bike_record *b = cr125();
  ASSERT_NE(b, nullptr);
  bike_record bare = *b;
  bare.frame_model = bare.fork_upper_model = bare.fork_lower_model = bare.swingarm_model = nullptr;
  bare.front_wheel_model = bare.rear_wheel_model = bare.rider_model = bare.rider_fp_model = nullptr;
  bare.head_model = bare.side_plates_model = bare.front_plate_model = bare.rider_plate_model = nullptr;
  begin(bike_centre);
  render_counters.polygons = 0;
  bike_draw(&bare, BIKE_VIEW_OUTSIDE, eye);
  EXPECT_EQ(render_counters.polygons, 0);
  std::vector<uint8_t> px = read_frame("");
  int covered = 0;
  for (size_t i = 0; i < (size_t)FW * FH; i++)
    covered += differs_from_sky(&px[i * 4]);
  EXPECT_EQ(covered, 0);
  expect_additive_blending();
}

TEST_P(BikeDrawGL, SuperDebugMarksTheFollowedLine) {
  bike_record *b = cr125();
  ASSERT_NE(b, nullptr);
  // A line across the ground well ahead of the bike, seen from above;
  // point 2 is the current one, point 3 was recorded in the air.
  const autopilot_point points[5] = {
      {-8, 0, -40, 30, 0}, {-4, 0, -40, 30, 0}, {0, 0, -40, 30, 0}, {4, 0, -40, -30, 0}, {8, 0, -40, 30, 0}};
  for (const autopilot_point &p : points)
    arr_append(&b->path, &p);
  b->autopilot.path_index = 2;
  eye[0] = 0;
  eye[1] = 30;
  eye[2] = -39.9f;
  const float below[3] = {0, 0, -40};
  struct {
    int verbose;
    int markers;
  } cases[] = {{1, 0}, {2, 1}};
  for (auto &c : cases) {
    run_options.verbose = c.verbose;
    begin(below);
    bike_draw(b, BIKE_VIEW_OUTSIDE, eye);
    std::vector<uint8_t> px = read_frame(c.markers ? "line_markers" : "");
    // Pixels of the marker colours: white, blue-grey and grey tops.
    int white = 0, blue = 0, grey = 0;
    for (size_t i = 0; i < (size_t)FW * FH; i++) {
      const uint8_t *p = &px[i * 4];
      white += p[0] == 255 && p[1] == 255 && p[2] == 255;
      blue += std::abs(p[0] - 128) <= 1 && std::abs(p[1] - 128) <= 1 && p[2] == 255;
      grey += std::abs(p[0] - 128) <= 1 && std::abs(p[1] - 128) <= 1 && std::abs(p[2] - 128) <= 1;
    }
    if (c.markers) {
      EXPECT_GT(white, 50);
      EXPECT_GT(blue, 50);
      EXPECT_GT(grey, 3 * 50);
      EXPECT_LT(blue, grey);
      EXPECT_FALSE(t.IsEnabled(GL_BLEND)) << "the markers are drawn without blending";
    } else {
      EXPECT_EQ(white + blue + grey, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Contexts, BikeDrawGL, ::testing::ValuesIn(gl_context_kinds), gl_kind_name);

}  // namespace
