// Racing-line files: the written form read back to the same file, a
// header for another table ignored, extra slots read past, counters
// halved into range, damaged slots (short lines, huge or negative point
// counts, non-finite values) left empty while the reading goes on, and
// the thinning of crowded first-lap sections.
#include "game/racing_lines.h"

#include "bike/autopilot_lines.h"
#include "core/mem.h"
#include "core/paths.h"
#include "file_roundtrip.h"
#include "state/game_state.h"
#include "state/run_options.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test hands file text to the reader and then looks at the slots in the line table that
// game_state holds. The fixture sets up three sections, two of the first lap and one normal, and
// frees them afterwards; a header has to name that same count of three to be accepted. Text goes
// in through slot_text and read, while the thinning test fills slots directly with set_line.
// Because the table is global, a test that wants an empty one frees the old table before building
// the next.
constexpr int32_t L = AUTOPILOT_LINES_PER_SECTION;

struct RacingLines : ::testing::Test {
  void SetUp() override { table(2, 1); }
  void TearDown() override { racing_lines_free(); }
  // Both counts go in before the allocation, which takes no arguments and so has to find its size
  // in game_state.
  void table(int32_t first, int32_t normal) {
    game_state.first_lap_sections = first;
    game_state.normal_lap_sections = normal;
    racing_lines_alloc();
  }
  // Sections lie end to end, first-lap ones before normal ones, so with 45 slots each slot(2, 0)
  // is entry 90.
  autopilot_line &slot(int32_t section, int32_t j) { return game_state.line_sections[section * L + j]; }
  int read(const std::string &text) {
    int ok = 0;
    read_text(text, [&](stream *s) { ok = racing_lines_read(s); });
    return ok;
  }
  // Counts over the whole section instead of stopping at the first empty slot, since thinning
  // leaves holes between used ones.
  int32_t used(int32_t section) {
    int32_t n = 0;
    for (int32_t j = 0; j < L; j++)
      n += slot(section, j).count > 0;
    return n;
  }
};

// A slot of n points along x from x0.
std::string slot_text(int n, const std::string &stats = "100 200 7 90 180 700 1400 1", float x0 = 0) {
  // The count and the eight stats make the nine values of a slot line. Each point line then holds
  // a bracketed position, the speed and the lean. Varying x0 marks a slot: four points from 10 end
  // at x = 13.
  std::string t = std::to_string(n) + " " + stats + "\n";
  for (int i = 0; i < n; i++)
    t += "[" + std::to_string(x0 + i) + " 1.5 -2] 30.25 -0.125\n";
  return t;
}

void set_line(autopilot_line &a, int n, float x0, float z0, float dx, float dz) {
  // Overwrites the pointer without releasing what was there, so the slot must be empty. The array
  // then belongs to the slot; the tests do not free it themselves.
  a.points = (autopilot_point *)mem_alloc(n * sizeof(autopilot_point));
  a.count = n;
  for (int i = 0; i < n; i++)
    a.points[i] = {x0 + dx * i, 0, z0 + dz * i, 20, 0};
}

}  // namespace

TEST_F(RacingLines, WrittenFileReadsBackToTheSameFile) {
  std::string file = "ct03 3\n2\n" + slot_text(3) + slot_text(2, "5 6 0 1000000 1000000 0 0 0") + "0\n1\n" +
                     slot_text(4, "1 2 3 4 5 6 7 8", 10);
  ASSERT_EQ(read(file), 1);
  EXPECT_EQ(slot(0, 0).count, 3);
  EXPECT_EQ(slot(0, 0).tests, 7);
  EXPECT_EQ(slot(0, 0).sum_b, 1400);
  // Ids run on through the whole file, not per section: the two slots of section 0 take 1 and 2,
  // the empty section 1 takes none, and section 2 starts with 3.
  EXPECT_EQ(slot(0, 0).id, 1);
  EXPECT_EQ(slot(0, 1).id, 2);
  EXPECT_EQ(slot(2, 0).id, 3);
  EXPECT_FLOAT_EQ(slot(2, 0).points[3].x, 13.0f);
  EXPECT_FLOAT_EQ(slot(2, 0).points[3].lean, -0.125f);
  std::string second = written_text(racing_lines_write);
  EXPECT_EQ(second.substr(0, 10), "ct03 3\n2\n3");
  // The second text goes into an empty table, so nothing left from the first reading can make the
  // third text agree. The comparison is between two written texts because the hand-made input may
  // format its numbers differently.
  racing_lines_free();
  table(2, 1);
  ASSERT_EQ(read(second), 1);
  std::string third = written_text(racing_lines_write);
  EXPECT_EQ(second, third);
}

TEST_F(RacingLines, HeaderForAnotherTableIsIgnored) {
  // In turn: a wrong section count, a wrong tag, no tag, and no header line at all.
  for (const char *header : {"ct03 4\n", "ct02 3\n", "3\n", ""}) {
    EXPECT_EQ(read(std::string(header) + "1\n" + slot_text(3)), 0) << header;
    EXPECT_EQ(slot(0, 0).count, 0) << header;
  }
}

TEST_F(RacingLines, SlotsBeyond45AreReadPast) {
  std::string file = "ct03 3\n60\n";
  // Each slot's first x is its own number, so x = 44 in the last slot shows that the first 45 were
  // kept. Section 1 is only found if the lines of the other 15 were consumed.
  for (int j = 0; j < 60; j++)
    file += slot_text(2, "1 2 3 4 5 6 7 8", (float)j);
  file += "1\n" + slot_text(5);
  ASSERT_EQ(read(file), 1);
  EXPECT_EQ(used(0), 45);
  EXPECT_FLOAT_EQ(slot(0, 44).points[0].x, 44.0f);
  EXPECT_EQ(slot(1, 0).count, 5);
}

// Halving keeps the average per test. In the first row 200000 tests become 50000 and the sums stay
// at 1500 a test. In the second, 10 tests halve to 5 and then 2, so sum_a goes from 50 to 10, not
// to 50 / 4 = 12, while the failures go from 70000 to 17500. A lone test stays 1 although its sums
// shrink, and values in range pass unchanged.
TEST_F(RacingLines, CountersAreHalvedIntoRange) {
  struct counter_case {
    const char *stats;
    int32_t tests, sum_a, sum_b, failures;
  } cases[] = {
      {"1 2 200000 4 5 300000000 300000000 9", 50000, 50000 * 1500, 50000 * 1500, 2},
      {"1 2 10 4 5 50 500000000 70000", 2, 10, 100000000, 17500},
      {"1 2 1 4 5 200000000 200000000 0", 1, 100000000, 100000000, 0},
      {"1 2 5 4 5 50 60 3", 5, 50, 60, 3},
  };
  for (const counter_case &c : cases) {
    ASSERT_EQ(read("ct03 3\n1\n" + slot_text(2, c.stats)), 1);
    const autopilot_line &a = slot(0, 0);
    EXPECT_EQ(a.tests, c.tests) << c.stats;
    EXPECT_EQ(a.sum_a, c.sum_a) << c.stats;
    EXPECT_EQ(a.sum_b, c.sum_b) << c.stats;
    EXPECT_EQ(a.failures, c.failures) << c.stats;
  }
}

// What follows a damaged slot depends on where the reading stands. A huge or negative count with
// no points after it costs just that slot, as the next line is the next slot. One point past the
// cap leaves real point lines in the way, so section 1 comes out empty too.
TEST_F(RacingLines, DamagedSlotsStayEmpty) {
  struct damage_case {
    const char *what;
    std::string section0;
    int32_t slot0, slot1;  // point counts read into slots 0 and 1 (-1: not checked)
    int32_t section1;      // point count of section 1's first slot (-1: not checked)
  } cases[] = {
      {"short point", "2\n2 1 2 3 4 5 6 7 8\n[0 0 0] 1 1\n[1 1 1 1 1\n" + slot_text(3), 0, -1, -1},
      {"non-finite point", "2\n2 1 2 3 4 5 6 7 8\n[0 0 0] 1 1\n[1 nan 1] 1 1\n" + slot_text(3), 0, 0, 0},
      {"infinite speed", "1\n1 1 2 3 4 5 6 7 8\n[0 0 0] inf 1\n1\n" + slot_text(4), 0, 0, 0},
      {"huge point count", "2\n2000000000 1 2 3 4 5 6 7 8\n" + slot_text(3), 0, 3, 0},
      {"negative point count", "2\n-5 1 2 3 4 5 6 7 8\n" + slot_text(3) + "1\n" + slot_text(4), 0, 3, 4},
      {"point count past the cap", "1\n" + slot_text(RACING_LINE_MAX_POINTS + 1) + "1\n" + slot_text(4), 0, 0, 0},
      {"point count at the cap", "1\n" + slot_text(RACING_LINE_MAX_POINTS) + "1\n" + slot_text(4),
       RACING_LINE_MAX_POINTS, 0, 4},
      {"short slot line", "2\n3 1 2\n" + slot_text(3), 0, 0, 0},
  };
  for (const damage_case &c : cases) {
    racing_lines_free();
    table(2, 1);
    // The result is 1 even for damaged slots: it tells that the header matched, not that every
    // slot was filled.
    ASSERT_EQ(read("ct03 3\n" + c.section0), 1) << c.what;
    EXPECT_EQ(slot(0, 0).count, c.slot0) << c.what;
    // A slot has points exactly when its count is positive, so a rejected one may not keep a
    // partly filled array.
    EXPECT_EQ(slot(0, 0).points != nullptr, c.slot0 > 0) << c.what;
    if (c.slot1 >= 0) {
      EXPECT_EQ(slot(0, 1).count, c.slot1) << c.what;
    }
    if (c.section1 >= 0) {
      EXPECT_EQ(slot(1, 0).count, c.section1) << c.what;
    }
  }
}

TEST_F(RacingLines, SlotReaderReportsValuesRead) {
  struct slot_case {
    std::string text;
    int got;
  } cases[] = {{slot_text(1), 9}, {"1 2 3\n", 3}, {"x\n", 0}, {"", -1}};
  for (const slot_case &c : cases) {
    // Starts at -2 because -1 is the expected result at the end of the text; a reader that was not
    // called would show up.
    int got = -2;
    read_text(c.text, [&](stream *s) { got = racing_lines_read_slot(s, nullptr); });
    EXPECT_EQ(got, c.got) << c.text;
  }
}

TEST_F(RacingLines, PruneThinsCrowdedFirstLapSections) {
  racing_lines_free();
  table(2, 1);
  // Section 0: 44 lines; line 0 crosses the 43 parallel others and goes
  // first, then the worst of the rest (slot 10, slowest). Section 1: 43
  // lines, left alone. Section 2, a normal-lap one, 45 lines: never
  // thinned.
  set_line(slot(0, 0), 3, -1, 5, 30, 0);
  for (int32_t j = 1; j < 44; j++) {
    set_line(slot(0, j), 3, (float)j, 0, 0, 5);
    slot(0, j).time_b = j == 10 ? 900 : 500;
  }
  for (int32_t j = 1; j < 43; j++)
    set_line(slot(1, j), 3, (float)j, 0, 0, 5);
  set_line(slot(1, 0), 3, -1, 5, 30, 0);
  for (int32_t j = 1; j < 45; j++)
    set_line(slot(2, j), 3, (float)j, 0, 0, 5);
  set_line(slot(2, 0), 3, -1, 5, 30, 0);
  racing_lines_prune();
  EXPECT_EQ(used(0), 42);
  EXPECT_EQ(slot(0, 0).count, 0);
  EXPECT_EQ(slot(0, 0).points, nullptr);
  EXPECT_EQ(slot(0, 10).count, 0);
  EXPECT_EQ(used(1), 43);
  EXPECT_EQ(used(2), 45);
}

TEST_F(RacingLines, SavedOnlyWithLineLearning) {
  fixture::tree tree;
  fixture::make_dirs(tree.user + "t");
  search_folders_free();  // the user folder of this tree
  ASSERT_EQ(read("ct03 3\n1\n" + slot_text(3)), 1);
  game_state.track_folder = (char *)"t";
  line_learning = 0;
  EXPECT_EQ(racing_lines_save("lines_expert"), 0);
  EXPECT_FALSE(fixture::exists(tree.user + "t/lines_expert"));
  line_learning = 1;
  EXPECT_EQ(racing_lines_save("lines_expert"), 1);
  // The switch and the folder are globals, so they are put back before later tests run.
  line_learning = 0;
  game_state.track_folder = nullptr;
  EXPECT_EQ(fixture::read_file(tree.user + "t/lines_expert"), written_text(racing_lines_write));
  search_folders_free();
}
