// A loopback peer standing in for a race server, and a fixture that steps
// the client tic by tic. The peer's socket is bound on 127.0.0.1; the
// client sends to it for real, and what the peer sends back reaches the
// client through its own socket. Before a step that must see a datagram
// the fixture waits (1 s at most) for the client's socket to be readable,
// so loopback timing never decides a result.
#pragma once

#include "core/console.h"
#include "state/game_state.h"
#include "game/net_hooks.h"
#include "state/run_options.h"
#include "game/track_list.h"
#include "net/net_client.h"
#include "net/net_protocol.h"
#include "platform/velk_net.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace netfix {

using bytes = std::vector<uint8_t>;

struct peer {
  int socket = -1;
  uint16_t port = 0;
  net_address client{};  // learnt from the first datagram received
  int knows_client = 0;

  void open(const uint8_t ip[4]) {
    socket = velk_udp_open();
    ASSERT_GE(socket, 0);
    ASSERT_EQ(velk_udp_bind(socket, ip, 0), 1);
    port = (uint16_t)velk_udp_local_port(socket);
  }
  void close() {
    velk_udp_close(socket);
    socket = -1;
  }
  // Every datagram waiting now (no wait).
  std::vector<bytes> take_all() {
    std::vector<bytes> got;
    for (;;) {
      uint8_t d[2048];
      int32_t length = NET_ADDRESS_ROOM;
      uint8_t from[NET_ADDRESS_ROOM];
      int n = velk_udp_receive(socket, d, sizeof d, from, &length);
      if (n < 0)
        break;
      memset(&client, 0, sizeof client);
      client.length = length;
      memcpy(client.address, from, (size_t)length);
      knows_client = 1;
      got.emplace_back(d, d + n);
    }
    return got;
  }
  void send(const bytes &d) const {
    ASSERT_TRUE(knows_client);
    ASSERT_EQ(velk_udp_send(socket, d.data(), (int32_t)d.size(), client.address, client.length), (int)d.size());
  }
};

inline bytes u32s(std::initializer_list<uint32_t> values) {
  bytes b;
  for (uint32_t v : values)
    for (int i = 0; i < 4; i++)
      b.push_back((uint8_t)(v >> (8 * i)));
  return b;
}
inline bytes datagram(uint8_t kind, std::initializer_list<uint32_t> fields, const std::string &text = "") {
  bytes d{kind};
  bytes f = u32s(fields);
  d.insert(d.end(), f.begin(), f.end());
  d.insert(d.end(), text.begin(), text.end());
  return d;
}

inline uint32_t fixed_stamp() { return 1234567; }

// The client offline with nothing of an earlier test left, the game clock
// at 100 s and a fixed stamp clock.
inline void client_start_fresh() {
  console_clear();
  run_options_reset();
  net_reset();
  net_reset_slots();
  game_clock = 100.0;
  game_state.current_tic = 0;
  game_state.race_tics = 0;
  game_state.race_laps = 3;
  stock_shapes_ok = 1;
  net_stamp_clock_hook = fixed_stamp;
  net_random_hook = nullptr;
}

inline void client_end() {
  net_reset();
  connect_host = nullptr;
  net_stamp_clock_hook = nullptr;
  net_random_hook = nullptr;
  run_options_reset();
  for (int32_t &d : knockout_delays)
    d = 0;
}

// 1 when a console line since the last console_clear holds text; how many.
inline int count_console(const std::string &text) {
  int n = 0;
  for (const auto &line : console_lines.lines)
    if (line[0] && std::string(line).find(text) != std::string::npos)
      n++;
  return n;
}

// Installed tracks the client may be sent to.
inline char track_a[] = "rabbithill";
inline char track_b[] = "practice";
inline char *fake_tracks[] = {track_a, track_b};

// Puts the two fake tracks in place of the track list while it lives.
struct fake_track_list {
  int32_t saved_count = track_list_count;
  char **saved_folders = track_list_folders;
  fake_track_list() {
    track_list_count = 2;
    track_list_folders = fake_tracks;
  }
  ~fake_track_list() { restore(); }
  void restore() const {
    track_list_count = saved_count;
    track_list_folders = saved_folders;
  }
};

class client : public ::testing::Test {
 protected:
  peer server;
  fake_track_list tracks;

  void SetUp() override {
    client_start_fresh();
    const uint8_t loopback[4] = {127, 0, 0, 1};
    server.open(loopback);
    host = "127.0.0.1:" + std::to_string(server.port);
    connect_host = host.c_str();
  }
  void TearDown() override {
    client_end();
    server.close();
  }

  std::string host;
  int32_t tics = 0;

  // One network step at the next tic of the game clock.
  void step() {
    tics++;
    game_clock += tic_seconds;
    if (connect_host)
      net_step();
  }
  void steps(int n) {
    for (int i = 0; i < n; i++)
      step();
  }
  // What the client sent since the last call (it sent before returning, so
  // loopback has it; a short wait covers the kernel's hand-over).
  std::vector<bytes> sent() {
    velk_udp_wait(server.socket, 50);
    return server.take_all();
  }
  std::vector<bytes> sent_kind(uint8_t kind) {
    std::vector<bytes> all = sent(), picked;
    for (bytes &d : all)
      if (!d.empty() && d[0] == kind)
        picked.push_back(d);
    return picked;
  }
  // The peer sends d; the next step then sees it.
  void deliver(const bytes &d) {
    server.send(d);
    ASSERT_EQ(velk_udp_wait(server_socket, 1000), 1);
  }
  void deliver_and_step(const bytes &d) {
    deliver(d);
    step();
  }
  // 1 when a console line since SetUp holds text.
  static int printed(const std::string &text) { return count_console(text) > 0; }
  static int count_printed(const std::string &text) { return count_console(text); }
  // Contact (the first step) and a welcome to slot 3 with client id 0x12345678.
  void welcomed() {
    step();
    ASSERT_EQ(sent_kind(0).size(), 1u);
    deliver_and_step(datagram(2, {3, 0x12345678, 6}));
    ASSERT_EQ(connection_state, NET_STATE_WELCOMED);
  }
  void track_info(uint32_t race, const std::string &folder, uint32_t tics_limit = 0, uint32_t laps = 3) {
    bytes d = datagram(4, {race, tics_limit, laps, 1664});
    d.resize(37, 0xab);  // the digest
    d.insert(d.end(), folder.begin(), folder.end());
    deliver_and_step(d);
  }
};

}  // namespace netfix
