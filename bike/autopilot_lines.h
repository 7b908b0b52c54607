// The racing-line records the computer riders drive by: the samples of a
// line, the candidate lines of a track section with their run statistics,
// and where a rider's timing position falls among the line sections. The
// table itself (game_state.line_sections: first-lap plus normal-lap
// sections, 45 lines each) is allocated and read by the track loader.
// Plain CPU code; main thread only.
#pragma once

#include <cstdint>

enum {
  AUTOPILOT_LINES_PER_SECTION = 45,
  AUTOPILOT_NO_TIME = 1000000,  // tics: a time not yet taken
  AUTOPILOT_SAMPLE_TICS = 32,   // line samples lie 0.25 s apart
};

// One sample of a recorded or planned line (20 bytes, as in the line
// files): the frame's world position, its speed in units per second
// (negative when neither wheel touched the ground) and its lean (radians).
struct autopilot_point {
  float x, y, z;
  float speed;
  float lean;
};
static_assert(sizeof(autopilot_point) == 20, "line files hold 20-byte samples");

// One candidate line of a section. Times are tics.
struct autopilot_line {
  autopilot_point *points;  // owned (mem_alloc), or null
  int32_t count;            // 0 = free slot
  int32_t time_a;           // the recording through its own section
  int32_t time_b;           // through its section and the next
  int32_t tests;            // completed computer-rider runs along it
  int32_t best_a, best_b;   // best run over one and two sections
  int32_t sum_a, sum_b;     // sums of the run times
  int32_t failures;         // runs that crashed or left the line
  int32_t last_picked;      // tic a rider last picked it (or a line ending near it)
  int32_t id;               // unique, 1 and up; 0 = none
};

// Section index of timing position k (a rider's checkpoints-passed count)
// over the track's lap lists in game_state: the boundaries (lap-list
// entries below 100000) among positions 0 .. k - 1, counting whole normal
// laps as normal_lap_sections each. 0 for k <= 0; without a normal lap a
// position past the first lap stays in the last first-lap section count.
int32_t autopilot_section_index(int32_t k);
// The table cell (0 .. F + N - 1) that holds section s's lines: s in the
// first lap, then the normal-lap sections over and over; -1 for s < 0 or
// past the first lap without normal-lap sections.
int32_t autopilot_section_cell(int32_t s);
// The 45 lines of table cell c (game_state.line_sections holds the cells
// back to back); null without a table or for a cell outside 0 .. F + N - 1.
autopilot_line *autopilot_cell_lines(int32_t cell);
// The 45 lines of section s's cell, or null as above.
autopilot_line *autopilot_section_lines(int32_t s);
// Frees the slot's points and makes it a free slot (count 0, no times,
// no tests, id 0); last_picked is left as it was.
void autopilot_line_empty(autopilot_line *line);
