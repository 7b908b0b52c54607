/*
 * Answers questions about each wheel's ground contact, runs the tyre erosion pass with its
 * optional log, and lays wheel marks. The contact queries and the mark pass first refresh the
 * contacts of a bike that is not simulated, then read the front or rear record held in the bike.
 * The erosion pass reads those records as they stand, so they must be current before it runs. Mark
 * state persists in the bike between tics, which is how a landing is told from continued rolling.
 */
#include "bike/bike_tires.h"

#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "core/text.h"
#include "state/game_state.h"
#include "state/wheel_log.h"
#include "terrain/erode_sample.h"
#include "terrain/ground_contact.h"
#include "terrain/terrain.h"
#include "terrain/terrain_treadmark.h"

#include <cmath>
#include <cstring>

namespace {

// A bike whose bodies are placed from frames gets no ground pass: its
// contacts come from the probe, once per tic.
bike_wheel_contact *fresh_contact(bike_record *bike, int front) {
  if (!bike->simulated)
    bike_refresh_contacts(bike);
  return front ? &bike->front_contact : &bike->rear_contact;
}

float contact_depth(bike_record *bike, int front) { return fresh_contact(bike, front)->depth; }

// What a vector query answers of a wheel in contact.
enum { CONTACT_POINT, CONTACT_SLIP, CONTACT_GROUND_VELOCITY };

int contact_vector(bike_record *bike, int front, int what, float out[3]) {
  const bike_wheel_contact *w = fresh_contact(bike, front);
  // Written as a negated test so that a NaN depth also counts as no contact. A depth query skips
  // the body test, so it can be positive where this returns 0.
  if (!(w->depth > 0) || !w->body)
    return 0;
  if (what == CONTACT_GROUND_VELOCITY)
    wheel_contact_ground_velocity(w, out);
  else
    memcpy(out, what == CONTACT_POINT ? w->point : w->point_velocity, 3 * sizeof(float));
  return 1;
}

float length3(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

float body_speed(dBodyID body) {
  const dReal *v = dBodyGetLinearVel(body);
  return (float)std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// One wheel's mark state (x, lifted marker, z) for this tic.
void mark_wheel(bike_wheel_contact *w, float mark[3], int front) {
  if (!(w->depth > 0)) {
    // Only the marker changes in the air; the stale x and z are overwritten on landing.
    mark[1] = 1.0f;
    return;
  }
  if (mark[1] == 1.0f) {
    // Landed: marks start here, none is drawn across the jump.
    mark[0] = w->point[0];
    mark[1] = 0.0f;
    mark[2] = w->point[2];
    return;
  }
  // Tested after the landing step, so the lifted marker is cleared even when there is no terrain
  // to mark.
  if (!game_state.terrain || !w->body)
    return;
  // The two speeds tell rolling from sliding: a wheel rolling cleanly at 40 ft/s passes about 0
  // and 40, a locked one 40 and 40.
  terrain_place_treadmark(game_state.terrain, mark, w->point, length3(w->point_velocity), body_speed(w->body),
                          front);
}

}  // namespace

float bike_front_contact_depth(bike_record *bike) { return contact_depth(bike, 1); }
float bike_rear_contact_depth(bike_record *bike) { return contact_depth(bike, 0); }
int bike_front_contact_position(bike_record *bike, float out[3]) {
  return contact_vector(bike, 1, CONTACT_POINT, out);
}
int bike_rear_contact_position(bike_record *bike, float out[3]) {
  return contact_vector(bike, 0, CONTACT_POINT, out);
}
int bike_front_contact_slip(bike_record *bike, float out[3]) { return contact_vector(bike, 1, CONTACT_SLIP, out); }
int bike_rear_contact_slip(bike_record *bike, float out[3]) { return contact_vector(bike, 0, CONTACT_SLIP, out); }
int bike_front_contact_velocity(bike_record *bike, float out[3]) {
  return contact_vector(bike, 1, CONTACT_GROUND_VELOCITY, out);
}
int bike_rear_contact_velocity(bike_record *bike, float out[3]) {
  return contact_vector(bike, 0, CONTACT_GROUND_VELOCITY, out);
}

void wheel_contact_ground_velocity(const bike_wheel_contact *contact, float out[3]) {
  double g[3];
  wheel_ground_velocity(contact->body, contact->point, g);
  for (int k = 0; k < 3; k++)
    out[k] = (float)g[k];
}

void bike_tires(bike_record *bike) {
  const dReal *p = dBodyGetPosition(bike->bodies[BIKE_FRAME]);
  float x = (float)p[0], y = (float)p[1], z = (float)p[2];
  // The distance is measured only when the mask bit is set. Both paths update front before rear;
  // they differ only in logging.
  if (!(wheel_log_mask & 1) || !(wheel_log_distance(x, y, z) > wheel_log_spacing)) {
    wheel_erode_update(&bike->front_erode, &bike->front_contact, 1);
    wheel_erode_update(&bike->rear_erode, &bike->rear_contact, 0);
    return;
  }
  char text[WHEEL_LOG_TEXT_BYTES];
  wheel_erode_update(&bike->front_erode, &bike->front_contact, 1);
  size_t n = (size_t)string_format(text, sizeof text, "front:\n");
  // The call names no wheel, so each read-out is taken between its own wheel's update and the
  // next.
  tire_debug_text(text + n, sizeof text - n);
  wheel_erode_update(&bike->rear_erode, &bike->rear_contact, 0);
  // The read-out's length is not returned, so the end is found again before the rear text is
  // appended.
  n = strlen(text);
  n += (size_t)string_format(text + n, sizeof text - n, "rear:\n");
  tire_debug_text(text + n, sizeof text - n);
  wheel_log_add(x, y, z, text);
}

void bike_wheel_marks(bike_record *bike) {
  if (!bike->simulated)
    bike_refresh_contacts(bike);
  mark_wheel(&bike->front_contact, bike->front_mark, 1);
  mark_wheel(&bike->rear_contact, bike->rear_mark, 0);
}
