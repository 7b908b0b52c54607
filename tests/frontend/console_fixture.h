// The console's commands in-process: a scratch user folder over the
// default data (its file index and track list; the default track loaded
// where a test needs a bike or terrain), the lines a command prints, and
// every value the commands change put back to its start value.
#pragma once

#include "core/console.h"
#include "core/console_globals.h"
#include "frontend/console_commands.h"
#include "frontend/console_line.h"
#include "frontend/setup.h"
#include "frontend/texture_lists.h"
#include "game/cameras.h"
#include "game/frame_loop.h"
#include "game/input_dispatch.h"
#include "game/net_hooks.h"
#include "game/overlay.h"
#include "game/race_fixture.h"
#include "game/scene_render.h"
#include "game/track_load.h"
#include "net/net_client.h"
#include "net/net_commands.h"
#include "net/net_reliable.h"
#include "state/run_options.h"
#include "state/settings.h"
#include "state/setup_records.h"
#include "state/wheel_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace console_fixture {

// The lines console_print stored since the mark, oldest first.
struct printed_lines {
  int32_t mark = console_lines.write_index;
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (int32_t i = mark; i != console_lines.write_index; i = (i + 1) % CONSOLE_LINE_COUNT)
      out.push_back(console_lines.lines[i]);
    return out;
  }
};

// The line printed last.
inline std::string newest() {
  return console_lines.lines[(console_lines.write_index + CONSOLE_LINE_COUNT - 1) % CONSOLE_LINE_COUNT];
}

// What console_line answered and printed.
struct answer {
  int result;
  std::vector<std::string> lines;
};

inline answer run(const char *line) {
  printed_lines p;
  int r = console_line(line);
  return {r, p.lines()};
}

// Every value the commands change, at its start value.
inline void reset_console_values() {
  console_clear();
  chat_last_time = 0;
  game_clock = 100;
  setting_fov.value = 110;
  setting_map_scale.value = 1;
  control_settings.spy = 0;
  scene_settings.billboard_optimize_lookahead = 8;
  message_lines = 5;
  demo_backups = 0;
  console_spam_filter = 1;
  draw_fps = draw_time = draw_speed = draw_render_stats = 0;
  draw_ping = 1;
  suspension_graph_on = 0;
  keycam_enabled = 0;
  terrain_wireframe = 0;
  stutter_threshold = 0;
  track_reload_pending = 0;
  wheel_log_mask = 0;
  wheel_log_spacing = 10;
  wheel_log_clear();
  camera_keys.count = 0;
  free_camera = {0, 0, 0, 0, 0, 0, 0, 90, 0};
  frame_time_count = 0;
  memset(frame_time_histogram, 0, sizeof frame_time_histogram);
  client_info_pending = 0;
  viewed_slot = 0;
  net_upload_reset();
  net_reliable_free_all();
  server_socket = -1;
}

// The bytes of a file, empty when it cannot be read.
inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::string &path, const std::string &text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A scratch user folder over the default data, no track loaded.
class console : public race::headless {
 protected:
  std::string home;  // the user folder
  void SetUp() override {
    race::headless::SetUp();
    if (HasFatalFailure())
      return;
    home = user + "/Torvale";
    setup_records_init();
    widget_choice_select(&setup_bike, "yz250f(2017)");
    setup_read_pair("stability", "100");
    texture_lists_build_all();
    reset_console_values();
  }
  void TearDown() override {
    reset_console_values();
    texture_lists_free();
    game_clock = 0;
    race::headless::TearDown();
  }
};

}  // namespace console_fixture
