// Guarded forces and motors.
#include "bike/bike_forces.h"

#include "core/console.h"
#include "state/game_state.h"

#include <cmath>
#include <cstdio>

// Each wrapper copies its numbers into one array, lets bike_finite judge them together, and makes
// its ODE calls only if all pass, so a vector with one bad part is dropped whole. A null body or
// joint is turned away before that check and therefore does not count as a refusal. The counter
// here is shared by the wrappers and also decides whether the console message is still due.
int64_t bike_refused_count;

// Stops at the first bad element, so a call adds at most one to the count however many of its
// values are bad.
int bike_finite(const double *v, int n, const char *what) {
  for (int i = 0; i < n; i++) {
    if (!std::isfinite(v[i])) {
      if (bike_refused_count++ == 0) {
        char text[128];
        // The name is cut to 40 characters, which keeps the whole line near 100 and inside the
        // buffer.
        snprintf(text, sizeof text, "bike physics: a value that is not finite (%.40s) was not applied\n", what);
        console_print(text);
      }
      return 0;
    }
  }
  return 1;
}

void bike_add_force(dBodyID body, double x, double y, double z) {
  const double v[3] = {x, y, z};
  if (body && bike_finite(v, 3, "force"))
    dBodyAddForce(body, x, y, z);
}

void bike_add_torque(dBodyID body, double x, double y, double z) {
  const double v[3] = {x, y, z};
  if (body && bike_finite(v, 3, "torque"))
    dBodyAddTorque(body, x, y, z);
}

void bike_add_rel_torque(dBodyID body, double x, double y, double z) {
  const double v[3] = {x, y, z};
  if (body && bike_finite(v, 3, "torque"))
    dBodyAddRelTorque(body, x, y, z);
}

// Force and point are judged together because a finite force at a bad point would still give a bad
// torque.
static int finite_pair(const double f[3], const double p[3]) {
  const double v[6] = {f[0], f[1], f[2], p[0], p[1], p[2]};
  return bike_finite(v, 6, "force at a point");
}

void bike_add_force_at_pos(dBodyID body, const double f[3], const double p[3]) {
  if (body && finite_pair(f, p))
    dBodyAddForceAtPos(body, f[0], f[1], f[2], p[0], p[1], p[2]);
}

void bike_add_force_at_rel_pos(dBodyID body, const double f[3], const double p[3]) {
  if (body && finite_pair(f, p))
    dBodyAddForceAtRelPos(body, f[0], f[1], f[2], p[0], p[1], p[2]);
}

void bike_add_rel_force_at_rel_pos(dBodyID body, const double f[3], const double p[3]) {
  if (body && finite_pair(f, p))
    dBodyAddRelForceAtRelPos(body, f[0], f[1], f[2], p[0], p[1], p[2]);
}

// Both numbers are checked before either is set, so a refusal leaves the joint's previous velocity
// and limit in place as a pair.
void bike_hinge_motor(dJointID joint, double velocity, double fmax) {
  const double v[2] = {velocity, fmax};
  if (!joint || !bike_finite(v, 2, "motor"))
    return;
  dJointSetHingeParam(joint, dParamVel, velocity);
  dJointSetHingeParam(joint, dParamFMax, fmax);
}

void bike_slider_motor(dJointID joint, double velocity, double fmax) {
  const double v[2] = {velocity, fmax};
  if (!joint || !bike_finite(v, 2, "motor"))
    return;
  dJointSetSliderParam(joint, dParamVel, velocity);
  dJointSetSliderParam(joint, dParamFMax, fmax);
}

dJointID bike_angular_motor(dBodyID body1, dBodyID body2, const double axis[3], double velocity, double fmax) {
  const double v[5] = {axis[0], axis[1], axis[2], velocity, fmax};
  // Null bodies pass here, unlike in the force calls, because null stands for the static world.
  if (!game_state.world || !game_state.contact_group || !bike_finite(v, 5, "angular motor"))
    return 0;
  dJointID m = dJointCreateAMotor(game_state.world, game_state.contact_group);
  dJointAttach(m, body1, body2);
  dJointSetAMotorNumAxes(m, 1);
  dJointSetAMotorAxis(m, 0, 0, axis[0], axis[1], axis[2]);  // rel 0: world axis
  dJointSetAMotorParam(m, dParamVel, velocity);
  dJointSetAMotorParam(m, dParamFMax, fmax);
  return m;
}
