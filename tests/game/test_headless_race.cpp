// Races of computer riders on the default track with no window: the
// start-up race's rider holds behind its gate until the drop and leaves it
// after, a one-lap race of four runs to its finish and writes the
// results file, and a recorded race replays its crossings on their tics.
#include "race_fixture.h"
#include "results_text.h"

#include "bike/bike.h"
#include "bike/bike_laps.h"
#include "game/demo_play.h"
#include "game/demo_record.h"
#include "game/frame_loop.h"
#include "state/run_options.h"
#include "game/statue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

class HeadlessRace : public race::headless {
 protected:
  // Ends the recording and loads its race again from "demos/default.qzdemo"
  // as a demo named on the command line does (start-up's 1000 laps).
  void replay_recording() {
    demo_close();
    std::string path = user + "/Torvale/demos/default.qzdemo";
    demo_file_arg = path.c_str();
    int32_t start_grid[MAX_SLOTS] = {};
    track_load(start_grid, 1, 0, 0, 1000, 2);
    demo_file_arg = nullptr;
  }
};

double frame_distance(const bike_record *b, const double from[3]) {
  const dReal *p = dBodyGetPosition(bike_frame_body(b));
  return std::hypot(p[0] - from[0], p[1] - from[1], p[2] - from[2]);
}

TEST_F(HeadlessRace, StartUpRiderHoldsUntilTheDropThenLeavesItsGate) {
  load(1, 0, 1000);
  ASSERT_NE(game_state.track_folder, nullptr);
  bike_record *b = game_state.bikes[0];
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(game_state.slot_status[0], SLOT_COMPUTER);
  const dReal *p = dBodyGetPosition(bike_frame_body(b));
  const double start[3] = {p[0], p[1], p[2]};
  while (game_state.current_tic < game_state.gate_drop_tic) {
    race_tic();
    ASSERT_LT(frame_distance(b, start), 3.0) << game_state.current_tic;
  }
  for (int t = 0; t < 10 * 128; t++)
    race_tic();
  EXPECT_GT(frame_distance(b, start), 20.0);
}

TEST_F(HeadlessRace, OneLapRaceOfComputerRidersRunsToItsFinishAndWritesTheResults) {
  load(4, 0, 1);
  ASSERT_NE(game_state.track_folder, nullptr);
  int32_t tics = 0;
  while (!results_final && tics < 300 * 128) {
    race_tic();
    tics++;
  }
  ASSERT_EQ(results_final, 1) << "no finish in 5 minutes";
  // Every rider finished its one lap: a row each in the results order.
  std::string text = results();
  size_t end = text.find("\r\n");
  ASSERT_NE(end, std::string::npos) << text;
  ASSERT_TRUE(fixture::results_first_line(text.substr(0, end))) << text;
  std::istringstream lines(text.substr(end + 2));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, " No. |         Bike | Laps | Total Time | BLap |  Best Time\r");
  for (int r = 0; r < 4; r++) {
    std::getline(lines, line);
    int32_t slot = results_order[r].slot;
    ASSERT_GE(slot, 0);
    ASSERT_LT(slot, 4);
    char number[8];
    snprintf(number, sizeof number, "%4s", bike_number(game_state.bikes[slot]));
    EXPECT_EQ(line.substr(0, 4), number) << line;
    EXPECT_NE(line.find(" |    1 | "), std::string::npos) << line;
  }
  std::getline(lines, line);
  EXPECT_EQ(line, "\r");
}

// Erosion is watched from the lowest local rider's frame body; a field of
// computer riders has no viewer.
TEST_F(HeadlessRace, ErosionIsWatchedFromTheLocalRider) {
  load(2, 0, 1);
  ASSERT_NE(game_state.track_folder, nullptr);
  float viewer[3] = {-1, -1, -1};
  EXPECT_EQ(frame_erosion_viewer(viewer), 0);
  int32_t grid[MAX_SLOTS] = {2, 2, 1};
  track_load(grid, 0, 0, 0, 1, 2);
  ASSERT_NE(game_state.bikes[2], nullptr);
  ASSERT_EQ(game_state.slot_status[2], SLOT_LOCAL);
  for (int t = 0; t < 64; t++)
    race_tic();
  ASSERT_EQ(frame_erosion_viewer(viewer), 1);
  const dReal *p = dBodyGetPosition(bike_frame_body(game_state.bikes[2]));
  for (int k = 0; k < 3; k++)
    EXPECT_FLOAT_EQ(viewer[k], (float)p[k]) << k;
}

// A demo named on the command line races with its own length: the start-up
// load asks for 1000 laps, the recording's header says 3.
TEST_F(HeadlessRace, ADemoPlaysWithTheLapMarksOfItsHeader) {
  int32_t grid[MAX_SLOTS] = {2, 2};
  track_load(grid, 0, 1, 0, 3, 2);
  ASSERT_TRUE(demo_recording());
  for (int t = 0; t < 256; t++)
    race_tic();
  replay_recording();
  ASSERT_TRUE(demo_playing());
  EXPECT_EQ(game_state.race_laps, 3);
  EXPECT_EQ(game_state.final_lap, 3);
  EXPECT_EQ(game_state.halfway_lap, 2);
  // The two recorded riders replay in the first two slots.
  for (int32_t k = 0; k < 2; k++) {
    ASSERT_NE(game_state.bikes[k], nullptr) << k;
    EXPECT_EQ(game_state.slot_status[k], SLOT_REPLAYED);
  }
  EXPECT_EQ(game_state.bikes[2], nullptr);
  demo_play_close();
}

// A recorded race replays to the same times: the pose a replayed rider
// shows at a tic is the one the race reached at the end of the tic before,
// where the race logged the crossing, so the replay's crossings fall on
// the recorded tics. (A pose blended between two recorded frames, every
// 4th tic, may reach a line a tic apart from the ridden one now and then.)
TEST_F(HeadlessRace, AReplayedRaceTimesItsRidersOnTheRecordedTics) {
  game_state_record &g = game_state;
  int32_t grid[MAX_SLOTS] = {2, 2};
  // One race every run: how many crossings fall a tic apart depends on it.
  track_load_seed = 20261227;
  track_load(grid, 0, 1, 0, 1, 2);
  track_load_seed = 0;
  ASSERT_TRUE(demo_recording());
  while (race_checkpoints_passed(g.bikes[1]) < 6 && g.current_tic < g.gate_drop_tic + 60 * 128)
    race_tic();
  ASSERT_GE(race_checkpoints_passed(g.bikes[1]), 6);
  for (int t = 0; t < 128; t++)
    race_tic();
  int32_t until = g.current_tic;
  std::vector<int32_t> live[2];
  for (int32_t slot : {0, 1})
    for (int32_t i = 0; i < race_checkpoints_passed(g.bikes[slot]); i++)
      live[slot].push_back(race_checkpoint_tick(g.bikes[slot], i));
  replay_recording();
  ASSERT_TRUE(demo_playing());
  while (g.current_tic < until)
    race_tic();
  int32_t apart = 0;
  for (int32_t slot : {0, 1}) {
    ASSERT_EQ(race_checkpoints_passed(g.bikes[slot]), (int32_t)live[slot].size()) << slot;
    for (int32_t i = 0; i < (int32_t)live[slot].size(); i++) {
      int32_t replayed = race_checkpoint_tick(g.bikes[slot], i);
      EXPECT_LE(std::abs(replayed - live[slot][i]), 1) << "slot " << slot << " index " << i;
      apart += replayed != live[slot][i];
    }
  }
  EXPECT_LE(apart, 1) << "of " << live[0].size() + live[1].size() << " crossings";
  demo_play_close();
}

// Dirt in a race of four computer riders from the start to six seconds
// after the gate drop, at a roost frequency: the most particles in flight
// at once. Every particle still in flight after a tic is rising or above
// the ground.
int race_roost(int32_t frequency) {
  int32_t saved = run_options.roost_frequency;
  run_options.roost_frequency = frequency;
  int most = 0;
  for (int32_t t = 0; t < game_state.gate_drop_tic + 6 * 128; t++) {
    race_tic();
    int live = 0;
    for (const roost_particle *p = game_state.roost_live; p; p = p->next, live++) {
      float ground = track_ground_height(game_state.terrain, p->position[0], p->position[2]);
      EXPECT_FALSE(p->velocity[1] < 0 && ground > p->position[1])
          << "a falling particle below the ground lives on, tic " << game_state.current_tic;
    }
    most = std::max(most, live);
  }
  run_options.roost_frequency = saved;
  return most;
}

TEST_F(HeadlessRace, RoostFrequency0ThrowsNoDirt) {
  load(4, 0, 1000);
  ASSERT_NE(game_state.track_folder, nullptr);
  EXPECT_EQ(race_roost(0), 0);
}

TEST_F(HeadlessRace, RoostDiesOnlyFallingBelowTheGround) {
  load(4, 0, 1000);
  ASSERT_NE(game_state.track_folder, nullptr);
  EXPECT_GT(race_roost(250), 20) << "riders leaving their gates throw dirt";
}

}  // namespace
