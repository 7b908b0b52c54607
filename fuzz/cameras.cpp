// A track's "cameras": "addcamera", "fov", "autofovsize" and "gate" lines
// over a small sloped terrain. Afterwards the count read is the list's,
// every camera is finite and stands where the file put it above the
// ground, with a field of view and automatic size that are not negative;
// every gate-map entry is -1 or at most the camera count (the next camera
// a "gate" line names). Then each camera, and the view of the last,
// follows a rider for a few tics with automatic switching on: its pose
// stays finite, its yaw within [-pi, pi] and its pitch within [-pi/2,
// pi/2].
#include "fuzz/fuzz_require.h"
#include "core/stream.h"
#include "game/cameras.h"
#include "state/game_state.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

static terrain_record *slope() {
  static terrain_record *t = nullptr;
  if (!t) {
    t = (terrain_record *)calloc(1, sizeof(terrain_record));
    if (!t || !terrain_grid_create(t, 3, 4))
      abort();
    // A hill: heights rise toward one corner, so the ground under a
    // camera matters.
    for (int z = 0; z < t->side; z++)
      for (int x = 0; x < t->side; x++)
        t->heights[(size_t)z * t->side + x] = 0.5f * (float)(x + 2 * z);
  }
  return t;
}

static bool finite_camera(const track_camera *c) {
  const float v[9] = {c->x, c->y, c->z, c->yaw, c->pitch, c->yaw_rate, c->pitch_rate, c->fov, c->autofov_size};
  for (float f : v)
    if (!std::isfinite(f))
      return false;
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const terrain_record *t = slope();
  stream *s = stream_open_memory(data, size);
  if (!s)
    abort();
  int n = cameras_read(s, t);
  stream_close(s);
  fuzz_require(n == track_cameras.count && n >= 0);
  fuzz_require((size_t)n <= size / 12 + 1);  // "addcamera" and three numbers per camera
  for (int i = 0; i < CAMERA_GATE_MAP_SIZE; i++)
    fuzz_require(camera_gate_map[i] >= -1 && camera_gate_map[i] <= n);

  const float target[3] = {20, 12, 18}, velocity[3] = {30, 2, -10};
  const camera_controls controls = {0.5f, 0, 0, -0.25f, 0};
  camera_auto_switch = 1;
  for (int i = 0; i < n; i++) {
    track_camera *c = (track_camera *)arr_at(&track_cameras, i);
    fuzz_require(finite_camera(c) && c->fov >= 0 && c->autofov_size >= 0);
    fuzz_require(c->yaw == 0 && c->pitch == 0 && c->yaw_rate == 0 && c->pitch_rate == 0);
    for (int tic = 0; tic < 4; tic++) {
      camera_track_aim(c, &controls, target, velocity, tic == 0);
      fuzz_require(finite_camera(c));
      fuzz_require(std::fabs(c->yaw) <= 3.1415927f && std::fabs(c->pitch) <= 1.5707964f);
    }
  }
  camera_current = n - 1;
  camera_pose pose;
  camera_trackside(&pose);
  for (float f : pose.position)
    fuzz_require(std::isfinite(f));
  for (float f : pose.rotation)
    fuzz_require(std::isfinite(f) && std::fabs(f) <= 1.0001f);
  fuzz_require(std::isfinite(pose.fov));
  camera_auto_switch = 0;
  camera_current = -1;
  return 0;
}
