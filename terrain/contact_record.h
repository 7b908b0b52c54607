// The records contacts are reported in: a shape contact (what the sphere
// tests fill for a caller that asks) and a wheel's contact with the ground.
// The wheel record ends with exactly the fields of a shape contact, laid
// out the same, so a shape contact is copied into a wheel whole.
#pragma once

#include <ode/ode.h>

#include <cstddef>

struct shape_contact {
  float point[3];     // world, feet
  float velocity[3];  // of the first body at the point; 0 without one
  float normal[3];    // unit, from the first shape toward the second
  float depth;        // feet; 0 = no contact
  dJointFeedback feedback;  // cleared when the contact is written
};

// One per wheel, two in every bike. Body, axle and radii are set when the
// bike is built; the rest is rewritten by the contact pass every tic, and
// point, velocity and normal keep their last values while depth is 0.
struct bike_wheel_contact {
  dBodyID body;
  float axle[3];       // in the body's own frame; the bikes use (1, 0, 0)
  float major_radius;  // hub to the tube centre, feet
  float minor_radius;  // tube radius, feet
  alignas(8) float point[3];  // contact point, world
  float point_velocity[3];    // wheel body's velocity there (spin included)
  float normal[3];            // unit, out of the ground (toward the tyre for a shape contact)
  float depth;                // 0 = no contact this tic
  // Registered with the tyre's contact joint in a tic that touches the
  // ground: after the world step it holds the force the ground put on the
  // wheel (first body); otherwise it keeps its older values.
  dJointFeedback feedback;
};

static_assert(offsetof(bike_wheel_contact, feedback) - offsetof(bike_wheel_contact, point) ==
                  offsetof(shape_contact, feedback),
              "a shape contact must copy into a wheel contact whole");
static_assert(sizeof(bike_wheel_contact) - offsetof(bike_wheel_contact, point) == sizeof(shape_contact),
              "a shape contact must copy into a wheel contact whole");
