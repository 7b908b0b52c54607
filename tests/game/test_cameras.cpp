// Cameras: projection extents, the "cameras" file, the key-frame path
// through its keys, the first-person eye with its gimbal and orientation
// trace, the chase camera (also straight above its centre), trackside
// aiming with the automatic field of view and switching.
#include "state/settings.h"
#include "core/console.h"
#include "core/stream.h"
#include "game/cameras.h"
#include "state/game_state.h"
#include "state/run_options.h"
#include "game/scene.h"
#include "terrain_sim/terrain_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const float PI = 3.14159265f;

void view_direction(const float *rotation, float *d) {
  d[0] = -rotation[2], d[1] = -rotation[5], d[2] = -rotation[8];
}

class Cameras : public ::testing::Test {
 protected:
  dBodyID body = nullptr;
  void SetUp() override {
    static int started = dInitODE2(0);
    (void)started;
    game_state.world = dWorldCreate();
    body = dBodyCreate(game_state.world);
    setting_fov.value = 110;
    setting_first_person_height.value = setting_first_person_angle.value = setting_first_person_gimbal.value = 0;
    setting_third_person_height.value = 5;
    setting_third_person_distance.value = 10;
    setting_rigid_camera.index = 0;
    run_options_reset();
    camera_gimbal_reset();
    cameras_reset();
    camera_current = -1;
    camera_auto_switch = 0;
    free_camera = {0, 0, 0, 0, 0, 0, 0, 90, 0};
    camera_keys.count = 0;
    game_state.current_tic = 0;
    game_state.terrain = nullptr;
  }
  void TearDown() override {
    dWorldDestroy(game_state.world);
    game_state.world = nullptr;
    game_state.first_lap_length = game_state.normal_lap_length = 0;
  }
  int read_cameras(const std::string &text, const terrain_record *terrain = nullptr) {
    stream *s = stream_open_memory(text.data(), text.size());
    int n = cameras_read(s, terrain);
    stream_close(s);
    return n;
  }
  static track_camera &cam(int i) { return ((track_camera *)track_cameras.data)[i]; }
  void pitch_body(float angle) {
    dMatrix3 R;
    dRFromAxisAndAngle(R, 1, 0, 0, angle);
    dBodySetRotation(body, R);
  }
};

TEST(CameraProjection, WideWindowsKeepTheVerticalExtentOf4To3) {
  struct extent_case {
    int w, h;
    float fov, tan_x, tan_y;
  } cases[] = {{1600, 900, 90, 1.3333333f, 0.75f}, {800, 800, 90, 1, 1}, {1024, 768, 60, 0.57735f, 0.4330127f}};
  for (const extent_case &c : cases) {
    float tx, ty;
    scene_view_extents(c.w, c.h, c.fov, &tx, &ty);
    EXPECT_NEAR(tx, c.tan_x, 1e-4) << c.w << "x" << c.h;
    EXPECT_NEAR(ty, c.tan_y, 1e-4) << c.w << "x" << c.h;
  }
}

TEST(CameraProjection, DepthLinearizeSpansTheClipPlanes) {
  lighting.near_plane = 0.25f, lighting.far_plane = 5000;
  EXPECT_NEAR(depth_linearize(0), 0, 1e-6);
  EXPECT_NEAR(depth_linearize(1), 1, 1e-6);
  // A point at distance z has window depth f (z - n) / (z (f - n)).
  double n = 0.25, f = 5000, z = 100;
  EXPECT_NEAR(depth_linearize((float)(f * (z - n) / (z * (f - n)))), (z - n) / (f - n), 1e-5);
}

TEST_F(Cameras, FileMapsGatesToTheNextCameraWithItsFov) {
  terrain_ptr ground = terrain_flat(4, 2);
  for (int i = 0; i < ground->side * ground->side; i++)
    ground->heights[i] = 10;
  const char *text =
      "gate 3 7\n"
      "fov -60\n"
      "addcamera 4 6 8\n"
      "  gate 5 x 9\n"
      "gatex 11\n"
      "autofovsize -12\n"
      "addcamera 1 2\n"      // two numbers: not a camera
      "addcamera 20 1 30\n"
      "gate 2000 12\n"       // out of range ends the line
      "gate 13\n";           // after the last camera: a camera that never exists
  ASSERT_EQ(read_cameras(text, ground.get()), 2);
  EXPECT_EQ(cam(0).x, 4);
  EXPECT_EQ(cam(0).y, 16) << "height above the ground";
  EXPECT_EQ(cam(0).fov, 60);
  EXPECT_EQ(cam(0).autofov_size, 0);
  EXPECT_EQ(cam(1).fov, 90) << "back to 90 after a camera";
  EXPECT_EQ(cam(1).autofov_size, 12);
  EXPECT_EQ(cam(1).y, 11);
  struct gate_case {
    int checkpoint, camera;
  } gates[] = {{3, 0}, {7, 0}, {5, 1}, {9, -1}, {11, -1}, {12, -1}, {13, 2}, {0, -1}};
  for (const gate_case &g : gates)
    EXPECT_EQ(camera_gate_map[g.checkpoint], g.camera) << g.checkpoint;
}

TEST_F(Cameras, NumbersThatAreNotFiniteAreRefusedWithAWarning) {
  terrain_ptr ground = terrain_flat(4, 2);
  for (int i = 0; i < ground->side * ground->side; i++)
    ground->heights[i] = 10;
  struct refused_case {
    const char *line;
  } cases[] = {{"addcamera nan 1 1"}, {"addcamera 1 inf 1"}, {"addcamera 1 1 -inf"},
               {"addcamera 1e39 1 1"},  // past the float range
               {"fov nan"},             {"autofovsize inf"}};
  for (const refused_case &c : cases) {
    std::string text = std::string("fov 45\nautofovsize 6\n") + c.line + "\naddcamera 4 6 8\n";
    ASSERT_EQ(read_cameras(text, ground.get()), 1) << c.line;
    EXPECT_EQ(cam(0).x, 4) << c.line;
    EXPECT_EQ(cam(0).fov, 45) << "the pending values stay: " << c.line;
    EXPECT_EQ(cam(0).autofov_size, 6) << c.line;
    int32_t i = (console_lines.write_index + CONSOLE_LINE_COUNT - 1) % CONSOLE_LINE_COUNT;
    EXPECT_EQ(std::string(console_lines.lines[i]).rfind(std::string("Warning: can't read 'cameras' line: ") + c.line, 0), 0u)
        << console_lines.lines[i];
  }
}

TEST_F(Cameras, DigitsAndAutomaticSwitchingChooseTheShownCamera) {
  read_cameras("addcamera 0 5 0\ngate 1\naddcamera 50 5 0\naddcamera 0 5 50\n");
  struct digit_case {
    int digit, shown;
  } digits[] = {{1, 0}, {2, 1}, {9, 2}, {0, -1}};
  for (const digit_case &d : digits) {
    camera_select_digit(d.digit);
    EXPECT_EQ(camera_current, d.shown) << d.digit;
  }
  // A rider heading for checkpoint 1 (map: camera 1).
  game_state.first_lap_length = 2, game_state.normal_lap_length = 3;
  const int lap[5] = {0, 1, 2, 100001, 0};
  memcpy(game_state.lap_gates, lap, sizeof lap);
  float target[3] = {50, 0, 40}, velocity[3] = {0, 0, 0};
  camera_controls dab = {0, 0, 0, 0, 1}, none = {};
  camera_trackside_tic(&none, 1, target, velocity);  // released first, whatever ran before
  ASSERT_EQ(camera_auto_switch, 0);
  camera_trackside_tic(&dab, 1, target, velocity);
  ASSERT_EQ(camera_auto_switch, 1);
  EXPECT_EQ(camera_current, -1) << "never leaves the free camera by itself";
  camera_trackside_tic(&dab, 1, target, velocity);
  EXPECT_EQ(camera_auto_switch, 1) << "toggles only as the control rises";
  camera_select_digit(1);
  camera_trackside_tic(&none, 1, target, velocity);
  EXPECT_EQ(camera_current, 1);
  // It looks straight at the rider at the switch.
  camera_pose pose;
  EXPECT_EQ(camera_trackside(&pose), 1);
  float d[3];
  view_direction(pose.rotation, d);
  float want[3] = {0, -5, 40};
  float n = std::sqrt(want[0] * want[0] + want[1] * want[1] + want[2] * want[2]);
  for (int i = 0; i < 3; i++)
    EXPECT_NEAR(d[i], want[i] / n, 1e-5) << i;
  // Passed 3: lap-list entry 100001, checkpoint 1 passed without a switch
  // point: camera 1 again.
  camera_select_digit(3);
  camera_trackside_tic(&none, 3, target, velocity);
  EXPECT_EQ(camera_current, 1);
  struct next_case {
    int passed, checkpoint;
  } next[] = {{3, 1}, {4, 0}, {5, 2}, {6, 1}, {-3, 0}, {1, 1}};
  for (const next_case &c : next)
    EXPECT_EQ(camera_next_checkpoint(c.passed), c.checkpoint) << c.passed;
}

TEST_F(Cameras, TrackingTurnsNoFasterThanTheRateLimit) {
  camera_auto_switch = 1;
  track_camera c = {0, 0, 0, 0, 0, 0, 0, 90, 0};
  camera_controls none = {};
  float target[3] = {100, 0, 0}, velocity[3] = {0, 0, 0};  // 90 degrees to the right
  float last_rate = 0;
  for (int i = 0; i < 64; i++) {
    camera_track_aim(&c, &none, target, velocity, 0);
    ASSERT_LE(std::fabs(c.yaw_rate - last_rate), PI / 128 + 1e-5) << "tic " << i;
    last_rate = c.yaw_rate;
  }
  EXPECT_GT(c.yaw, 0.1f) << "turning toward the target";
  // Manual: steering asks for 3 pi / 8 per second, reached at pi per second squared.
  camera_auto_switch = 0;
  track_camera m = {0, 0, 0, 0, 0, 0, 0, 90, 0};
  camera_controls right = {1, 0, 0, 0, 0};
  for (int i = 0; i < 48; i++)
    camera_track_aim(&m, &right, target, velocity, 0);
  EXPECT_NEAR(m.yaw_rate, 3 * PI / 8, 1e-4);
  EXPECT_NEAR(m.pitch_rate, 0, 1e-6);
}

TEST_F(Cameras, AutomaticFieldOfViewKeepsTheSizeFilled) {
  camera_auto_switch = 1;
  track_camera c = {0, 0, 0, 0, 0, 0, 0, 90, 12};
  camera_controls none = {};
  float target[3] = {0, 0, 100}, velocity[3] = {0, 0, 0};
  camera_track_aim(&c, &none, target, velocity, 1);
  EXPECT_NEAR(c.fov, 2 * std::atan2(12.0, 100.0) * 180 / M_PI, 1e-4);
  EXPECT_NEAR(c.yaw, 0, 1e-6);
  // Without a snap it closes in on a new size gradually.
  target[2] = 50;
  float before = c.fov;
  camera_track_aim(&c, &none, target, velocity, 0);
  float wanted = (float)(2 * std::atan2(12.0, 50.0) * 180 / M_PI);
  EXPECT_GT(c.fov, before);
  EXPECT_LT(c.fov, wanted);
  for (int i = 0; i < 2000; i++)
    camera_track_aim(&c, &none, target, velocity, 0);
  EXPECT_NEAR(c.fov, wanted, 1e-3);
}

// The free camera flies along its view: the throttle adds 80 ft/s a second
// less the decay of 60, the decay stops at 0 without reversing, the brake
// flies backward, and the camera never goes below 2 ft over the (here
// flat, height 0) ground. Its fov follows the "fov" setting every tic.
TEST_F(Cameras, FreeCameraFliesAlongItsViewAboveTheGround) {
  free_camera_speed = 0;
  free_camera.x = 10, free_camera.y = 6, free_camera.z = 20;
  free_camera.yaw = PI / 2;  // along +x
  setting_fov.value = 75;
  const float target[3] = {0, 0, 0}, still[3] = {0, 0, 0};
  camera_controls go = {}, none = {}, back = {};
  go.throttle = 1;
  back.front_brake = 1;
  double x = 10;
  for (int i = 1; i <= 10; i++) {
    camera_trackside_tic(&go, 0, target, still);
    EXPECT_NEAR(free_camera_speed, i * 20.0 / 128, 1e-4) << i;
    x += free_camera_speed / 128.0;
  }
  EXPECT_NEAR(free_camera.x, x, 1e-4);
  EXPECT_NEAR(free_camera.z, 20, 1e-4);
  EXPECT_FLOAT_EQ(free_camera.y, 6);
  EXPECT_EQ(free_camera.fov, 75);
  for (int i = 0; i < 4; i++)
    camera_trackside_tic(&none, 0, target, still);
  EXPECT_EQ(free_camera_speed, 0) << "the decay stops at rest";
  float at = free_camera.x;
  camera_trackside_tic(&none, 0, target, still);
  EXPECT_EQ(free_camera.x, at) << "at rest it stays";
  camera_trackside_tic(&back, 0, target, still);
  EXPECT_LT(free_camera_speed, 0);
  EXPECT_LT(free_camera.x, at);
  // Diving at the ground: held 2 ft above it.
  free_camera_speed = 0;
  free_camera.pitch = -PI / 4;
  for (int i = 0; i < 400; i++)
    camera_trackside_tic(&go, 0, target, still);
  EXPECT_NEAR(free_camera.y, 2, 1e-4);
  EXPECT_GT(free_camera_speed, 50);
  free_camera_speed = 0;
  // A stick's dab reaching 0.5 is a rise: automatic switching toggles once.
  camera_controls half = {};
  half.dab = 0.5f;
  camera_trackside_tic(&half, 0, target, still);
  EXPECT_EQ(camera_auto_switch, 1);
  camera_trackside_tic(&half, 0, target, still);
  EXPECT_EQ(camera_auto_switch, 1) << "held: no second toggle";
  camera_trackside_tic(&none, 0, target, still);
  camera_trackside_tic(&half, 0, target, still);
  EXPECT_EQ(camera_auto_switch, 0);
}

TEST_F(Cameras, KeyFramePathPassesThroughItsKeys) {
  const camera_key keys[] = {
      {0, 0, 0, 0, 0, 0, 1, 90, 100},
      {10, 2, 0, 0, 0.3826834f, 0, 0.9238795f, 60, 200},
      {10, 8, 20, 0, 0.7071068f, 0, 0.7071068f, 70, 500},
      {-5, 3, 30, 0, 0, 0, 1, 100, 600},
  };
  // Inserted out of order: kept sorted by tic.
  for (int i : {2, 0, 3, 1})
    ASSERT_TRUE(keycam_insert(&keys[i]));
  camera_pose pose;
  for (const camera_key &k : keys) {
    ASSERT_TRUE(keycam_pose(k.tic, &pose));
    EXPECT_NEAR(pose.position[0], k.x, 1e-4) << k.tic;
    EXPECT_NEAR(pose.position[1], k.y, 1e-4) << k.tic;
    EXPECT_NEAR(pose.position[2], k.z, 1e-4) << k.tic;
    EXPECT_NEAR(pose.fov, k.fov, 1e-4) << k.tic;
    float q[4] = {k.qx, k.qy, k.qz, k.qw}, r[9];
    camera_rotation_quat(q, r);
    for (int i = 0; i < 9; i++)
      EXPECT_NEAR(pose.rotation[i], r[i], 1e-4) << k.tic << " element " << i;
  }
  // Before the first and after the last key: those keys.
  keycam_pose(0, &pose);
  EXPECT_EQ(pose.position[0], 0);
  keycam_pose(9999, &pose);
  EXPECT_EQ(pose.position[0], -5);
  // Between keys the path is continuous: small steps, no jumps.
  float last[3];
  keycam_pose(100, &pose);
  memcpy(last, pose.position, sizeof last);
  for (int t = 101; t <= 600; t++) {
    keycam_pose(t, &pose);
    float step = std::hypot(pose.position[0] - last[0], pose.position[1] - last[1], pose.position[2] - last[2]);
    ASSERT_LT(step, 0.5f) << t;
    memcpy(last, pose.position, sizeof last);
  }
  // The identity quaternion looks along +z.
  float identity[4] = {0, 0, 0, 1}, r[9], d[3];
  camera_rotation_quat(identity, r);
  view_direction(r, d);
  EXPECT_NEAR(d[2], 1, 1e-6);
  // Deleting: out of range does nothing; in range moves the rest forward.
  keycam_delete_key(4);
  keycam_delete_key(-1);
  EXPECT_EQ(camera_keys.count, 4);
  keycam_delete_key(0);
  ASSERT_EQ(camera_keys.count, 3);
  EXPECT_EQ(((camera_key *)camera_keys.data)[0].tic, 200);
}

TEST_F(Cameras, KeyFramePathWithOneKeyOrKeysOfOneTic) {
  camera_key a = {1, 0, 0, 0, 0, 0, 1, 90, 50}, b = {2, 0, 0, 0, 0, 0, 1, 90, 50};
  keycam_insert(&a);
  camera_pose pose;
  for (int t : {0, 50, 1000}) {
    keycam_pose(t, &pose);
    EXPECT_EQ(pose.position[0], 1) << t;
  }
  keycam_insert(&b);
  keycam_pose(49, &pose);
  EXPECT_EQ(pose.position[0], 1);
  keycam_pose(50, &pose);
  EXPECT_EQ(pose.position[0], 2);
  // The path replaces the trackside camera while it is on.
  keycam_enabled = 1;
  game_state.current_tic = 10;
  EXPECT_EQ(camera_trackside(&pose), 0);
  EXPECT_EQ(pose.position[0], 1);
  keycam_enabled = 0;
}

// Runs fn with standard output and standard error going to files; their text.
template <typename F>
std::pair<std::string, std::string> capture(F fn) {
  fflush(stdout), fflush(stderr);
  char out_name[] = "/tmp/camout_XXXXXX", err_name[] = "/tmp/camerr_XXXXXX";
  int out = mkstemp(out_name), err = mkstemp(err_name);
  int saved_out = dup(1), saved_err = dup(2);
  dup2(out, 1), dup2(err, 2);
  fn();
  fflush(stdout), fflush(stderr);
  dup2(saved_out, 1), dup2(saved_err, 2);
  close(saved_out), close(saved_err);
  auto slurp = [](int fd) {
    std::string s;
    char block[4096];
    lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = read(fd, block, sizeof block)) > 0)
      s.append(block, (size_t)n);
    close(fd);
    return s;
  };
  std::pair<std::string, std::string> r = {slurp(out), slurp(err)};
  unlink(out_name), unlink(err_name);
  return r;
}

TEST_F(Cameras, OrientationTraceRisesByTheFrameStep) {
  print_orientation = 1;
  dBodySetPosition(body, 1, 2, 3);
  camera_pose pose;
  const int tics_per_frame = 128 / 32;  // --lock-fps 32
  auto run = [&] {
    for (int frame = 0; frame < 6; frame++) {
      game_state.current_tic = 1000 + frame * tics_per_frame;
      camera_first_person(body, 0, &pose);
    }
  };
  std::pair<std::string, std::string> text = capture(run);
  std::vector<double> times;
  size_t at = 0;
  while (at < text.first.size()) {
    size_t end = text.first.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    std::string line = text.first.substr(at, end - at + 1);
    double t, v[9];
    int used = 0;
    ASSERT_EQ(sscanf(line.c_str(), "t=%lf p0=%lf p1=%lf p2=%lf x0=%lf x1=%lf x2=%lf z0=%lf z1=%lf z2=%lf\n%n", &t, &v[0],
                     &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &used),
              10)
        << line;
    EXPECT_NEAR(v[0], 1, 1e-6) << "the eye: the body point at height 0";
    EXPECT_NEAR(v[1], 2.5, 1e-6);
    EXPECT_NEAR(v[2], 2.6, 1e-6);
    EXPECT_EQ(v[3], 1);  // right axis x
    EXPECT_EQ(v[8], 1);  // backward axis z
    times.push_back(t);
    at = end + 1;
  }
  ASSERT_EQ(times.size(), 6u);
  EXPECT_DOUBLE_EQ(times[0], 7.8125);
  for (size_t i = 1; i < times.size(); i++)
    EXPECT_DOUBLE_EQ(times[i] - times[i - 1], 0.03125) << i;
  EXPECT_EQ(text.second, "");
  char line[512];
  float eye[3] = {1, 2, 3}, right[3] = {1, 0, 0}, back[3] = {0, 0.5f, -0.25f};
  camera_orientation_line(line, sizeof line, 0.5, eye, right, back);
  EXPECT_STREQ(line, "t=0.500000 p0=1.000000 p1=2.000000 p2=3.000000 x0=1.000000 x1=0.000000 x2=0.000000 "
                     "z0=0.000000 z1=0.500000 z2=-0.250000\n");

  // While video frames stream through standard output the trace moves to
  // standard error.
  start_options.record_video = 1;
  text = capture(run);
  EXPECT_EQ(text.first, "");
  EXPECT_EQ(std::count(text.second.begin(), text.second.end(), '\n'), 6);
  EXPECT_EQ(text.second.rfind("t=7.968750 ", 0), std::string::npos);
  EXPECT_NE(text.second.find("t=7.968750 "), std::string::npos);
  print_orientation = 0;
}

TEST_F(Cameras, FirstPersonFollowsTheBodyOrLagsWithTheGimbal) {
  camera_pose pose;
  dBodySetLinearVel(body, 3, 4, 5);
  pitch_body(0.3f);
  camera_first_person(body, 7, &pose);
  const dReal *R = dBodyGetRotation(body);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++)
      EXPECT_NEAR(pose.rotation[3 * r + c], R[4 * r + c], 1e-6) << "gimbal 0: rigid, " << r << c;
  EXPECT_EQ(pose.viewed_slot, 7);
  EXPECT_EQ(game_state.camera_velocity[2], 5);

  // With the gimbal the pitch lags: a sudden pitch of 0.2 rad is mostly
  // not followed in the next tic, and decays over later tics.
  setting_first_person_gimbal.value = 100;
  pitch_body(0);
  game_state.current_tic = 10;
  camera_first_person(body, 7, &pose);
  pitch_body(0.2f);
  game_state.current_tic = 11;
  camera_first_person(body, 7, &pose);
  float d[3];
  view_direction(pose.rotation, d);
  float camera_pitch = std::asin(d[1]), body_pitch = 0.2f;  // the body looks up by 0.2 rad
  EXPECT_LT(camera_pitch, 0.02f) << "lagging behind the body";
  for (int t = 12; t < 12 + 128 * 3; t++) {
    game_state.current_tic = t;
    camera_first_person(body, 7, &pose);
  }
  view_direction(pose.rotation, d);
  EXPECT_NEAR(std::asin(d[1]), body_pitch, 1e-3) << "caught up after three seconds";
  // The rotation stays orthonormal.
  for (int a = 0; a < 3; a++)
    for (int b = 0; b < 3; b++) {
      float dot = 0;
      for (int r = 0; r < 3; r++)
        dot += pose.rotation[3 * r + a] * pose.rotation[3 * r + b];
      EXPECT_NEAR(dot, a == b ? 1 : 0, 1e-4) << a << b;
    }
}

TEST_F(Cameras, ChaseLooksAtTheCentreAndKeepsItsRotationStraightAbove) {
  start_options.chase_center[0] = 0, start_options.chase_center[1] = 2, start_options.chase_center[2] = 0;
  dBodySetPosition(body, 10, 0, 10);
  camera_pose pose;
  camera_chase(body, 1, &pose);  // at rest, facing -z: the camera stays at +z
  EXPECT_NEAR(pose.position[0], 10, 1e-5);
  EXPECT_NEAR(pose.position[1], 2 + 5, 1e-5);
  EXPECT_NEAR(pose.position[2], 20, 1e-5);
  float d[3];
  view_direction(pose.rotation, d);
  float want[3] = {0, -5, -10}, n = std::sqrt(125.0f);
  for (int i = 0; i < 3; i++)
    EXPECT_NEAR(d[i], want[i] / n, 1e-5) << i;
  EXPECT_EQ(game_state.camera_velocity[0], 0);
  float before[9];
  memcpy(before, pose.rotation, sizeof before);

  // The bike pointing straight up: no horizontal heading at all, so the
  // camera ends right above the centre; the last rotation stays.
  dMatrix3 upright = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0};
  dBodySetRotation(body, upright);
  camera_chase(body, 1, &pose);
  EXPECT_NEAR(pose.position[0], 10, 1e-6);
  EXPECT_NEAR(pose.position[2], 12, 1e-6) << "straight above the centre";
  for (int i = 0; i < 9; i++) {
    ASSERT_TRUE(std::isfinite(pose.rotation[i])) << i;
    EXPECT_EQ(pose.rotation[i], before[i]) << i;
  }
  // Fast motion takes over the heading: moving +x puts the camera at -x.
  pitch_body(0);
  dBodySetLinearVel(body, 40, 0, 0);
  camera_chase(body, 1, &pose);
  EXPECT_NEAR(pose.position[0], 0, 1e-4);
  EXPECT_NEAR(pose.position[2], 10, 1e-4);
  // Orbit mode: the controls move the camera around.
  chase_camera_reset();
  camera_controls c = {256, 1, 0, 128, 0};  // a quarter turn, nearer, one foot up
  camera_orbit_controls(&c);
  EXPECT_NEAR(chase_camera.orbit_angle, PI / 2, 1e-5);
  EXPECT_NEAR(chase_camera.orbit_distance, 10 - 1.0f / 64, 1e-6);
  EXPECT_NEAR(chase_camera.orbit_height, 6, 1e-6);
  camera_chase(body, 0, &pose);
  EXPECT_NEAR(pose.position[0], 10 + chase_camera.orbit_distance, 1e-4);
  chase_camera.orbit_distance = 0.26f;
  camera_orbit_controls(&c);
  EXPECT_EQ(chase_camera.orbit_distance, 0.25f);
}

}  // namespace
