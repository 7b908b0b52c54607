// The rider: a sphere body held to the frame by a soft hinge-2 mount and
// pulled toward its place by two spring contacts each tic; thrown off by
// bike_crash, then tethered to the bars while knocked out, pulled back by
// shortening tethers while getting up and reattached when the crash timer
// reaches 0. The feet are points with velocities: on the pegs or dabbing
// while riding, flying under gravity while crashed. Main thread only,
// inside the race tic; single-step joints go into the contact group.
#pragma once

#include <ode/ode.h>

struct bike_record;

// Crash timer values: above this the rider lies knocked out.
enum { BIKE_KNOCKED_OUT = 511, BIKE_CRASH_BASE = 512 };

// A spring of stiffness 5000 and damping 500 between point a of body a
// and point b of body b (body coordinates), made only while the points are
// farther apart than length.
void bike_soft_tether(dBodyID body_a, const float a[3], dBodyID body_b, const float b[3], float length);
// Detaches the rider, keeps the feet where they are and starts the crash
// timer at 512 plus the knockout delay of the crash count (0..15).
void bike_crash(bike_record *bike);
// The feet of a rider coming off: on the targets of a rider still on the
// bike, moving with the rider body's points there; the timer is kept.
void bike_start_feet(bike_record *bike);
// One tic of a crashed rider (crash timer 1 or more): the count-down while
// the rider lies still, the tethers and self-collision while it moves, the
// get-up tethers, the walking foot and the reattachment at 0.
void bike_crashed_tic(bike_record *bike);
// The two spring contacts toward the rider's target offset (dab and lean
// move it) and the rider mount's suspension; every simulated tic.
void bike_rider_springs(bike_record *bike);
// Feet targets in the world and their blend weights for the drawing.
void bike_feet_targets(const bike_record *bike, float left[3], float *left_weight, float right[3],
                       float *right_weight);
// The same with the hips (world) given: the drawing's leaned-back rider.
void bike_feet_targets_from_hips(const bike_record *bike, const float left_hip[3], const float right_hip[3],
                                 float left[3], float *left_weight, float right[3], float *right_weight);
// The feet for this tic: on their targets while riding, flying and
// bounded by the legs' reach while crashed.
void bike_limbs_step(bike_record *bike);
