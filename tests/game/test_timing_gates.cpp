// The timing gates file: values as read (headings brought into range, lap
// entries clamped), the writer's form read back to the same file, every
// error leaving the track without timing, non-finite numbers refused, the
// gate limit, and the racing-line table it sizes.
#include "game/timing_gates.h"

#include "bike/autopilot_lines.h"
#include "core/mem.h"
#include "core/paths.h"
#include "core/text.h"
#include "file_roundtrip.h"
#include "state/game_state.h"
#include "game/racing_lines.h"
#include "game/statue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Ten checkpoints along x; first lap 0..4 with timed 2, normal lap 5..9
// with odd entries.
std::string ten_checkpoints() {
  // Puts checkpoint i at x = 10 * i, so a test can tell from centre[0] which line it is looking
  // at: index 3 must give 30.
  std::string t = "checkpoints:\n";
  for (int i = 0; i < 10; i++)
    t += "12.5 [" + std::to_string(i * 10) + " 1 2] [1 0 0]\n";
  return t;
}

// Every test here works on the one global game_state. The terrain is set to null so that gates are
// read without any ground under them.
struct TimingGates : ::testing::Test {
  void SetUp() override {
    game_state.terrain = nullptr;
    arr_free(&game_state.statues);
  }
  void TearDown() override {
    racing_lines_free();
    free_statues();
    game_state.checkpoint_count = game_state.gate_count = 0;
  }
  // Tests call this several times in a row and count on each read replacing the result of the one
  // before. ErrorsLeaveNoTiming, for example, expects 0 gates straight after a case that kept 1.
  void read(const std::string &text) {
    read_text(text, [](stream *s) { timing_gates_read(s); });
  }
};

}  // namespace

TEST_F(TimingGates, ReadsGatesCheckpointsAndClampedLists) {
  // Ten checkpoints make 0..9 the valid indices, so -4 is raised to 0 and 12 lowered to 9. An
  // entry from 100000 up keeps that offset while the rest is clamped: 100012 becomes 100009, and
  // 100002 stays as it is.
  read("version2\nstartinggate:\n[ 1 2 3 ] 4.0 null null null\n[4 5 6] -0.5 null null null\n" + ten_checkpoints() +
       "firstlap: 0 1 100002 3 -4 12\nnormallap:\n5 100012 7 8 9\n");
  const game_state_record &g = game_state;
  ASSERT_EQ(g.checkpoint_count, 10);
  ASSERT_EQ(g.gate_count, 2);
  // 4.0 lies beyond pi, so one full turn comes off: 4.0 - 6.283185 = -2.283185. The second
  // heading, -0.5, is in range already and stays.
  EXPECT_NEAR(g.gate_angles[0], 4.0 - 2 * M_PI, 1e-5);
  EXPECT_FLOAT_EQ(g.gate_angles[1], -0.5f);
  EXPECT_FLOAT_EQ(g.checkpoints[3].centre[0], 30.0f);
  EXPECT_FLOAT_EQ(g.checkpoints[3].radius, 12.5f);
  ASSERT_EQ(g.first_lap_length, 6);
  ASSERT_EQ(g.normal_lap_length, 5);
  // Both laps share one array: the six first-lap entries fill 0..5 and the normal lap follows from
  // index 6.
  int32_t expected[] = {0, 1, 100002, 3, 0, 9, 5, 100009, 7, 8, 9};
  for (int i = 0; i < 11; i++)
    EXPECT_EQ(g.lap_gates[i], expected[i]) << "entry " << i;
  // A lap has one section fewer than it has entries: 6 give 5 and 5 give 4. Together they make the
  // 9 sections the table below is sized for.
  EXPECT_EQ(g.first_lap_sections, 5);
  EXPECT_EQ(g.normal_lap_sections, 4);
  // The gate statue stands 3 ft behind the gate along its heading.
  const statue *st = statue_at(g.gate_statues[1]);
  ASSERT_NE(st, nullptr);
  // With the gate at x 4, z 6 and sin(-0.5) = -0.479, cos(-0.5) = 0.878, the statue belongs near x
  // 5.44, z 3.37.
  EXPECT_NEAR(st->x, 4.0f - 3.0f * std::sin(-0.5f), 1e-5f);
  EXPECT_NEAR(st->z, 6.0f - 3.0f * std::cos(-0.5f), 1e-5f);
  EXPECT_FLOAT_EQ(st->height, 5.0f);
  // The table: 9 sections of free slots, counter at 0.
  ASSERT_NE(g.line_sections, nullptr);
  ASSERT_NE(g.line_plans, nullptr);
  // A free slot has no points and carries AUTOPILOT_NO_TIME in its times, not 0.
  for (int32_t i = 0; i < 9 * AUTOPILOT_LINES_PER_SECTION; i++) {
    const autopilot_line &a = g.line_sections[i];
    ASSERT_TRUE(!a.points && a.count == 0 && a.time_b == AUTOPILOT_NO_TIME && a.best_a == AUTOPILOT_NO_TIME &&
                a.tests == 0 && a.id == 0)
        << "slot " << i;
  }
}

TEST_F(TimingGates, WrittenFileReadsBackToTheSameFile) {
  // The input is deliberately not in the writer's form: spaces inside the brackets, a heading out
  // of range, and one (3.1) just below pi.
  read("startinggate:\n[ 1.25 2 3 ] 4.0 null null null\n[4 5 6] 3.1 null null null\n" + ten_checkpoints() +
       "firstlap: 0 1 100002 3 4\nnormallap: 5 100006 7 8 9\n");
  // Without this check a failed read could pass, since two files without timing would also compare
  // equal.
  ASSERT_EQ(game_state.checkpoint_count, 10);
  // The text has to be taken before the next read, which replaces the state it is written from.
  std::string first = written_text(timing_gates_write);
  read(first);
  std::string second = written_text(timing_gates_write);
  read(second);
  std::string third = written_text(timing_gates_write);
  EXPECT_EQ(second, third);
  EXPECT_EQ(first, second);
  EXPECT_NE(first.find("[1.250000 2.000000 3.000000] -2.283185 null null null\n"), std::string::npos) << first;
  // The space after the last entry is part of the written form.
  EXPECT_NE(first.find("firstlap:\n0 1 100002 3 4 \n"), std::string::npos) << first;
  EXPECT_EQ(first.find("version2"), std::string::npos);
}

TEST_F(TimingGates, ErrorsLeaveNoTiming) {
  // These lists are valid for ten checkpoints, so the cases that use them fail for another reason;
  // the read at the end of the test proves it.
  std::string lists = "firstlap: 0 1 2 3\nnormallap: 4 5 6 7\n";
  struct error_case {
    const char *what;
    std::string text;
    // Gates accepted before the error stay counted although the timing is dropped, so a case that
    // breaks after one good gate line expects 1.
    int32_t gates;
  } cases[] = {
      {"unknown first token", "gates:\n" + ten_checkpoints() + lists, 0},
      {"blank gate line", "startinggate:\n[1 2 3] 0 null null null\n\n" + ten_checkpoints() + lists, 1},
      {"gate line of 3 values", "startinggate:\n[1 2 3]\n" + ten_checkpoints() + lists, 0},
      {"gates without checkpoints", "startinggate:\n[1 2 3] 0 null null null\n", 1},
      {"no firstlap", ten_checkpoints() + "normallap: 4 5 6\n", 0},
      {"no normallap", ten_checkpoints() + "firstlap: 0 1 2 3\n", 0},
      {"two switch points in the first lap", ten_checkpoints() + "firstlap: 0 100001 2\nnormallap: 4 5 6\n", 0},
      {"normal lap of 2", ten_checkpoints() + "firstlap: 0 1 2\nnormallap: 4 5\n", 0},
      {"no checkpoint", "checkpoints:\nfirstlap: 0 1 2\nnormallap: 4 5 6\n", 0},
      {"non-finite radius", "checkpoints:\nnan [0 0 0] [1 0 0]\n12 [1 0 0] [1 0 0]\n" + lists, 0},
      {"non-finite centre", "checkpoints:\n12 [0 inf 0] [1 0 0]\n" + lists, 0},
      {"non-finite gate", "startinggate:\n[1 2 nan] 0 null null null\n" + ten_checkpoints() + lists, 0},
      {"empty file", "", 0},
  };
  for (const error_case &c : cases) {
    read(c.text);
    // A bad line is not skipped: the non-finite radius case has a good checkpoint after the bad
    // one and still ends with none.
    EXPECT_EQ(game_state.checkpoint_count, 0) << c.what;
    EXPECT_EQ(game_state.normal_lap_length, 0) << c.what;
    EXPECT_EQ(game_state.first_lap_sections + game_state.normal_lap_sections, 0) << c.what;
    EXPECT_EQ(game_state.line_sections, nullptr) << c.what;
    EXPECT_EQ(game_state.gate_count, c.gates) << c.what;
  }
  // The same lists after good checkpoints do read.
  read(ten_checkpoints() + lists);
  EXPECT_EQ(game_state.checkpoint_count, 10);
}

TEST_F(TimingGates, AtMost160Gates) {
  std::string gates;
  for (int i = 0; i < 160; i++)
    gates += "[" + std::to_string(i) + " 0 0] 0 null null null\n";
  std::string rest = ten_checkpoints() + "firstlap: 0 1 2\nnormallap: 3 4 5\n";
  read("startinggate:\n" + gates + rest);
  EXPECT_EQ(game_state.gate_count, 160);
  EXPECT_EQ(game_state.checkpoint_count, 10);
  EXPECT_FLOAT_EQ(game_state.gate_positions[159][0], 159.0f);
  // The 161st gate is an error like the others: the 160 already read stay, but reading ends there
  // and the valid checkpoints after it are not taken.
  read("startinggate:\n" + gates + "[1 1 1] 0 null null null\n" + rest);
  EXPECT_EQ(game_state.gate_count, 160);
  EXPECT_EQ(game_state.checkpoint_count, 0);
}

TEST_F(TimingGates, SaveWritesTheTrackFolderFile) {
  fixture::tree tree;
  fixture::make_dirs(tree.user + "t");
  search_folders_free();  // the user folder of this tree
  read(ten_checkpoints() + "firstlap: 0 1 2 3\nnormallap: 4 5 6 7\n");
  ASSERT_EQ(game_state.checkpoint_count, 10);
  game_state.track_folder = (char *)"t";
  EXPECT_EQ(timing_gates_save(), 1);
  // With a plain file at this name, nothing can be created below it.
  fixture::write_file(tree.user + "blocked", "a file where the folder would be");
  game_state.track_folder = (char *)"blocked";
  EXPECT_EQ(timing_gates_save(), 0);  // cannot be opened
  game_state.track_folder = nullptr;
  // The failed save left the timing in memory alone, so writing it again must give the bytes the
  // first save put on disk.
  EXPECT_EQ(fixture::read_file(tree.user + "t/timing_gates"), written_text(timing_gates_write));
  search_folders_free();
}
