// Checkpoint progress on a scripted ride: eight checkpoints 100 ft apart
// along +x, a first lap through checkpoints 1, 2 and a normal lap through
// 3 .. 7 and 0 (long enough that the offsets tried never reach the same
// checkpoint a lap on), every entry a section boundary, and a line table
// of eight empty cells. The bike is set down at each checkpoint in turn (its
// front wheel just past the line), so each call sees exactly one place.
#include "bike/autopilot_lines.h"
#include "bike/autopilot_progress.h"
#include "bike/bike_fixture.h"
#include "bike/bike_laps.h"
#include "bike/bike_presence.h"
#include "core/mem.h"
#include "core/text.h"
#include "state/game_state.h"

#include <gtest/gtest.h>

namespace {

constexpr int32_t CELLS = 8;

class Progress : public fixture::bike_world {
 protected:
  bike_record *bike = nullptr;
  void SetUp() override {
    fixture::bike_world::SetUp();
    game_state_record &g = game_state;
    game_slots_reset();
    g.checkpoint_count = 8;
    for (int32_t i = 0; i < 8; i++)
      g.checkpoints[i] = {{100.0f * i, 0, 0}, {1, 0, 0}, 20, 0};
    const int32_t lists[] = {1, 2, 3, 4, 5, 6, 7, 0};
    for (int32_t i = 0; i < 8; i++)
      g.lap_gates[i] = lists[i];
    g.first_lap_length = g.first_lap_sections = 2;
    g.normal_lap_length = g.normal_lap_sections = 6;
    g.final_lap = g.race_laps = 10;
    g.line_serial = 0;
    g.line_sections = (autopilot_line *)mem_calloc((size_t)CELLS * AUTOPILOT_LINES_PER_SECTION, sizeof(autopilot_line));
    for (int32_t i = 0; i < CELLS * AUTOPILOT_LINES_PER_SECTION; i++)
      autopilot_line_empty(&g.line_sections[i]);
    g.current_tic = 1000;
    bike = make();
    ASSERT_NE(bike, nullptr);
    g.bikes[0] = bike;
    g.slot_status[0] = SLOT_LOCAL;
  }
  void TearDown() override {
    game_state_record &g = game_state;
    for (int32_t i = 0; i < CELLS * AUTOPILOT_LINES_PER_SECTION; i++)
      autopilot_line_empty(&g.line_sections[i]);
    mem_free(g.line_sections);
    g.line_sections = nullptr;
    g.checkpoint_count = 0;
    g.first_lap_length = g.normal_lap_length = g.first_lap_sections = g.normal_lap_sections = 0;
    game_slots_reset();
    fixture::bike_world::TearDown();
  }
  // The bike's front wheel to (x, z) (feet), then one progress step at tic.
  void ride_to(float x, float z, int32_t tic) {
    const dReal *w = dBodyGetPosition(bike->bodies[BIKE_FRONT_WHEEL]);
    bike_translate(bike, x - (float)w[0], 0, z - (float)w[2]);
    game_state.current_tic = tic;
    race_checkpoint_progress(bike);
  }
  // Just past the checkpoint of timing position k.
  void cross(int32_t k, int32_t tic) { ride_to(100.0f * (lap_list_entry(k) % TIMED_GATE_FLAG) + 2, 0, tic); }
  // Recording samples on the way: the tics of multiples of 32 between.
  void record_between(int32_t from_tic, int32_t to_tic) {
    for (int32_t t = (from_tic / 32 + 1) * 32; t < to_tic; t += 32)
      ride_to(-500, 300, t);  // far from every checkpoint
  }
  autopilot_line *cell(int32_t c) { return game_state.line_sections + c * AUTOPILOT_LINES_PER_SECTION; }
  int32_t used(int32_t c) {
    int32_t n = 0;
    for (int32_t i = 0; i < AUTOPILOT_LINES_PER_SECTION; i++)
      n += cell(c)[i].count > 0;
    return n;
  }
};

TEST_F(Progress, InOrderOnePositionPerCrossingAndNoCreditTwice) {
  for (int32_t k = 0; k < 16; k++) {
    cross(k, 2000 + 100 * k);
    EXPECT_EQ(race_checkpoints_passed(bike), k + 1) << k;
    EXPECT_EQ(race_checkpoint_tick(bike, k), 2000 + 100 * k) << k;
    // Still standing in it a tic later: nothing more.
    cross(k, 2001 + 100 * k);
    EXPECT_EQ(race_checkpoints_passed(bike), k + 1) << k;
    EXPECT_EQ(race_checkpoint_tick(bike, k), 2000 + 100 * k) << k;
  }
  // Between checkpoints nothing moves.
  ride_to(150, 0, 4000);
  EXPECT_EQ(race_checkpoints_passed(bike), 16);
}

TEST_F(Progress, SkippingOneGateCreditsTheNextAndLeavesItUnlogged) {
  for (int32_t k = 0; k < 3; k++)
    cross(k, 2000 + 100 * k);
  ASSERT_EQ(race_checkpoints_passed(bike), 3);
  cross(4, 2400);  // position 3 missed
  EXPECT_EQ(race_checkpoints_passed(bike), 5);
  EXPECT_EQ(race_checkpoint_tick(bike, 3), -1);
  EXPECT_EQ(race_checkpoint_tick(bike, 4), 2400);
  // Two ahead is credited too.
  cross(7, 2700);
  EXPECT_EQ(race_checkpoints_passed(bike), 8);
  EXPECT_EQ(race_checkpoint_tick(bike, 5), -1);
  EXPECT_EQ(race_checkpoint_tick(bike, 6), -1);
  // Going back to a missed position counts while it is unlogged.
  cross(5, 3200);
  EXPECT_EQ(race_checkpoints_passed(bike), 6);
  EXPECT_EQ(race_checkpoint_tick(bike, 5), 3200);
}

TEST_F(Progress, TheLapLineCannotBeSkipped) {
  for (int32_t k = 0; k < 6; k++)
    cross(k, 2000 + 100 * k);
  // Position 7 (checkpoint 0) ends the lap: while it is unpassed the
  // checkpoints after it do not count.
  cross(8, 2800);
  EXPECT_EQ(race_checkpoints_passed(bike), 6);
  cross(6, 2900);
  cross(8, 3000);
  EXPECT_EQ(race_checkpoints_passed(bike), 7);
  EXPECT_EQ(race_checkpoint_tick(bike, 8), -1);
  cross(7, 3100);
  EXPECT_EQ(race_checkpoints_passed(bike), 8);
  EXPECT_EQ(race_laps_completed(bike), 2);
}

TEST_F(Progress, ACleanLapFillsFreeSlots) {
  int32_t tic = 2000;
  for (int32_t k = 0; k < 8; k++) {
    int32_t next = tic + 320;
    record_between(tic, next);
    tic = next;
    cross(k, tic);
  }
  // Each boundary learns the section before last: sections 0 .. 6 now.
  for (int32_t c = 0; c < 7; c++) {
    ASSERT_EQ(used(c), 1) << "cell " << c;
    const autopilot_line &a = cell(c)[0];
    EXPECT_GE(a.count, 9);
    EXPECT_EQ(a.time_b, c == 0 ? 2320 + 320 : 640) << c;  // section 0 counts from tic 0
    EXPECT_EQ(a.tests, 0);
    EXPECT_EQ(a.id, c + 1);
    EXPECT_FLOAT_EQ(a.points[0].x, -500.0f + (float)(dBodyGetPosition(bike->bodies[BIKE_FRAME])[0] -
                                                      dBodyGetPosition(bike->bodies[BIKE_FRONT_WHEEL])[0]));
  }
  EXPECT_EQ(used(7), 0);
  EXPECT_EQ(game_state.line_serial, 7);
}

TEST_F(Progress, ACrashDuringTheRecordingPreventsLearning) {
  int32_t tic = 2000;
  for (int32_t k = 0; k < 4; k++) {
    int32_t next = tic + 320;
    record_between(tic, next);
    if (k == 1)
      bike->stopped = 1;  // down on the way to position 1: section 1's recording
    tic = next;
    cross(k, tic);
  }
  EXPECT_EQ(used(0), 1);
  EXPECT_EQ(used(1), 0) << "the crashed section is not learned";
  EXPECT_EQ(used(2), 1);
  EXPECT_EQ(bike->stopped, 0);
}

TEST_F(Progress, FailuresGoToThePickedLine) {
  autopilot_line *c1 = cell(1);
  c1[3].count = 1;
  c1[3].id = 77;
  c1[3].points = (autopilot_point *)mem_calloc(1, sizeof(autopilot_point));
  bike->autopilot.personality = 1;
  bike->autopilot.picked_ids[1] = 77;
  // Position 1 lies in section 1.
  EXPECT_EQ(autopilot_count_failure(bike, 1), 3);
  EXPECT_EQ(c1[3].failures, 1);
  EXPECT_EQ(bike->autopilot.picked_ids[1], 0);
  // The id was taken: the same call matches only an id 0 slot now.
  EXPECT_EQ(autopilot_count_failure(bike, 1), 0);
  EXPECT_EQ(c1[3].failures, 1);
  // A crash counts against the section being ridden.
  bike->autopilot.picked_ids[2] = 77;
  bike->autopilot.picked_ids[1] = 77;
  race_set_checkpoints_passed(bike, 2);
  bike->stopped = 1;
  game_state.current_tic = 5000;
  race_checkpoint_progress(bike);
  EXPECT_EQ(bike->stopped, 2);
  EXPECT_EQ(c1[3].failures, 1) << "picked for section 2, not found in cell 2";
  for (int32_t id : bike->autopilot.picked_ids)
    EXPECT_EQ(id, 0);
}

}  // namespace
