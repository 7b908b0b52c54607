// The race tic's order on generated flat ground, headless: an empty race
// still ticks, the bikes simulated here are paired fastest first, replayed
// riders get no contacts, the dirt order rotates with the tic, the online
// standings refresh every 512 tics and the suspension graph's ring.
#include "bike/bike_step.h"
#include "game/race_results.h"
#include "state/run_options.h"
#include "riding_fixture.h"

#include <vector>

namespace {

class RaceTic : public riding::world {
 protected:
  void TearDown() override {
    connect_host = nullptr;
    suspension_graph_on = 0;
    results_final = 0;
    riding::world::TearDown();
  }
  void set_speed(bike_record *b, float vx) {
    for (dBodyID body : b->bodies)
      dBodySetLinearVel(body, vx, 0, 0);
  }
};

TEST_F(RaceTic, WithNoBikeTheWorldStillStepsAndTheTicAdvances) {
  dBodyID loose = dBodyCreate(game_state.world);
  dBodySetPosition(loose, 0, 100, 0);
  game_state.current_tic = 41;
  race_tic();
  EXPECT_EQ(game_state.current_tic, 42);
  // One step of 1/128 s under 32 ft/s^2 of gravity.
  EXPECT_NEAR(dBodyGetLinearVel(loose)[1], -32.0 / 128, 1e-9);
  dBodyDestroy(loose);
}

TEST_F(RaceTic, SimulatedBikesArePairedFastestFirstAndReplayedOnesLeftOut) {
  make_flat_ground();
  const float speeds[5] = {3, 10, 1, 7, 20};
  bike_record *bikes[5];
  for (int i = 0; i < 5; i++) {
    bikes[i] = place(i, 100 + 20 * (float)i, 1, 500);
    ASSERT_NE(bikes[i], nullptr);
    set_speed(bikes[i], speeds[i]);
  }
  game_state.slot_status[2] = SLOT_COMPUTER;
  game_state.slot_status[4] = SLOT_REPLAYED;  // the fastest, but not simulated here
  bike_record *list[MAX_SLOTS];
  int32_t n = race_tic_simulated_bikes(list);
  ASSERT_EQ(n, 4);
  riders_sort_by_speed(list, n);
  std::vector<bike_record *> expected = {bikes[1], bikes[3], bikes[0], bikes[2]};
  EXPECT_EQ(std::vector<bike_record *>(list, list + n), expected);
}

TEST_F(RaceTic, AReplayedRiderNeverMeetsTheGround) {
  make_flat_ground();
  bike_record *simulated = place(0, 300, 0.5f, 500);
  bike_record *replayed = place(1, 400, 0.5f, 500);
  ASSERT_TRUE(simulated && replayed);
  game_state.slot_status[1] = SLOT_REPLAYED;  // shown, so its bodies move
  tics(256);
  EXPECT_GT(dBodyGetPosition(simulated->bodies[BIKE_FRAME])[1], 0.5);
  EXPECT_LT(dBodyGetPosition(replayed->bodies[BIKE_FRAME])[1], -10);
}

TEST_F(RaceTic, ReplayedRidersMeetTheGatesOnlyUntil10sAfterTheDrop) {
  game_state.gate_drop_tic = 1700;
  const struct {
    int32_t tic;
    int window;
  } cases[] = {{0, 1}, {1700, 1}, {1700 + 1280, 1}, {1700 + 1281, 0}};
  for (const auto &c : cases) {
    game_state.current_tic = c.tic;
    EXPECT_EQ(race_tic_gate_window(), c.window) << c.tic;
  }
}

TEST_F(RaceTic, DirtStartsOneOccupiedSlotLaterEachTic) {
  make_flat_ground();
  for (int32_t slot : {3, 7, 9})
    ASSERT_NE(place(slot, 100 + 20 * (float)slot, 1, 500), nullptr);
  const std::vector<int32_t> expected[3] = {{3, 7, 9}, {7, 9, 3}, {9, 3, 7}};
  game_state.current_tic = 300;  // 300 mod 3 = 0
  for (int t = 0; t < 4; t++) {
    int32_t order[MAX_SLOTS];
    int32_t n = race_tic_dirt_order(order);
    EXPECT_EQ(std::vector<int32_t>(order, order + n), expected[t % 3]) << t;
    race_tic();
  }
}

TEST_F(RaceTic, OnlineTheStandingsRefreshEvery512Tics) {
  make_flat_ground();
  ASSERT_NE(place(0, 300, 0.5f, 500), nullptr);
  connect_host = "server";
  own_slot = 0;
  grid_position = 0;
  game_state.current_tic = 500;
  game_state.running_count = 0;
  // Tics 511 and 1023 (the counter after its increment) refresh the
  // running order; the test empties it after the first.
  for (int t = 501; t <= 1023; t++) {
    race_tic();
    ASSERT_EQ(game_state.current_tic, t);
    ASSERT_EQ(game_state.running_count, t == 511 || t == 1023 ? 1 : 0) << t;
    game_state.running_count = 0;
  }
  own_slot = grid_position = NO_SLOT;
}

TEST_F(RaceTic, OnlineTheOwnBikeBringsBackTheActiveRemoteRidersItTouches) {
  make_flat_ground();
  ASSERT_NE(place(0, 300, 0.5f, 500), nullptr);
  connect_host = "server";
  own_slot = 0;
  grid_position = 0;
  struct {
    float presence;
    int active;
    float after;
  } cases[] = {{0, 1, 1}, {0.25f, 1, 0.25f}, {0, 0, 0}};
  for (const auto &c : cases) {
    // A remote rider standing in the own bike's place.
    bike_record *remote = place(1, 300.5f, 0.5f, 500.5f);
    ASSERT_NE(remote, nullptr);
    game_state.slot_status[1] = SLOT_REPLAYED;
    bike_set_presence(remote, c.presence);
    static int active;
    active = c.active;
    net_rider_active_hook = [](int32_t) { return active; };
    race_tic_contacts();
    dJointGroupEmpty(game_state.contact_group);
    EXPECT_EQ(remote->presence, c.after) << c.presence << " " << c.active;
    bike_free(remote);
    game_state.bikes[1] = nullptr;
  }
  net_rider_active_hook = nullptr;
  own_slot = grid_position = NO_SLOT;
}

TEST_F(RaceTic, SuspensionGraphRestartsAtZeroAndWraps) {
  make_flat_ground();
  bike_record *b = place(0, 300, 0.5f, 500);
  ASSERT_NE(b, nullptr);
  viewed_slot = 0;
  suspension_graph.write_position = SUSPENSION_SAMPLES;
  suspension_graph.traces[1][500] = 9;
  suspension_graph.traces[0][500] = 9;
  suspension_graph_on = 1;
  race_tic();
  EXPECT_EQ(suspension_graph.write_position, 1);
  EXPECT_EQ(suspension_graph.traces[1][500], 0);  // speeds cleared
  EXPECT_EQ(suspension_graph.traces[0][500], 9);  // positions kept
  float position, speed, trace;
  bike_fork_readout(b, &position, &speed, &trace);
  EXPECT_EQ(suspension_graph.traces[0][0], position);
  tics(SUSPENSION_SAMPLES - 1);
  EXPECT_EQ(suspension_graph.write_position, 0);
  // Without a bike in the viewed slot nothing changes.
  viewed_slot = 5;
  race_tic();
  EXPECT_EQ(suspension_graph.write_position, 0);
  viewed_slot = 0;
}

}  // namespace
