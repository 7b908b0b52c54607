// Computer riders race the default track headless: eight riders of the
// four personalities on the expert lines, roost off, a fixed seed. They
// stay put until the gate drop plus their reaction, nobody's bodies turn
// to NaN, nobody stands still for the recovery's own restart time (40 s),
// all finish three laps and the field's median lap lies within a quarter
// of the lap its lines plan.
#include "autopilot_field.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using autopilot_field::field;

class AutopilotRace : public field {};

TEST_F(AutopilotRace, EightRidersRaceThreeLaps) {
  const int32_t riders = 8, laps = 3;
  int32_t estimate = load_lines(2);
  ASSERT_GT(estimate, 0);
  ASSERT_LT(estimate, AUTOPILOT_NO_ROUTE);
  game_state.race_laps = game_state.final_lap = laps;
  game_state.halfway_lap = 2;
  mt_seed(20261219);
  static const char *const names[] = {"orrin", "halden", "ferro", "tester"};
  float grid[riders][2];
  for (int32_t i = 0; i < riders; i++) {
    bike_record *b = rider(i, i, names[i % 4]);
    ASSERT_NE(b, nullptr);
    const dReal *p = dBodyGetPosition(b->bodies[BIKE_FRAME]);
    grid[i][0] = (float)p[0];
    grid[i][1] = (float)p[2];
  }
  // Where each rider last was 30 ft away from, and since when.
  float anchor[riders][2];
  int32_t anchor_tic[riders] = {}, longest_still = 0;
  const int32_t limit = game_state.gate_drop_tic + laps * estimate * 3;
  int all_done = 0;
  while (game_state.current_tic < limit && !all_done) {
    tic();
    const game_state_record &g = game_state;
    all_done = 1;
    for (int32_t i = 0; i < riders; i++) {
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
      longest_still = std::max(longest_still, g.current_tic - anchor_tic[i]);
      all_done &= race_laps_completed(b) >= laps;
    }
  }
  EXPECT_LT(longest_still, 40 * 128);
  std::vector<float> lap_times;
  for (int32_t i = 0; i < riders; i++) {
    bike_record *b = game_state.bikes[i];
    EXPECT_GE(race_laps_completed(b), laps) << "rider " << i << " at " << b->checkpoints_passed;
    for (int32_t lap = 1; lap <= race_laps_completed(b); lap++)
      lap_times.push_back(race_lap_time(b, lap));
  }
  ASSERT_FALSE(lap_times.empty());
  std::sort(lap_times.begin(), lap_times.end());
  float median = lap_times[lap_times.size() / 2], planned = (float)(estimate * tic_seconds);
  printf("median lap %.2f s, planned %.2f s, longest still %.2f s\n", median, planned, longest_still * tic_seconds);
  EXPECT_NEAR(median, planned, 0.25f * planned);
}

}  // namespace
