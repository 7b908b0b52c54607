// Soft contact joints into the shared contact group.
#include "terrain/contact_joint.h"

#include "state/game_state.h"

#include <cmath>
#include <cstring>

// Turns contacts into soft ODE joints, either at once or by way of a queue belonging to the
// calling thread. contact_joint_soft checks its input and fills a dContact, then hands it to
// make_joint or, between contact_queue_begin and contact_queue_end on that thread, stores it.
// contact_queue_make later runs the stored contacts through the same make_joint, so both paths end
// in the same ODE calls.
dContact contact_joint_last;
int64_t contact_joints_made;

// The queue of the calling thread, null while joints are made at once.
static thread_local contact_queue *queue_here;

void contact_queue_begin(contact_queue *queue) {
  queue->count = 0;
  queue->lost = 0;
  queue_here = queue;
}

void contact_queue_end() { queue_here = nullptr; }

// Writes the shared last contact and counter without a lock, so it must run on one thread at a
// time; a queuing thread does not reach it.
static dJointID make_joint(const dContact &c, dBodyID body1, dBodyID body2, dJointFeedback *feedback) {
  dJointID j = dJointCreateContact(game_state.world, game_state.contact_group, &c);
  dJointAttach(j, body1, body2);
  if (feedback)
    dJointSetFeedback(j, feedback);
  contact_joint_last = c;
  contact_joints_made++;
  return j;
}

void contact_queue_make(contact_queue *queue) {
  if (game_state.world && game_state.contact_group)
    for (int32_t i = 0; i < queue->count; i++) {
      const queued_contact &q = queue->items[i];
      make_joint(q.contact, q.body1, q.body2, q.feedback);
    }
  // Emptied even without a world or group, so old body and feedback pointers are not used by a
  // later call.
  queue->count = 0;
}

// With kp 1280 and kd 10, h kp is 10 and the denominator 20, giving cfm 0.05 and erp 0.5.
int contact_soft_values(float kp, float kd, double *cfm, double *erp) {
  double denominator = (double)kd + contact_step * (double)kp;
  // Zero stiffness and damping (a shape file can say so) would make the
  // mixing 1/0 and hand ODE an infinity.
  if (!(denominator > 0.0) || !std::isfinite(denominator))
    return 0;
  *cfm = 1.0 / denominator;
  *erp = contact_step * (double)kp * *cfm;
  return 1;
}

static int finite3(const float *v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

dJointID contact_joint_soft(dBodyID body1, dBodyID body2, const float point[3], const float normal[3], float depth,
                            const contact_surface &surface, dJointFeedback *feedback) {
  double cfm, erp;
  if (!game_state.world || !game_state.contact_group)
    return 0;
  if (!contact_soft_values(surface.kp, surface.kd, &cfm, &erp))
    return 0;
  if (!finite3(point) || !finite3(normal) || !std::isfinite(depth) || !std::isfinite(surface.mu))
    return 0;
  dContact c;
  memset(&c, 0, sizeof c);
  // The Approx1 flags make mu a coefficient scaled by the normal force; without them ODE takes it
  // as a force limit.
  c.surface.mode = dContactApprox1_1 | dContactApprox1_2 | dContactSoftERP | dContactSoftCFM;
  c.surface.mu = surface.mu;
  c.surface.soft_erp = erp;
  c.surface.soft_cfm = cfm;
  if (surface.fdir) {
    if (!finite3(surface.fdir))
      return 0;
    c.surface.mode |= dContactFDir1;
    for (int k = 0; k < 3; k++)
      c.fdir1[k] = surface.fdir[k];
    if (surface.mu2 >= 0.0f) {
      if (!std::isfinite(surface.mu2))
        return 0;
      c.surface.mode |= dContactMu2;
      c.surface.mu2 = surface.mu2;
    }
  }
  for (int k = 0; k < 3; k++) {
    c.geom.pos[k] = point[k];
    c.geom.normal[k] = normal[k];
  }
  c.geom.depth = depth;
  if (contact_queue *q = queue_here) {
    // A full queue drops the contact and only counts it.
    if (q->count < q->capacity)
      q->items[q->count++] = {c, body1, body2, feedback};
    else
      q->lost++;
    return 0;
  }
  return make_joint(c, body1, body2, feedback);
}

void contact_body_pose(dBodyID body, float position[3], float rotation[9]) {
  const dReal *p = dBodyGetPosition(body);
  // ODE pads each row to four values, hence 4 * i below.
  const dReal *m = dBodyGetRotation(body);  // rows of four
  for (int i = 0; i < 3; i++) {
    position[i] = (float)p[i];
    for (int j = 0; j < 3; j++)
      rotation[3 * i + j] = (float)m[4 * i + j];
  }
}
