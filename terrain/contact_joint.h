// Soft contact joints: every contact the game feeds the physics goes
// through here, into the world's one contact group (game_state), which the
// race tic empties after each world step. The contact is "soft": a spring
// of stiffness kp and a damper kd per foot of depth, turned into ODE's
// error reduction and constraint mixing for one tic of 1/128 s.
#pragma once

#include <ode/ode.h>

#include <cstdint>

// The tic length the soft values are made for, seconds.
inline constexpr double contact_step = 1.0 / 128.0;

// Surface of one contact. fdir (first friction direction, unit) and mu2
// are used when fdir is not null; mu2 < 0 means mu applies in both
// directions.
struct contact_surface {
  float mu;
  float kp, kd;
  const float *fdir;
  float mu2;
};

// Makes one soft contact joint attached to (body1, body2): body1 is pushed
// along the unit normal, body2 against it (either may be 0 for the static
// world). Registers feedback when not null. Answers the joint, or 0 with
// nothing made when the values would not be finite (kd + h kp <= 0 or any
// non-finite input) or there is no world or contact group. On a thread with
// a contact queue set (contact_queue_begin) the joint is only queued and 0
// answered.
dJointID contact_joint_soft(dBodyID body1, dBodyID body2, const float point[3], const float normal[3], float depth,
                            const contact_surface &surface, dJointFeedback *feedback);

// Contacts worked out on a worker thread, made later on the main thread in
// the order they were found, so ODE is handed the same joints in the same
// order as when they are made at once. Each queue owns a part of one
// buffer the main thread sizes before the workers start.
struct queued_contact {
  dContact contact;
  dBodyID body1, body2;
  dJointFeedback *feedback;
};
struct contact_queue {
  queued_contact *items;
  int32_t count, capacity;
  int32_t lost;  // contacts that found the queue full (none when sized right)
};
// From now on this thread's contact_joint_soft calls go into the queue
// (emptied first); contact_queue_end goes back to making joints at once.
void contact_queue_begin(contact_queue *queue);
void contact_queue_end();
// Makes the queue's joints in order into the world's contact group (main
// thread) and empties it.
void contact_queue_make(contact_queue *queue);

// Soft CFM and ERP for stiffness kp and damping kd over one tic; 0 when
// kd + h kp <= 0 (such a contact is skipped).
int contact_soft_values(float kp, float kd, double *cfm, double *erp);

// The last contact handed to ODE and the number made since start-up, for
// tests and the debug read-outs.
extern dContact contact_joint_last;
extern int64_t contact_joints_made;

// A body's position and 3 x 3 rotation (rows) as floats, the form the
// shape transforms take.
void contact_body_pose(dBodyID body, float position[3], float rotation[9]);
