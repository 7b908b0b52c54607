// Wheel and sphere contacts with the height field. The ground is read as
// two triangles per grid cell (the same split as the height query, the
// border heights continued beyond the grid); the cells under a shape are
// run through the triangle tests of contact_geometry.h and the chosen
// contact becomes a soft contact joint. A tyre's contact takes its
// friction from the ground tile's curve, stiffens as it sinks, carries a
// first friction direction across the sliding and adds rolling
// resistance. Main thread only; the world and contact group come from
// game_state.
#pragma once

#include "terrain/contact_record.h"

#include <ode/ode.h>

struct terrain_record;
struct sphere_set;

// ---------------------------------------------------------------- tyres

// Quick test (cheap triangle test, cells centre-out): 1 at the first
// contact found, with its point, cleaned normal and depth; else 0. No joint.
int wheel_terrain_probe(const terrain_record *terrain, const bike_wheel_contact *wheel, float point[3],
                        float normal[3], float *depth);
// Full test over every cell in reach: 1 with the deepest contact (the
// earlier of equal depths), else 0. No joint.
int wheel_terrain_deepest(const terrain_record *terrain, const bike_wheel_contact *wheel, float point[3],
                          float normal[3], float *depth);
// Per wheel per tic for bikes simulated here: on a touch fills the wheel's
// point, velocity, normal and depth, makes the tyre's contact joint with
// the tile's friction x grip_scale (feedback registered) and applies
// rolling resistance, answering 1; else sets the depth to 0 and answers 0.
int wheel_terrain_contact(const terrain_record *terrain, bike_wheel_contact *wheel, float grip_scale);
// The velocity a point of a wheel body would have if the wheel did not
// spin: the body's motion plus its turning about anything but its own
// axle (the body's x axis), feet per second.
void wheel_ground_velocity(dBodyID body, const float point[3], double out[3]);

// ---------------------------------------------------------------- spheres

// 1 with the deepest contact of the sphere (cleaned normal), else 0.
int sphere_terrain_contact(const terrain_record *terrain, const float centre[3], float radius, float point[3],
                           float normal[3], float *depth);
// 1 when the sphere touches; with a body also a soft contact joint
// (stiffness 2500, damping 250, the given friction).
int sphere_terrain_joint(const terrain_record *terrain, const float centre[3], float radius, float friction,
                         dBodyID body);
// The same with a first friction direction n x direction (when not zero)
// and friction2 across it.
int sphere_terrain_joint_aniso(const terrain_record *terrain, const float centre[3], float radius, float friction,
                               float friction2, const float direction[3], dBodyID body);
// Transforms the instance, then 1 when any of its spheres touches the
// ground; with a body one joint per touching sphere (its own friction,
// stiffness 2500, damping 250).
int sphere_set_collide_terrain(sphere_set *set, dBodyID body, const float position[3], const float rotation[9],
                               const terrain_record *terrain);

// ---------------------------------------------------------------- helpers

// A contact must never push a shape into the ground: a normal with y >= 0
// is normalised; a downward one becomes horizontal, or (0, 1, 0) when it
// is nearly vertical.
void contact_normal_cleanup(float normal[3]);
// The friction coefficient of tile's curve for an argument: the slip speed
// (slip function 1 and 2) or the squared slip speed (0 and any other).
float tile_friction_value(const terrain_record *terrain, int tile, float argument);
// The rolling resistance (low, high) of tile at wheel speed w.
void tile_roll_resist_value(const terrain_record *terrain, int tile, float w, float *low, float *high);
