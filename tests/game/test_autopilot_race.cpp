// Computer riders race the default track headless: eight riders of the
// four personalities on the expert lines, roost off, a fixed seed. They
// stay put until the gate drop plus their reaction, nobody's bodies turn
// to NaN, nobody stands still for the recovery's own restart time (40 s),
// all finish three laps and the field's median lap lies within a quarter
// of the lap its lines plan, and their clean runs add to the lines' run
// counts. A disabled test prints the lap times of ten laps (run it with
// --gtest_also_run_disabled_tests).
#include "autopilot_field.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using autopilot_field::field;

constexpr int32_t RIDERS = 8;

// What a race leaves to check.
struct race_result {
  int32_t estimate = 0;       // the lines' planned normal lap, tics
  int64_t tests_before = 0, tests_after = 0;  // runs counted over the whole table
  int32_t longest_still = 0;  // tics a rider stayed within 30 ft of one place
  int32_t laps_done[RIDERS] = {};
  std::vector<float> lap_times[RIDERS];  // seconds, lap 1 first
};

class AutopilotRace : public field {
 protected:
  static int64_t table_tests() {
    int64_t n = 0;
    int32_t cells = game_state.first_lap_sections + game_state.normal_lap_sections;
    for (int32_t i = 0; i < cells * AUTOPILOT_LINES_PER_SECTION; i++)
      n += game_state.line_sections[i].tests;
    return n;
  }
  // Races the riders until all have done laps (or three times the planned
  // time has passed), checking the start and the bodies every tic.
  void race(int32_t skill, int32_t laps, race_result *out) {
    out->estimate = load_lines(skill);
    out->tests_before = table_tests();
    ASSERT_GT(out->estimate, 0);
    ASSERT_LT(out->estimate, AUTOPILOT_NO_ROUTE);
    game_state.race_laps = game_state.final_lap = laps;
    game_state.halfway_lap = (laps + 1) / 2;
    mt_seed(20261219);
    static const char *const names[] = {"orrin", "halden", "ferro", "tester"};
    float grid[RIDERS][2], anchor[RIDERS][2];
    int32_t anchor_tic[RIDERS] = {};
    for (int32_t i = 0; i < RIDERS; i++) {
      bike_record *b = rider(i, i, names[i % 4]);
      ASSERT_NE(b, nullptr);
      const dReal *p = dBodyGetPosition(b->bodies[BIKE_FRAME]);
      grid[i][0] = anchor[i][0] = (float)p[0];
      grid[i][1] = anchor[i][1] = (float)p[2];
    }
    const int32_t limit = game_state.gate_drop_tic + laps * out->estimate * 3;
    int all_done = 0;
    while (game_state.current_tic < limit && !all_done) {
      tic();
      const game_state_record &g = game_state;
      all_done = 1;
      for (int32_t i = 0; i < RIDERS; i++) {
        bike_record *b = g.bikes[i];
        ASSERT_TRUE(autopilot_field::bodies_finite(b)) << "rider " << i << " tic " << g.current_tic;
        const dReal *p = dBodyGetPosition(b->bodies[BIKE_FRAME]);
        // Ferro reacts at once, so nobody may leave before the drop itself.
        if (g.current_tic <= g.gate_drop_tic) {
          float dx = (float)p[0] - grid[i][0], dz = (float)p[2] - grid[i][1];
          ASSERT_LT(std::sqrt(dx * dx + dz * dz), 0.5f) << "rider " << i << " tic " << g.current_tic;
        }
        float ax = (float)p[0] - anchor[i][0], az = (float)p[2] - anchor[i][1];
        if (g.current_tic <= g.gate_drop_tic || b->finished || ax * ax + az * az > 30 * 30) {
          anchor[i][0] = (float)p[0];
          anchor[i][1] = (float)p[2];
          anchor_tic[i] = g.current_tic;
        }
        out->longest_still = std::max(out->longest_still, g.current_tic - anchor_tic[i]);
        all_done &= race_laps_completed(b) >= laps;
      }
    }
    out->tests_after = table_tests();
    for (int32_t i = 0; i < RIDERS; i++) {
      bike_record *b = game_state.bikes[i];
      out->laps_done[i] = race_laps_completed(b);
      for (int32_t lap = 1; lap <= out->laps_done[i]; lap++)
        out->lap_times[i].push_back(race_lap_time(b, lap));
    }
  }
};

TEST_F(AutopilotRace, EightRidersRaceThreeLaps) {
  const int32_t laps = 3;
  race_result r;
  race(2, laps, &r);
  if (HasFatalFailure())
    return;
  EXPECT_LT(r.longest_still, 40 * 128);
  // The riders' clean runs went into their lines' statistics.
  EXPECT_GT(r.tests_after, r.tests_before + RIDERS * laps);
  std::vector<float> all;
  for (int32_t i = 0; i < RIDERS; i++) {
    EXPECT_GE(r.laps_done[i], laps) << "rider " << i;
    all.insert(all.end(), r.lap_times[i].begin(), r.lap_times[i].end());
  }
  ASSERT_FALSE(all.empty());
  std::sort(all.begin(), all.end());
  float median = all[all.size() / 2], planned = (float)(r.estimate * tic_seconds);
  printf("median lap %.2f s, planned %.2f s, longest still %.2f s, runs counted %lld\n", median, planned,
         r.longest_still * tic_seconds, (long long)(r.tests_after - r.tests_before));
  EXPECT_NEAR(median, planned, 0.25f * planned);
}

// The lap times of eight riders over ten laps, as a table: what the
// line statistics learnt on the way do to the field's pace.
TEST_F(AutopilotRace, DISABLED_TenLapTimes) {
  race_result r;
  race(2, 10, &r);
  printf("planned lap %.2f s\nrider", r.estimate * tic_seconds);
  for (int32_t lap = 1; lap <= 10; lap++)
    printf("  lap %-3d", lap);
  printf("\n");
  for (int32_t i = 0; i < RIDERS; i++) {
    printf("%5d", i);
    for (float t : r.lap_times[i])
      printf(" %8.2f", t);
    printf("\n");
  }
}

}  // namespace
