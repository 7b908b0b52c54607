// A headless race on the default track for the demo tests: the bike tests'
// world and game data, the default terrain and timing, the track list, and
// riders placed at the starting gates through the race grid. The tic runs
// the demo steps in the race tic's order around the physics (each of them
// may run twice in a tic without effect, so this holds once the race tic
// runs them itself).
#pragma once

#include "frontend/setup.h"
#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_fixture.h"
#include "bike/bike_frame.h"
#include "bike/engine_sound.h"
#include "core/console.h"
#include "core/mem.h"
#include "core/stream.h"
#include "core/mt19937.h"
#include "game/demo_play.h"
#include "game/demo_record.h"
#include "game/history.h"
#include "game/race_grid.h"
#include "game/race_results.h"
#include "game/race_tic.h"
#include "game/racing_lines.h"
#include "game/statue.h"
#include "game/time_trial.h"
#include "game/timing_gates.h"
#include "game/track_list.h"
#include "game/track_load.h"
#include "terrain/terrain.h"
#include "terrain/terrain_load.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace demo_test {

inline terrain_record *default_terrain;  // loaded once, kept for the run

// One race tic: it poses the replayed riders from their histories, notes
// and checks time-trial laps, and records and plays the demo.
inline void tic() { race_tic(); }

inline uint32_t le32(const std::string &s, size_t at) {
  return (uint8_t)s[at] | (uint32_t)(uint8_t)s[at + 1] << 8 | (uint32_t)(uint8_t)s[at + 2] << 16 |
         (uint32_t)(uint8_t)s[at + 3] << 24;
}

// Offset of the first record: after line 1, line 2 and every rider block.
inline size_t header_end_of(const std::string &file, int riders, int version = 6) {
  size_t at = 0;
  int lines = 2 + riders * (version == 6 ? 4 : 2);
  for (int i = 0; i < lines && at != std::string::npos; i++)
    at = file.find('\n', at) + 1;
  return at;
}

class world : public fixture::bike_world {
 protected:
  std::string folder;  // the user folder
  void SetUp() override {
    fixture::bike_world::SetUp();
    folder = user + "/Torvale";
    if (!default_terrain) {
      default_terrain = (terrain_record *)calloc(1, sizeof(terrain_record));
      ASSERT_EQ(terrain_load(default_terrain, "@rabbithill"), 1);
    }
    game_state.terrain = default_terrain;
    ASSERT_EQ(track_scan(), 1);
    int i = track_list_find("rabbithill");
    ASSERT_GE(i, 0);
    game_state_record &g = game_state;
    g.track_folder = track_list_folders[i];
    arr_free(&g.statues);
    arr_init(&g.statues, sizeof(statue));
    load_timing_without_art();
    ASSERT_GT(g.gate_count, 4);
    ASSERT_GT(g.checkpoint_count, 4);
    game_slots_reset();
    state_history_reset();
    g.current_tic = 0;
    g.race_tics = 0;
    g.race_laps = g.final_lap = g.halfway_lap = 1;
    g.gate_drop_tic = 1700;
    g.playback_delay = 0;
    time_trial_mode = 0;
    results_final = 0;
    demo_backups = 0;
    demo_save_name[0] = 0;
    demo_race_tic = tic;
  }
  void TearDown() override {
    demo_play_close();
    demo_close();
    for (int32_t slot = 0; slot < MAX_SLOTS; slot++) {
      engine_sound_free(&engine_sounds[slot]);
      bike_free(game_state.bikes[slot]);
    }
    game_slots_reset();
    for (int32_t i = 0; i < game_state.statues.count; i++)
      statue_release(statue_at(i));
    arr_free(&game_state.statues);
    racing_lines_free();
    game_state.gate_count = game_state.checkpoint_count = 0;
    game_state.first_lap_length = game_state.normal_lap_length = 0;
    game_state.track_folder = nullptr;
    game_state.terrain = nullptr;
    time_trial_mode = 0;
    demo_race_tic = race_tic;
    track_list_free();
    fixture::bike_world::TearDown();
  }
  // Riders of the kinds (one per slot from 0) made and placed at their
  // gates by the grid: the player on a cr125 named "Player One", computer
  // riders from the shuffled table.
  void grid_riders(std::initializer_list<int32_t> kinds) {
    int32_t asked[MAX_SLOTS] = {}, out[MAX_SLOTS];
    int32_t n = 0;
    for (int32_t k : kinds)
      asked[n++] = k;
    mt_seed(7);
    race_grid_shuffle();
    race_grid_prepare(asked, 0, 0, out);
    setup_records_init();
    widget_choice_select(&setup_bike, "cr125");
    widget_text_set(&setup_number, "7");
    widget_text_set(&setup_name, "Player One");
    race_grid_load_bikes(out, nullptr);
    dJointGroupEmpty(game_state.contact_group);
    for (int32_t slot = 0; slot < n; slot++)
      ASSERT_NE(game_state.bikes[slot], nullptr) << slot;
  }
  // The default track's timing with the gate statues' models and
  // textures left out (nothing to draw headless); their shapes stay.
  static void load_timing_without_art() {
    char *text = file_to_string("@rabbithill/timing_gates");
    ASSERT_NE(text, nullptr);
    std::istringstream in(text);
    mem_free(text);
    std::string line, out;
    bool gates = true;
    while (std::getline(in, line)) {
      if (line.find("checkpoints:") != std::string::npos)
        gates = false;
      size_t bracket = line.find(']');
      if (gates && line.find('[') != std::string::npos && bracket != std::string::npos) {
        std::istringstream rest(line.substr(bracket + 1));
        std::string angle;
        rest >> angle;
        line = line.substr(0, bracket + 1) + " " + angle + " null null @startgate.shp";
      }
      out += line + "\n";
    }
    stream *s = stream_open_memory(out.data(), out.size());
    ASSERT_NE(s, nullptr);
    timing_gates_read(s);
    stream_close(s);
  }
  std::string read(const std::string &name) {
    std::ifstream in(folder + "/" + name, std::ios::binary);
    if (!in)
      return "<missing>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void write(const std::string &name, const std::string &bytes) {
    std::filesystem::create_directories(std::filesystem::path(folder + "/" + name).parent_path());
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out << bytes;
  }
  bool exists(const std::string &name) { return std::filesystem::exists(folder + "/" + name); }
  // The newest console line.
  std::string last_console_line() {
    int32_t i = (console_lines.write_index + CONSOLE_LINE_COUNT - 1) % CONSOLE_LINE_COUNT;
    return console_lines.lines[i];
  }
};

}  // namespace demo_test
