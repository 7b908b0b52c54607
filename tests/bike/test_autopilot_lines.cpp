// Racing-line records: the section index of a timing position over the
// first-lap and normal-lap lists, the table cell of a section, and the
// free-slot state of an emptied line.
#include "bike/autopilot_lines.h"

#include "core/mem.h"
#include "state/game_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Sets the lap lists and counts their boundaries as the track loader does.
void set_laps(const std::vector<int32_t> &first, const std::vector<int32_t> &normal) {
  game_state_record &g = game_state;
  g.first_lap_length = (int32_t)first.size();
  g.normal_lap_length = (int32_t)normal.size();
  g.first_lap_sections = g.normal_lap_sections = 0;
  for (size_t i = 0; i < first.size(); i++) {
    g.lap_gates[i] = first[i];
    g.first_lap_sections += first[i] < TIMED_GATE_FLAG;
  }
  for (size_t i = 0; i < normal.size(); i++) {
    g.lap_gates[first.size() + i] = normal[i];
    g.normal_lap_sections += normal[i] < TIMED_GATE_FLAG;
  }
}

// The boundaries before position k by walking the lap sequence one
// position at a time.
int32_t walked_index(int32_t k) {
  int32_t s = 0;
  for (int32_t p = 0; p < k; p++)
    s += lap_list_entry(p) < TIMED_GATE_FLAG;
  return s;
}

}  // namespace

TEST(AutopilotSections, IndexCountsBoundariesBeforeThePosition) {
  // First lap: 0, timed 1, 2, 3, timed 4 (3 sections); normal lap: 5,
  // timed 6, 7, 8 (3 sections).
  set_laps({0, 100001, 2, 3, 100004}, {5, 100006, 7, 8});
  ASSERT_EQ(game_state.first_lap_sections, 3);
  struct index_case {
    int32_t k, section, cell;
  } cases[] = {
      {-5, 0, 0}, {0, 0, 0}, {1, 1, 1}, {2, 1, 1},      {3, 2, 2},      {4, 3, 3},
      {5, 3, 3},  {6, 4, 4}, {7, 4, 4}, {8, 5, 5},      {9, 6, 3},      {10, 7, 4},
      {13, 9, 3}, {14, 10, 4}, {5 + 4 * 1000, 3 + 3 * 1000, 3}, {5 + 4 * 1000 + 3, 3 + 3 * 1000 + 2, 5},
  };
  for (const index_case &c : cases) {
    EXPECT_EQ(autopilot_section_index(c.k), c.section) << "k " << c.k;
    EXPECT_EQ(autopilot_section_cell(autopilot_section_index(c.k)), c.cell) << "k " << c.k;
  }
  for (int32_t k = 0; k < 60; k++)
    ASSERT_EQ(autopilot_section_index(k), walked_index(k)) << "k " << k;
}

TEST(AutopilotSections, TimedRaceOfAMillionLapsDoesNotOverflow) {
  // Eight normal-lap boundaries a lap: a million laps is 8,000,000
  // sections, and positions near the int32 limit stay in range.
  set_laps({0, 1}, {2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(autopilot_section_index(2 + 8 * 1000000), 2 + 8 * 1000000);
  // Every entry is a boundary, so the index is the position itself.
  EXPECT_EQ(autopilot_section_index(INT32_MAX), INT32_MAX);
}

TEST(AutopilotSections, TracksWithoutANormalLap) {
  set_laps({0, 1, 100002}, {});
  EXPECT_EQ(autopilot_section_index(2), 2);
  EXPECT_EQ(autopilot_section_index(3), 2);
  EXPECT_EQ(autopilot_section_index(50), 2);
  EXPECT_EQ(autopilot_section_cell(1), 1);
  EXPECT_EQ(autopilot_section_cell(2), -1);
  EXPECT_EQ(autopilot_section_cell(-1), -1);
  set_laps({}, {});
  EXPECT_EQ(autopilot_section_index(0), 0);
  EXPECT_EQ(autopilot_section_index(10), 0);
}

TEST(AutopilotLines, TableCellsHoldFortyFiveLinesEach) {
  set_laps({0, 100001, 2}, {3, 4, 100005});  // F = 2, N = 2
  game_state.line_sections = nullptr;
  EXPECT_EQ(autopilot_cell_lines(0), nullptr);
  autopilot_line table[4 * AUTOPILOT_LINES_PER_SECTION] = {};
  game_state.line_sections = table;
  struct cell_case {
    int32_t cell;
    autopilot_line *first;
  } cells[] = {{0, &table[0]}, {1, &table[45]}, {3, &table[135]}, {4, nullptr}, {-1, nullptr}};
  for (const cell_case &c : cells)
    EXPECT_EQ(autopilot_cell_lines(c.cell), c.first) << "cell " << c.cell;
  // Sections past the first lap come back to the normal-lap cells.
  EXPECT_EQ(autopilot_section_lines(1), &table[45]);
  EXPECT_EQ(autopilot_section_lines(2), &table[90]);
  EXPECT_EQ(autopilot_section_lines(5), &table[135]);
  EXPECT_EQ(autopilot_section_lines(6), &table[90]);
  EXPECT_EQ(autopilot_section_lines(-2), nullptr);
  game_state.line_sections = nullptr;
}

TEST(AutopilotLines, EmptiedLineIsAFreeSlot) {
  autopilot_line line{};
  line.points = (autopilot_point *)mem_alloc(3 * sizeof(autopilot_point));
  ASSERT_NE(line.points, nullptr);
  line.count = 3;
  line.time_a = 700;
  line.time_b = 1500;
  line.tests = 9;
  line.best_a = line.best_b = 650;
  line.sum_a = line.sum_b = 6000;
  line.failures = 2;
  line.last_picked = 1234;
  line.id = 17;
  autopilot_line_empty(&line);
  EXPECT_EQ(line.points, nullptr);
  EXPECT_EQ(line.count, 0);
  EXPECT_EQ(line.time_a, 1000000);
  EXPECT_EQ(line.time_b, 1000000);
  EXPECT_EQ(line.tests, 0);
  EXPECT_EQ(line.best_a, 1000000);
  EXPECT_EQ(line.best_b, 1000000);
  EXPECT_EQ(line.sum_a, 0);
  EXPECT_EQ(line.sum_b, 0);
  EXPECT_EQ(line.failures, 0);
  EXPECT_EQ(line.id, 0);
  EXPECT_EQ(line.last_picked, 1234);
  // Emptying a free slot again is harmless.
  autopilot_line_empty(&line);
  EXPECT_EQ(line.points, nullptr);
}
