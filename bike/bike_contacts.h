// Bike contacts, made once per tic before the world step: one bike's
// tyres and part shapes against the ground, a bike against one placed
// object's shape, two bikes against each other (with the rules that throw
// a rider or mark an impact), and the ground probe that refreshes the
// wheel contacts of a bike whose motion comes from state frames. All
// joints are soft contacts of the world's contact group. The object and
// bike tests answer touch bits, one per part (BIKE_TOUCH_*). Main thread
// only, inside the race tic.
#pragma once

#include <ode/ode.h>

#include <cstdint>

struct bike_record;
struct sphere_set;

// Touch bits: one per part of a bike.
enum {
  BIKE_TOUCH_FRAME = 1,
  BIKE_TOUCH_FRONT_WHEEL = 2,
  BIKE_TOUCH_REAR_WHEEL = 4,
  BIKE_TOUCH_FORK_UPPER = 8,
  BIKE_TOUCH_FORK_LOWER = 16,
  BIKE_TOUCH_SWINGARM = 32,
  BIKE_TOUCH_RIDER = 64,
};

// Tyre grip scale: 1, or on an arcade bike 1 - 0.375 min(4 |lean| / pi, 1)
// (0.625 from a lean of pi/4 on).
float bike_grip_scale(int32_t arcade, float lean);

// The ground pass: both tyres (tori, with the grip scale), then the frame,
// fork, swingarm and rider shapes. A rider shape touching while the rider
// is upside down above 5 ft/s throws the rider (unless already down or
// shielded by a negative contact timer); a fork, swingarm or rider touch
// sets the rider-down flag. 1 when anything touches.
int bike_collide(bike_record *bike);
// The most contact joints one bike_collide call can make: one per tyre and
// one per sphere of the frame, forks, swingarm and rider shapes.
int32_t bike_collide_most_joints(const bike_record *bike);
// One part's shape against the ground with the body's pose, joints made.
int bike_part_terrain(sphere_set *shape, dBodyID body);
// The bike against one object's shape (no body for a static object) at its
// pose (position, 3 x 3 rotation in rows): touch bits. A rider meeting it
// faster than 20 ft/s (relative to the object's body) is thrown.
int bike_collide_object(bike_record *bike, sphere_set *shape, dBodyID body, const float position[3],
                        const float rotation[9]);
// A part's shape with its body's pose against another shape: 1 on a touch.
int bike_part_collide_set(sphere_set *shape, dBodyID body, sphere_set *other, dBodyID other_body,
                          const float other_position[3], const float other_rotation[9], int mode);
// The bike's parts against one foreign part (shape on its body): touch
// bits of this bike. With hold_front the front wheel and fork only report
// (mode -1). No crash rule.
int bike_collide_part(bike_record *bike, sphere_set *shape, dBodyID body, int mode, int hold_front);
// Bike a's parts against bike b: touch bits of b. The second bike-to-bike
// contact of either bike in a tic uses direct forces (at most 1000 lbf a
// pair) instead of joints. Front-end impacts raise or lower the contact
// timers; a touch stamps both bikes' last contact tic and clears their
// picked racing lines.
int bike_collide_bikes(bike_record *a, bike_record *b, int hold_front);
// The radius about the frame body that holds every part of the bike this
// tic (what bike_collide_bikes tests first: bikes whose spheres are apart
// cannot touch).
double bike_contact_reach(const bike_record *bike);
// Both wheel contacts of a bike not simulated here from a quick ground
// probe, at most once per tic.
void bike_refresh_contacts(bike_record *bike);
