// The default track's script, as built into the default data, runs in a
// race: it calls the gate drop, a change of leader, the leader's laps and
// the features the view comes near, flies a pennant above the leader and
// colours the start straight's banners for the last lap, and never fails.
#include "bike/bike.h"
#include "core/file_index.h"
#include "game/billboard.h"
#include "bike/roost_pool.h"
#include "render/tex.h"
#include "game/script_fixture.h"
#include "track_load_fixture.h"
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

// In a real race on the default track (in a window: the banners are found
// by their texture): the pennant is hidden behind the gate, then rides
// above the leader; the start straight's banners turn gold for the last
// lap and white at the flag.
TEST_F(TrackLoadData, DefaultTrackScriptFliesAPennantAndColoursTheBanners) {
  int32_t grid[MAX_SLOTS] = {2, 2};
  track_load(grid, 0, 0, 0, 3, 2);
  ASSERT_NE(script_current(), nullptr);
  int32_t pennant = (int32_t)script_number("pennant");
  ASSERT_GE(pennant, 0);
  // Every banner of the track's own, none of the others.
  int32_t cloth = (int32_t)tex_find("@banner.png"), count = 0;
  ASSERT_NE(cloth, 0);
  for (int32_t i = game_state.first_script_billboard; i < game_state.first_script_billboard + pennant; i++)
    count += billboard_at(i)->texture == cloth;
  ASSERT_GT(count, 0);
  ASSERT_EQ(script_number("banners.length"), count) << "the banners of the start straight";
  const billboard *flag = billboard_at(game_state.first_script_billboard + pennant);
  ASSERT_NE(flag, nullptr);
  const uint8_t gold[4] = {255, 208, 0, 255};
  EXPECT_EQ(memcmp(flag->color, gold, 4), 0);
  while (game_state.current_tic < game_state.gate_drop_tic) {
    race_tic();  // the script's tic handler first
    ASSERT_EQ(flag->size, 0.0f) << game_state.current_tic;
  }
  for (int i = 0; i < 256; i++)
    race_tic();
  ASSERT_GT(game_state.running_count, 0);
  const bike_record *leader = game_state.bikes[game_state.running_order[0].slot];
  ASSERT_NE(leader, nullptr);
  script_tic();  // the pennant goes where the last tic left the leader
  const dReal *p = dBodyGetPosition(bike_frame_body(leader));
  EXPECT_EQ(flag->size, 1.5f);
  EXPECT_FLOAT_EQ(flag->x, (float)p[0]);
  EXPECT_FLOAT_EQ(flag->y, (float)p[1] + 6);
  EXPECT_FLOAT_EQ(flag->z, (float)p[2]);

  std::vector<int32_t> banners;
  for (int i = 0; i < count; i++)
    banners.push_back(game_state.first_script_billboard +
                      (int32_t)script_number(("banners[" + std::to_string(i) + "]").c_str()));
  const uint8_t before[4] = {billboard_at(banners[0])->color[0], billboard_at(banners[0])->color[1],
                             billboard_at(banners[0])->color[2], 255};
  EXPECT_NE(memcmp(before, gold, 3), 0);
  // The leader starts the last lap, then crosses the finish.
  game_state.running_order[0].passed = game_state.first_lap_length + game_state.normal_lap_length;
  script_tic();
  const uint8_t last_lap[4] = {255, 204, 0, 255};
  for (int32_t b : banners)
    EXPECT_EQ(memcmp(billboard_at(b)->color, last_lap, 4), 0) << b;
  game_state.running_order[0].passed = game_state.first_lap_length + 2 * game_state.normal_lap_length;
  script_tic();
  const uint8_t white[4] = {255, 255, 255, 255};
  for (int32_t b : banners)
    EXPECT_EQ(memcmp(billboard_at(b)->color, white, 4), 0) << b;
  EXPECT_STREQ(script_error_text(script_current()), "");
  roost_reset();  // the race's dirt goes with its track
}
