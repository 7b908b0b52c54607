// The bike dynamics step: once per tic after the world step, the control
// layer between a bike's inputs and its bodies. It tests for crashes, runs
// the riding assists, turns throttle, clutch and gear into engine and
// drivetrain torques, the fork and shock into motor forces, the steering
// input into a torque about the steering head, sets the brake motors and
// the rider springs and moves the feet. What it adds acts in the next
// world step. Feet, seconds, radians, slugs; gravity (0, -32, 0); a tic
// of 1/128 s. Main thread only, inside the race tic; allocates nothing.
#pragma once

struct bike_record;

// One tic of control for one bike. A bike with presence 0.25 or less only
// updates its rider-down flag and moves its feet.
void bike_step(bike_record *bike);

// Engine speed in revolutions per minute.
float bike_rpm(const bike_record *bike);
// Engine torque (lbf ft) at the present engine speed and throttle, between
// the closed- and open-throttle curves.
float bike_engine_torque(const bike_record *bike);
// Fork position (0 extended, 1 bottomed), speed and damping trace for the
// suspension graph; answers the damping sum.
float bike_fork_readout(const bike_record *bike, float *position, float *speed, float *trace);
// The same for the shock through the linkage.
float bike_shock_readout(const bike_record *bike, float *position, float *speed, float *trace);
// Shock compression s and its rate ds/dx at swingarm fraction x (0..1).
void bike_shock_linkage(const bike_record *bike, float x, float *value, float *rate);
// Lean of the frame: 0 upright, +-pi/2 on its side.
float bike_lean_angle(const bike_record *bike);
// The steering angle at which the front wheel would roll along its
// present velocity (0 below 1 ft/s).
float bike_direct_steer_angle(const bike_record *bike);
// Torque t about the steering axis: on the front wheel, and its opposite
// on the frame.
void bike_steer_torque(bike_record *bike, float t);
// Pulls the frame horizontally toward velocity target with strength k.
void bike_pull_horizontal(bike_record *bike, float k, const float target[3]);
