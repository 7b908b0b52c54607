// The computer rider's path: the racing-line samples a rider follows
// (bike->path, autopilot_point elements), the line picked for each next
// section and appended with a smooth join, and the path queries driving
// steers by: where along the path the bike is, the next jump, the turn
// radius that reaches a point ahead. Main thread only; no GL.
#pragma once

#include "bike/autopilot_lines.h"

#include <cstdint>

struct bike_record;
struct growable_array;

// The heading frame of a bike's motion: right and back are horizontal
// unit vectors from the frame body's velocity ((1, 0, 0) and (0, 0, 1)
// at rest), up is (0, 1, 0); speed is the frame's full speed (units/s).
struct autopilot_heading {
  float right[3], up[3], back[3];
  float speed;
};
autopilot_heading autopilot_heading_of(const bike_record *bike);

// The line picked for table cell c (the cell of the rider's next
// section), or null: finished, or no line of the cell has points (also
// without a table or for a cell outside it). The picked line and every
// line of the cell ending within 3 units of it are marked picked now.
autopilot_line *autopilot_pick_line(bike_record *bike, int32_t cell);
// Picks the line for the rider's next section and appends it to the path
// with a smooth join; moves next section on. 1 when a line was appended,
// 0 when none (the path unchanged) or memory ran out.
int autopilot_path_extend(bike_record *bike);
// Fractional position of the bike's frame along its path: the index of
// the first point ahead of it plus how far it has come from the point
// behind; the path index when point (path index - 1) is already behind.
float autopilot_path_position(bike_record *bike);
// The first index i from start up to min(count, start + 20) - 1 whose
// points i and i + 1 are both airborne (negative speed), or -1.
int32_t autopilot_find_jump(bike_record *bike, int32_t start);
// Signed radius (positive: centre to the right) of the turn from the
// frame that reaches path position q, given the present turn radius M
// (finite) and the heading frame: +-10 when the point lies behind.
float autopilot_curvature(bike_record *bike, float q, float M, const autopilot_heading &h);
// The same for the offset r from the frame to the point.
float autopilot_curvature_toward(const float r[3], float M, const autopilot_heading &h);
// The path point at fractional position q, indices clamped to the path
// (zeros for an empty path).
autopilot_point autopilot_path_point(bike_record *bike, float q);
// Appends a copy of the point (zeros for null) to a path of
// autopilot_point elements, doubling its room when full; 0 when memory
// runs out (the path unchanged).
int autopilot_path_append(growable_array *path, const autopilot_point *point);
