/*
 * Works out where the view stands and how it is turned, for first-person, chase, trackside and
 * key-frame cameras, each as a camera_pose that camera_view_begin can put in force. Trackside
 * cameras come from a track's "cameras" text, whose "gate" lines tie checkpoints to cameras.
 * camera_trackside_tic switches, aims and moves them once a tic, and camera_trackside then reads
 * out the pose. Globals carry state between calls: the gimbal's axis, the last chase rotation, the
 * shown camera and the free camera's speed. Rotations are nine floats by rows, whose columns are
 * right, up and backward.
 */
#include "game/cameras.h"

#include "core/stream.h"
#include "game/billboard.h"
#include "state/game_state.h"
#include "game/input_dispatch.h"
#include "state/run_options.h"
#include "state/settings.h"
#include "platform/velk.h"
#include "render/model.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

growable_array track_cameras;
// Indexed by checkpoint, holding an index into track_cameras; cameras_reset sets every entry to
// -1, which means no camera.
int32_t camera_gate_map[CAMERA_GATE_MAP_SIZE];
// Index into track_cameras. With -1, or an index past the end, shown_camera falls back to the free
// camera.
int32_t camera_current = -1;
int32_t camera_auto_switch;
track_camera free_camera = {0, 0, 0, 0, 0, 0, 0, 90, 0};
float free_camera_speed;
growable_array camera_keys;
int32_t keycam_enabled;
// The identity rotation serves until camera_chase first finds a heading.
chase_camera_state chase_camera = {0, 10, 5, {1, 0, 0, 0, 1, 0, 0, 0, 1}};

namespace {

const double PI = 3.14159265358979323846;

// The gimbal's lagging backward axis and the time it was last set.
float gimbal_axis[3];
double gimbal_time;
// The dab control of the previous trackside tic (it toggles on the rise).
float last_dab;
// The pending "fov" and "autofovsize" values of the next "addcamera" line.
float pending_fov = 90, pending_autofov;

// The ground the cameras keep above; 0 without a terrain.
float camera_ground_height(const terrain_record *terrain, float x, float z) {
  return terrain ? terrain_height_at(terrain, x, z) : 0.0f;
}

float dot3(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross3(const float *a, const float *b, float *out) {
  // Built in r first, so out may be the same array as a or b.
  float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  memcpy(out, r, sizeof r);
}

// Scales v to length 1; a zero vector stays zero.
void normalise3(float *v) {
  // Summed in double: the square of 1e30 fits there but would overflow a float.
  double n = sqrt((double)v[0] * v[0] + (double)v[1] * v[1] + (double)v[2] * v[2]);
  if (n > 0)
    for (int i = 0; i < 3; i++)
      v[i] = (float)(v[i] / n);
}

// The rotation whose columns are right, up and backward.
void rotation_from_axes(const float *right, const float *up, const float *back, float *out) {
  for (int r = 0; r < 3; r++) {
    out[3 * r + 0] = right[r];
    out[3 * r + 1] = up[r];
    out[3 * r + 2] = back[r];
  }
}

// Column j of an ODE rotation (3 rows of 4).
void body_axis(const dReal *R, int j, float *out) {
  // The fourth number of each row is padding, so column 2 is R[2], R[6] and R[10].
  for (int r = 0; r < 3; r++)
    out[r] = (float)R[4 * r + j];
}

// Into (-pi, pi].
double wrap_pi(double a) {
  // fmod leaves a value within one turn of 0, so a single correction is enough: 3.5 pi becomes 1.5
  // pi, then -0.5 pi.
  a = fmod(a, 2 * PI);
  if (a > PI)
    a -= 2 * PI;
  else if (a <= -PI)
    a += 2 * PI;
  return a;
}

double clampd(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// Moves v toward 0 by step without crossing it.
double toward_zero(double v, double step) {
  // With step 0.2, 0.5 becomes 0.3 and 0.1 becomes 0. Callers pass the distance from a goal and
  // add the goal back, which approaches it without overshooting.
  if (v > 0)
    return v > step ? v - step : 0;
  return v < -step ? v + step : 0;
}

// Returns the stored record itself and not a copy, so what camera_track_aim changes lasts into the
// next tic.
track_camera *shown_camera() {
  if (camera_current >= 0 && camera_current < track_cameras.count)
    return (track_camera *)arr_at(&track_cameras, camera_current);
  return &free_camera;
}

void pose_from_track_camera(const track_camera *cam, camera_pose *out) {
  out->position[0] = cam->x, out->position[1] = cam->y, out->position[2] = cam->z;
  camera_rotation_yaw_pitch(cam->yaw, cam->pitch, out->rotation);
  out->fov = cam->fov;
  out->viewed_slot = -1;
}

void pose_from_key(const float *position, const float *q, float fov, camera_pose *out) {
  memcpy(out->position, position, 3 * sizeof(float));
  camera_rotation_quat(q, out->rotation);
  out->fov = fov;
  out->viewed_slot = -1;
}

// Cubic Hermite through p1 (f = 0) and p2 (f = 1) with tangents m1, m2.
float hermite(float p1, float p2, float m1, float m2, float f) {
  return p1 + m1 * f + (3 * (p2 - p1) - 2 * m1 - m2) * f * f + (2 * (p1 - p2) + m1 + m2) * f * f * f;
}

// The tangents at p1 and p2 from their neighbours, with e and g the
// neighbouring intervals relative to the interval p1..p2.
void tangents(float p0, float p1, float p2, float p3, float e, float g, float *m1, float *m2) {
  *m1 = e > 0 ? ((p1 - p0) / e + (p2 - p1)) / 2 : 0;
  *m2 = g > 0 ? ((p3 - p2) / g + (p2 - p1)) / 2 : 0;
}

// Accepts a decimal integer only when a blank or the end follows, so "12x" and "3.5" are refused.
// end and value are set only on success.
int whole_integer_word(const char *p, const char **end, long *value) {
  char *e;
  long v = strtol(p, &e, 10);
  if (e == p || (*e && *e != ' ' && *e != '\t' && *e != '\n' && *e != '\r'))
    return 0;
  *end = e;
  *value = v;
  return 1;
}

// A "gate" line: the word must start the line and be followed by blanks or
// the end; then each integer n maps checkpoint n to the next camera.
int read_gate_line(const char *line) {
  // Returns 1 for any line led by the word, even without a usable number. The first bad number
  // ends the line, but those before it keep their effect.
  const char *p = line + strspn(line, " \t\r\n");
  if (strncmp(p, "gate", 4) || (p[4] && !strchr(" \t\r\n", p[4])))
    return 0;
  p += 4;
  for (;;) {
    p += strspn(p, " \t\r\n");
    long n;
    const char *end;
    if (!*p || !whole_integer_word(p, &end, &n) || n < 0 || n >= CAMERA_GATE_MAP_SIZE)
      break;
    // The count is the index the next "addcamera" will get, so gate lines stand before their
    // camera: after two cameras, "gate 4 5" maps checkpoints 4 and 5 to index 2. A later line for
    // the same checkpoint wins.
    camera_gate_map[n] = track_cameras.count;
    p = end;
  }
  return 1;
}

}  // namespace

// Leaves the rotation alone, since camera_chase needs one to fall back on.
void chase_camera_reset() {
  chase_camera.orbit_angle = 0;
  chase_camera.orbit_distance = 10;
  chase_camera.orbit_height = 5;
}

// The model code keeps its own copy of the eye position, so both are set together here to stay
// equal.
void camera_view_begin(const camera_pose *pose) {
  memcpy(game_state.camera.position, pose->position, sizeof game_state.camera.position);
  memcpy(game_state.camera.rotation, pose->rotation, sizeof game_state.camera.rotation);
  memcpy(model_camera_position, pose->position, sizeof model_camera_position);
}

// Yaw 0 and pitch 0 look along +z with right at -x. The view direction is (sin yaw cos pitch, sin
// pitch, cos yaw cos pitch), so a positive pitch looks up and atan2(x, z) gives the yaw toward a
// point, as camera_track_aim relies on.
void camera_rotation_yaw_pitch(float yaw, float pitch, float out[9]) {
  double cy = cos(yaw), sy = sin(yaw), cp = cos(pitch), sp = sin(pitch);
  const double m[9] = {-cy, -sy * sp, -cp * sy, 0, cp, -sp, sy, -cy * sp, -cy * cp};
  for (int i = 0; i < 9; i++)
    out[i] = (float)m[i];
}

// The usual quaternion matrix with its first and last rows negated, so that (0, 0, 0, 1) gives the
// same view as yaw 0 and pitch 0. q must have length 1, as nothing here scales it.
void camera_rotation_quat(const float q[4], float out[9]) {
  float x = q[0], y = q[1], z = q[2], w = q[3];
  out[0] = 2 * (z * z + y * y) - 1;
  out[1] = -2 * (y * x - z * w);
  out[2] = -2 * (z * x + y * w);
  out[3] = 2 * (y * x + z * w);
  out[4] = 1 - 2 * (z * z + x * x);
  out[5] = 2 * (y * z - x * w);
  out[6] = -2 * (z * x - y * w);
  out[7] = -2 * (y * z + x * w);
  out[8] = 2 * (y * y + x * x) - 1;
}

float depth_linearize(float depth) {
  double n = lighting.near_plane, f = lighting.far_plane;
  if (f <= n)
    return 0;
  // Turns a 0..1 depth value into a distance that is linear between the planes, 0 at the near and
  // 1 at the far one. With planes 1 and 100, depth 0.5 lies at distance 1.98 and gives about 0.01.
  return (float)(((-(f * n) / (depth * (f - n) - f)) - n) / (f - n));
}

// ---------------------------------------------------------------- first person

void camera_gimbal_reset() {
  // A zero axis makes the angle in camera_first_person atan2(0, 0), which is 0, so the next view
  // starts without lag.
  gimbal_axis[0] = gimbal_axis[1] = gimbal_axis[2] = 0;
  gimbal_time = 0;
}

void camera_orientation_line(char *buffer, size_t size, double t, const float *eye, const float *right,
                             const float *backward) {
  // The up axis is left out because it is the cross product of z and x.
  string_format(buffer, size, "t=%f p0=%f p1=%f p2=%f x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f\n", t, eye[0], eye[1],
                eye[2], right[0], right[1], right[2], backward[0], backward[1], backward[2]);
}

// While a video is recorded the text goes to stderr, which keeps it out of stdout.
FILE *stdout_printf_target() { return start_options.record_video ? stderr : stdout; }

void stdout_printf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  FILE *f = stdout_printf_target();
  vfprintf(f, format, args);
  va_end(args);
  fflush(f);
}

void camera_first_person(dBodyID rider_body, int32_t viewed_slot, camera_pose *out) {
  double h = setting_first_person_height.value;
  dVector3 eye;
  // The setting slides the eye up and forward in the body's frame, as -z is forward: height 0
  // gives (0, 0.5, -0.4), and 1 gives about (0, 1.058, -1.193).
  dBodyGetRelPointPos(rider_body, 0, 0.558383 * h + 0.5, -0.79336953 * h - 0.4, eye);
  const dReal *R = dBodyGetRotation(rider_body);
  float right[3], up[3], back[3];
  body_axis(R, 0, right);
  body_axis(R, 1, up);
  body_axis(R, 2, back);

  double g = setting_first_person_gimbal.value;
  if (g > 0.5) {
    double t = game_state.current_tic * tic_seconds;
    // The angle between the lagging axis and the body's backward axis, measured in the plane of up
    // and back. The limit of 45 degrees keeps the tangent below within -1..1.
    double a = clampd(atan2(dot3(gimbal_axis, up), dot3(gimbal_axis, back)), -PI / 4, PI / 4);
    // Drawing the same tic again does not decay the angle a second time.
    if (t > gimbal_time) {
      double k = 1 - g * 0.01;
      // A higher setting decays more slowly: at 100, k is 0 and the rate is 5 per second, so a
      // step of 0.01 s keeps 95% of the angle. Long gaps count as 0.125 s at most.
      double scale = 1 - (100 * k * k * k + 5) * fmin(t - gimbal_time, 0.125);
      a = scale > 0 ? a * scale : 0;  // decays to level, never past it
    }
    // Adding tan(a) times up tilts back by the angle a. Right is perpendicular to both and stays,
    // and up is rebuilt from the two so that the axes remain square.
    float ta = (float)tan(a);
    float b[3] = {back[0] + ta * up[0], back[1] + ta * up[1], back[2] + ta * up[2]};
    normalise3(b);
    memcpy(gimbal_axis, b, sizeof b);
    gimbal_time = t;
    memcpy(back, b, sizeof b);
    cross3(back, right, up);
  }

  out->position[0] = (float)eye[0], out->position[1] = (float)eye[1], out->position[2] = (float)eye[2];
  // Printed before the angle setting is applied, so the axes include the gimbal but not that tilt.
  if (print_orientation) {
    char line[512];
    camera_orientation_line(line, sizeof line, game_state.current_tic * tic_seconds, out->position, right, back);
    stdout_printf("%s", line);
  }

  // Turns up and back about the right axis. A positive angle raises the backward axis, so the view
  // looks further down.
  double angle = setting_first_person_angle.value * PI / 180;
  float c = (float)cos(angle), sn = (float)sin(angle);
  float up2[3], back2[3];
  for (int i = 0; i < 3; i++) {
    up2[i] = c * up[i] - sn * back[i];
    back2[i] = sn * up[i] + c * back[i];
  }
  rotation_from_axes(right, up2, back2, out->rotation);
  const dReal *v = dBodyGetLinearVel(rider_body);
  for (int i = 0; i < 3; i++)
    game_state.camera_velocity[i] = (float)v[i];
  out->fov = (float)setting_fov.value;
  out->viewed_slot = viewed_slot;
}

// ---------------------------------------------------------------- chase

void camera_chase(dBodyID frame_body, int follow, camera_pose *out) {
  const float *cc = start_options.chase_center;
  dVector3 pw;
  dBodyGetRelPointPos(frame_body, cc[0], cc[1], cc[2], pw);
  float P[3] = {(float)pw[0], (float)pw[1], (float)pw[2]};
  float D[3] = {0, 0, 0};
  float distance, height;
  if (follow) {
    const dReal *R = dBodyGetRotation(frame_body);
    // Starts from the body's forward direction, the negated third column, with its vertical part
    // dropped.
    D[0] = (float)-R[2], D[2] = (float)-R[10];
    if (!setting_rigid_camera.index) {
      const dReal *v = dBodyGetLinearVel(frame_body);
      float vx = (float)v[0], vz = (float)v[2];
      float v2 = vx * vx + vz * vz;
      // v2 is the squared speed, so 900 means 30. The heading blends from the body's direction to
      // the velocity's: weight 0 up to speed 10, 0.5 at 20 and 1 at 30, where it meets the other
      // branch without a jump.
      if (v2 < 900) {
        float w = (float)clampd((sqrt(v2) - 10) * 0.05, 0, 1);
        D[0] += (vx - D[0]) * w;
        D[2] += (vz - D[2]) * w;
      } else {
        D[0] = vx, D[2] = vz;
      }
    }
    // From the direction of travel to the side the eye stands on, behind the bike.
    D[0] = -D[0], D[2] = -D[2];
    distance = (float)setting_third_person_distance.value;
    height = (float)setting_third_person_height.value;
  } else {
    D[0] = (float)sin(chase_camera.orbit_angle);
    D[2] = (float)cos(chase_camera.orbit_angle);
    distance = chase_camera.orbit_distance;
    height = chase_camera.orbit_height;
  }
  // D is level, so distance is measured horizontally. If D is zero it stays so, and the eye ends
  // up straight above the centre.
  normalise3(D);
  float E[3] = {P[0] + D[0] * distance, P[1], P[2] + D[2] * distance};
  // The higher of two limits wins: 5 above the smoothed ground, or the wanted height above the
  // centre.
  E[1] = fmaxf(track_ground_height_smoothed(game_state.terrain, E[0], E[2]) + 5, P[1] + height);

  float X = E[0] - P[0], Y = E[1] - P[1], Z = E[2] - P[2];
  float flat = sqrtf(X * X + Z * Z);
  if (flat > 0) {
    // The axes follow from the offset centre to eye: with the eye at +z and level, right is +x, up
    // is +y and back is +z. The first two are undefined when flat is 0, hence the test.
    float right[3] = {Z / flat, 0, -X / flat};
    float up[3] = {-X * Y, X * X + Z * Z, -Z * Y};
    float back[3] = {X, Y, Z};
    normalise3(up);
    normalise3(back);
    rotation_from_axes(right, up, back, chase_camera.rotation);
  }
  // Straight above the centre the view has no heading: the last one stays.
  memcpy(out->position, E, sizeof E);
  memcpy(out->rotation, chase_camera.rotation, sizeof out->rotation);
  out->fov = (float)setting_fov.value;
  out->viewed_slot = -1;
  game_state.camera_velocity[0] = game_state.camera_velocity[1] = game_state.camera_velocity[2] = 0;
}

void camera_orbit_controls(const camera_controls *c) {
  chase_camera_state &o = chase_camera;
  // Full steer turns the orbit once around in 1024 calls; the distance steps are also per call,
  // while the height goes by tic_seconds.
  o.orbit_angle = (float)wrap_pi(o.orbit_angle + c->steer * 2 * PI / 1024);
  if (c->throttle > 0.5f)
    o.orbit_distance = o.orbit_distance < 0.265625f ? 0.25f : o.orbit_distance - 1.0f / 64;
  if (c->front_brake > 0.5f)
    o.orbit_distance += 1.0f / 64;
  o.orbit_height += (float)(c->shift * tic_seconds);
}

// ---------------------------------------------------------------- trackside

void cameras_reset() {
  // Set up only once; later resets keep the storage and just empty it.
  if (!track_cameras.data)
    arr_init(&track_cameras, sizeof(track_camera));
  track_cameras.count = 0;
  for (int i = 0; i < CAMERA_GATE_MAP_SIZE; i++)
    camera_gate_map[i] = -1;
  // Otherwise a "fov" line after the last camera of one track would reach the first camera of the
  // next.
  pending_fov = 90;
  pending_autofov = 0;
}

// A "fov" or "autofovsize" value for the next camera: its absolute value,
// or a warning for a number that is not finite.
static void pending_size(const char *line, float v, float *out) {
  if (std::isfinite(v))
    *out = fabsf(v);
  else
    track_file_warning("cameras", line);
}

int cameras_read(stream *s, const terrain_record *terrain) {
  cameras_reset();
  char line[1024];
  while (stream_read_line(s, line, sizeof line)) {
    float x, y, z, v;
    // A camera or field of view that is not a finite number ("nan", "inf",
    // past the float range) would aim and draw from NaN: such a line is
    // reported and changes nothing.
    if (string_scan(line, "addcamera %f %f %f", &x, &y, &z) == 3) {
      // The file gives the height above the ground, so the finite test comes after the sum and
      // covers both parts.
      y += camera_ground_height(terrain, x, z);
      if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        track_file_warning("cameras", line);
        continue;
      }
      track_camera cam = {x, y, z, 0, 0, 0, 0, pending_fov, pending_autofov};
      arr_append(&track_cameras, &cam);
      // Pending values serve one camera: after "fov 60" and two "addcamera" lines, the first has
      // 60 and the second 90.
      pending_fov = 90;
      pending_autofov = 0;
    } else if (string_scan(line, "fov %f", &v) == 1) {
      pending_size(line, v, &pending_fov);
    } else if (string_scan(line, "autofovsize %f", &v) == 1) {
      pending_size(line, v, &pending_autofov);
    } else {
      // The last attempt for a line: one that is not a gate line either is passed over without a
      // warning.
      read_gate_line(line);
    }
  }
  return track_cameras.count;
}

int cameras_load(const char *folder, const terrain_record *terrain) {
  // Done before opening, so a track without the file does not keep the previous track's cameras.
  cameras_reset();
  stream *s = stream_open_in_dir(folder, "cameras", "rb");
  if (!s)
    return 0;
  int n = cameras_read(s, terrain);
  stream_close(s);
  if (run_options.verbose)
    velk_log("%d cameras found\n", n);
  return n;
}

void camera_place_free(const float *position) {
  // Stands 5 above the position, level and looking along +z, with its field of view kept.
  free_camera = {position[0], position[1] + 5, position[2], 0, 0, 0, 0, free_camera.fov, 0};
}

void camera_select_digit(int digit) {
  // Digits count from 1 and stop at the last camera: with 3 cameras, 2 picks index 1 and 7 picks
  // index 2. Digit 0, or a track without cameras, picks the free camera.
  int n = track_cameras.count < digit ? track_cameras.count : digit;
  camera_current = n > 0 ? n - 1 : -1;
}

int32_t camera_next_checkpoint(int32_t passed) {
  const game_state_record &g = game_state;
  int32_t F = g.first_lap_length, N = g.normal_lap_length;
  if (F + N <= 0)
    return -1;
  // lap_gates holds the first lap's F entries and then the N of a normal lap, which repeat. With F
  // = 5 and N = 4, 8 passed gives entry 8 and 9 passed gives entry 5 again.
  int32_t p = passed < 0 || N <= 0 ? 0 : passed < F ? passed : F + (passed - F) % N;
  if (p >= F + N)
    return -1;
  // A timed entry is the checkpoint number plus the flag, so the flag is taken off.
  int32_t e = g.lap_gates[p];
  return e >= TIMED_GATE_FLAG ? e - TIMED_GATE_FLAG : e;
}

void camera_track_aim(track_camera *cam, const camera_controls *c, const float *target, const float *velocity,
                      int snap) {
  const double dt = tic_seconds, A = PI * dt;
  double want_yaw, want_pitch;
  if (!camera_auto_switch) {
    // Manual aim: full steer asks for 67.5 degrees a second and full shift for 45.
    want_yaw = c->steer * 3 * PI / 8;
    want_pitch = c->shift * PI / 4;
  } else {
    double d[3] = {target[0] - cam->x, target[1] - cam->y, target[2] - cam->z};
    // Where the target will be one tic later; the change in direction over dt is how fast it moves
    // across the view.
    double d1[3] = {d[0] + velocity[0] * dt, d[1] + velocity[1] * dt, d[2] + velocity[2] * dt};
    double y0 = atan2(d[0], d[2]);
    double r = clampd(wrap_pi(atan2(d1[0], d1[2]) - y0) / dt, -2 * PI, 2 * PI);
    double e;
    if (snap) {
      cam->yaw = (float)y0;
      e = 0;
    } else {
      // Wrapped so that the camera turns the short way: from yaw 3 to -3 the error is about 0.28,
      // not -6.
      e = clampd(wrap_pi(y0 - cam->yaw), -PI / 2, PI / 2);
    }
    // The target's own rate is added only when it moves away from the aim: error 0.2 with rate 0.5
    // asks for 0.7, but with rate -0.5 it asks for 0.2, as the target is already coming closer.
    want_yaw = e + ((r >= 0) == (e >= 0) ? r : 0);
    double flat = sqrt(d[0] * d[0] + d[2] * d[2]), flat1 = sqrt(d1[0] * d1[0] + d1[2] * d1[2]);
    double p0 = atan2(d[1], flat);
    double q = clampd((atan2(d1[1], flat1) - p0) / dt, -2 * PI, 2 * PI);
    if (snap) {
      cam->pitch = (float)p0;
      want_pitch = q >= 0 ? q : 0;
    } else {
      double ep = p0 - cam->pitch;
      want_pitch = ep * PI / 4 + ((q >= 0) == (ep >= 0) ? q : 0);
    }
    if (cam->autofov_size > 0) {
      double length = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      // Twice the arctangent, in degrees, so autofov_size acts as a half size: 5 at distance 50
      // gives about 11.4 degrees.
      double F = 114.59155902616465 * atan2(cam->autofov_size, length);
      if (snap) {
        cam->fov = (float)F;
      } else {
        double ef = cam->fov - F;
        // Closes the gap at twice its size plus 1 degree a second: a gap of 10 starts at 21 a
        // second, and the 1 lets it reach zero.
        cam->fov = (float)(F + toward_zero(ef, (2 * fabs(ef) + 1) * dt));
      }
    }
    // After a cut to another camera the rates start at their goals, or the view would first have
    // to speed up to follow.
    if (snap) {
      cam->yaw_rate = (float)want_yaw;
      cam->pitch_rate = (float)want_pitch;
    }
  }
  // The rates move toward their goals by at most pi per second each second, which smooths both
  // manual and automatic aim.
  cam->yaw_rate = (float)(want_yaw + toward_zero(cam->yaw_rate - want_yaw, A));
  cam->pitch_rate = (float)(want_pitch + toward_zero(cam->pitch_rate - want_pitch, A));
  // Wrapped into [-pi, pi]: pi itself stays.
  double yaw = cam->yaw + cam->yaw_rate * dt;
  cam->yaw = (float)(yaw > PI || yaw < -PI ? wrap_pi(yaw) : yaw);
  cam->pitch = (float)clampd(cam->pitch + cam->pitch_rate * dt, -PI / 2, PI / 2);
}

void camera_trackside_tic(const camera_controls *c, int32_t checkpoints_passed, const float *target,
                          const float *target_velocity) {
  const game_state_record &g = game_state;
  if (last_dab < 0.5f && c->dab >= 0.5f)
    camera_auto_switch = !camera_auto_switch;
  last_dab = c->dab;
  int snap = 0;
  if (camera_auto_switch && g.normal_lap_length > 0) {
    int32_t k = camera_next_checkpoint(checkpoints_passed);
    int32_t cam = k >= 0 && k < CAMERA_GATE_MAP_SIZE ? camera_gate_map[k] : -1;
    // A checkpoint without a camera keeps the present one, and the free camera, at -1, is not
    // taken away by automatic switching. Only a real change snaps the aim.
    if (cam != -1 && cam != camera_current && camera_current != -1) {
      camera_current = cam;
      snap = 1;
    }
  }
  camera_track_aim(shown_camera(), c, target, target_velocity, snap);

  // Gain is 80 and decay 60 a second, and the decay also runs while the throttle is held, so speed
  // grows by 20 a second. The limit of 100 applies before the decay.
  const float step = (float)(80 * tic_seconds), decay = (float)(60 * tic_seconds);
  if (c->throttle > 0.5f)
    free_camera_speed = fminf(free_camera_speed + step, 100);
  if (c->front_brake > 0.5f)
    free_camera_speed = fmaxf(free_camera_speed - step, -100);
  free_camera_speed = (float)toward_zero(free_camera_speed, decay);
  if (fabsf(free_camera_speed) > 0.0001f) {
    track_camera &f = free_camera;
    float move = (float)(free_camera_speed * tic_seconds);
    // Moves along the view direction of camera_rotation_yaw_pitch, backward when the speed is
    // negative.
    f.x += move * sinf(f.yaw) * cosf(f.pitch);
    f.y += move * sinf(f.pitch);
    f.z += move * cosf(f.yaw) * cosf(f.pitch);
    f.y = fmaxf(f.y, track_ground_height_smoothed(g.terrain, f.x, f.z) + 2);
  }
  free_camera.fov = (float)setting_fov.value;
}

int camera_trackside(camera_pose *out) {
  // An enabled path with keys takes precedence over the trackside cameras. The result is 1 only
  // when a camera of the track is shown, not for the path or the free camera.
  if (keycam_enabled && camera_keys.count > 0) {
    keycam_pose(game_state.current_tic, out);
    return 0;
  }
  pose_from_track_camera(shown_camera(), out);
  game_state.camera_velocity[0] = game_state.camera_velocity[1] = game_state.camera_velocity[2] = 0;
  return camera_current >= 0 && camera_current < track_cameras.count;
}

// ---------------------------------------------------------------- key-frame path

int keycam_pose(int32_t tic, camera_pose *out) {
  int32_t count = camera_keys.count;
  if (count <= 0)
    return 0;
  const camera_key *k = (const camera_key *)camera_keys.data;
  int32_t i = 0;
  // Needs keys sorted by tic, as keycam_insert keeps them. i ends at the first key later than tic,
  // so keys i - 1 and i enclose it.
  while (i < count && k[i].tic <= tic)
    i++;
  // Before the first key and from the last one on, the end key's pose holds unchanged.
  if (i == 0 || i == count) {
    const camera_key &s = k[i == 0 ? 0 : count - 1];
    const float p[3] = {s.x, s.y, s.z}, q[4] = {s.qx, s.qy, s.qz, s.qw};
    pose_from_key(p, q, s.fov, out);
    return 1;
  }
  // At either end the missing neighbour is the end key itself. Its interval is then 0, which makes
  // that tangent 0, so the path starts and ends at rest.
  const camera_key &K0 = k[i - 2 < 0 ? 0 : i - 2], &K1 = k[i - 1], &K2 = k[i], &K3 = k[i + 1 < count ? i + 1 : count - 1];
  // In double: keys read from a file may hold any tics, whose differences
  // overflow an int.
  double span = (double)K2.tic - K1.tic;
  float f = 0, e = 0, g = 0;
  if (span > 0) {
    // For keys at tics 0, 100, 300 and 400, tic 150 gives f = 0.25 and e = g = 0.5.
    f = (float)clampd(((double)tic - K1.tic) / span, 0, 1);
    e = (float)(((double)K1.tic - K0.tic) / span);
    g = (float)(((double)K3.tic - K2.tic) / span);
  }
  const camera_key *keys[4] = {&K0, &K1, &K2, &K3};
  float P[4][3], Q[4][4];
  for (int j = 0; j < 4; j++) {
    P[j][0] = keys[j]->x, P[j][1] = keys[j]->y, P[j][2] = keys[j]->z;
    Q[j][0] = keys[j]->qx, Q[j][1] = keys[j]->qy, Q[j][2] = keys[j]->qz, Q[j][3] = keys[j]->qw;
  }
  float position[3];
  for (int c = 0; c < 3; c++) {
    if (span <= 0) {
      position[c] = P[1][c];
      continue;
    }
    float m1, m2;
    tangents(P[0][c], P[1][c], P[2][c], P[3][c], e, g, &m1, &m2);
    position[c] = hermite(P[1][c], P[2][c], m1, m2, f);
  }
  // The neighbours' quaternions on key i's side of the sphere.
  for (int j : {0, 1, 3})
    if (dot3(Q[j], Q[2]) + Q[j][3] * Q[2][3] < 0)
      for (int c = 0; c < 4; c++)
        Q[j][c] = -Q[j][c];
  float q[4];
  for (int c = 0; c < 4; c++) {
    if (span <= 0) {
      q[c] = Q[1][c];
      continue;
    }
    float m1, m2;
    tangents(Q[0][c], Q[1][c], Q[2][c], Q[3][c], e, g, &m1, &m2);
    q[c] = hermite(Q[1][c], Q[2][c], m1, m2, f);
  }
  // The four parts are interpolated separately, which does not keep the length at 1 as
  // camera_rotation_quat needs.
  double n = sqrt((double)q[0] * q[0] + (double)q[1] * q[1] + (double)q[2] * q[2] + (double)q[3] * q[3]);
  if (n > 0)
    for (float &c : q)
      c = (float)(c / n);
  // The field of view runs straight between the two keys, without tangents.
  pose_from_key(position, q, K1.fov + f * (K2.fov - K1.fov), out);
  return 1;
}

// key must not point into camera_keys, since shifting the entries could overwrite it before the
// last copy.
int keycam_insert(const camera_key *key) {
  if (!camera_keys.data && !arr_init(&camera_keys, sizeof(camera_key)))
    return 0;
  if (!arr_append(&camera_keys, key))
    return 0;
  camera_key *k = (camera_key *)camera_keys.data;
  int32_t i = camera_keys.count - 1;
  // Shifts later keys up by one to keep the order keycam_pose needs. Equal tics are not passed, so
  // a new key at tic 20 lands after one already there.
  while (i > 0 && k[i - 1].tic > key->tic) {
    k[i] = k[i - 1];
    i--;
  }
  k[i] = *key;
  return 1;
}

void keycam_delete_key(int32_t i) {
  if (i < 0 || i >= camera_keys.count)
    return;
  camera_key *k = (camera_key *)camera_keys.data;
  // Closes the gap and keeps the order; for the last key zero bytes are moved.
  memmove(k + i, k + i + 1, (size_t)(camera_keys.count - i - 1) * sizeof *k);
  camera_keys.count--;
}
