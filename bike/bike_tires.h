// What the rest of the game learns from a wheel's contact with the ground:
// the contact queries the track scripts use (depth, point, slip velocity
// and ground velocity of each wheel), the tyre pass that samples erosion
// and feeds the wheel-position log, and the wheel marks laid on the
// ground. They work for every bike: for one not simulated here the wheel
// contacts are first refreshed from the ground, at most once per tic.
// Main thread only, inside the race tic (the queries also from scripts).
#pragma once

struct bike_record;
struct bike_wheel_contact;

// ---------------------------------------------------------------- contact queries

// The wheel's depth in the ground, feet; 0 without contact.
float bike_front_contact_depth(bike_record *bike);
float bike_rear_contact_depth(bike_record *bike);
// 1 and the contact point (world feet) when the depth is above 0, else 0
// with out untouched.
int bike_front_contact_position(bike_record *bike, float out[3]);
int bike_rear_contact_position(bike_record *bike, float out[3]);
// 1 and the wheel body's velocity at the contact point (spin included),
// feet per second, when in contact; else 0, out untouched.
int bike_front_contact_slip(bike_record *bike, float out[3]);
int bike_rear_contact_slip(bike_record *bike, float out[3]);
// 1 and wheel_contact_ground_velocity of the contact when in contact;
// else 0, out untouched.
int bike_front_contact_velocity(bike_record *bike, float out[3]);
int bike_rear_contact_velocity(bike_record *bike, float out[3]);

// The velocity the contact point would have if the wheel did not spin:
// u + w' x (point - H), u and w the wheel body's linear and angular
// velocities, H its position, w' = w without its part along the axle
// (the body's x axis). Feet per second.
void wheel_contact_ground_velocity(const bike_wheel_contact *contact, float out[3]);

// ---------------------------------------------------------------- per tic

// Tyre pass, after the world step while erosion is on: the erosion
// sampling of the front wheel, then the rear. While bit 0 of the wheel-log
// mask is set and the frame is farther than the log spacing from the last
// logged point, both tyres' read-outs are logged there.
void bike_tires(bike_record *bike);
// Wheel marks of the front, then the rear wheel, before the world step. A
// wheel off the ground is marked as lifted; the first tic back on the
// ground starts its marks at the landing point (nothing across a jump);
// after that each tic may lay a tread mark behind it.
void bike_wheel_marks(bike_record *bike);
