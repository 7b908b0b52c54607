// The reliable channel over a bad link, about 40 s: the client (the
// default track loaded headless, paced like the frame loop) races the test
// race server's automatic race with 15 bots, 2 server chat lines a second
// and a 2 s blackout, through 10 % loss, duplication and reordering,
// 20 +- 10 ms delay and 1 % garbage both ways, while it queues 2 numbered
// chat lines a second for 30 s. Every line must arrive exactly once and in
// order on both sides, the channel must catch up after the blackout and
// the race clock must stay near the server's.
#include "auto_race_fixture.h"

#include "bike/bike_frame.h"
#include "core/console.h"
#include "core/file_index.h"
#include "core/paths.h"
#include "core/ripemd160.h"
#include "game/frame_loop.h"
#include "game/net_hooks.h"
#include "game/race_fixture.h"
#include "game/race_tic.h"
#include "net/net_client.h"
#include "net/net_protocol.h"
#include "net/net_reliable.h"
#include "platform/velk.h"
#include "state/game_state.h"
#include "state/run_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

enum { BOTS = 15, CLIENT_LINES = 60 };
const double BLACKOUT_AT = 20, BLACKOUT_LENGTH = 2;

TEST_F(auto_race, EveryLineOnceInOrderThroughABadLink) {
  std::string frames, digest, log = user + "/server.log", err = user + "/server.err";
  prepare(BOTS, &frames, &digest);
  ASSERT_EQ(race_server_start(&server,
                              {"--auto", "--track", "rabbithill", "--digest", digest.c_str(), "--bots", std::to_string(BOTS),
                               "--frames", frames, "--chat", "2", "--blackout", "20,2", "--loss", "10", "--dup", "10",
                               "--reorder", "10", "--delay", "20", "--jitter", "10", "--garbage", "1", "--seed", "11",
                               "--log", log},
                              err.c_str()),
            1);
  double server_start = wall();
  net_install_hooks();
  std::string host = "127.0.0.1:" + std::to_string(server.port);
  connect_host = host.c_str();

  std::vector<uint32_t> server_lines;  // numbers of "Server line N" as printed
  int32_t console_seen = console_lines.write_index;
  int client_queued = 0, reached_racing = 0, blackout_queue = -1;
  int64_t sync_good = 0, sync_all = 0;
  double racing_since = -1, next_line = 0, next_check = 0;
  paced_client pacing;
  size_t server_has = 0;
  std::string server_err;
  while (wall() - server_start < 60) {
    double now = paced_client_pass(&pacing, [&] {
      if (connection_state != NET_STATE_RACING)
        return;
      reached_racing = 1;
      double t = wall();
      if (racing_since < 0)
        racing_since = t;
      double since = t - server_start;
      if (t - racing_since >= 2 && !(since >= BLACKOUT_AT && since < BLACKOUT_AT + 5)) {
        sync_all++;
        sync_good += std::fabs((double)server_tic_estimate - 1 - game_state.current_tic) <= 8;
      }
    });
    // New console lines: the server's numbered chat.
    for (; console_seen != console_lines.write_index; console_seen = (console_seen + 1) % CONSOLE_LINE_COUNT) {
      unsigned n;
      if (sscanf(console_lines.lines[console_seen], "Server line %u", &n) == 1)
        server_lines.push_back(n);
    }
    if (racing_since >= 0 && client_queued < CLIENT_LINES && now >= next_line) {
      next_line = (next_line == 0 ? now : next_line) + 0.5;
      char line[32];
      int n = snprintf(line, sizeof line, "Client line %d", ++client_queued);
      net_queue_message(NET_MSG_CHAT, line, n);
    }
    if (blackout_queue < 0 && now - server_start >= BLACKOUT_AT + BLACKOUT_LENGTH + 10)
      blackout_queue = net_outgoing_count();
    if (now >= next_check) {
      next_check = now + 0.5;
      std::ifstream in(err);
      std::stringstream text;
      text << in.rdbuf();
      server_err = text.str();
      server_has = 0;
      for (size_t at = 0; (at = server_err.find(": Client line ", at)) != std::string::npos; at++)
        server_has++;
      if (client_queued == CLIENT_LINES && server_has >= CLIENT_LINES && net_outgoing_count() == 0)
        break;
    }
  }
  std::string counters = race_server_stop(&server);
  std::cout << "server counters after " << wall() - server_start << " s:\n" << counters;

  EXPECT_TRUE(reached_racing);
  EXPECT_EQ(client_queued, CLIENT_LINES);
  // The client's lines at the server: each once, in order.
  std::vector<int> delivered;
  std::istringstream err_lines(server_err);
  for (std::string l; std::getline(err_lines, l);) {
    size_t at = l.find(": Client line ");
    if (at != std::string::npos)
      delivered.push_back(atoi(l.c_str() + at + 14));
  }
  ASSERT_EQ(delivered.size(), (size_t)CLIENT_LINES);
  for (int i = 0; i < CLIENT_LINES; i++)
    EXPECT_EQ(delivered[i], i + 1);
  // The server's lines at the client: 1, 2, 3 ... each once, 25 s of them
  // at least.
  EXPECT_GE(server_lines.size(), 50u);
  for (size_t i = 0; i < server_lines.size(); i++)
    ASSERT_EQ(server_lines[i], i + 1) << "line " << i;
  EXPECT_GE(blackout_queue, 0);
  EXPECT_LE(blackout_queue, 3) << "the queue 10 s after the blackout";
  ASSERT_GT(sync_all, 0);
  EXPECT_GE((double)sync_good / (double)sync_all, 0.95) << sync_good << " of " << sync_all;

  // The client's datagrams as the server received them, before its faults.
  std::ifstream in(log);
  std::map<int, uint64_t> bytes_by_kind[2];
  int64_t last_sequence = -1, last_tic = -1;
  int sequence_faults = 0, tic_faults = 0, states = 0;
  double first_time = -1, last_time = 0;
  for (std::string l; std::getline(in, l);) {
    std::istringstream f(l);
    double t;
    std::string what;
    int port, length;
    std::string hex;
    if (!(f >> t >> what) || (what != "recv" && what != "send") || !(f >> port >> length >> hex) || hex.size() < 2)
      continue;
    if (first_time < 0)
      first_time = t;
    last_time = t;
    int kind = (int)race_server_hex_bytes(hex.substr(0, 2))[0];
    bytes_by_kind[what == "recv"][kind] += (uint64_t)length;
    if (what != "recv")
      continue;
    if (kind == 17 && length >= 13) {
      int64_t s = hex_field(hex, 9);
      if (last_sequence >= 0 && s != last_sequence && s != last_sequence + 1)
        sequence_faults++;
      last_sequence = s;
    } else if (kind == 11 && length == 60) {
      int64_t tic = hex_field(hex, 17);
      if (last_tic >= 0 && tic != last_tic + 4)
        tic_faults++;
      last_tic = tic;
      states++;
    }
  }
  EXPECT_EQ(sequence_faults, 0);
  EXPECT_EQ(tic_faults, 0);
  EXPECT_GT(states, 100);
  double seconds = last_time > first_time ? last_time - first_time : 1;
  for (int side = 0; side < 2; side++) {
    std::cout << (side ? "client to server" : "server to client") << ", bytes a second by kind:";
    for (auto &[kind, n] : bytes_by_kind[side])
      std::cout << " " << kind << ":" << (uint64_t)(n / seconds);
    std::cout << "\n";
  }
  std::cout << "server per rider (its counters above); client lines " << delivered.size() << ", server lines "
            << server_lines.size() << ", sync " << sync_good << "/" << sync_all << "\n";
}

}  // namespace
