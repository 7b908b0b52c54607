// Computer riders: a bike driven by writing its control fields directly
// (throttle, clutch, brakes, steering, dab, gear and a few steering setup
// values), not through the clamping setters. Once per tic, before the
// bike's dynamics step, the race tic calls autopilot_tick for every slot
// of a computer rider. The rider follows a path of racing-line samples
// (bike->path), appending the next section's line as it nears the end;
// it holds and launches at the start gate, leans by the curvature of the
// path ahead, limits its speed by grip, jumps and riders ahead, and falls
// back to a slow recovery when it stops making progress. Reads the line
// table, the clock and the start tics in game_state; draws from the shared
// MT19937. Main thread only; no GL.
#pragma once

#include "bike/autopilot_lines.h"

#include <cstdint>

struct bike_record;
struct growable_array;

// One row of the personality table: how a rider plans and how fast it
// reacts to the gate.
struct autopilot_personality {
  int32_t plan_kind;          // 0..3 (autopilot_plan.h)
  int32_t leading_plan_kind;  // the kind while leading by more than the threshold
  float lead_threshold;       // seconds
  float reaction_min, reaction_max;  // seconds after the gate drop
};

enum { AUTOPILOT_PERSONALITIES = 5 };  // row 0 serves riders without one
extern const autopilot_personality autopilot_personalities[AUTOPILOT_PERSONALITIES];

// Sets the personality from the rider name: "orrin" 1, "halden" 2, "ferro"
// 3, "tester" 4; any other name (or null) logs that it was not found and
// gives 1.
void autopilot_set_personality(bike_record *bike, const char *rider_name);

// One tic of computer control; nothing for personality 0.
void autopilot_tick(bike_record *bike);
// The normal driving step (recovery counter 0).
void autopilot_drive(bike_record *bike);
// Throttle, brakes and clutch toward target speed s at speed v (units/s).
void autopilot_speed_control(bike_record *bike, float v, float s);
// The standing-still controls: both brakes, no clutch, dab, second gear.
void autopilot_hold(bike_record *bike);

// ---------------------------------------------------------------- path

// The line picked for table cell c (the one whose lines the rider's next
// section uses), or null: finished, or no line of the cell has points
// (also without a table or for a cell outside it). Marks it (and lines
// ending near it) picked now.
autopilot_line *autopilot_pick_line(bike_record *bike, int32_t cell);
// Fractional index along the path of the bike's frame: between the last
// point behind it and the first ahead of it; 0 for an empty path.
float autopilot_path_position(bike_record *bike);
// The first index i in [start, min(count, start + 20) - 1) whose points i
// and i + 1 are both airborne (negative speed), or -1.
int32_t autopilot_find_jump(bike_record *bike, int32_t start);
// Signed radius of the turn that reaches path position q from the frame,
// given the present turn radius M and the heading frame (right and back
// unit vectors, horizontal): +-10 when the point lies behind.
float autopilot_curvature(bike_record *bike, float q, float M, const float right[3], const float back[3]);
// Appends a copy of the point (zeros for null) to a path of
// autopilot_point elements, doubling its room when full; 0 when memory
// runs out (the path unchanged).
int autopilot_path_append(growable_array *path, const autopilot_point *point);
