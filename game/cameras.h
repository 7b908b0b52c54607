// Where the 3-D views are seen from: the first-person eye on the rider
// with its gimbal lag, the chase camera (following the local rider or
// orbiting any other), the track's trackside cameras (the "cameras" file,
// automatic aiming, field of view and switching), the free camera and the
// key-frame camera path. Each camera yields a camera_pose that the scene
// draws from; camera_view_begin records it for the frame. Rotations are
// 3x3, row by row, whose columns are the camera's right, up and backward
// axes in world coordinates (y up); the camera looks along the negated
// third column. Main thread only; nothing here calls GL.
#pragma once

#include "core/text.h"

#include <ode/ode.h>

#include <cstdint>
#include <cstdio>

struct stream;
struct terrain_record;

enum { CAMERA_GATE_MAP_SIZE = 1024 };

// A trackside camera (36 bytes): one per "addcamera" line, and the free camera.
struct track_camera {
  float x, y, z;           // feet; y already holds the ground height under (x, z)
  float yaw;               // radians in [-pi, pi], 0 along +z, positive toward +x
  float pitch;             // radians in [-pi/2, pi/2], positive up
  float yaw_rate, pitch_rate;  // radians per second
  float fov;               // horizontal, degrees
  float autofov_size;      // feet kept filling the view; 0 = fixed fov
};

// A key of the camera path (36 bytes): a pose reached at a tic.
struct camera_key {
  float x, y, z;
  float qx, qy, qz, qw;  // unit quaternion relative to the view along +z with +y up
  float fov;             // degrees
  int32_t tic;           // game_state.current_tic of this pose
};

// What the scene draws from: position (feet), rotation (row by row),
// horizontal field of view (degrees) and the slot seen from inside (-1 none).
struct camera_pose {
  float position[3];
  float rotation[9];
  float fov;
  int32_t viewed_slot;
};

// The cameras read the view settings of state/settings.h (field of view,
// first- and third-person placement, the rigid chase).

// The controls a camera reads when they drive it (each 0..1; steering and
// shift -1..1).
struct camera_controls {
  float steer, throttle, front_brake, shift, dab;
};

// ---------------------------------------------------------------- trackside state
// Emptied by cameras_reset at every track load; the shown index, the
// automatic switching and the key-frame path survive track loads.
extern growable_array track_cameras;  // of track_camera, in file order
extern int32_t camera_gate_map[CAMERA_GATE_MAP_SIZE];  // checkpoint -> camera, -1 none
extern int32_t camera_current;       // shown camera, -1 = the free camera
extern int32_t camera_auto_switch;   // follows the rider from camera to camera
extern track_camera free_camera;
extern float free_camera_speed;      // feet per second, -100..100
extern growable_array camera_keys;   // of camera_key, sorted by tic
extern int32_t keycam_enabled;       // the path replaces the trackside view

// Chase-camera state: the orbit around a rider the controls do not drive.
struct chase_camera_state {
  float orbit_angle;     // radians
  float orbit_distance;  // feet, never below 0.25
  float orbit_height;    // feet
  float rotation[9];     // of the last chase view, kept when the next has no direction
};
extern chase_camera_state chase_camera;
// Orbit angle 0, distance 10, height 5 (the frame loop calls it as it starts).
void chase_camera_reset();

// ---------------------------------------------------------------- the view
// Records the pose as the frame's view: game_state.camera and the model
// renderer's camera position.
void camera_view_begin(const camera_pose *pose);
// Track camera rotation from yaw and pitch.
void camera_rotation_yaw_pitch(float yaw, float pitch, float out[9]);
// Rotation of a camera_key quaternion (x, y, z, w); the identity looks along +z.
void camera_rotation_quat(const float q[4], float out[9]);
// Maps a depth-buffer value to 0 at the near plane and 1 at the far plane of
// the lighting record, linearly in distance.
float depth_linearize(float depth);

// ---------------------------------------------------------------- first person
// The eye on the rider body: its point of the "first_person_height"
// setting, the body's axes with the pitch lag of "first_person_gimbal" and
// the tilt of "first_person_angle"; sets game_state.camera_velocity to the
// body's velocity. With print_orientation the orientation line goes out
// through stdout_printf. The slot is the rider seen from inside.
void camera_first_person(dBodyID rider_body, int32_t viewed_slot, camera_pose *out);
// Forgets the gimbal's lagging axis and its time.
void camera_gimbal_reset();
// The orientation trace line ("t=%f p0=%f ... z2=%f\n") of time t, eye,
// right axis and backward axis, into buffer.
void camera_orientation_line(char *buffer, size_t size, double t, const float *eye, const float *right,
                             const float *backward);
// printf for the orientation trace: to standard output, or to standard error
// while "--record-video" streams its frames through standard output.
void stdout_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Where stdout_printf writes now.
FILE *stdout_printf_target();

// ---------------------------------------------------------------- chase
// The chase camera behind the frame body: following its motion (follow 1,
// the local rider driving) or orbiting it by the chase state. Looks at the
// chase centre (start_options.chase_center in the body's frame) from at
// least 5 feet above the ground; straight above the centre the previous
// rotation stays. Sets game_state.camera_velocity to 0; the caller sets it
// to the frame body's velocity once the view is drawn.
void camera_chase(dBodyID frame_body, int follow, camera_pose *out);
// One tic of orbit controls: steering turns, throttle nears, front brake
// backs off, shift raises or lowers.
void camera_orbit_controls(const camera_controls *c);

// ---------------------------------------------------------------- trackside
// Reads a "cameras" file (lines of up to 1023 characters) after emptying
// the camera list and the gate map; heights are taken above the terrain.
// Lines that match no form are ignored. The number of cameras read.
int cameras_read(stream *s, const terrain_record *terrain);
// cameras_read of "@" + folder + "/cameras"; a missing file leaves no
// cameras. Logs "%d cameras found" when verbose.
int cameras_load(const char *folder, const terrain_record *terrain);
// Empties the camera list and the gate map.
void cameras_reset();
// Puts the free camera 5 feet above position, level, looking along +z.
void camera_place_free(const float *position);
// Number key d (0..9): camera min(count, d) - 1; 0 and an empty list pick
// the free camera.
void camera_select_digit(int digit);
// The checkpoint a rider who passed c checkpoints reaches next (-1 without timing).
int32_t camera_next_checkpoint(int32_t passed);
// One tic of the trackside view: the dab control toggles automatic
// switching (which follows the gate map from the rider's next checkpoint,
// never away from the free camera), the shown camera aims at the target
// (frame-body position and velocity), and the free camera flies.
void camera_trackside_tic(const camera_controls *c, int32_t checkpoints_passed, const float *target,
                          const float *target_velocity);
// Advances a trackside camera by one tic toward the target: by the
// controls while automatic switching is off, else tracking it (snap: look
// straight at it now) with the automatic field of view.
void camera_track_aim(track_camera *cam, const camera_controls *c, const float *target, const float *velocity,
                      int snap);
// The pose of the trackside view: the key-frame path when it is on and has
// keys, else the shown camera (the free camera for -1 or an index out of
// range). Sets game_state.camera_velocity to 0 for a camera. 1 when a
// track camera (index >= 0) is shown, whose view gets the lap list.
int camera_trackside(camera_pose *out);
// The key-frame path's pose at a tic: cubic Hermite between the keys
// around it; the first key before, the last key after. 0 without keys.
int keycam_pose(int32_t tic, camera_pose *out);
// Inserts a key after those of the same or earlier tics; 1, or 0 when
// memory runs out.
int keycam_insert(const camera_key *key);
// Removes key i, moving the later ones forward; nothing outside 0..count-1.
void keycam_delete_key(int32_t i);
