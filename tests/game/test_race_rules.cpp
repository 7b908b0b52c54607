// Race rules on plain crossing logs: the gates' fall, the online
// false-start rule, the cut penalty against the field, and the final-lap
// decision of a timed race.
#include "core/console.h"
#include "game/race_rules.h"
#include "state/run_options.h"
#include "game/statue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Logs by slot over vectors the test owns.
struct field_fixture {
  std::vector<std::vector<int32_t>> tics = std::vector<std::vector<int32_t>>(MAX_SLOTS);
  race_log logs[MAX_SLOTS] = {};
  std::vector<running_order_entry> order;
  void rider(int32_t slot, std::vector<int32_t> log) {
    tics[slot] = std::move(log);
    logs[slot] = race_log{(int32_t)tics[slot].size(), tics[slot].data(), (int32_t)tics[slot].size()};
    int32_t passed = logs[slot].passed;
    order.push_back({slot, passed, passed ? tics[slot].back() : 0});
  }
  int32_t penalty(int32_t slot) {
    return race_cut_penalty_of(logs, order.data(), (int32_t)order.size(), slot, 0);
  }
};

void timing(int32_t first, int32_t normal) {
  game_state.first_lap_length = first;
  game_state.normal_lap_length = normal;
}

std::string newest_console_line() {
  int32_t i = (console_lines.write_index + CONSOLE_LINE_COUNT - 1) % CONSOLE_LINE_COUNT;
  return console_lines.lines[i];
}

}  // namespace

TEST(RaceGates, FallIn32TicsUnlessHeld) {
  game_state_record &g = game_state;
  g.gate_count = 4;
  g.statues.count = 3;  // gate 3 names no statue
  const int32_t statues[4] = {0, 1, -1, 7};
  for (int i = 0; i < 4; i++) {
    g.gate_statues[i] = statues[i];
    g.gate_raise[i] = 0.5f;  // left over from an earlier race
    g.gate_fall_speed[i] = 3;
  }
  g.gate_drop_tic = 1000;
  g.playback_delay = 0;
  int32_t contact[4] = {-1, -1, -1, -1};
  int fallen_at = -1;
  for (g.current_tic = 990; g.current_tic < 1100; g.current_tic++) {
    contact[1] = g.current_tic < 1050 ? g.current_tic : -1;  // a rider leans on gate 1 until 1050
    race_gates_fall(contact);
    if (g.current_tic <= 1000) {
      for (int i = 0; i < 4; i++)
        ASSERT_EQ(g.gate_raise[i], 1.0f) << g.current_tic;
    }
    if (fallen_at < 0 && g.gate_raise[0] == 0)
      fallen_at = g.current_tic;
    if (g.current_tic < 1050) {
      EXPECT_EQ(g.gate_raise[1], 1.0f) << g.current_tic;
    }
  }
  EXPECT_EQ(fallen_at - 1000, 32);
  EXPECT_EQ(g.gate_fall_speed[0], 8.0f);
  EXPECT_EQ(g.gate_raise[1], 0.0f);  // fell once let go
  EXPECT_EQ(g.gate_raise[2], 1.0f);  // no statue: never animated
  EXPECT_EQ(g.gate_raise[3], 1.0f);  // statue index past the table
  g.statues.count = 0;
}

TEST(RaceGates, WatchersSeeTheDropLater) {
  game_state_record &g = game_state;
  g.gate_count = 1;
  g.statues.count = 1;
  g.gate_statues[0] = 0;
  g.gate_drop_tic = 200;
  g.playback_delay = 127;
  for (g.current_tic = 0; g.current_tic <= 327; g.current_tic++)
    race_gates_fall(nullptr);
  EXPECT_EQ(g.gate_raise[0], 1.0f);
  race_gates_fall(nullptr);  // still tic 328: the first falling tic
  EXPECT_LT(g.gate_raise[0], 1.0f);
  g.playback_delay = 0;
  g.statues.count = 0;
}

TEST(RaceGates, PoseTurnsAboutTheModelAxis) {
  const float base[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float out[9];
  race_gate_pose(out, base, 1, 0.5f);
  double turn = 3 * M_PI / 16;
  EXPECT_FLOAT_EQ(out[4], (float)cos(turn));
  EXPECT_FLOAT_EQ(out[5], (float)sin(turn));
  EXPECT_FLOAT_EQ(out[7], (float)-sin(turn));
  race_gate_pose(out, base, 0, 0.5f);  // fallen: the ground orientation itself
  for (int i = 0; i < 9; i++)
    EXPECT_FLOAT_EQ(out[i], base[i]);
  const float tilted[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
  race_gate_pose(out, tilted, 1, 4.0f);  // a fixed-facing statue ignores the ground
  EXPECT_FLOAT_EQ(out[0], 1);
  EXPECT_FLOAT_EQ(out[8], (float)cos(turn));
}

TEST(FalseStart, OnlineMovingThreeFeetHoldsUntil15sAfterTheDrop) {
  game_state_record &g = game_state;
  g.gate_drop_tic = 1000;
  false_start_origin[0] = 10, false_start_origin[1] = 2, false_start_origin[2] = -4;
  struct move_case {
    float dx, dz;
    int penalised;
  } cases[] = {{2.9f, 0, 0}, {0, 2.99f, 0}, {3, 0, 1}, {2.2f, 2.2f, 1}};
  for (const move_case &c : cases) {
    for (int online = 0; online <= 1; online++) {
      connect_host = online ? "race.example" : nullptr;
      false_start_tics = 0;
      console_clear();
      g.current_tic = 600;
      float at[3] = {10 + c.dx, 2, -4 + c.dz};
      int r = race_false_start_rule(at);
      EXPECT_EQ(r, online ? FALSE_START_DAB : FALSE_START_FREE);
      if (!(online && c.penalised)) {
        EXPECT_EQ(false_start_tics, 0) << c.dx << " " << c.dz;
        continue;
      }
      EXPECT_EQ(false_start_tics, 1000 - 600 + 1920);
      EXPECT_EQ(newest_console_line(), "15 second false start penalty");
      int last_held = -1;
      for (g.current_tic = 601; g.current_tic < 4000; g.current_tic++) {
        float home[3] = {10, 2, -4};
        int forced = race_false_start_rule(home);
        if (forced == FALSE_START_HELD)
          last_held = g.current_tic;
        else
          break;
      }
      EXPECT_EQ(last_held, 1000 + 1920);
    }
  }
  connect_host = nullptr;
}

TEST(FalseStart, AfterTheDropNothingIsMeasured) {
  connect_host = "race.example";
  false_start_tics = 0;
  game_state.gate_drop_tic = 100;
  game_state.current_tic = 101;
  float far[3] = {false_start_origin[0] + 50, 0, 0};
  EXPECT_EQ(race_false_start_rule(far), FALSE_START_FREE);
  EXPECT_EQ(false_start_tics, 0);
  game_state.current_tic = 100;  // the drop tic itself still counts as before
  EXPECT_EQ(race_false_start_rule(far), FALSE_START_DAB);
  EXPECT_GT(false_start_tics, 1900);
  connect_host = nullptr;
  false_start_tics = 0;
}

TEST(CutPenalty, MissedStretchCostsWhatTheRiderGainedOnTheFieldAverage) {
  timing(8, 4);  // the whole stretch inside the first lap
  struct cut_case {
    const char *what;
    int32_t took;         // tics the cutter took from index 0 to index 3
    int32_t field[2];     // the others' times over the same stretch (-1: no rider)
    int32_t penalty;
  } cases[] = {
      {"field 10 s, took 4 s", 512, {1280, 1280}, 1280 + 128 - 512},  // 7 s
      {"field 10 s, took 12 s", 1536, {1280, 1280}, 0},
      {"average of 8 s and 12 s", 512, {1024, 1536}, 1280 + 128 - 512},
      {"one extra second allowed", 1280 + 128, {1280, -1}, 0},
      {"nobody else: 60 s", 512, {-1, -1}, 7680 + 128 - 512},
  };
  for (const cut_case &c : cases) {
    field_fixture f;
    f.rider(0, {100, -1, -1, 100 + c.took, 100 + c.took + 50});
    for (int i = 0; i < 2; i++)
      if (c.field[i] >= 0)
        f.rider(1 + i, {200, 300, 400, 200 + c.field[i], 200 + c.field[i] + 50});
    EXPECT_EQ(f.penalty(0), c.penalty) << c.what;
    if (c.field[0] >= 0) {
      EXPECT_EQ(f.penalty(1), 0) << c.what;
    }
  }
}

TEST(CutPenalty, OthersWhoMissedTheStretchDoNotCount) {
  timing(8, 4);
  field_fixture f;
  f.rider(0, {100, -1, 612});
  f.rider(1, {100, -1, 1000});      // missed the same checkpoint
  f.rider(2, {100, 200, 100 + 1280});  // 10 s
  EXPECT_EQ(f.penalty(0), 1280 + 128 - 512);
  // A stretch at the end that the rider never came back from costs nothing.
  field_fixture g;
  g.rider(0, {100, 200, -1, -1});
  g.rider(1, {100, 200, 300, 400});
  EXPECT_EQ(g.penalty(0), 0);
  EXPECT_EQ(race_cut_penalty_of(g.logs, g.order.data(), (int32_t)g.order.size(), MAX_SLOTS, 0), 0);
}

TEST(CutPenalty, InTheRepeatingLapsEveryLapOfTheFieldCounts) {
  timing(2, 4);  // laps: indices 0-1, then 2-5, 6-9, 10-13
  field_fixture f;
  // The cutter misses index 3 of its second lap: stretch from 2 to 4.
  f.rider(0, {50, 100, 200, -1, 500, 600});
  // The other rider's stretches from 2 to 4 and 6 to 8 take 600 and 800.
  f.rider(1, {50, 100, 200, 500, 800, 900, 1000, 1400, 1800, 1900, 2000});
  EXPECT_EQ(f.penalty(0), 700 + 128 - 300);
  int32_t all[MAX_SLOTS] = {};
  ASSERT_EQ(race_cut_penalties(f.logs, f.order.data(), (int32_t)f.order.size(), 0, all), 1);
  EXPECT_EQ(all[0], 700 + 128 - 300);
  EXPECT_EQ(all[1], 0);
}

TEST(RaceLength, TimedRaceFinalLapWaitsForTheLapInWhichTimeRanOut) {
  game_state_record &g = game_state;
  timing(3, 4);
  g.gate_drop_tic = 0;
  g.race_tics = 10 * 60 * 128;  // 76800
  g.race_laps = 2;
  g.halfway_lap = 1000000;
  g.final_lap = 1000000;
  // The leader ends lap k at 14000 k: lap 5 at 70000 (before the time is
  // up), lap 6 at 84000 (after).
  std::vector<int32_t> tics;
  for (int32_t i = 0; i < 3 + 5 * 4 + 2; i++) {
    int32_t lap = i < 3 ? 1 : (i - 3) / 4 + 2;
    int32_t in_lap = i < 3 ? i + 1 : (i - 3) % 4 + 1;
    int32_t size = i < 3 ? 3 : 4;
    tics.push_back((lap - 1) * 14000 + 14000 * in_lap / size);
  }
  race_log logs[MAX_SLOTS] = {};
  struct step {
    int32_t tic, passed, halfway, final_lap;
  } steps[] = {
      {30000, 9, 1000000, 1000000},   // before half time nothing is fixed
      {40000, 12, 4, 1000000},        // the leader is on lap 4 at half time
      {80000, 21, 4, 1000000},        // lap 6 still running
      {84000, 23, 4, 8},              // lap 6 done after the time: 2 more
      {99000, 25, 4, 8},
  };
  for (const step &s : steps) {
    g.current_tic = s.tic;
    logs[5] = race_log{s.passed, tics.data(), s.passed};
    running_order_entry order[2] = {{5, s.passed, tics[s.passed - 1]}, {9, 0, 0}};
    race_length_decide(logs, order, 2);
    EXPECT_EQ(g.halfway_lap, s.halfway) << s.tic;
    EXPECT_EQ(g.final_lap, s.final_lap) << s.tic;
  }
  // A race by laps only keeps what the load set.
  g.race_tics = 0;
  g.final_lap = 3;
  g.halfway_lap = 2;
  running_order_entry order[1] = {{5, 25, 1}};
  race_length_decide(logs, order, 1);
  EXPECT_EQ(g.final_lap, 3);
  EXPECT_EQ(g.halfway_lap, 2);
}

TEST(RaceLength, LapsFromPassedCounts) {
  timing(5, 8);
  struct laps_case {
    int32_t passed, laps;
  } cases[] = {{4, 0}, {5, 1}, {12, 1}, {13, 2}, {0, 0}};
  for (const laps_case &c : cases)
    EXPECT_EQ(race_laps_for(c.passed), c.laps) << c.passed;
  EXPECT_EQ(race_lap_end_index(1), 4);
  EXPECT_EQ(race_lap_end_index(3), 20);
  timing(5, 0);
  EXPECT_EQ(race_laps_for(40), 0);
}

TEST(RaceGates, AnimationPosesTheGateStatuesUntilTheyLie) {
  game_state_record &g = game_state;
  ASSERT_EQ(arr_init(&g.statues, sizeof(statue)), 1);
  statue up = {};
  up.angle = 0.5f;
  up.contact_tic = -1;
  statue facing = up;
  facing.angle = 4.0f;
  arr_append(&g.statues, &up);
  arr_append(&g.statues, &facing);
  g.gate_count = 3;
  g.gate_statues[0] = 0;
  g.gate_statues[1] = 1;
  g.gate_statues[2] = 5;  // no such statue
  g.gate_drop_tic = 100;
  g.playback_delay = 0;
  double c = cos(3 * M_PI / 16), s = sin(3 * M_PI / 16);
  statue *a = statue_at(0), *b = statue_at(1);
  for (g.current_tic = 0; g.current_tic <= 100; g.current_tic++)
    race_gate_animation();
  // Up on flat ground: the heading's rows turned by 3 pi / 16.
  EXPECT_FLOAT_EQ(a->orientation[4], (float)c);
  EXPECT_FLOAT_EQ(a->orientation[5], (float)s);
  EXPECT_FLOAT_EQ(b->orientation[4], (float)c);
  EXPECT_FLOAT_EQ(b->orientation[7], (float)-s);
  for (; g.current_tic <= 140; g.current_tic++) {
    b->contact_tic = g.current_tic;  // a rider holds the second gate
    race_gate_animation();
  }
  EXPECT_EQ(g.gate_raise[0], 0);
  EXPECT_EQ(g.gate_raise[1], 1);
  // Lying: the ground orientation of its heading itself.
  EXPECT_NEAR(a->orientation[0], cos(0.5), 1e-6);
  EXPECT_NEAR(a->orientation[2], sin(0.5), 1e-6);
  EXPECT_NEAR(a->orientation[4], 1, 1e-6);
  // Past 10 s after the drop the step leaves everything alone.
  g.current_tic = 100 + 10 * 128 + 1;
  b->contact_tic = -1;
  race_gate_animation();
  EXPECT_EQ(g.gate_raise[1], 1);
  arr_free(&g.statues);
  g.gate_count = 0;
}
