// The views of the frame loop on the default track, pixels read back: the
// chase camera behind a bike on the start straight, rider and bike in
// front of it (written as a PNG to look at), a screenshot taken by a synthesized key, a screenshot that
// cannot be written, and the pause key stopping the video frames.
#include "state/settings.h"
#include "track_gl_fixture.h"

#include "bike/bike.h"
#include "bike/bike_presence.h"
#include "core/console.h"
#include "core/mem.h"
#include "frontend/control_bindings.h"
#include "game/cameras.h"
#include "game/frame_loop.h"
#include "game/input_dispatch.h"
#include "game/overlay.h"
#include "state/run_options.h"
#include "game/scene_render.h"
#include "game/scene_views.h"
#include "render/gl.h"
#include "terrain/erode_queue.h"
#include "terrain/terrain_gl.h"
#include "terrain/terrain_pyramid.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ViewsGL : public DefaultTrackGL {
 protected:
  void SetUp() override {
    DefaultTrackGL::SetUp();
    if (HasFatalFailure())
      return;
    menu_screen = -1;
    paused = 0;
    run_options.fugly = 0;
    screenshot_number = 0;
    console_clear();
    control_bindings_reset();
    control_bindings_resolve_all(ctx);
    input_reset();
  }
  void TearDown() override {
    paused = 0;
    start_options.record_video = 0;
    for (int i = 0; i < MAX_SLOTS; i++)
      if (game_state.bikes[i])
        game_state.bikes[i] = nullptr;
    control_bindings_reset();
    input_reset();
    DefaultTrackGL::TearDown();
  }

  // A bike in slot 0 standing in the first starting gate, seen from its
  // chase camera.
  bike_record *bike_in_first_gate() {
    bike_record *b = bike_create("cr125", 0, 1, "7", nullptr, nullptr, nullptr, nullptr);
    if (!b)
      return nullptr;
    const float *p = game_state.gate_positions[0];
    bike_rotate(b, 0, 1, 0, game_state.gate_angles[0]);
    bike_translate(b, p[0], terrain_height_at(&terrain, p[0], p[2]) + 1.5f, p[2]);
    game_state.bikes[0] = b;
    game_state.slot_status[0] = SLOT_LOCAL;
    viewed_slot = 0;
    return b;
  }

  // Frames of the ground texture painted around the camera, as the game
  // paints them over its first second.
  void paint_ground(const float *at) {
    for (int i = 0; i < 3; i++)
      terrain.camera_pos[i] = at[i];
    for (int frame = 0; frame < 60; frame++) {
      terrain_lod_refresh(&terrain);
      terrain_texture_update(&terrain);
    }
  }

  void pass() { ASSERT_EQ(frame_loop_pass(ctx), 1); }
  // 1 when one of the console's lines is exactly text (the log file may be
  // shared with earlier tests of the process).
  static int console_said(const char *text) {
    for (const char *line : console_lines.lines)
      if (strncmp(line, text, strlen(text)) == 0 && (line[strlen(text)] == 0 || line[strlen(text)] == '\n'))
        return 1;
    return 0;
  }
  void key(int binding) {
    velk_event_post_now(ctx, (uint32_t)control_bindings[binding].event_code, 1);
    velk_event_post_now(ctx, (uint32_t)control_bindings[binding].event_code, 0);
  }
};

TEST_F(ViewsGL, ChaseCameraBehindABikeShowsTheCourseAndTheSky) {
  ASSERT_GT(game_state.gate_count, 0);
  bike_record *b = bike_in_first_gate();
  ASSERT_NE(b, nullptr);
  const dReal *p = dBodyGetPosition(bike_frame_body(b));
  const float at[3] = {(float)p[0], (float)p[1], (float)p[2]};
  paint_ground(at);
  ASSERT_NE(velk_begin_frame(ctx), nullptr);
  scene_render_chase(b, 1);
  std::vector<uint8_t> px = read_frame("chase_default_track");
  velk_swap(ctx);
  // The camera trails the bike, above it and above the ground.
  const float *e = game_state.camera.position;
  float dx = e[0] - at[0], dz = e[2] - at[2];
  EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 10, 1.5f) << "third_person_distance";
  EXPECT_GT(e[1], at[1]);
  EXPECT_GE(e[1], track_ground_height_smoothed(&terrain, e[0], e[2]) + 5 - 1e-3f);
  // The gate faces the course: the camera looks the way the bike does.
  const dReal *R = dBodyGetRotation(bike_frame_body(b));
  float forward[2] = {(float)-R[2], (float)-R[10]}, look[2] = {-game_state.camera.rotation[2], -game_state.camera.rotation[8]};
  EXPECT_GT(forward[0] * look[0] + forward[1] * look[1], 0.7f);
  // Sky above: bright and blue; the course below: darker ground colours.
  int sky = 0, ground = 0;
  for (int x = 0; x < W; x += 8) {
    const uint8_t *top = rgb_at(px, x, 4), *bottom = rgb_at(px, x, H - 5);
    sky += top[2] > top[0] && top[0] + top[1] + top[2] > 300;
    ground += bottom[2] < bottom[1] && bottom[0] + bottom[1] + bottom[2] < 450;
  }
  EXPECT_GT(sky, W / 8 * 9 / 10) << "the sky";
  EXPECT_GT(ground, W / 8 * 9 / 10) << "the course";
  EXPECT_EQ(game_state.camera_velocity[1], (float)dBodyGetLinearVel(bike_frame_body(b))[1])
      << "the listener moves with the bike after the view";
  // The same view without the bike: the rider and bike were in the middle
  // of the lower half.
  view_camera seen = game_state.camera;
  game_state.bikes[0] = nullptr;
  ASSERT_NE(velk_begin_frame(ctx), nullptr);
  scene_render(seen.position, seen.rotation, (float)setting_fov.value, -1);
  std::vector<uint8_t> empty = read_frame("chase_default_track_no_bike");
  velk_swap(ctx);
  int rider = 0;
  for (int row = H / 3; row < H * 3 / 4; row += 2)
    for (int x = W / 2 - 40; x < W / 2 + 40; x += 2) {
      const uint8_t *p = rgb_at(px, x, row), *q = rgb_at(empty, x, row);
      rider += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 40;
    }
  EXPECT_GT(rider, 200) << "no rider and bike in front of the chase camera";
  int elsewhere = 0;
  for (int x = 0; x < W; x += 4) {
    const uint8_t *p = rgb_at(px, x, 3), *q = rgb_at(empty, x, 3);
    elsewhere += p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
  }
  EXPECT_EQ(elsewhere, 0);
  bike_free(b);
}

// The rider camera from the saddle of a bike in the first gate: the eye
// on the rider body looking the bike's way, the sky above, the course
// ahead, and the bike's own front end in the lower middle of the view.
TEST_F(ViewsGL, RiderCameraSeesTheCourseOverTheBikesFrontEnd) {
  bike_record *b = bike_in_first_gate();
  ASSERT_NE(b, nullptr);
  dBodyID rider = bike_rider_body(b);
  const dReal *p = dBodyGetPosition(rider);
  const float at[3] = {(float)p[0], (float)p[1], (float)p[2]};
  paint_ground(at);
  setting_hide_rider.index = 0;
  ASSERT_NE(velk_begin_frame(ctx), nullptr);
  scene_render_first_person(rider, 0);
  std::vector<uint8_t> px = read_frame("rider_camera_default_track");
  velk_swap(ctx);
  const float *e = game_state.camera.position;
  float d = std::sqrt((e[0] - at[0]) * (e[0] - at[0]) + (e[1] - at[1]) * (e[1] - at[1]) + (e[2] - at[2]) * (e[2] - at[2]));
  EXPECT_LT(d, 2.5f) << "the eye rides on the rider body";
  const dReal *R = dBodyGetRotation(bike_frame_body(b));
  float forward[2] = {(float)-R[2], (float)-R[10]}, look[2] = {-game_state.camera.rotation[2], -game_state.camera.rotation[8]};
  EXPECT_GT(forward[0] * look[0] + forward[1] * look[1], 0.7f) << "looking the way the bike points";
  int sky = 0, course = 0;
  for (int x = 0; x < W; x += 8) {
    const uint8_t *top = rgb_at(px, x, 4), *low = rgb_at(px, x, H * 2 / 3);
    sky += top[2] > top[0] && top[0] + top[1] + top[2] > 300;
    course += low[2] < low[1] && low[0] + low[1] + low[2] < 450;
  }
  EXPECT_GT(sky, W / 8 * 9 / 10) << "the sky";
  EXPECT_GT(course, W / 8 / 2) << "the course ahead";
  // The same view without the bike: the front end filled the lower middle.
  view_camera seen = game_state.camera;
  game_state.bikes[0] = nullptr;
  ASSERT_NE(velk_begin_frame(ctx), nullptr);
  scene_render(seen.position, seen.rotation, (float)setting_fov.value, -1);
  std::vector<uint8_t> empty = read_frame("rider_camera_default_track_no_bike");
  velk_swap(ctx);
  int front = 0;
  for (int row = H * 3 / 4; row < H; row += 2)
    for (int x = W / 4; x < W * 3 / 4; x += 2) {
      const uint8_t *q = rgb_at(px, x, row), *r = rgb_at(empty, x, row);
      front += std::abs(q[0] - r[0]) + std::abs(q[1] - r[1]) + std::abs(q[2] - r[2]) > 40;
    }
  EXPECT_GT(front, 100) << "the bike's front end below the view";
  bike_free(b);
}

TEST_F(ViewsGL, TrackCameraAimedAtTheRiderSeesItOnTheCourse) {
  ASSERT_GT(track_cameras.count, 0) << "the default track's cameras file";
  bike_record *b = bike_in_first_gate();
  ASSERT_NE(b, nullptr);
  const dReal *p = dBodyGetPosition(bike_frame_body(b));
  const float at[3] = {(float)p[0], (float)p[1], (float)p[2]}, still[3] = {0, 0, 0};
  // The camera nearest the gate, snapped onto the rider.
  int32_t nearest = 0;
  float best = 1e30f;
  for (int32_t i = 0; i < track_cameras.count; i++) {
    const track_camera *c = (const track_camera *)arr_at(&track_cameras, i);
    float d = (c->x - at[0]) * (c->x - at[0]) + (c->z - at[2]) * (c->z - at[2]);
    if (d < best)
      best = d, nearest = i;
  }
  camera_current = nearest;
  camera_auto_switch = 1;
  camera_controls none = {};
  camera_track_aim((track_camera *)arr_at(&track_cameras, nearest), &none, at, still, 1);
  camera_auto_switch = 0;
  paint_ground(at);
  ASSERT_NE(velk_begin_frame(ctx), nullptr);
  EXPECT_EQ(scene_render_trackside(), 1) << "a track camera is shown";
  std::vector<uint8_t> px = read_frame("trackside_default_track");
  velk_swap(ctx);
  EXPECT_EQ(game_state.camera_velocity[0], 0);
  // The rider stands in the middle of the view: there the frame differs
  // from the same view without the bike.
  view_camera seen = game_state.camera;
  game_state.bikes[0] = nullptr;
  ASSERT_NE(velk_begin_frame(ctx), nullptr);
  scene_render(seen.position, seen.rotation, ((track_camera *)arr_at(&track_cameras, nearest))->fov, -1);
  std::vector<uint8_t> empty = read_frame("trackside_default_track_no_bike");
  velk_swap(ctx);
  int rider = 0;
  for (int row = H / 2 - 30; row < H / 2 + 30; row++)
    for (int x = W / 2 - 30; x < W / 2 + 30; x++) {
      const uint8_t *q = rgb_at(px, x, row), *r = rgb_at(empty, x, row);
      rider += std::abs(q[0] - r[0]) + std::abs(q[1] - r[1]) + std::abs(q[2] - r[2]) > 40;
    }
  EXPECT_GT(rider, 30);
  camera_current = -1;
  bike_free(b);
}

// A replayed rider beside the local one fades with its distance: at 7/8
// of the way from half to the whole ghost fade distance it is drawn with
// opacity 7/8 (the lit program cuts out what falls below 3/4); with a fade
// distance of 0 it is drawn whole.
TEST_F(ViewsGL, ReplayedRiderNearTheLocalOneIsAFadingGhost) {
  bike_record *local = bike_in_first_gate();
  ASSERT_NE(local, nullptr);
  bike_record *ghost = bike_create("cr125", 1, 0, "8", nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(ghost, nullptr);
  const dReal *p = dBodyGetPosition(bike_frame_body(local));
  const dReal *R = dBodyGetRotation(bike_frame_body(local));
  // 9.375 feet to the local bike's right (its body x axis).
  float side[3] = {(float)R[0], 0, (float)R[8]};
  vec3_normalize(side);
  bike_rotate(ghost, 0, 1, 0, game_state.gate_angles[0]);
  const dReal *q = dBodyGetPosition(bike_frame_body(ghost));
  bike_translate(ghost, (float)(p[0] - q[0]) + 9.375f * side[0], (float)(p[1] - q[1]),
                 (float)(p[2] - q[2]) + 9.375f * side[2]);
  game_state.bikes[1] = ghost;
  game_state.slot_status[1] = SLOT_REPLAYED;
  const float at[3] = {(float)p[0], (float)p[1], (float)p[2]};
  paint_ground(at);
  auto frame = [&](float fade_distance, const char *name) {
    setting_ghost_fade_distance.value = fade_distance;
    EXPECT_NE(velk_begin_frame(ctx), nullptr);
    scene_render_chase(local, 1);
    std::vector<uint8_t> px = read_frame(name);
    velk_swap(ctx);
    return px;
  };
  std::vector<uint8_t> whole = frame(0, "ghost_no_fading");
  std::vector<uint8_t> half = frame(10, "ghost_faded");
  game_state.bikes[1] = nullptr;
  std::vector<uint8_t> none = frame(10, "ghost_absent");
  setting_ghost_fade_distance.value = 10;
  // Where the whole ghost differs from the empty view, the faded one lies
  // between the two.
  int shown = 0, between = 0;
  for (int row = 0; row < H; row += 2)
    for (int x = 0; x < W; x += 2) {
      const uint8_t *w = rgb_at(whole, x, row), *h = rgb_at(half, x, row), *n = rgb_at(none, x, row);
      int dw = std::abs(w[0] - n[0]) + std::abs(w[1] - n[1]) + std::abs(w[2] - n[2]);
      if (dw < 90)
        continue;
      shown++;
      int dh = std::abs(h[0] - n[0]) + std::abs(h[1] - n[1]) + std::abs(h[2] - n[2]);
      int hw = std::abs(h[0] - w[0]) + std::abs(h[1] - w[1]) + std::abs(h[2] - w[2]);
      between += dh > 15 && hw > 15;
    }
  EXPECT_GT(shown, 100) << "the ghost is in view";
  EXPECT_GT(between, shown / 2) << "the ghost is neither whole nor gone";
  bike_free(ghost);
  bike_free(local);
}

TEST_F(ViewsGL, SynthesizedScreenshotKeyWritesTheWindowAsAPng) {
  frame_loop_start();
  pass();
  key(CONTROL_SCREENSHOT);
  pass();  // the key is dispatched in this pass's tics
  pass();  // and the next drawn frame is saved
  std::string file = dir.user + "screenshot001.png";
  uint8_t *pixels = nullptr;
  char *info = nullptr;
  int w = 0, h = 0, channels = 0;
  ASSERT_EQ(img_read_png("@screenshot001.png", &pixels, &w, &h, &channels, &info), 1) << file;
  mem_free(info);
  EXPECT_EQ(w, W);
  EXPECT_EQ(h, H);
  EXPECT_EQ(channels, 3);
  mem_free(pixels);
  EXPECT_TRUE(console_said("Saved \"screenshot001.png\""));
  EXPECT_EQ(screenshot_number, 2);

  // A screenshot whose file cannot be written says so.
  ASSERT_EQ(mkdir((dir.user + "screenshot002.png").c_str(), 0755), 0);
  key(CONTROL_SCREENSHOT);
  pass();
  pass();
  EXPECT_TRUE(console_said("Can't save \"screenshot002.png\""));
  EXPECT_FALSE(console_said("Saved \"screenshot002.png\""));
}

TEST_F(ViewsGL, PauseStopsTheVideoFrames) {
  std::string path = dir.root + "/video.ppm";
  fflush(stdout);
  int saved = dup(1);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  dup2(fd, 1);
  close(fd);
  start_options.record_video = 1;
  auto size = [&]() {
    fflush(stdout);
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1L;
  };
  const long frame = (long)strlen("P6\n640 480\n255\n") + (long)W * H * 3;
  frame_loop_start();
  pass();
  long one = size();
  key(CONTROL_PAUSE);
  pass();  // drawn before its tics paused the race
  long at_pause = size();
  int32_t tic = game_state.current_tic;
  for (int i = 0; i < 3; i++)
    pass();
  long while_paused = size();
  int32_t paused_tic = game_state.current_tic;
  key(CONTROL_PAUSE);
  pass();  // still paused while drawn; its tics resume the race
  pass();
  long after = size();
  start_options.record_video = 0;
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  EXPECT_EQ(one, frame);
  EXPECT_EQ(at_pause, 2 * frame);
  EXPECT_EQ(while_paused, at_pause) << "no video frames while paused";
  EXPECT_EQ(paused_tic, tic) << "no race tics while paused";
  EXPECT_EQ(after, 3 * frame);
  EXPECT_GT(game_state.current_tic, paused_tic);
}

// The overlay's render statistics read what the view counted: the
// terrain's triangles and decals, the renderer's model triangles, program
// and texture switches, the billboards drawn; the maxima are kept.
TEST_F(ViewsGL, OverlayRenderStatisticsShowTheViewsCountsAndKeepTheirMaxima) {
  bike_record *b = bike_in_first_gate();
  ASSERT_NE(b, nullptr);
  // The ground texture is painted a stage a frame, decals with it: some of
  // the first frames paint the start line's decals.
  int32_t decals = 0;
  for (int frame = 0; frame < 60; frame++) {
    scene_render_chase(b, 1);
    velk_swap(ctx);
    ASSERT_EQ(render_stats.decals, terrain.stat_decal_quads) << frame;
    decals = std::max(decals, render_stats.decals);
  }
  EXPECT_GT(decals, 0);
  EXPECT_EQ(render_stats.ground_polygons, terrain.stat_triangles);
  EXPECT_GT(render_stats.ground_polygons, 0);
  EXPECT_EQ(render_stats.decals, terrain.stat_decal_quads);
  EXPECT_GT(render_counters.polygons, 0) << "the bike in front of the chase camera";
  EXPECT_GT(render_counters.program_changes, 0);
  EXPECT_EQ(render_stats.texture_changes, render_counters.texture_binds);
  const int32_t seen[6] = {render_stats.ground_polygons, render_counters.polygons,    render_stats.billboards,
                           render_stats.decals,          render_stats.texture_changes, render_counters.program_changes};
  static const char *const labels[6] = {"Ground polygons", "Model polygons",  "Billboards",
                                        "Decals",          "Texture Changes", "Shader Changes"};
  int32_t before[6];
  memcpy(before, render_stats_max, sizeof before);

  char lines[OVERLAY_STATUS_MAX][OVERLAY_STATUS_CHARS];
  draw_fps = draw_time = draw_speed = 0;
  draw_render_stats = 1;
  ASSERT_EQ(overlay_status_lines(0, lines), 7);
  char want[OVERLAY_STATUS_CHARS];
  for (int k = 0; k < 6; k++) {
    snprintf(want, sizeof want, "%s - %d max=%d", labels[k], seen[k], std::max(before[k], seen[k]));
    EXPECT_STREQ(lines[k], want);
  }
  snprintf(want, sizeof want, "Erode buffered - %d", erode_queue.count);
  EXPECT_STREQ(lines[6], want);

  // A busier frame raises a maximum; a quieter one after it keeps it.
  render_stats.ground_polygons = render_stats_max[0] + 1000;
  overlay_status_lines(0, lines);
  int32_t peak = render_stats.ground_polygons;
  render_stats.ground_polygons = 3;
  overlay_status_lines(0, lines);
  snprintf(want, sizeof want, "Ground polygons - 3 max=%d", peak);
  EXPECT_STREQ(lines[0], want);
  draw_render_stats = 0;
  EXPECT_EQ(overlay_status_lines(0, lines), 0) << "switched off: no lines";
  bike_free(b);
}

}  // namespace
