// Drawing one bike and its rider from the bodies' current poses: the six
// bike parts as rigid models with their texture sets, the skinned rider
// posed each frame (bike_pose.h), the helmet, the number plates, then an
// additive pass of reflection meshes over everything, and with the
// super-debug option markers on the line a computer rider follows. Needs
// the GL context (main thread); the simulation never calls it, and the
// bodies are read, never changed.
#pragma once

#include <ode/ode.h>

struct bike_record;

// View types: an ordinary bike, and the bike whose rider's eyes the
// first-person view uses with the rider hidden or with the first-person
// body drawn.
enum { BIKE_VIEW_OUTSIDE = 0, BIKE_VIEW_FIRST_PERSON_HIDDEN = 1, BIKE_VIEW_FIRST_PERSON_BODY = 2 };

// Draws the bike with the modelview matrix holding the camera and the
// lit program's light and fog set. Leaves program 1 current, unit 0
// active and blending on with (one, one). A missing model is skipped.
// In first-person views, while the rider sits on the bike, the swingarm
// and rear wheel are left out (and from the reflections the fork lower
// and both wheels too); type 1 draws no rider, type 2 the first-person
// body when the bike has one; only type 0 draws the head and rider plate.
void bike_draw(const bike_record *bike, int view_type, const float eye[3]);

// Pushes the modelview matrix and moves it into the body's frame; the
// body's position and rotation (rows) come back for the level-of-detail
// choice. The caller pops.
void body_push_transform(dBodyID body, float position[3], float rotation[9]);

// One line marker into an open quads primitive of the immediate-mode
// batch: a black square 3 feet across at the point's height (both
// windings), and a square 2 feet across of the colour height above and
// below it.
void debug_marker_draw(const float point[3], const float colour[3], float height);
