// The standings and rules on real bikes: a one-lap race of headless bikes
// whose crossing logs the test writes, the results file it ends with, the
// cut penalty of a live bike and the false-start rule on its controls.
#include "bike/bike_fixture.h"
#include "results_text.h"

#include "bike/bike_controls.h"
#include "bike/bike_laps.h"
#include "bike/bike_presence.h"
#include "game/history.h"
#include "game/race_grid.h"
#include "game/race_results.h"
#include "game/race_rules.h"
#include "state/run_options.h"
#include "game/series.h"
#include "game/statue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class live_race : public fixture::bike_world {
 protected:
  char track[16] = "rabbithill";
  void SetUp() override {
    fixture::bike_world::SetUp();
    game_slots_reset();
    results_final = 0;
    series_racing = series_racing_event = -1;
    game_state_record &g = game_state;
    g.first_lap_length = 3;
    g.normal_lap_length = 4;
    g.checkpoint_count = 4;
    g.gate_drop_tic = 1000;
    g.race_tics = 0;
    g.race_laps = g.final_lap = g.halfway_lap = 1;
    g.track_folder = track;
  }
  void TearDown() override {
    game_state.track_folder = nullptr;
    game_state.first_lap_length = game_state.normal_lap_length = game_state.checkpoint_count = 0;
    game_state.running_count = 0;
    game_slots_reset();
    fixture::bike_world::TearDown();
  }
  bike_record *rider(int32_t slot, const char *number, int32_t status, std::initializer_list<int32_t> tics) {
    bike_record *b = bike_create("cr125", slot, 1, number, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(b, nullptr);
    int32_t i = 0;
    for (int32_t t : tics)
      race_section_log(b, i++, t);
    race_set_checkpoints_passed(b, i);
    game_state.bikes[slot] = b;
    game_state.slot_status[slot] = status;
    return b;
  }
  std::string results() {
    std::ifstream in(user + "/Torvale/results.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

}  // namespace

TEST_F(live_race, OneLapRaceEndsWithTheResultsFile) {
  rider(0, "12", SLOT_LOCAL, {1640, 3560, 12776});
  bike_record *cutter = rider(1, "31", SLOT_COMPUTER, {1400, -1, 2000});
  rider(2, "44", SLOT_COMPUTER, {1700});
  EXPECT_EQ(results_update_unless_final(), 0);  // slot 2 is still on its lap
  EXPECT_EQ(game_state.running_order[0].slot, 1);
  EXPECT_TRUE(results().empty());
  // Over the missed checkpoint the field (slot 0) took 11136 tics, the
  // cutter 600.
  EXPECT_EQ(race_cut_penalty(cutter), 11136 + 128 - 600);

  race_section_log(game_state.bikes[2], 1, 5000);
  race_section_log(game_state.bikes[2], 2, 14000);
  race_set_checkpoints_passed(game_state.bikes[2], 3);
  EXPECT_EQ(results_update_unless_final(), 1);
  EXPECT_EQ(results_final, 1);
  std::string text = results();
  // The first line, the column heads, three rows, then for each rider a
  // blank line, the section count and the sections.
  int whole = 0;
  std::vector<std::string> rows = fixture::crlf_lines(text, &whole);
  EXPECT_TRUE(whole) << text;
  ASSERT_EQ(rows.size(), 14u) << text;
  EXPECT_TRUE(fixture::results_first_line(rows[0])) << rows[0];
  EXPECT_EQ(rows[1], " No. |         Bike | Laps | Total Time | BLap |  Best Time");
  for (int r = 5; r <= 11; r += 3) {
    EXPECT_EQ(rows[r], "") << r;
    EXPECT_EQ(rows[r + 1], "3") << r;
  }
  // Now the field averages (11136 + 12300) / 2: the cutter pays 11246
  // tics, which puts it behind slot 0.
  size_t first = text.find("\r\n  12 |"), second = text.find("\r\n  31 |");
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_NE(text.find("  31 |        cr125 |    1 |   1:35.671 |"), std::string::npos) << text;
  // Once final, nothing more is rebuilt by the checkpoint hook.
  game_state.running_count = 0;
  EXPECT_EQ(results_update_unless_final(), 1);
  EXPECT_EQ(game_state.running_count, 0);
}

TEST_F(live_race, AReplayedRiderHoldsTheResultsWhileItsRecordingLasts) {
  state_history_reset();
  rider(0, "12", SLOT_COMPUTER, {1640, 3560, 12776});
  rider(1, "5", SLOT_REPLAYED, {1700});  // still on its lap
  bike_state_frame frame = {};
  add_state_to_history(1, &frame, 13000);
  // Until 10 s after its newest state it may still finish.
  game_state.current_tic = 13000 + 1280;
  EXPECT_EQ(results_update_unless_final(), 0);
  game_state.current_tic = 13000 + 1281;
  EXPECT_EQ(results_update_unless_final(), 1);
  EXPECT_NE(results().find("\r\n  12 |"), std::string::npos);
  state_history_reset();
  game_state.current_tic = 0;
}

TEST_F(live_race, NoRidersMeansFinalResultsWithoutAFile) {
  EXPECT_EQ(results_update(), 1);
  EXPECT_EQ(results_final, 1);
  EXPECT_EQ(game_state.running_count, 0);
  EXPECT_TRUE(results().empty());
}

TEST_F(live_race, FalseStartForcesTheControlsOnline) {
  bike_record *b = rider(0, "12", SLOT_LOCAL, {});
  const dReal *p = dBodyGetPosition(bike_frame_body(b));
  false_start_origin[0] = (float)p[0] + 5;
  false_start_origin[1] = (float)p[1];
  false_start_origin[2] = (float)p[2];
  false_start_tics = 0;
  game_state.current_tic = 900;
  bike_set_throttle(b, 1);
  bike_set_clutch(b, 1);
  race_false_start(b);  // offline: nothing
  EXPECT_EQ(false_start_tics, 0);
  EXPECT_EQ(bike_throttle(b), 1);
  connect_host = "race.example";
  race_false_start(b);  // 5 ft away before the drop
  EXPECT_EQ(false_start_tics, 100 + 1920);
  EXPECT_EQ(b->dab, 1);
  game_state.current_tic = 901;
  race_false_start(b);
  EXPECT_EQ(bike_throttle(b), 0);
  EXPECT_EQ(bike_clutch(b), 0);
  EXPECT_EQ(b->front_brake, 1);
  EXPECT_EQ(b->rear_brake, 1);
  EXPECT_EQ(b->back_up, 0);
  connect_host = nullptr;
  false_start_tics = 0;
}

namespace {
float frame_y_clear;  // the ground stand-in: touched while the frame is lower
int touches_ground(bike_record *bike) { return dBodyGetPosition(bike_frame_body(bike))[1] < frame_y_clear; }
}  // namespace

TEST_F(live_race, SetDownRaisesTheBikeUntilClearAndReadiesItsSlot) {
  bike_record *b = rider(4, "12", SLOT_COMPUTER, {});
  bike_reset(b);
  double rest_y = dBodyGetPosition(bike_frame_body(b))[1];
  frame_y_clear = (float)(rest_y + 10 + 1.1);  // ground at 10, the bike 1.1 ft into it
  float h = race_grid_set_down(b, 300, 10, 400, 0.5f, touches_ground);
  EXPECT_FLOAT_EQ(h, 11.25f);
  const dReal *p = dBodyGetPosition(bike_frame_body(b));
  EXPECT_NEAR(p[1], rest_y + 11.25, 1e-4);
  // Turned about the vertical by the heading, then moved: the frame's
  // rest offset turns with it, the height does not.
  bike_reset(b);
  const dReal *r = dBodyGetPosition(bike_frame_body(b));
  double rx = r[0], rz = r[2];
  race_grid_set_down(b, 300, 12, 400, 0.5f, touches_ground);
  p = dBodyGetPosition(bike_frame_body(b));
  EXPECT_NEAR(p[0], 300 + rx * cos(0.5) + rz * sin(0.5), 1e-3);
  EXPECT_NEAR(p[2], 400 - rx * sin(0.5) + rz * cos(0.5), 1e-3);

  race_grid_ready_slot(b, SLOT_REPLAYED);
  EXPECT_EQ(b->presence, 0);
  EXPECT_EQ(b->assists.roll_damping, 100);
  EXPECT_EQ(b->assists.full_lock_speed, 5);
  EXPECT_EQ(b->assists.restricted_lock_speed, 50);
  EXPECT_NEAR(b->assists.restricted_lock, 0.0436332, 1e-6);
  false_start_tics = 55;
  race_grid_ready_slot(b, SLOT_LOCAL);
  EXPECT_EQ(b->presence, 1);
  EXPECT_EQ(false_start_tics, 0);
  EXPECT_FLOAT_EQ(false_start_origin[0], (float)p[0]);
  EXPECT_FLOAT_EQ(false_start_origin[2], (float)p[2]);
}

TEST_F(live_race, ReplayedRidersStampTheGatesTheyTouch) {
  bike_record *b = rider(6, "12", SLOT_REPLAYED, {});
  const dReal *p = dBodyGetPosition(bike_frame_body(b));
  game_state.gate_count = 2;
  game_state.gate_statues[0] = statue_add((float)p[0], 0, (float)p[2], 0, nullptr, nullptr, "@startgate.shp");
  game_state.gate_statues[1] = statue_add((float)p[0] + 400, 0, (float)p[2], 0, nullptr, nullptr, "@startgate.shp");
  ASSERT_NE(statue_at(game_state.gate_statues[0]), nullptr);
  ASSERT_NE(statue_at(game_state.gate_statues[0])->shape, nullptr);
  statue_at(game_state.gate_statues[0])->y = (float)p[1];
  statue_at(game_state.gate_statues[1])->y = (float)p[1];
  statue_at(game_state.gate_statues[0])->contact_tic = -1;
  statue_at(game_state.gate_statues[1])->contact_tic = -1;
  game_state.current_tic = 321;
  start_gate_contact(b);
  EXPECT_EQ(statue_at(game_state.gate_statues[0])->contact_tic, 321);
  EXPECT_EQ(statue_at(game_state.gate_statues[1])->contact_tic, -1);
  dJointGroupEmpty(game_state.contact_group);
  for (int32_t i = 0; i < game_state.statues.count; i++)
    statue_release(statue_at(i));
  arr_free(&game_state.statues);
  game_state.gate_count = 0;
}
