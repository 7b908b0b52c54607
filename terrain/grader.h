// The grading vehicle: a rigid-body earth mover on eight wheels that
// reshapes the height field with its blade. It cuts the ground down to the
// blade (pushing the cut material aside into a pile whose slopes relax),
// fills up to the blade, or smooths the ground under it. It writes heights
// by the deformation rules (heights_locked, min/max, dirty blocks,
// change_count). Nothing in the game creates one yet. Main thread only;
// bodies live in game_state's world, contacts go into its contact group.
#pragma once

#include <ode/ode.h>

#include <cstdint>

struct terrain_record;

// Blade modes.
enum { GRADER_CUT_AND_PILE = 0, GRADER_CUT = 1, GRADER_FILL = 2, GRADER_SMOOTH = 3 };

struct grader {
  dBodyID bodies[9];  // 0..7 wheels (even left at x = -5, odd right at +5), 8 the chassis
  dJointID joints[8]; // hinge i: chassis to wheel i
  float turn;         // wheel speed difference (steering by speed)
  float blade;        // the blade arm's slope, -1..1
  float blade_target;
  float blade_rate;
  int32_t mode;
};

// A new vehicle with all values 0, its nine bodies placed and weighed and
// its eight hinges made (no group); null when memory runs out.
grader *grader_create();
// Placed again; turn 0, blade and target 0.5, rate 0, mode 0.
void grader_reset(grader *g);
void grader_destroy(grader *g);
// Adds the offset to every body's position.
void grader_move(grader *g, float dx, float dy, float dz);
void grader_set_turn(grader *g, float turn);
void grader_set_blade_target(grader *g, float target);
void grader_set_blade_rate(grader *g, float rate);
void grader_set_mode(grader *g, int32_t mode);
dBodyID grader_chassis_body(const grader *g);
// Wheel motors: speed - turn on the left, speed + turn on the right.
void grader_drive(grader *g, float speed);
// Moves the blade toward its target with the chassis speed, then by its
// rate; once per tic.
void grader_blade_update(grader *g);
// Once per tic before the world step: the wheels' ground contacts and the
// blade's work on the terrain.
void grader_step(grader *g, terrain_record *terrain);
// Walks amount of material downhill from grid point (x, z) within the
// quadrant of direction (dx, dz), leaving slopes of at most half a spacing
// per point; the first point is passed over when skip_first. Answers the
// points visited.
int grader_pile(terrain_record *terrain, int x, int z, float dx, float dz, float amount, int skip_first);
