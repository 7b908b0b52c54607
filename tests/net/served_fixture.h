// The client against the test race server, stepped tic by tic: a fixture
// for the handshake (served) and one that races on the default track
// (served_race), whose digest it learns from an offline load.
#pragma once

#include "client_fixture.h"
#include "race_server_fixture.h"

#include "core/file_index.h"
#include "core/ripemd160.h"
#include "game/race_fixture.h"
#include "game/net_hooks.h"
#include "net/net_client.h"

#include <unistd.h>

#include <filesystem>
#include <string>

namespace netfix {

class served : public race_server_test {
 protected:
  std::string host;
  fake_track_list tracks;

  void SetUp() override { client_start_fresh(); }
  void TearDown() override {
    client_end();
    race_server_test::TearDown();
  }
  void begin(const std::vector<std::string> &args = {}) {
    ASSERT_EQ(start(args), 1);
    host = "127.0.0.1:" + std::to_string(server.port);
    connect_host = host.c_str();
  }
  void step() {
    game_clock += tic_seconds;
    if (connect_host)
      net_step();
  }
  void steps(int n) {
    for (int i = 0; i < n; i++)
      step();
  }
  // The server sends what cmd builds; the next step reads it.
  void deliver_and_step(const std::string &cmd) {
    ASSERT_TRUE(race_server_deliver(&server, cmd, server_socket));
    step();
  }
  // The next datagram of the kind, which the server found well formed;
  // what came before it is then taken too, so a later synced() starts here.
  bytes expect_ok(int kind) {
    std::string reply = command("expect " + std::to_string(kind) + " 1");
    EXPECT_EQ(reply.rfind("ok ", 0), 0u) << "kind " << kind << ": " << reply;
    synced();
    return race_server_reply_datagram(reply);
  }
  // Everything the client sent since the last sync.
  std::vector<bytes> synced() { return race_server_reply_datagrams(command("sync")); }
  size_t synced_kind(int kind) {
    size_t n = 0;
    for (const bytes &d : synced())
      n += !d.empty() && d[0] == kind;
    return n;
  }
  void welcome() {
    step();
    expect_ok(0);
    deliver_and_step("welcome 3 0x12345678 6");
    expect_ok(3);
  }
};

// A race on the default track: the file index, the track list and the
// physics world as the game has them, and the track's digest learnt from
// an offline load.
class served_race : public served {
 protected:
  std::string user, digest;
  void SetUp() override {
    served::SetUp();
    tracks.restore();  // the real list, scanned below
    user = "/tmp/torvale_served_" + std::to_string(getpid());
    std::filesystem::create_directories(user + "/Torvale");
    setenv("XDG_DATA_HOME", user.c_str(), 1);
    setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
    setenv("VELK_LOGFILE", (user + "/log.txt").c_str(), 1);
    series_racing = series_racing_event = -1;
    race::open_default_track(&race::track_terrain);
    int32_t grid[MAX_SLOTS] = {2};
    track_load(grid, 0, 0, 0, 3, 2);
    ASSERT_NE(game_state.track_folder, nullptr);
    char hex[41];
    ripemd160_to_hex(game_state.track_hash, hex);
    digest = hex;
    console_clear();
  }
  void TearDown() override {
    client_end();
    race_server_test::TearDown();
    race::free_race();
    sphere_set_free_all();
    file_index_free();
    search_folders_free();
    std::error_code error;
    std::filesystem::remove_all(user, error);
  }
  // Welcome, track, one roster entry and the race start at grid.
  void started(const std::string &grid, const std::string &track_digest) {
    welcome();
    deliver_and_step("track 7 0 3 1664 " + track_digest + " rabbithill");
    expect_ok(5);
    deliver_and_step("roster 7 5 kx250\\n5\\nFive");
    expect_ok(7);
    deliver_and_step("start 7 " + grid + " yz250f(2017)||||\\n12\\nMe");
  }
};

}  // namespace netfix
