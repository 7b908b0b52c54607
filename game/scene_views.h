// The 3-D views the frame loop shows, each a camera of game/cameras.h
// drawn with scene_render: the rider's own eyes, the chase camera behind
// the viewed bike, the trackside cameras (or the key-frame path) and a pose
// given as a position and quaternion. Main thread only, GL context current.
#pragma once

#include <ode/ode.h>

#include <cstdint>

struct bike_record;

// The first-person view from the rider body; the viewed slot's rider uses
// its first-person draw mode.
void scene_render_first_person(dBodyID rider_body, int32_t viewed_slot);
// The chase view behind the bike (follow: the local rider drives it, else
// it orbits); the listener then takes the frame body's velocity.
void scene_render_chase(bike_record *bike, int follow);
// The key-frame path when it is on and has keys, else the shown trackside
// camera (the free camera for -1). 1 when a track camera is shown (the view
// code then draws the lap list).
int scene_render_trackside();
// The view from position with a camera_key quaternion (x, y, z, w) and a
// field of view in degrees; the listener's velocity is left as it was.
void scene_render_quat(const float *position, const float *quaternion, float fov);
