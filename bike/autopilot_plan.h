// Planning over the racing-line table: the cost of a line from its run
// statistics, which line of a section can follow which line of the
// previous one, the dynamic-programming plan over consecutive sections,
// the per-line plan scores the line picker uses, the three whole-lap
// plans with their lap estimates, and the line to give up when a table
// cell is full. Reads the table and lap counts in game_state; main thread
// only; no GL.
#pragma once

#include "bike/autopilot_lines.h"

#include <cstdint>

enum {
  AUTOPILOT_PLAN_KINDS = 3,         // kinds 0..2 have whole-lap plans; 3 explores
  AUTOPILOT_NO_ROUTE = 100000000,   // plan cost of a start line that reaches nothing
  AUTOPILOT_NO_LINE = 45,           // back pointer: no line leads here
  AUTOPILOT_SCORE_SECTIONS = 8,     // the plan scores look this many sections ahead
  AUTOPILOT_PLAN_CELL = AUTOPILOT_LINES_PER_SECTION * AUTOPILOT_LINES_PER_SECTION,
  AUTOPILOT_MIN_PLAN_TESTS = 5,     // a line needs this many runs to be a plan id
};

// Cost in tics of driving the line under plan kind 0..3 (kinds 0..2 weigh
// failures by 1, 8/7 and 4 over the mean run time; kind 3 prefers lines
// seldom tried). Any other kind is costed as kind 0.
int32_t autopilot_line_cost(const autopilot_line *line, int32_t kind);
// Centre of the circle through P, Q, R in the x-z plane; y is P's. Nearly
// collinear points give a centre a million widths away.
autopilot_point autopilot_circle_centre(const autopilot_point &p, const autopilot_point &q, const autopilot_point &r);
// 1 when line b can follow line a (b starts on the continuation of the
// bend a ends in, runs along it and needs at most 15 units/s more speed).
int autopilot_line_follows(const autopilot_line *a, const autopilot_line *b);
// The plan over sections s0 .. s0 + n - 1 of kind: fills the 45 x 45
// matrix (matrix[s * 45 + b]: cheapest cost from start line s entering
// line b of section s0 + n) and n - 1 layers of 45 x 45 back pointers.
// 0 (nothing written) without a table, for n < 1 or a section with no cell.
int autopilot_plan(uint8_t *back, int32_t *matrix, int32_t s0, int32_t n, int32_t kind);
// Per candidate line of section s a score in (0, 1], 1 for the best line
// over the next 8 sections and for every line when none reaches anything.
// 0 (scores all 1) when there is nothing to plan: no table, no section in
// a lap, or s outside the sequence.
int autopilot_plan_scores(int32_t s, float scores[AUTOPILOT_LINES_PER_SECTION], int32_t kind);
// The planned line ids of sections s0 .. s0 + n - 1 (ids[i] for section i,
// taken from cell(i)) from a pass of autopilot_plan with the same s0, n,
// walking back from end line to start line; lines with fewer than 5 tests
// give 0.
void autopilot_plan_trace(int32_t *ids, const uint8_t *back, int32_t s0, int32_t n, int32_t start, int32_t end);
// Whole-lap plan of kind 0..2 into ids (F + N entries, one per cell): the
// cheapest closed normal lap and the cheapest first lap that joins it.
// The two estimates (tics) go to first and normal when not null. 0 (ids
// all 0, estimates AUTOPILOT_NO_ROUTE) when a lap holds no section or
// there is no table.
int autopilot_plan_lap(int32_t *ids, int32_t kind, int32_t *first, int32_t *normal);
// Fills game_state.line_plans with the plans of kinds 0, 1 and 2.
void autopilot_lap_estimates();
// Value of a line for eviction (tics; larger is worse): the mean two-section
// run with failures at 5 s each, or 5/4 of its recorded two-section time.
int32_t autopilot_line_value(const autopilot_line *line);
// Index 0..44 of the line of the cell (45 lines) to replace, or -1 when no
// line qualifies: the worst of all when more than 22 lines succeed more
// often than they fail, else the worst of those that do not.
int32_t autopilot_worst_line(const autopilot_line *lines);
