// The client in the test race server's automatic race with three bots, in
// real time: the Ping status line, three remote riders shown, one the
// server silences hidden 2 s in, and a watching client's lap list without
// its own bike.
#include "auto_race_fixture.h"

#include "game/history.h"
#include "game/net_hooks.h"
#include "game/overlay.h"
#include "net/net_riders.h"

#include <string>

namespace {

class online_race : public auto_race {
 protected:
  // Starts the server with args after the track and three bots, connects
  // and runs until the race has been on for two seconds; 1 then.
  int racing(const std::vector<std::string> &extra) {
    std::string frames, digest;
    prepare(3, &frames, &digest);
    if (HasFatalFailure())
      return 0;
    std::vector<std::string> args = {"--auto", "--track", "rabbithill", "--digest", digest,
                                     "--bots", "3", "--frames", frames};
    args.insert(args.end(), extra.begin(), extra.end());
    if (!race_server_start(&server, args, (user + "/server.err").c_str()))
      return 0;
    net_install_hooks();
    host = "127.0.0.1:" + std::to_string(server.port);
    connect_host = host.c_str();
    double since = -1;
    return run_for(30, [&] {
      if (connection_state == NET_STATE_RACING && since < 0)
        since = wall();
      return since >= 0 && wall() - since >= 2;
    });
  }
  // Paces the client until done() or seconds pass; done()'s last answer.
  template <typename F>
  int run_for(double seconds, F done) {
    double end = wall() + seconds;
    while (wall() < end) {
      paced_client_pass(&pacing, [] {});
      if (done())
        return 1;
    }
    return 0;
  }
  void run_seconds(double seconds) {
    run_for(seconds, [] { return 0; });
  }
  std::string host;
  paced_client pacing;
};

TEST_F(online_race, ThreeRidersRaceAndASilencedOneIsHidden) {
  ASSERT_EQ(racing({}), 1);
  ASSERT_EQ(own_slot, 3) << "the bots ride in slots 0 to 2";
  char lines[OVERLAY_STATUS_MAX][OVERLAY_STATUS_CHARS];
  int n = overlay_status_lines(own_slot, lines), ping = 0;
  for (int i = 0; i < n; i++)
    ping += std::string(lines[i]).rfind("Ping - ", 0) == 0;
  EXPECT_EQ(ping, 1);
  for (int32_t slot = 0; slot < 3; slot++) {
    ASSERT_NE(game_state.bikes[slot], nullptr);
    EXPECT_EQ(game_state.slot_status[slot], SLOT_REPLAYED);
    EXPECT_GT(state_histories[slot].count + (int32_t)slot_last_tic[slot], 0);
    EXPECT_EQ(net_rider_hidden(slot), 0) << "slot " << slot;
  }
  EXPECT_EQ(race_server_command(&server, "silence 1 3").rfind("ok", 0), 0u);
  run_seconds(2);
  EXPECT_EQ(net_rider_hidden(1), 1);
  EXPECT_EQ(net_rider_active(1), 0);
  EXPECT_EQ(net_rider_hidden(0), 0);
  EXPECT_EQ(net_rider_hidden(2), 0);
  // Back once its states come again.
  EXPECT_EQ(run_for(5, [] { return net_rider_hidden(1) == 0; }), 1);
}

TEST_F(online_race, AWatchingClientListsOnlyTheRiders) {
  ASSERT_EQ(racing({"--watch"}), 1);
  ASSERT_EQ(grid_position, NO_SLOT);
  ASSERT_NE(game_state.bikes[own_slot], nullptr);
  const running_order_entry *rows;
  int32_t count = overlay_listed_rows(&rows);
  EXPECT_EQ(count, 3);
  for (int32_t i = 0; i < count; i++)
    EXPECT_NE(rows[i].slot, own_slot);
  viewed_slot = 0;
  EXPECT_EQ(net_rider_hidden(own_slot), 1);
  viewed_slot = own_slot;
  EXPECT_EQ(net_rider_hidden(own_slot), 0);
}

}  // namespace
