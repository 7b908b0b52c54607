// The crossing log and lap rules over the track's timing lengths: laps
// from the count, lap times from the log, growth and its limit, lowering
// the count, and the finishing test against the running order's leader.
#include "bike_fixture.h"

#include "bike/bike_laps.h"

#include <cstdint>

namespace {

class laps : public fixture::bike_world {
 protected:
  void SetUp() override {
    fixture::bike_world::SetUp();
    timing(5, 8, 3);
    game_state.gate_drop_tic = 100;
  }
  void TearDown() override {
    timing(0, 0, 0);
    game_state.running_count = 0;
    game_slots_reset();
    fixture::bike_world::TearDown();
  }
  // First-lap and normal-lap timing lengths, the race's last lap.
  static void timing(int32_t f, int32_t n, int32_t final_lap) {
    game_state.first_lap_length = f;
    game_state.normal_lap_length = n;
    game_state.final_lap = final_lap;
    game_state.checkpoint_count = f + n > 0 ? 4 : 0;
  }
  // Logs crossings of indices 0..count-1 at tics 1000, 1100, ...
  static void ride(bike_record *b, int32_t count) {
    for (int32_t i = 0; i < count; i++)
      race_section_log(b, i, 1000 + 100 * i);
    race_set_checkpoints_passed(b, count);
  }
};

TEST_F(laps, LapsAndPositionFollowTheCount) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  struct {
    int32_t passed, laps, position;
  } cases[] = {{0, 0, 0}, {4, 0, 4}, {5, 1, 1}, {12, 1, 8}, {13, 2, 1}, {21, 3, 1}, {20, 2, 8}};
  for (auto &c : cases) {
    race_set_checkpoints_passed(b, c.passed);
    EXPECT_EQ(race_checkpoints_passed(b), c.passed);
    EXPECT_EQ(race_laps_completed(b), c.laps) << c.passed;
    EXPECT_EQ(race_lap_position(b), c.position) << c.passed;
  }
  // No normal lap: no laps, the position is the count.
  timing(5, 0, 3);
  race_set_checkpoints_passed(b, 9);
  EXPECT_EQ(race_laps_completed(b), 0);
  EXPECT_EQ(race_lap_position(b), 9);
  // A track without checkpoints.
  game_state.checkpoint_count = 0;
  EXPECT_EQ(race_laps_completed(b), 0);
  EXPECT_EQ(race_lap_position(b), 0);
  EXPECT_EQ(race_lap_time(b, 1), 0.0f);
  EXPECT_EQ(race_bike_finished(b), 0);
}

TEST_F(laps, LapTimesRunBetweenLapLinesInTicsOver128) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  ride(b, 21);  // three laps: lines at indices 4, 12 and 20
  struct {
    int32_t lap;
    float seconds;
  } cases[] = {
      {1, (1400 - 100) / 128.0f},  // gate drop to index F - 1
      {2, (2200 - 1400) / 128.0f},
      {3, (3000 - 2200) / 128.0f},
      {-1, (3000 - 2200) / 128.0f},  // the last completed lap
      {4, 0},                        // not yet
      {0, 0},
  };
  for (auto &c : cases)
    EXPECT_FLOAT_EQ(race_lap_time(b, c.lap), c.seconds) << c.lap;
  // A missing crossing gives no time.
  race_section_log(b, 12, -1);
  EXPECT_EQ(race_lap_time(b, 2), 0.0f);
  EXPECT_EQ(race_lap_time(b, 3), 0.0f);
  // Before the first lap is done every lap reads 0.
  race_set_checkpoints_passed(b, 3);
  EXPECT_EQ(race_lap_time(b, -1), 0.0f);
  EXPECT_EQ(race_lap_time(b, 1), 0.0f);
}

TEST_F(laps, TheLogGrowsToAnIndexAndIgnoresIndicesPastTheRace) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  race_section_log(b, 40, 777);
  ASSERT_EQ(b->crossing_tics.count, 41);
  for (int32_t i = 0; i < 40; i++)
    EXPECT_EQ(race_checkpoint_tick(b, i), -1) << i;
  EXPECT_EQ(race_checkpoint_tick(b, 40), 777);
  EXPECT_EQ(race_checkpoint_tick(b, 41), -1);
  EXPECT_EQ(race_checkpoint_tick(b, -1), -1);
  // Limit F + N (laps + 2) = 5 + 8 x 5 = 45 in a race of laps; a timed
  // race by its time: race_tics + F + N (laps + 2). Never more than 2^20.
  struct {
    int32_t f, n, final_lap, race_tics, race_laps;
    int64_t limit;
  } limits[] = {{5, 8, 3, 0, 3, 45},
                {5, 8, 0, 0, 0, 21},
                {5, 8, 1000000, 7680, 0, 7680 + 21},  // 1 minute, 0 laps, before its laps are known
                {5, 8, 0, 7680, 0, 7680 + 21},        // decided at 0 laps
                {5, 8, 2, 7680, 1, 7680 + 29},        // 1 minute + 1 lap, decided
                {5, 8, 1000000, 2147483647, 0, 1 << 20},
                {2000, 2000, 2147483647, 0, 0, 1 << 20},
                {0, 0, 3, 0, 3, 0}};
  for (auto &l : limits) {
    timing(l.f, l.n, l.final_lap);
    game_state.race_tics = l.race_tics;
    game_state.race_laps = l.race_laps;
    EXPECT_EQ(race_log_limit(), l.limit) << l.f << " " << l.n << " " << l.final_lap << " " << l.race_tics;
  }
  // A timed race of 0 laps keeps every crossing of a long race (40 here,
  // where the lap rule kept 21).
  bike_record *t = make("cr125", 1);
  ASSERT_NE(t, nullptr);
  timing(5, 8, 0);
  game_state.race_tics = 7680;
  game_state.race_laps = 0;
  for (int32_t i = 0; i < 40; i++)
    race_section_log(t, i, 1000 + i);
  EXPECT_EQ(t->crossing_tics.count, 40);
  EXPECT_EQ(race_checkpoint_tick(t, 39), 1039);
  bike_free(t);
  game_state.race_tics = 0;
  timing(5, 8, 3);
  for (int32_t i : {45, 46, 1 << 20, 2147483647, -5}) {
    race_section_log(b, i, 1);
    EXPECT_EQ(b->crossing_tics.count, 41) << i;
  }
  race_section_log(b, 44, 9);
  EXPECT_EQ(b->crossing_tics.count, 45);
  EXPECT_EQ(race_checkpoint_tick(b, 44), 9);
  // A timed race: a million laps, the index still bounded.
  timing(5, 8, 1000000);
  race_section_log(b, 2147483647, 1);
  race_section_log(b, (1 << 20), 1);
  EXPECT_EQ(b->crossing_tics.count, 45);
}

TEST_F(laps, LoweringTheCountClearsFinishedAndCutsTheLog) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  ride(b, 10);
  b->finished = 1;
  b->stopped = 2;
  race_set_checkpoints_passed(b, 12);  // raising keeps the flag
  EXPECT_EQ(b->finished, 1);
  EXPECT_EQ(b->stopped, 0);
  EXPECT_EQ(b->crossing_tics.count, 10);
  race_set_checkpoints_passed(b, 6);
  EXPECT_EQ(b->finished, 0);
  EXPECT_EQ(b->crossing_tics.count, 6);
  EXPECT_EQ(race_checkpoint_tick(b, 5), 1500);
  EXPECT_EQ(race_checkpoint_tick(b, 6), -1);
  race_set_checkpoints_passed(b, 0);
  EXPECT_EQ(b->crossing_tics.count, 0);
}

TEST_F(laps, FinishedOnceALapLineIsCrossedAfterTheLeaderFinished) {
  bike_record *leader = make("cr125", 0), *b = make("cr125", 1);
  ASSERT_NE(leader, nullptr);
  ASSERT_NE(b, nullptr);
  game_state.bikes[0] = leader;
  game_state.bikes[1] = b;
  game_state.running_count = 2;
  game_state.running_order[0] = {0, 0, 0};
  timing(5, 8, 2);  // the race ends at index 12
  ride(leader, 13);
  game_state.running_order[0].passed = 13;
  struct {
    int32_t passed;
    int32_t last_line_tic;  // this bike's tic at its last lap line
    int finished;
  } cases[] = {
      {4, 0, 0},        // no lap line yet: index 0 crossed before the leader's finish
      {12, 2100, 0},    // lap line 4 long before the leader's finish at 2200
      {13, 2199, 0},
      {13, 2200, 1},    // at the leader's tic
      {13, 2500, 1},
      {21, 3000, 1},
  };
  for (auto &c : cases) {
    b->finished = 0;
    race_set_checkpoints_passed(b, 0);
    for (int32_t i = 0; i < c.passed; i++)
      race_section_log(b, i, 0);
    race_set_checkpoints_passed(b, c.passed);
    int32_t line = c.passed >= 5 ? 4 + 8 * ((c.passed - 5) / 8) : 0;
    race_section_log(b, line, c.last_line_tic);
    EXPECT_EQ(race_bike_finished(b), c.finished) << c.passed << " " << c.last_line_tic;
    EXPECT_EQ(b->finished, c.finished);
  }
  // The flag stays set.
  race_section_log(b, 20, 0);
  EXPECT_EQ(race_bike_finished(b), 1);
  // A leader short of the last lap line finishes nobody.
  b->finished = 0;
  game_state.running_order[0].passed = 12;
  EXPECT_EQ(race_bike_finished(b), 0);
  // A race of no laps ends with the leader's first crossing.
  game_state.final_lap = 0;
  game_state.running_order[0].passed = 1;
  race_set_checkpoints_passed(b, 1);
  race_section_log(b, 0, 1000);
  EXPECT_EQ(race_bike_finished(b), 1);
}

}  // namespace
