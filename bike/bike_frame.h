// Bike state frames: the compact quantised state of one bike at one tic,
// as demos store it and the race protocol carries it. Version 5 frames are
// 39 bytes (written and read); version 4 frames (older demos) are 26 bytes
// and only read. Positions are relative to the terrain's extent and, for
// y, to the minimum height of the loaded height field (the same on every
// machine for a track, whatever erosion has dug since). Frames are
// untrusted: a wrong length or version is refused, every decoded value is
// clamped to its field's range. Main thread only.
#pragma once

#include <ode/ode.h>

#include <cstddef>
#include <cstdint>

struct bike_record;

enum {
  BIKE_FRAME_V4_BYTES = 26,
  BIKE_FRAME_V5_BYTES = 39,
  BIKE_FRAME_BODIES = 7,  // the bike's seven bodies, in body order
};

// One frame as the history ring keeps it: 39 bytes whatever its version.
struct bike_state_frame {
  uint8_t bytes[BIKE_FRAME_V5_BYTES];
};

// 26 for version 4, 39 for version 5, 0 for any other version.
int32_t state_frame_size(int32_t version);

// Writes a version 5 frame from the bodies' poses, the joints' angles and
// positions, the controls and the crash timer. Positions outside the
// terrain are clamped into it.
void bike_pack_frame(const bike_record *bike, bike_state_frame *out);

// Places the seven bodies from a frame of that version and length (the
// length must be state_frame_size(version)) and sets the crash state, gear,
// throttle and engine speed; velocities are kept. 0 (nothing changed) for a
// wrong version or length or a bike without bodies or terrain.
int bike_unpack_frame(bike_record *bike, const uint8_t *frame, size_t length, int32_t version);

// Makes a bike not simulated here follow its frames: current is the state
// wanted now, previous and next the history frames around it, tics the
// tics from previous to next (at least 1 is used); each frame is
// state_frame_size(version) bytes. At presence 0.25 or less the bodies are
// placed (with velocities from previous to next); above, the frame body is
// pulled toward the current frame by force and torque. Both set the
// controls from the frame. 0 for a bad version or a bike without bodies.
int bike_apply_frames(bike_record *bike, const uint8_t *current, const uint8_t *previous, const uint8_t *next,
                      int32_t tics, int32_t version);

// The rotation from orientation a to b (quaternions w, x, y, z) as a
// rotation vector (axis times angle, radians) divided by the tic length:
// the angular velocity that turns a into b in one tic. 0 when they match.
void quat_rotation_vector(const dReal a[4], const dReal b[4], double out[3]);

// A bike's pose (each body's position and orientation w, x, y, z), its
// throttle and its engine speed at one moment, to put back later.
struct bike_snapshot_state {
  float positions[BIKE_FRAME_BODIES][3];
  float orientations[BIKE_FRAME_BODIES][4];
  float throttle;
  float rpm;
};

// Copies the seven bodies' poses, the throttle and the engine speed (rpm).
// 0 (out cleared) for a bike without bodies.
int bike_snapshot(const bike_record *bike, bike_snapshot_state *out);

// Puts the bodies back at the snapshot's poses, with velocities from the
// present pose to the snapshot's over one tic once the race has run a tic
// (velocities kept at tic 0); throttle (0 while crashed) and engine speed
// from the snapshot. 0 (nothing changed) for a bike without bodies.
int bike_restore_snapshot(bike_record *bike, const bike_snapshot_state *snapshot);
