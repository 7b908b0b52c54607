// Races against the test race server's automatic race in real time: a
// scratch user folder with the default track loaded headless, a frames
// file for the server's bots, the client paced like the frame loop.
#pragma once

#include "net/paced_client.h"
#include "net/race_server_fixture.h"

#include "bike/bike_frame.h"
#include "core/console.h"
#include "core/file_index.h"
#include "core/paths.h"
#include "core/ripemd160.h"
#include "game/race_fixture.h"
#include "net/net_client.h"
#include "platform/velk.h"
#include "state/game_state.h"
#include "state/run_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline double wall() { return velk_time_ms() * 0.001; }

// A frames file of bots riders standing in one packed frame for 60 s.
inline void write_frames(const std::string &path, int bots, const bike_state_frame &frame) {
  const int32_t records = 60 * 32;
  std::ofstream out(path, std::ios::binary);
  out << "torvale frames 1\ntrack rabbithill riders " << bots << " step 4 gate_drop 0 records " << records
      << " checkpoints 0\n";
  for (int32_t r = 0; r < records * bots; r++)
    out.write((const char *)frame.bytes, sizeof frame.bytes);
}

inline uint32_t hex_field(const std::string &hex, size_t offset) {
  std::vector<uint8_t> b = race_server_hex_bytes(hex.substr(2 * offset, 8));
  return b.size() == 4 ? (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24 : 0;
}

class auto_race : public ::testing::Test {
 protected:
  std::string user;
  race_server_child server;
  void SetUp() override {
    user = "/tmp/torvale_soak_" + std::to_string(getpid());
    std::filesystem::create_directories(user + "/Torvale");
    setenv("XDG_DATA_HOME", user.c_str(), 1);
    setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
    setenv("VELK_LOGFILE", (user + "/log.txt").c_str(), 1);
    console_clear();
    run_options_reset();
    net_reset();
    race::open_default_track(&race::track_terrain);
  }
  void TearDown() override {
    net_leave();
    net_reset();
    connect_host = nullptr;
    race_server_stop(&server);
    race::free_race();
    file_index_free();
    search_folders_free();
    std::error_code error;
    std::filesystem::remove_all(user, error);
  }
  // The default track loaded offline: its digest, and a frames file of
  // bots riders standing in its first rider's frame.
  void prepare(int bots, std::string *frames, std::string *digest) {
    int32_t grid[MAX_SLOTS] = {2};
    track_load(grid, 0, 0, 0, 3, 2);
    ASSERT_NE(game_state.track_folder, nullptr);
    char hex[41];
    ripemd160_to_hex(game_state.track_hash, hex);
    *digest = hex;
    bike_state_frame frame;
    bike_pack_frame(game_state.bikes[0], &frame);
    *frames = user + "/frames";
    write_frames(*frames, bots, frame);
  }
};

