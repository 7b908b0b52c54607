// The remote-rider rules: the state intake, silence, the off-course rule
// and which riders are hidden, online against the test race server and
// offline on a loaded race.
#include "served_fixture.h"

#include "bike/bike_laps.h"
#include "game/history.h"
#include "net/net_riders.h"

#include <string>

using namespace netfix;

namespace {

class riders : public served_race {
 protected:
  // Welcome, track, two remote riders (5, 6) and the race start at grid.
  void started_two(const std::string &grid) {
    welcome();
    deliver_and_step("track 7 0 3 1664 " + digest + " rabbithill");
    expect_ok(5);
    deliver_and_step("roster 7 5 kx250\\n5\\nFive");
    deliver_and_step("roster 7 6 kx250\\n6\\nSix");
    expect_ok(7);
    deliver_and_step("start 7 " + grid + " yz250f(2017)||||\\n12\\nMe");
    ASSERT_NE(game_state.bikes[5], nullptr);
    ASSERT_NE(game_state.bikes[6], nullptr);
    deliver_and_step("timing 7 1000 0");
    ASSERT_EQ(connection_state, NET_STATE_RACING);
  }
  static int32_t newest_tic(int32_t slot) { return state_histories[slot].tics[state_histories[slot].head]; }
};

TEST_F(riders, StatesFillTheRingsOfRemoteRidersOnly) {
  begin();
  started_two("2");
  deliver_and_step("states 7 1001 0 5:10:990 6:12:991 3:4:992");
  EXPECT_EQ(newest_tic(5), 990);
  EXPECT_EQ(newest_tic(6), 991);
  EXPECT_EQ(slot_ping[5], 10);
  EXPECT_EQ(slot_ping[6], 12);
  EXPECT_EQ(state_histories[3].count, 0) << "the own, local slot";
  // An older tic and a slot past the last are skipped.
  deliver_and_step("states 7 1002 0 5:20:980 160:1:995");
  EXPECT_EQ(newest_tic(5), 990);
  EXPECT_EQ(slot_ping[5], 10);
  EXPECT_EQ(slot_last_tic[5], 990u);
}

TEST_F(riders, SilenceOfASecondMakesARiderInactiveAndHidden) {
  begin();
  started_two("2");
  deliver_and_step("states 7 1001 0 5:10:1000");
  game_state.current_tic = 1127;
  EXPECT_EQ(net_rider_active(5), 1);
  EXPECT_EQ(net_rider_hidden(5), 0);
  game_state.current_tic = 1128;
  EXPECT_EQ(net_rider_active(5), 0);
  EXPECT_EQ(net_rider_hidden(5), 1);
  // A state one tic ahead of the local clock is fresh.
  game_state.current_tic = 999;
  EXPECT_EQ(net_silence_tics(5), -1);
  EXPECT_EQ(net_rider_active(5), 1);
  EXPECT_EQ(net_rider_hidden(5), 0);
}

TEST_F(riders, AWatchingClientHidesItsOwnBikeUnlessViewed) {
  begin();
  started_two("160");
  ASSERT_EQ(grid_position, NET_NO_SLOT);
  ASSERT_NE(game_state.bikes[3], nullptr);
  viewed_slot = 3;
  EXPECT_EQ(net_rider_hidden(3), 0);
  viewed_slot = 5;
  EXPECT_EQ(net_rider_hidden(3), 1);
  viewed_slot = 0;
}

// Offline: riders of a loaded race placed in the order by hand.
class riders_offline : public served_race {
 protected:
  void SetUp() override {
    served_race::SetUp();
    int32_t grid[MAX_SLOTS] = {2, 2, 2};
    track_load(grid, 0, 0, 0, 3, 2);
    ASSERT_NE(game_state.bikes[2], nullptr);
  }
  // The running order: the slots in this order with their passes.
  void order(std::initializer_list<int32_t> slots) {
    game_state.running_count = 0;
    for (int32_t s : slots) {
      running_order_entry &e = game_state.running_order[game_state.running_count++];
      e.slot = s;
      e.passed = race_checkpoints_passed(game_state.bikes[s]);
    }
  }
  static void passes(int32_t slot, std::initializer_list<int32_t> tics) {
    bike_record *b = game_state.bikes[slot];
    int32_t i = 0;
    for (int32_t t : tics)
      race_section_log(b, i++, t);
    race_set_checkpoints_passed(b, i);
  }
};

TEST_F(riders_offline, OffCourseAgainstTheLeadersSplit) {
  game_state.gate_drop_tic = 0;
  passes(0, {0, 2560});  // the leader rode the segment in 20 s
  passes(1, {0});
  order({0, 1});
  game_state.current_tic = 5120;  // 40 s on the segment
  EXPECT_EQ(net_rider_off_course(game_state.bikes[1]), 1);
  game_state.current_tic = 5107;  // 39.9 s
  EXPECT_EQ(net_rider_off_course(game_state.bikes[1]), 0);
  EXPECT_EQ(net_rider_off_course(game_state.bikes[0]), 0) << "the leader against itself";
}

TEST_F(riders_offline, NoCheckpointIsOffCourseAfterTheOpeningWindow) {
  game_state.gate_drop_tic = 0;
  passes(0, {0, 100});
  order({0, 2});
  EXPECT_EQ(net_rider_off_course(game_state.bikes[2]), 1);
  own_slot = 0;
  game_state.current_tic = 1279;  // just inside 10 s
  slot_last_tic[2] = 1279;
  EXPECT_EQ(net_rider_active(2), 1);
  game_state.current_tic = 1280;
  slot_last_tic[2] = 1280;
  EXPECT_EQ(net_rider_active(2), 0);
  own_slot = NET_NO_SLOT;
}

TEST_F(riders_offline, AReplayedRiderShowsUntil128TicsPastItsLastState) {
  game_state.slot_status[1] = SLOT_REPLAYED;
  bike_state_frame f{};
  add_state_to_history(1, &f, 100);
  add_state_to_history(1, &f, 200);
  game_state.current_tic = 328;
  EXPECT_EQ(net_rider_hidden(1), 0);
  game_state.current_tic = 329;
  EXPECT_EQ(net_rider_hidden(1), 1);
  EXPECT_EQ(net_rider_hidden(0), 0) << "a computer rider";
  EXPECT_EQ(net_rider_hidden(50), 1) << "no bike";
}

}  // namespace
