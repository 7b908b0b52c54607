// The overlay online: the Ping line of a connected client and the lap
// list's rows while it only watches.
#include "game/net_hooks.h"
#include "game/overlay.h"
#include "game/race_results.h"
#include "state/game_state.h"
#include "state/run_options.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// How many tics the faked server estimate lies ahead of the current tic; negative means behind. It
// is a global because the hook that reads it takes no arguments.
int32_t estimate_ahead = 1;
int socket_open_yes() { return 1; }
int32_t estimate_now() { return game_state.current_tic + estimate_ahead; }

class overlay_online : public ::testing::Test {
 protected:
  net_hooks_table saved;
  // Leaves the Ping line as the only one switched on, so status_text returns either that line or
  // nothing. The client sits in slot 3 with a delay of 16 tics.
  void SetUp() override {
    saved = net_hooks;
    run_options_reset();
    draw_fps = draw_time = draw_speed = 0;
    draw_ping = 1;
    game_state.current_tic = 1000;
    results_final = 0;  // the list is the running order, not a finished race's
    own_slot = 3;
    slot_ping[3] = 16;
  }
  // The hooks go back as well, or later tests would believe a socket is open.
  void TearDown() override {
    net_hooks = saved;
    own_slot = NO_SLOT;
    grid_position = NO_SLOT;
    slot_ping[3] = 0;
    game_state.running_count = 0;
    run_options_reset();
  }
  // Ends each line with "|", so a missing, extra or empty line shows in the comparison.
  static std::string status_text() {
    char lines[OVERLAY_STATUS_MAX][OVERLAY_STATUS_CHARS];
    int n = overlay_status_lines(0, lines);
    std::string all;
    for (int i = 0; i < n; i++)
      all += std::string(lines[i]) + "|";
    return all;
  }
};

TEST_F(overlay_online, ThePingLineShowsTheOwnDelayAndTheOffset) {
  EXPECT_EQ(status_text(), "") << "offline";
  net_hooks.socket_open = socket_open_yes;
  net_hooks.tic_estimate = estimate_now;
  // At 128 tics a second, 16 tics are 125 ms. One tic is 7.8 ms and is shown as 7, and -64 tics
  // are -500 ms.
  EXPECT_EQ(status_text(), "Ping - 125ms (7ms offset)|");
  estimate_ahead = -64;
  EXPECT_EQ(status_text(), "Ping - 125ms (-500ms offset)|");
  estimate_ahead = 1;
  draw_ping = 0;
  EXPECT_EQ(status_text(), "");
  draw_ping = 1;
  own_slot = NO_SLOT;
  EXPECT_EQ(status_text(), "") << "no slot of its own yet";
}

TEST_F(overlay_online, AWatchingClientListsNoLocalRider) {
  game_state_record &g = game_state;
  g.running_count = 3;
  for (int32_t i = 0; i < 3; i++) {
    g.running_order[i] = running_order_entry{i, 3 - i, 100 * i};
    // Slot 1, in the middle of the order, is the local one, so leaving it out must close the gap
    // between slots 0 and 2.
    g.slot_status[i] = i == 1 ? SLOT_LOCAL : SLOT_REPLAYED;
  }
  const running_order_entry *rows;
  EXPECT_EQ(overlay_listed_rows(&rows), 3) << "offline";
  net_hooks.socket_open = socket_open_yes;
  grid_position = 2;
  EXPECT_EQ(overlay_listed_rows(&rows), 3) << "racing";
  grid_position = NO_SLOT;
  // An assertion, because the two rows are read next.
  ASSERT_EQ(overlay_listed_rows(&rows), 2) << "watching";
  EXPECT_EQ(rows[0].slot, 0);
  EXPECT_EQ(rows[1].slot, 2);
  for (int32_t i = 0; i < 3; i++)
    g.slot_status[i] = SLOT_REPLAYED;
}

}  // namespace
