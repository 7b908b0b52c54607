// The computer rider's path: line picking, appending with a Hermite join,
// and the path queries of driving.
#include "bike/autopilot_path.h"

#include "bike/autopilot_drive.h"
#include "bike/autopilot_plan.h"
#include "bike/bike.h"
#include "bike/bike_laps.h"
#include "core/text.h"
#include "state/game_state.h"
#include "state/run_options.h"
#include "platform/velk.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int32_t L = AUTOPILOT_LINES_PER_SECTION;

float clampf(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }

autopilot_point *path_points(bike_record *bike) { return (autopilot_point *)bike->path.data; }

// Height is left out, so slopes and jumps do not change the bend radii and start distances used in
// line picking.
float flat_distance(float ax, float az, float bx, float bz) { return std::sqrt((ax - bx) * (ax - bx) + (az - bz) * (az - bz)); }

float flat_distance(const autopilot_point &a, const autopilot_point &b) { return flat_distance(a.x, a.z, b.x, b.z); }

// How far point p lies ahead of the frame along the bike's heading (its
// local -z axis), units.
float ahead_of_frame(const bike_record *bike, const autopilot_point &p) {
  // ODE stores the rotation as rows of four, so elements 2, 6 and 10 are the body's local z axis
  // in world space. The minus sign on the result makes points in front positive.
  dBodyID frame = bike->bodies[BIKE_FRAME];
  const dReal *o = dBodyGetPosition(frame), *m = dBodyGetRotation(frame);
  return -(float)(((double)p.x - o[0]) * m[2] + ((double)p.y - o[1]) * m[6] + ((double)p.z - o[2]) * m[10]);
}

// Drops the oldest points so that `keep` remain before the path index.
void drop_old_points(bike_record *bike, int32_t keep) {
  growable_array &a = bike->path;
  int32_t drop = bike->autopilot.path_index - keep;
  if (drop <= 0)
    return;
  // The ranges overlap, hence memmove. With path_index 45 and keep 30, 15 points go and the index
  // becomes 30, still naming the same point. Any point index taken before this call is stale
  // afterwards.
  memmove(a.data, path_points(bike) + drop, (size_t)(a.count - drop) * sizeof(autopilot_point));
  a.count -= drop;
  bike->autopilot.path_index = keep;
}

// Bends the old points i + 1 .. old_count - 1 onto the cubic Hermite curve
// from point i (the frame when i is 0) to the first new point, so the
// rider's path runs smoothly into the appended line. Speeds never rise
// above the straight blend of the two ends; leans follow it.
void blend_join(bike_record *bike, int32_t old_count) {
  autopilot_point *pt = path_points(bike);
  // The bend begins at most five points before the new line and never before the path index, so
  // points already passed stay put. With old_count 40 and path_index 20, i is 35: points 36 to 39
  // move, at t = 0.2, 0.4, 0.6 and 0.8.
  int32_t i = old_count - 5 > bike->autopilot.path_index ? old_count - 5 : bike->autopilot.path_index;
  if (i < 0 || i >= old_count || old_count + 1 > bike->path.count)
    return;
  autopilot_point S = pt[i];
  const autopilot_point E = pt[old_count];
  // A negative speed marks an airborne sample. If either end is in the air the recorded points are
  // kept, since bending them would alter the flight.
  if (S.speed < 0 || E.speed < 0)
    return;
  float n = (float)(old_count - i);
  float t0[3], t1[3];
  dBodyID frame = bike->bodies[BIKE_FRAME];
  // Point 0 has no predecessor to take a direction from, so the bike's own position and heading
  // start the curve instead. S is a copy; the stored point 0 is not moved.
  if (i == 0) {
    const dReal *o = dBodyGetPosition(frame), *m = dBodyGetRotation(frame);
    S.x = (float)o[0];
    S.y = (float)o[1];
    S.z = (float)o[2];
    // Out along the bike's heading (-z), 7.5 units per step.
    t0[0] = -(float)m[2] * 7.5f * n;
    t0[1] = -(float)m[6] * 7.5f * n;
    t0[2] = -(float)m[10] * 7.5f * n;
  } else {
    t0[0] = (S.x - pt[i - 1].x) * n;
    t0[1] = (S.y - pt[i - 1].y) * n;
    t0[2] = (S.z - pt[i - 1].z) * n;
  }
  // A new line of one point has no second sample, so F falls back to E and the end tangent becomes
  // zero.
  const autopilot_point &F = old_count + 1 < bike->path.count ? pt[old_count + 1] : E;
  // Sample differences are per step, while t runs from 0 to 1 over n steps; multiplying by n puts
  // both tangents in the curve's own parameter.
  t1[0] = (F.x - E.x) * n;
  t1[1] = (F.y - E.y) * n;
  t1[2] = (F.z - E.z) * n;
  const float s[3] = {S.x, S.y, S.z}, e[3] = {E.x, E.y, E.z};
  for (int32_t j = 1; j < old_count - i; j++) {
    float t = (float)j / n, t2 = t * t, t3 = t2 * t;
    float q[3];
    for (int k = 0; k < 3; k++)
      q[k] = s[k] + t0[k] * t + (3 * (e[k] - s[k]) - 2 * t0[k] - t1[k]) * t2 + (2 * (s[k] - e[k]) + t0[k] + t1[k]) * t3;
    autopilot_point &p = pt[i + j];
    p.x = q[0];
    p.y = q[1];
    p.z = q[2];
    // Both end speeds are at least zero here, so the blend is too. An airborne point in between
    // therefore keeps its negative speed and is still found as a jump.
    float blended = S.speed + (E.speed - S.speed) * t;
    if (blended < p.speed)
      p.speed = blended;
    p.lean = S.lean + (E.lean - S.lean) * t;
  }
}

// The plan kind of the rider: the leading kind while ahead of the second
// rider in the running order by more than the personality's threshold.
int32_t picking_kind(const bike_record *bike) {
  const game_state_record &g = game_state;
  int32_t row = bike->autopilot.personality;
  if (row < 0 || row >= AUTOPILOT_PERSONALITIES)
    row = 0;
  const autopilot_personality &pers = autopilot_personalities[row];
  int32_t lead = 0;
  if (g.running_count > 1 && g.running_order[0].slot == bike->slot) {
    int32_t second = g.running_order[1].slot;
    const bike_record *other = second >= 0 && second < MAX_SLOTS ? g.bikes[second] : nullptr;
    if (other) {
      // Both riders are timed at the same checkpoint, the last one the second rider has passed. If
      // this rider got there at tic 12000 and the other at 12640, the lead is 640 tics, or 5 s. A
      // missing time leaves the lead at 0.
      int32_t k = g.running_order[1].passed - 1;
      int32_t e = race_checkpoint_tick(bike, k), f = race_checkpoint_tick(other, k);
      if (e > 0 && f > 0 && e < f)
        lead = f - e;
    }
  }
  return (float)(lead * tic_seconds) > pers.lead_threshold ? pers.leading_plan_kind : pers.plan_kind;
}

}  // namespace

autopilot_heading autopilot_heading_of(const bike_record *bike) {
  autopilot_heading h = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0};
  const dReal *v = dBodyGetLinearVel(bike->bodies[BIKE_FRAME]);
  h.speed = (float)std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  double flat = std::sqrt(v[0] * v[0] + v[2] * v[2]);
  // At rest or in a purely vertical motion there is no horizontal direction to divide out, so the
  // default axes stay. A velocity of (0, 0, -10) gives right (1, 0, 0) and back (0, 0, 1), the
  // same as the defaults.
  if (flat > 1e-6 && std::isfinite(flat)) {
    h.right[0] = (float)(-v[2] / flat);
    h.right[2] = (float)(v[0] / flat);
    h.back[0] = (float)(-v[0] / flat);
    h.back[2] = (float)(-v[2] / flat);
  }
  return h;
}

autopilot_point autopilot_path_point(bike_record *bike, float q) {
  autopilot_point out = {0, 0, 0, 0, 0};
  int32_t n = bike->path.count;
  if (n <= 0)
    return out;
  const autopilot_point *pt = path_points(bike);
  // Written as a negation so that NaN also ends here, before q is converted to an integer. The
  // upper test then guarantees that point i + 1 exists.
  if (!(q > 0))
    return pt[0];
  if (q >= (float)(n - 1))
    return pt[n - 1];
  int32_t i = (int32_t)q;
  float f = q - (float)i;
  const autopilot_point &a = pt[i], &b = pt[i + 1];
  out.x = a.x + (b.x - a.x) * f;
  out.y = a.y + (b.y - a.y) * f;
  out.z = a.z + (b.z - a.z) * f;
  out.speed = a.speed + (b.speed - a.speed) * f;
  out.lean = a.lean + (b.lean - a.lean) * f;
  return out;
}

autopilot_line *autopilot_pick_line(bike_record *bike, int32_t cell) {
  game_state_record &g = game_state;
  autopilot_line *lines = autopilot_cell_lines(cell);
  if (bike->finished || !lines)
    return nullptr;
  int any = 0;
  for (int32_t i = 0; i < L && !any; i++)
    any = lines[i].count > 0 && lines[i].points;
  if (!any)
    return nullptr;

  int32_t kind = picking_kind(bike);
  float score[L];
  autopilot_plan_scores(cell, score, kind);
  float now = (float)(g.current_tic * tic_seconds);
  int32_t cells = g.first_lap_sections + g.normal_lap_sections;
  if (kind >= 0 && kind < AUTOPILOT_PLAN_KINDS && g.line_plans) {
    // The whole-lap plan's line gains on the others as the race goes on.
    int32_t planned = g.line_plans[kind * cells + cell];
    // The weight is 0 up to 40 s, 0.5 at 50 s and 1 from 60 s on. At 50 s a planned line scoring
    // 0.6 is raised to 0.8; later it gets the full 1. A planned id of 0 means no plan, so it must
    // not match free slots, whose id is 0 too.
    float r = clampf((now - 40) * 0.05f, 0, 1);
    for (int32_t i = 0; i < L; i++)
      if (planned != 0 && lines[i].id == planned)
        score[i] += (1 - score[i]) * r;
  }
  // In the first cell the scores are squeezed into 0.8 to 1, so nearness to the start position
  // decides more than the planned cost.
  if (cell == 0)
    for (float &s : score)
      s = 0.8f + 0.2f * s;

  // How well each line starts from where the rider is going: near the
  // frame at the start, else on the continuation of the path's last bend.
  float match[L];
  const dReal *o = dBodyGetPosition(bike->bodies[BIKE_FRAME]);
  int32_t n = bike->path.count;
  const autopilot_point *pt = path_points(bike);
  autopilot_point centre = {0, 0, 0, 0, 0};
  float r = 0, exit_speed = 0;
  // Three points define the last bend. A shorter path has none, and the lines are then compared by
  // distance from the frame alone.
  if (n >= 3) {
    centre = autopilot_circle_centre(pt[n - 3], pt[n - 2], pt[n - 1]);
    r = flat_distance(centre, pt[n - 1]);
    exit_speed = std::fabs(pt[n - 1].speed);
  }
  for (int32_t i = 0; i < L; i++) {
    const autopilot_line &a = lines[i];
    match[i] = 0;
    if (n < 3) {
      if (a.count >= 1 && a.points) {
        // Full match within 4 units of the frame, none from 100 on. Cubing favours near lines
        // strongly: at 52 units m is 0.5 and the match 1.25 instead of 10.
        float m = clampf((100 - flat_distance((float)o[0], (float)o[2], a.points[0].x, a.points[0].z)) / 96, 0, 1);
        match[i] = 10 * m * m * m;
      }
    } else if (a.count >= 2 && a.points) {
      float w = flat_distance(centre, a.points[0]);
      // B asks whether the line's first two points keep the same distance from the bend's centre
      // (full up to 1 unit of difference, zero at 3) and whether that distance fits the bend's
      // radius (full up to 1.5 units, zero at 5).
      float B = clampf((3 - std::fabs(flat_distance(centre, a.points[1]) - w)) / 2, 0, 1) *
                clampf((5 - std::fabs(r - w)) / 3.5f, 0, 1);
      // Arriving up to 10 units/s faster than the line starts costs nothing; at 15 faster the
      // match is zero. Arriving slower is not penalised.
      float K = clampf((15 + std::fabs(a.points[0].speed) - exit_speed) / 5, 0, 1);
      match[i] = B * B * B * K;
    }
  }

  // Only a value above zero replaces slot 0, and ties keep the lower slot. Slot 0 may be empty
  // when nothing scores, which is why the extending code checks count and points again.
  int32_t best = 0;
  float best_value = 0;
  for (int32_t i = 0; i < L; i++) {
    // A line just picked has its score scaled to zero and regains it over 3 s. The match part does
    // not rest, so a well-fitting line can still be taken again at once.
    float since = (float)((double)(g.current_tic - lines[i].last_picked) * tic_seconds);
    float value = clampf(since / 3, 0, 1) * score[i] + match[i];
    if (value > best_value) {
      best_value = value;
      best = i;
    }
  }
  autopilot_line *picked = &lines[best];
  if (run_options.verbose)
    velk_log("auto pilot: picking %d score = %f match = %f last_picked = %f\n", (int)best, (double)score[best],
             (double)match[best], (double)(g.current_tic - picked->last_picked) * tic_seconds);
  // Lines ending where the picked one ends rest too, so riders spread over
  // the section's other lines.
  int32_t now_tic = g.current_tic;
  if (picked->count > 0 && picked->points) {
    const autopilot_point &end = picked->points[picked->count - 1];
    for (int32_t i = 0; i < L; i++) {
      const autopilot_line &a = lines[i];
      if (i == best || a.count <= 0 || !a.points)
        continue;
      const autopilot_point &e = a.points[a.count - 1];
      float dx = e.x - end.x, dy = e.y - end.y, dz = e.z - end.z;
      // Squared distance, so 9 means 3 units. Unlike the bend tests this one includes height.
      if (dx * dx + dy * dy + dz * dz < 9)
        lines[i].last_picked = now_tic;
    }
  }
  picked->last_picked = now_tic;
  return picked;
}

int autopilot_path_extend(bike_record *bike) {
  bike_autopilot_state &ap = bike->autopilot;
  int32_t section = ap.next_section;
  // Picking comes before anything is dropped or appended, because the choice is judged by the
  // path's present last three points.
  autopilot_line *line = autopilot_pick_line(bike, autopilot_section_cell(section));
  if (!line || line->count <= 0 || !line->points)
    return 0;
  // The ids of the last four sections' lines are kept in a ring: section 6 writes entry 2. The
  // double modulo keeps the index in range for a negative section as well.
  ap.picked_ids[((section % 4) + 4) % 4] = line->id;
  ap.next_section = section + 1;
  // Trimming must come before old_count is read, since it shifts every point down.
  if (ap.path_index > 30)
    drop_old_points(bike, 30);
  growable_array &path = bike->path;
  // An empty path gets five copies of the line's first point. With path index 0 the join then
  // starts at the frame and spreads copies 1 to 4 between the bike and the line, giving a smooth
  // run-up instead of a sudden step.
  if (path.count == 0)
    for (int k = 0; k < 5; k++)
      if (!autopilot_path_append(&path, &line->points[0]))
        return 0;
  int32_t old_count = path.count;
  for (int32_t k = 0; k < line->count; k++)
    if (!autopilot_path_append(&path, &line->points[k])) {
      // Restoring the count discards a partly copied line, so no path ends halfway through a
      // section.
      path.count = old_count;
      return 0;
    }
  // The join reads the first new points at old_count and beyond, so it can run only once the line
  // has been appended.
  blend_join(bike, old_count);
  if (section == 0) {
    // The first line: aim past the points bunched at its start, and hold
    // off the stuck timers until well after the start.
    const autopilot_point *pt = path_points(bike);
    // Looks for the first point more than 10 units from point 0, height included. If the whole
    // path is shorter than that, the last point is aimed at.
    int32_t i = 0;
    while (i < path.count && std::hypot(pt[i].x - pt[0].x, pt[i].y - pt[0].y, pt[i].z - pt[0].z) <= 10)
      i++;
    ap.path_index = i < path.count ? i : path.count - 1;
    // At 32 tics to 0.25 s, 3840 tics are 30 s.
    ap.path_tic = 3840;
  }
  return 1;
}

float autopilot_path_position(bike_record *bike) {
  int32_t index = bike->autopilot.path_index;
  int32_t n = bike->path.count;
  if (n <= 0 || index <= 0)
    return index > 0 ? (float)index : 0.0f;
  if (index > n)
    index = n;
  const autopilot_point *pt = path_points(bike);
  int32_t i = index - 1;
  // The point before the path index is already level or behind, so the stored index is still right
  // and is returned without a fraction.
  if (ahead_of_frame(bike, pt[i]) <= 0)
    return (float)bike->autopilot.path_index;
  // The bike may have fallen back or turned, so the search walks towards the start until a point
  // is no longer ahead. This relies on the heading, not on the nearest distance.
  while (i > 0 && ahead_of_frame(bike, pt[i]) > 0)
    i--;
  float ahead_i = ahead_of_frame(bike, pt[i]);
  if (ahead_i <= 0) {
    float b = -ahead_i, a = ahead_of_frame(bike, pt[i + 1]);
    // Point i + 1 is ahead here, as the walk has just passed it. If point 7 lies 3 units behind
    // and point 8 lies 1 ahead, the result is 8 + 3 / 4 = 8.75.
    return (float)(i + 1) + (b + a > 0 ? clampf(b / (b + a), 0, 1) : 0.0f);
  }
  // Every point down to 0 lies ahead.
  if (index - 1 == 0 || n < 2)
    return 0;
  // Point 0 is ahead, so b is negative, and the walk found point 1 ahead too. If point 1 is the
  // farther one the result clamps to 0; if it is nearer, to 1.
  float b = -ahead_i, a = ahead_of_frame(bike, pt[1]);
  return b + a != 0 ? clampf(b / (b + a), 0, 1) : 0.0f;
}

int32_t autopilot_find_jump(bike_record *bike, int32_t start) {
  int32_t n = bike->path.count;
  int32_t last = (n < start + 20 ? n : start + 20) - 1;
  const autopilot_point *pt = path_points(bike);
  // Two airborne samples in a row are required, so a single one, such as a short hop, is no jump.
  // With start 10 and a long path, i runs from 10 to 29.
  for (int32_t i = start < 0 ? 0 : start; i <= last && i + 1 < n; i++)
    if (pt[i].speed < 0 && pt[i + 1].speed < 0)
      return i;
  return -1;
}

float autopilot_curvature_toward(const float r[3], float M, const autopilot_heading &h) {
  float u = r[0] * h.back[0] + r[1] * h.back[1] + r[2] * h.back[2];
  float m = r[0] * h.right[0] + r[1] * h.right[1] + r[2] * h.right[2];
  // u is negative for points ahead. Anything level, behind or NaN gets a tight 10-unit turn
  // towards its side; past this test u is not zero, so the square root below cannot be zero.
  if (!(u < 0))
    return m < 0 ? -10.0f : 10.0f;
  float a = std::fabs(M);
  float w = 1.0f / std::sqrt((M - m) * (M - m) + u * u);
  // D and U are the target's offsets to the right and ahead after it is pushed away from the
  // present circle by twice its distance from it, which overcorrects the error. With M = 20, a
  // point 20 right and 20 ahead lies on the circle and gives 20 again; one 20 right and 22 ahead
  // gives 26.9, where the plain circle through it would give 22.1.
  float D = -2 * (M - m + (m - M) * a * w) + m;
  float U = -2 * (u - a * u * w) - u;
  // A point straight ahead would divide by zero; the small floor keeps the sign and yields a huge
  // radius, in effect a straight line.
  if (std::fabs(D) < 1e-6f)
    D = D < 0 ? -1e-6f : 1e-6f;
  // Radius of the circle that leaves the frame along its heading and passes through the adjusted
  // point.
  return (D * D + U * U) / (2 * D);
}

float autopilot_curvature(bike_record *bike, float q, float M, const autopilot_heading &h) {
  autopilot_point p = autopilot_path_point(bike, q);
  const dReal *o = dBodyGetPosition(bike->bodies[BIKE_FRAME]);
  float r[3] = {p.x - (float)o[0], p.y - (float)o[1], p.z - (float)o[2]};
  return autopilot_curvature_toward(r, M, h);
}

int autopilot_path_append(growable_array *path, const autopilot_point *point) { return arr_append(path, point); }
