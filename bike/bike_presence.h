// Presence and pose. A bike's presence (0..1) says how solid it is here:
// at 0.25 or less its seven bodies are disabled (placed from state frames,
// pushing nothing); above it they are simulated. Other riders' bikes fade
// by one tic length per tic and come back when the local bike touches
// them. The pose operations put a bike at its rest pose and move it onto
// the starting grid. Main thread only.
#pragma once

#include <cstdint>

struct bike_record;

inline constexpr float bike_presence_limit = 0.25f;

// Presence = clamp(p, 0, 1); at or below 0.25 the bodies are disabled,
// above it enabled. A bike coming up from 0.25 or less has the force and
// torque its bodies gathered while disabled cleared first.
void bike_set_presence(bike_record *bike, float p);
// 1 when the presence is above 0.25.
int bike_is_present(const bike_record *bike);
// Presence 1, and 0.
void bike_show(bike_record *bike);
void bike_hide(bike_record *bike);
// The local bike touched this one: presence 0 becomes 1, one in (0, 0.25]
// becomes 0.25; above 0.25 nothing changes.
void bike_presence_touch(bike_record *bike);
// One tic of fading: while above 0 the presence drops by 1/128.
void bike_presence_fade(bike_record *bike);

// The rest pose at the origin and a cleared state: bodies at rest, the
// controls, race state (checkpoints, crossing log, finished, stopped),
// computer-rider state, dynamics state and wheel-erosion batches cleared,
// presence 1, the rider attached. Setup values, assists, models, shapes
// and textures are kept.
void bike_reset(bike_record *bike);
// Moves all seven bodies by the offset; orientations and velocities stay.
void bike_translate(bike_record *bike, float dx, float dy, float dz);
// For a bike at its rest pose: every body gets the rotation about the
// axis by the angle (radians) as its orientation, and its position turned
// by it about the world origin.
void bike_rotate(bike_record *bike, float ax, float ay, float az, float angle);
