// Guarded hand-over of forces, torques and motor settings to the physics
// world. The bike code computes in floats from controls, setup values and
// body states; one bad value (a NaN from a degenerate vector, an infinite
// rate) handed to ODE would poison every body it touches. Every call here
// checks its numbers first: a value that is not finite gives no action and
// one console message for the whole run. Main thread only.
#pragma once

#include <ode/ode.h>

#include <cstdint>

// 1 when all n values are finite; else 0 after logging once (the first
// refusal of the run names what) and counting the refusal.
int bike_finite(const double *v, int n, const char *what);
// Refusals since start-up (tests).
extern int64_t bike_refused_count;

// dBodyAddForce / dBodyAddTorque / dBodyAddRelTorque.
void bike_add_force(dBodyID body, double x, double y, double z);
void bike_add_torque(dBodyID body, double x, double y, double z);
void bike_add_rel_torque(dBodyID body, double x, double y, double z);
// World force at a world point; world force at a body point; body-frame
// force at a body point.
void bike_add_force_at_pos(dBodyID body, const double f[3], const double p[3]);
void bike_add_force_at_rel_pos(dBodyID body, const double f[3], const double p[3]);
void bike_add_rel_force_at_rel_pos(dBodyID body, const double f[3], const double p[3]);

// Motor of a permanent hinge or slider: target velocity and largest force
// (torque for a hinge).
void bike_hinge_motor(dJointID joint, double velocity, double fmax);
void bike_slider_motor(dJointID joint, double velocity, double fmax);
// A one-axis angular motor of the contact group (it lives one world step)
// between body1 and body2 (0 = the static world), the axis in world
// coordinates. Attached before its axis is set. 0 when refused.
dJointID bike_angular_motor(dBodyID body1, dBodyID body2, const double axis[3], double velocity, double fmax);
