// The scene renderer on the default track, pixels read back: the flat
// "--fugly" clear, the sky box behind the course, the terrain's wire-frame
// lines, a tinted billboard and a statue where they stand, the radix sort
// against a plain sort, the depth-key clamp, the ghost fade, texture
// regrouping, and the frame counters.
#include "state/settings.h"
#include "track_gl_fixture.h"

#include "bike/autopilot_lines.h"
#include "game/billboard.h"
#include "game/cameras.h"
#include "game/lighting.h"
#include "game/overlay.h"
#include "state/run_options.h"
#include "game/scene.h"
#include "game/scene_billboards.h"
#include "game/scene_flaggers.h"
#include "game/scene_render.h"
#include "game/scene_statues.h"
#include "game/sky_draw.h"
#include "game/statue.h"
#include "state/wheel_log.h"
#include "render/font.h"
#include "render/model.h"
#include "render/tex.h"
#include "terrain/terrain_gl.h"
#include "terrain/terrain_draw.h"

#include <algorithm>
#include <numeric>

namespace {

// A camera at eye looking at target with world up.
void look_at(const float *eye, const float *target, float rotation[9]) {
  float back[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
  vec3_normalize(back);
  float right[3] = {back[2], 0, -back[0]};
  vec3_normalize(right);
  float up[3] = {back[1] * right[2] - back[2] * right[1], back[2] * right[0] - back[0] * right[2],
                 back[0] * right[1] - back[1] * right[0]};
  for (int r = 0; r < 3; r++) {
    rotation[3 * r + 0] = right[r];
    rotation[3 * r + 1] = up[r];
    rotation[3 * r + 2] = back[r];
  }
}

class SceneGL : public DefaultTrackGL {
 protected:
  float eye[3], target[3], rotation[9];

  void SetUp() override {
    DefaultTrackGL::SetUp();
    if (HasFatalFailure())
      return;
    run_options.fugly = 0;
    // Level distances as they start (an options test may have moved them).
    run_options.lod_scale = run_options_record{}.lod_scale;
    run_options.lod_bias = run_options_record{}.lod_bias;
    terrain.settings.wireframe = 0;
    scene_settings = scene_settings_record{};
    // Over the start straight, level enough that the top of the view is sky.
    float k = terrain.extent / 1024.0f;
    eye[0] = 250 * k, eye[2] = 935 * k;
    target[0] = 430 * k, target[2] = 880 * k;
    eye[1] = terrain_height_at(&terrain, eye[0], eye[2]) + 20;
    target[1] = terrain_height_at(&terrain, target[0], target[2]) + 8;
    look_at(eye, target, rotation);
  }
  void TearDown() override {
    run_options.fugly = 0;
    DefaultTrackGL::TearDown();
  }

  std::vector<uint8_t> render(const char *name) {
    EXPECT_NE(velk_begin_frame(ctx), nullptr);
    qzglClearColor(1, 0, 1, 1);
    qzglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_render(eye, rotation, 90, -1);
    std::vector<uint8_t> px = read_frame(name);
    velk_swap(ctx);
    return px;
  }

  // Window pixel (column, row from the top) of a world point, or -1s.
  void project(const float *p, int *col, int *row) {
    float d[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
    float x = 0, y = 0, z = 0;
    for (int i = 0; i < 3; i++) {
      x += rotation[3 * i + 0] * d[i];
      y += rotation[3 * i + 1] * d[i];
      z += rotation[3 * i + 2] * d[i];
    }
    *col = (int)lround((-x / z / game_state.view_tan_x + 1) / 2 * W);
    *row = H - 1 - (int)lround((-y / z / game_state.view_tan_y + 1) / 2 * H);
  }

  // A point on the ground d feet ahead along the view, a little aside.
  void ground_ahead(float d, float aside, float out[3]) {
    float f[3] = {-rotation[2], 0, -rotation[8]};
    vec3_normalize(f);
    out[0] = eye[0] + f[0] * d - f[2] * aside;
    out[2] = eye[2] + f[2] * d + f[0] * aside;
    out[1] = terrain_height_at(&terrain, out[0], out[2]);
  }
};

TEST_F(SceneGL, FuglyClearsTheTopRowsToTheFlatColour) {
  run_options.fugly = 1;
  std::vector<uint8_t> px = render("scene_fugly");
  for (int row = 0; row < 8; row++)
    for (int x = 0; x < W; x += 7) {
      const uint8_t *p = rgb_at(px, x, row);
      ASSERT_EQ(p[0], 50) << x << "," << row;
      ASSERT_EQ(p[1], 153) << x << "," << row;
      ASSERT_EQ(p[2], 204) << x << "," << row;
    }
}

TEST_F(SceneGL, WithoutFuglyTheTopRowsCarryTheSky) {
  std::vector<uint8_t> px = render("scene_sky");
  // The sky alone from the same rotation, for comparison.
  ASSERT_NE(velk_begin_frame(ctx), nullptr);
  scene_set_projection(W, H, 90);
  float m[16];
  sky_view_matrix(rotation, m);
  qzglLoadMatrixf(m);
  gl_use_program(GL_SLOT_UNLIT);
  qzglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  qzglEnable(GL_DEPTH_TEST);
  qzglDepthFunc(GL_ALWAYS);
  sky_draw_box();
  std::vector<uint8_t> sky = read_frame("scene_sky_alone");
  velk_swap(ctx);
  int flat = 0;
  for (int row = 0; row < 8; row++)
    for (int x = 0; x < W; x += 5) {
      const uint8_t *p = rgb_at(px, x, row), *s = rgb_at(sky, x, row);
      for (int c = 0; c < 3; c++)
        ASSERT_NEAR(p[c], s[c], 12) << x << "," << row << " channel " << c;
      flat += p[0] == 50 && p[1] == 153 && p[2] == 204;
    }
  EXPECT_LT(flat, 10) << "the top rows are the fugly colour, not the sky";
  // A daylight sky: bright, and bluer than it is red.
  const uint8_t *top = rgb_at(px, W / 2, 2);
  EXPECT_GT(top[0] + top[1] + top[2], 300);
  EXPECT_GT(top[2], top[0]);
  // The course is below the horizon: the bottom rows are not sky.
  const uint8_t *ground = rgb_at(px, W / 2, H - 4), *above = rgb_at(sky, W / 2, H - 4);
  EXPECT_GT(std::abs(ground[0] - above[0]) + std::abs(ground[1] - above[1]) + std::abs(ground[2] - above[2]), 30);
}

TEST_F(SceneGL, TerrainWireframeDrawsLinesOverTheGround) {
  std::vector<uint8_t> solid = render("scene_solid");
  terrain.settings.wireframe = 1;
  std::vector<uint8_t> wire = render("scene_wireframe");
  terrain.settings.wireframe = 0;
  // The lower half is ground: the wire frame darkens many of its pixels.
  int darker = 0, total = 0;
  for (int row = H / 2 + 20; row < H; row += 2)
    for (int x = 0; x < W; x += 2, total++) {
      const uint8_t *a = rgb_at(solid, x, row), *b = rgb_at(wire, x, row);
      if (b[0] + b[1] + b[2] + 60 < a[0] + a[1] + a[2])
        darker++;
    }
  EXPECT_GT(darker, total / 50) << "no wire-frame lines";
  EXPECT_LT(darker, total * 9 / 10) << "the ground is gone";
}

TEST_F(SceneGL, TintedBillboardShowsWhereItStands) {
  float foot[3];
  ground_ahead(40, 0, foot);
  int32_t i = billboard_add(foot[0], 0, foot[2], 6, 0.5f, "#ff2000#@colors/white.png");
  ASSERT_GE(i, 0);
  ASSERT_NE(billboard_at(i)->texture, 0);
  std::vector<uint8_t> px = render("scene_billboard");
  float middle[3] = {foot[0], foot[1] + 3, foot[2]};
  int col, row;
  project(middle, &col, &row);
  ASSERT_TRUE(col > 0 && col < W && row > 0 && row < H) << col << "," << row;
  const uint8_t *p = rgb_at(px, col, row);
  EXPECT_GT(p[0], 200);
  EXPECT_LT(p[1], 60);
  EXPECT_LT(p[2], 30);
  EXPECT_GE(render_stats.billboards, 1);
  EXPECT_GE(render_counters.texture_binds, 1);
  // Well above its top the frame shows no tint.
  float over[3] = {foot[0], foot[1] + 14, foot[2]};
  project(over, &col, &row);
  const uint8_t *q = rgb_at(px, col, row);
  EXPECT_FALSE(q[0] > 200 && q[1] < 60 && q[2] < 30);
}

TEST_F(SceneGL, StatueShowsWhereItStands) {
  float foot[3];
  ground_ahead(50, 4, foot);
  std::vector<uint8_t> before = render("scene_no_statue");
  int32_t i = statue_add(foot[0], 1, foot[2], 0, "@front_wheel.zm", "@colors/white.png", nullptr);
  ASSERT_GE(i, 0);
  ASSERT_NE(statue_at(i)->model, nullptr);
  std::vector<uint8_t> after = render("scene_statue");
  EXPECT_GE(render_counters.models_drawn, 1);
  EXPECT_GT(render_counters.polygons, 0);
  float at[3] = {foot[0], foot[1] + 1, foot[2]};
  int col, row;
  project(at, &col, &row);
  ASSERT_TRUE(col > 3 && col < W - 3 && row > 3 && row < H - 3) << col << "," << row;
  // Around the statue's centre the frame changed; far from it, it did not.
  int changed = 0;
  for (int dy = -3; dy <= 3; dy++)
    for (int dx = -3; dx <= 3; dx++) {
      const uint8_t *a = rgb_at(before, col + dx, row + dy), *b = rgb_at(after, col + dx, row + dy);
      changed += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 30;
    }
  EXPECT_GT(changed, 20) << "no statue at " << col << "," << row;
  const uint8_t *a = rgb_at(before, 10, 10), *b = rgb_at(after, 10, 10);
  EXPECT_EQ(std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]), 0);
}

// Statues wholly outside the view are not drawn, and the frame is the one
// without them; one ahead still is.
TEST_F(SceneGL, StatuesOutsideTheViewAreNotDrawn) {
  // The first frames still bring the ground texture up to date.
  for (int i = 0; i < 3; i++)
    render("");
  std::vector<uint8_t> before = render("");
  int32_t drawn = render_counters.models_drawn;
  float behind[3], aside[3], ahead[3];
  ground_ahead(-40, 0, behind);
  ground_ahead(20, 200, aside);  // far beyond the 45 degrees to the side
  ground_ahead(50, 4, ahead);
  ASSERT_GE(statue_add(behind[0], 1, behind[2], 0, "@front_wheel.zm", "@colors/white.png", nullptr), 0);
  ASSERT_GE(statue_add(aside[0], 1, aside[2], 0, "@front_wheel.zm", "@colors/white.png", nullptr), 0);
  std::vector<uint8_t> outside = render("scene_statues_outside");
  EXPECT_EQ(render_counters.models_drawn, drawn) << "neither statue is drawn";
  ASSERT_EQ(before.size(), outside.size());
  int differ = 0;
  for (size_t i = 0; i < before.size(); i++)
    differ += std::abs((int)before[i] - (int)outside[i]) > 2;
  EXPECT_EQ(differ, 0) << "the frame is the one without them";
  ASSERT_GE(statue_add(ahead[0], 1, ahead[2], 0, "@front_wheel.zm", "@colors/white.png", nullptr), 0);
  render("");
  EXPECT_EQ(render_counters.models_drawn, drawn + 1) << "the statue ahead is drawn";
}

TEST_F(SceneGL, ModelDetailCutsFarStatues) {
  float foot[3];
  ground_ahead(25, 0, foot);
  int32_t i = statue_add(foot[0], 0, foot[2], 0, "@front_wheel.zm", "@colors/white.png", nullptr);
  ASSERT_GE(i, 0);
  statue *s = statue_at(i);
  double saved = setting_model_detail.value;
  struct cut_case {
    double detail;
    float distance;
    float result;
  } cases[] = {{10, 2001, 2000.0f * 2000.0f}, {10, 1999, 0}, {11, 2001, 0}, {50, 100000, 0}};
  for (const cut_case &c : cases) {
    setting_model_detail.value = c.detail;
    const float camera[3] = {s->x + c.distance, s->y, s->z};
    qzglMatrixMode(GL_MODELVIEW);
    EXPECT_EQ(statue_draw_instance(s, camera, 0), c.result) << c.detail << " at " << c.distance;
  }
  setting_model_detail.value = saved;
}

TEST_F(SceneGL, FacingStatueTurnsTowardAFarCamera) {
  float foot[3];
  ground_ahead(25, 0, foot);
  // Angle 4: faces the viewer from 2^4 = 16 feet on.
  int32_t i = statue_add(foot[0], 0, foot[2], 4, "@front_wheel.zm", "@colors/white.png", nullptr);
  ASSERT_GE(i, 0);
  statue *s = statue_at(i);
  ASSERT_FLOAT_EQ(s->facing_distance, 16);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float near_camera[3] = {s->x + 6, s->y, s->z + 8};  // 10 feet
  statue_draw_instance(s, near_camera, 0);
  for (int k = 0; k < 9; k++)
    EXPECT_EQ(s->orientation[k], identity[k]) << "within its facing distance it keeps its pose";
  const float far_camera[3] = {s->x + 60, s->y + 5, s->z + 80};
  statue_draw_instance(s, far_camera, 0);
  // Its +z axis (third column) points at the camera horizontally.
  const float cx = 0.6f, cz = 0.8f;
  const float want[9] = {cz, 0, cx, 0, 1, 0, -cx, 0, cz};
  for (int k = 0; k < 9; k++)
    EXPECT_NEAR(s->orientation[k], want[k], 1e-6) << k;
  // The turn stays when the camera comes near again.
  statue_draw_instance(s, near_camera, 0);
  EXPECT_NEAR(s->orientation[2], cx, 1e-6);
}

// ---------------------------------------------------------------- sorting

TEST_F(SceneGL, RadixSortOrdersKeysAsAPlainSortDoes) {
  game_state_record &g = game_state;
  arr_free(&g.billboards);
  arr_free(&g.billboard_keys);
  uint32_t x = 12345;
  std::vector<int32_t> keys;
  for (int i = 0; i < 3000; i++) {
    x = x * 1103515245u + 12345u;
    float along = (float)((int32_t)(x >> 8) % 40000) - 20000;  // beyond +-16384 too
    int32_t at = billboard_add(0, 0, 0, 1, 1, nullptr);
    ASSERT_GE(at, 0);
    billboard_at(at)->sort_key = scene_depth_key(along);
    keys.push_back(billboard_at(at)->sort_key);
  }
  int32_t n = (int32_t)keys.size();
  std::vector<int32_t> a(n), b(n);
  std::iota(a.begin(), a.end(), 0);
  for (int shift = 0; shift < 32; shift += 16) {
    billboard_sort_pass(b.data(), a.data(), n, shift);
    billboard_sort_pass(a.data(), b.data(), n, shift + 8);
  }
  std::vector<int32_t> plain(n);
  std::iota(plain.begin(), plain.end(), 0);
  std::stable_sort(plain.begin(), plain.end(), [&](int32_t p, int32_t q) { return keys[p] < keys[q]; });
  EXPECT_EQ(a, plain);
}

TEST(SceneKeys, DepthKeysAreClampedToTheKeyRange) {
  struct key_case {
    double d;
    int32_t key;
  } cases[] = {
      {0, 16777216},        {1.0 / 1024, 16777217},   {-16384, 0},         {-16384.5, 0},
      {-1e9, 0},            {16383.999, 33554430},    {16384, SCENE_KEY_MAX}, {1e12, SCENE_KEY_MAX},
      {-0.0001, 16777215},  {std::nan(""), 0},
  };
  for (const key_case &c : cases)
    EXPECT_EQ(scene_depth_key(c.d), c.key) << c.d;
  // Order is kept across the whole range: a far billboard never sorts
  // nearer than a near one.
  EXPECT_LT(scene_depth_key(-20000), scene_depth_key(-100));
  EXPECT_LT(scene_depth_key(100), scene_depth_key(20000));
}

TEST(SceneGhosts, FadeGrowsFromHalfToTheFullDistance) {
  struct fade_case {
    float d, F, fade;
  } cases[] = {
      {0, 10, 0},  {4.9f, 10, 0}, {5, 10, 0}, {7.5f, 10, 0.5f}, {10, 10, 1}, {50, 10, 1},
      // No fade distance: no fading (and no division by zero).
      {0, 0, 1},   {3, 0, 1},     {0, -4, 1},
  };
  for (const fade_case &c : cases)
    EXPECT_FLOAT_EQ(scene_ghost_fade(c.d, c.F), c.fade) << c.d << " of " << c.F;
}

// Four billboards along +x seen from z = -100 looking at +z: a, b, c, d with
// textures 1, 2, 1, 2. With no overlap, c joins a and d joins b.
TEST_F(SceneGL, RegroupingJoinsTexturesOnlyWhereNothingOverlaps) {
  game_state_record &g = game_state;
  arr_free(&g.billboards);
  arr_free(&g.billboard_keys);
  struct layout_case {
    const char *what;
    float xs[4];
    int32_t lookahead;
    std::vector<int32_t> order;
  } cases[] = {
      {"apart: grouped", {-30, -10, 10, 30}, 8, {0, 2, 1, 3}},
      {"lookahead 1: unchanged", {-30, -10, 10, 30}, 1, {0, 1, 2, 3}},
      {"lookahead 2: only neighbours", {-30, -10, 10, 30}, 2, {0, 1, 2, 3}},
      {"b overlaps c: c stays, d still joins b", {0, 0.5f, 1, 30}, 8, {0, 1, 3, 2}},
  };
  for (const layout_case &c : cases) {
    arr_free(&g.billboards);
    arr_free(&g.billboard_keys);
    for (int i = 0; i < 4; i++) {
      int32_t at = billboard_add(c.xs[i], 0, 0, 2, 1, nullptr);
      ASSERT_GE(at, 0);
      billboard_at(at)->texture = 1 + i % 2;
    }
    int32_t order[5] = {0, 1, 2, 3, -1};
    // The camera looks along +z from behind: the horizontal direction is
    // (back z, -back x) with back = (0, 0, -1).
    billboard_group_textures(order, 4, c.lookahead, 0, -100, -1, 0);
    EXPECT_EQ(std::vector<int32_t>(order, order + 4), c.order) << c.what;
    EXPECT_EQ(order[4], -1);
  }
}

TEST_F(SceneGL, BillboardsBehindOrAtTheCameraAreNotDrawn) {
  float ahead[3], behind[3];
  ground_ahead(30, 0, ahead);
  ground_ahead(-30, 0, behind);
  ASSERT_GE(billboard_add(ahead[0], 0, ahead[2], 3, 1, "@colors/white.png"), 0);
  ASSERT_GE(billboard_add(behind[0], 0, behind[2], 3, 1, "@colors/white.png"), 0);
  int32_t before = 0;
  for (int32_t i = 0; i < game_state.billboards.count; i++) {
    const billboard *b = billboard_at(i);
    before += b->texture && b->color[3];
  }
  int32_t drawn = scene_draw_billboards(eye, rotation, 1);
  EXPECT_GE(drawn, 1);
  EXPECT_LT(drawn, before) << "the billboard behind the camera was kept";
  const int32_t *buffer = (const int32_t *)game_state.billboard_keys.data;
  EXPECT_EQ(buffer[drawn], -1);
  for (int32_t j = 1; j < drawn; j++)
    EXPECT_LE(billboard_at(buffer[j - 1])->sort_key, billboard_at(buffer[j])->sort_key) << "not farthest first";
  // A camera looking straight down draws none.
  const float down[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  EXPECT_EQ(scene_draw_billboards(eye, down, 8), 0);
}

// ---------------------------------------------------------------- flares, labels, flaggers

TEST_F(SceneGL, SunFlareShowsOnlyWhenItsPixelIsBright) {
  ASSERT_GE(lens_flares.count, 1) << "the default track's sun flare";
  lens_flare *sun = (lens_flare *)lens_flares.data;
  ASSERT_NE(sun->kind, LENS_FLARE_POINT);
  float to_sun[3] = {sun->source[0], sun->source[1], sun->source[2]};
  vec3_normalize(to_sun);
  float toward[3] = {eye[0] + to_sun[0], eye[1] + to_sun[1], eye[2] + to_sun[2]};
  look_at(eye, toward, rotation);
  setting_lens_flare.index = 0;
  std::vector<uint8_t> plain = render("scene_sun_no_flare");
  EXPECT_EQ(sun->visibility, 0) << "flares off: not processed";
  setting_lens_flare.index = 1;
  std::vector<uint8_t> flared = render("scene_sun_flare");
  EXPECT_FLOAT_EQ(sun->visibility, 1) << "in the middle of the view, bright and far";
  EXPECT_NEAR(sun->screen[0], 0, 1e-3);
  EXPECT_NEAR(sun->screen[1], 0, 1e-3);
  // The glow brightens the sky around the sun.
  int brighter = 0;
  for (int dx = -70; dx <= 70; dx += 10) {
    const uint8_t *a = rgb_at(plain, W / 2 + dx, H / 2 + 40), *b = rgb_at(flared, W / 2 + dx, H / 2 + 40);
    brighter += b[0] + b[1] + b[2] > a[0] + a[1] + a[2] + 6;
  }
  EXPECT_GT(brighter, 5);
  // A dark board between the camera and the sun: the pixel is not bright.
  // Far enough that its sort key (taken at its foot, pushed back by its
  // width while it is among the first 2000) stays in front of the camera.
  float board[3] = {eye[0] + to_sun[0] * 40, 0, eye[2] + to_sun[2] * 40};
  float foot = eye[1] + to_sun[1] * 40 - 5;
  ASSERT_GE(billboard_add(board[0], foot - terrain_height_at(&terrain, board[0], board[2]), board[2], 10, 2,
                          "#202020#@colors/white.png"),
            0);
  render("scene_sun_hidden");
  EXPECT_EQ(sun->visibility, 0);
  // Facing away from the sun it is out of view.
  float away[3] = {eye[0] - to_sun[0], eye[1], eye[2] - to_sun[2]};
  look_at(eye, away, rotation);
  render("scene_sun_behind");
  EXPECT_EQ(sun->visibility, 0);
}

TEST_F(SceneGL, WheelLogLabelPointsAtItsPosition) {
  font_load_all();
  float at[3];
  ground_ahead(50, 0, at);
  at[1] += 1;
  float pointer[3] = {at[0], at[1] + 0.25f, at[2]};
  int col, row;
  std::vector<uint8_t> before = render("scene_no_label");
  wheel_log_add(at[0], at[1], at[2], "front: 0.5\nrear:\n0.25");
  std::vector<uint8_t> after = render("scene_label");
  wheel_log_clear();
  project(pointer, &col, &row);
  ASSERT_TRUE(col > 0 && col < W && row > 0 && row < H);
  const uint8_t *p = rgb_at(after, col, row), *q = rgb_at(before, col, row);
  EXPECT_GT(p[0] + p[1] + p[2], 3 * 235) << "the white bubble";
  EXPECT_LT(q[0] + q[1] + q[2], 3 * 235);
  // Below the logged point there is no bubble.
  float under[3] = {at[0], at[1] - 0.5f, at[2]};
  project(under, &col, &row);
  const uint8_t *u = rgb_at(after, col, row), *v = rgb_at(before, col, row);
  EXPECT_EQ(u[0] + u[1] + u[2], v[0] + v[1] + v[2]);
}

TEST_F(SceneGL, SuperDebugDrawsTheRacingLines) {
  ASSERT_NE(game_state.line_sections, nullptr) << "the default track's lines";
  ASSERT_GT(game_state.first_lap_sections, 0);
  // The lines fade with the squared distance: look along one from a few
  // feet above it. The bikes stay out (their own debug markers are white).
  const autopilot_line *line = nullptr;
  for (int32_t k = 0; k < game_state.first_lap_sections * AUTOPILOT_LINES_PER_SECTION && !line; k++)
    if (game_state.line_sections[k].points && game_state.line_sections[k].count > 12)
      line = &game_state.line_sections[k];
  ASSERT_NE(line, nullptr);
  const autopilot_point &from = line->points[2], &to = line->points[12];
  eye[0] = from.x, eye[1] = from.y + 4, eye[2] = from.z;
  target[0] = to.x, target[1] = to.y, target[2] = to.z;
  look_at(eye, target, rotation);
  bike_record *bikes[MAX_SLOTS];
  memcpy(bikes, game_state.bikes, sizeof bikes);
  memset(game_state.bikes, 0, sizeof game_state.bikes);
  std::vector<uint8_t> plain = render("scene_no_lines");
  run_options.verbose = 2;
  std::vector<uint8_t> lines = render("scene_racing_lines");
  run_options.verbose = 0;
  memcpy(game_state.bikes, bikes, sizeof bikes);
  int whiter = 0;
  for (int row = H / 2; row < H; row++)
    for (int x = 0; x < W; x++) {
      const uint8_t *a = rgb_at(plain, x, row), *b = rgb_at(lines, x, row);
      whiter += b[0] > a[0] + 10 && b[1] > a[1] + 10 && b[2] > a[2] + 10;
    }
  EXPECT_GT(whiter, 50) << "no white line strips over the course";
}

TEST(SceneFlaggers, BoardsFollowTheStartAndTheLaps) {
  struct start_case {
    double t;
    int32_t board;
  } starts[] = {{0, 0}, {5.09, 0}, {5.1, 1}, {5.39, 1}, {5.4, 2}, {5.99, 2}, {6, 3}, {7.99, 3}, {8, 4}, {100, 4}};
  for (const start_case &c : starts)
    EXPECT_EQ(start_flagger_board(c.t, 5, 2), c.board) << c.t;
  struct lap_case {
    int32_t n, L, halfway, board;
  } laps[] = {{5, 5, 3, 3}, {6, 5, 3, 3}, {4, 5, 3, 2}, {3, 5, 3, 1}, {2, 5, 3, 0}, {0, 5, 3, 0}, {0, 1, 1, 2}};
  for (const lap_case &c : laps)
    EXPECT_EQ(lap_flagger_board(c.n, c.L, c.halfway), c.board) << c.n << " of " << c.L;
  struct done_case {
    int32_t c, F, N, laps;
  } done[] = {{-1, 10, 8, 0}, {8, 10, 8, 0}, {9, 10, 8, 1}, {16, 10, 8, 1}, {17, 10, 8, 2}, {40, 10, 0, 0}};
  for (const done_case &c : done)
    EXPECT_EQ(flagger_laps_done(c.c, c.F, c.N), c.laps) << c.c;
}

}  // namespace
