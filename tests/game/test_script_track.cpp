// The default track's script, as built into the default data, runs in a
// race: it calls the gate drop, a change of leader, the leader's laps and
// the features the view comes near, and never fails.
#include "core/file_index.h"
#include "game/script_fixture.h"
#include "terrain/terrain.h"

#include <cstring>
#include <vector>

namespace {

// Every console line printed since the ring was cleared, oldest first.
std::vector<std::string> console_since_clear() {
  std::vector<std::string> out;
  for (int i = 0; i < console_lines.write_index; i++) {
    std::string line = console_lines.lines[i];
    if (!line.empty() && line.back() == '\n')
      line.pop_back();
    out.push_back(line);
  }
  return out;
}

bool printed(const std::vector<std::string> &lines, const std::string &text) {
  for (const std::string &l : lines)
    if (l == text)
      return true;
  return false;
}

}  // namespace

TEST_F(ScriptLoad, DefaultTrackScriptRunsInARace) {
  setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
  ASSERT_NE(file_index_build(), nullptr);
  static terrain_record ground;
  ASSERT_TRUE(terrain_grid_create(&ground, 8, 2.0f));  // rabbithill's grid: 1024 ft a side
  game_state.terrain = &ground;
  // The bog's ground tile where the course's mud lies.
  int side = 1 << ground.bits;
  int mud_column = (int)(480 * 0.25f), mud_row = (int)(200 * 0.25f);
  ground.tile_map[mud_row * side + mud_column] = 3;
  char kim[] = "Kim", lee[] = "Lee";
  rider_names[2] = kim;
  rider_names[5] = lee;
  game_state.first_lap_length = 10;
  game_state.normal_lap_length = 20;
  game_state.race_laps = 3;
  game_state.running_count = 2;
  game_state.running_order[0] = {2, 0, 0};
  game_state.running_order[1] = {5, 0, 0};
  game_state.gate_drop_tic = 1792;
  game_state.camera.position[0] = 300;
  game_state.camera.position[2] = 900;

  ASSERT_EQ(script_load("@rabbithill/frills.js"), 1);
  EXPECT_EQ(last_console_line(), "Rabbit Hill: the announcer is on the hill.");
  console_clear();
  console_lines.write_index = 0;
  auto run_to = [&](int tic) {
    while (game_state.current_tic < tic) {
      script_tic();
      ASSERT_STREQ(script_error_text(script_current()), "");
      game_state.current_tic++;
    }
  };
  run_to(1792);
  EXPECT_TRUE(console_since_clear().empty());  // quiet behind the gate
  run_to(1800);
  EXPECT_TRUE(printed(console_since_clear(), "Gate drop at Rabbit Hill! Five hairpins up the hill, then down the west side."));
  // Lee passes Kim, then starts lap 2 in the lead.
  game_state.running_order[0] = {5, 4, 1900};
  game_state.running_order[1] = {2, 3, 1890};
  run_to(1900);
  EXPECT_TRUE(printed(console_since_clear(), "Lee takes the lead at Rabbit Hill!"));
  game_state.running_order[0] = {5, 10, 2400};
  run_to(2410);
  EXPECT_TRUE(printed(console_since_clear(), "Lap 2 of 3: Lee leads."));
  game_state.running_order[0] = {5, 30, 4400};
  run_to(4410);
  EXPECT_TRUE(printed(console_since_clear(), "Last lap: Lee leads."));
  // The view reaches the mud on the top leg: the spot's call, then the bog.
  game_state.camera.position[0] = 481;
  game_state.camera.position[2] = 201;
  run_to(4500);
  EXPECT_TRUE(printed(console_since_clear(), "Mud on the top leg: stay off the front brake."));
  EXPECT_TRUE(printed(console_since_clear(), "Deep in the bog: keep the throttle steady."));
  game_state.running_order[0] = {5, 50, 6400};
  run_to(6410);
  EXPECT_TRUE(printed(console_since_clear(), "Lee takes the chequered flag!"));
  // Each call once: the ring holds no repeats.
  std::vector<std::string> lines = console_since_clear();
  for (size_t i = 0; i < lines.size(); i++)
    for (size_t j = i + 1; j < lines.size(); j++)
      EXPECT_NE(lines[i], lines[j]);
  game_state.terrain = nullptr;
  terrain_grid_free(&ground);
  for (int s = 0; s < MAX_SLOTS; s++)
    rider_names[s] = nullptr;
  game_state.running_count = 0;
  game_state.first_lap_length = game_state.normal_lap_length = 0;
}
