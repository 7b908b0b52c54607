// The bikes of a grid on generated flat ground (no gates: places on a line
// across the middle), headless: computer riders from the shuffled table,
// each entry once, the two-stroke kind on a two-stroke, a rider asked for
// by number, and kinds that name no rider here leaving their slots empty.
#include "state/setup_records.h"
#include "bike/bike_info.h"
#include "game/race_grid.h"
#include "riding_fixture.h"

#include "core/core_fixture.h"
#include "platform/velk.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>

namespace {

class GridBikes : public riding::world {
 protected:
  // The log of this test (it opens on its first line).
  std::string log = "/tmp/torvale_grid_log_" + std::to_string(getpid()) + ".txt";
  void SetUp() override {
    setenv("VELK_LOGFILE", log.c_str(), 1);
    velk_log_restart();
    riding::world::SetUp();
    make_flat_ground();
    game_state.gate_count = 0;
    race_grid_shuffle();
  }
  void TearDown() override {
    riding::world::TearDown();
    unsetenv("VELK_LOGFILE");
    std::remove(log.c_str());
  }
};

TEST_F(GridBikes, EightyComputerRidersUseEveryEntryOnceAndTheRestStayEmpty) {
  int32_t kinds[MAX_SLOTS];
  for (int32_t &k : kinds)
    k = GRID_COMPUTER;
  // A grid from a series or a server may ask for more than the table holds:
  // the log says so for each slot left empty.
  race_grid_load_bikes(kinds, nullptr);
  std::string text = fixture::read_file(log);
  size_t lines = 0;
  for (size_t at = 0; (at = text.find("No computer rider left for a kind 2 grid place", at)) != std::string::npos; at++)
    lines++;
  EXPECT_EQ(lines, (size_t)MAX_SLOTS - (size_t)COMPUTER_RIDER_COUNT) << text;
  std::set<std::string> numbers;
  for (int32_t k = 0; k < MAX_SLOTS; k++) {
    bike_record *b = game_state.bikes[k];
    if (k >= COMPUTER_RIDER_COUNT) {
      EXPECT_EQ(b, nullptr) << k;
      EXPECT_EQ(game_state.slot_status[k], SLOT_REPLAYED) << k;
      continue;
    }
    ASSERT_NE(b, nullptr) << k;
    EXPECT_EQ(game_state.slot_status[k], SLOT_COMPUTER);
    EXPECT_STREQ(rider_names[k], "Roborider");
    numbers.insert(bike_number(b));
    // Place k on the line 5 ft apart across the middle, clear of the
    // ground: the frame stands above it.
    const dReal *p = dBodyGetPosition(bike_frame_body(b));
    EXPECT_GT(p[1], 0.5) << k;
  }
  EXPECT_EQ(numbers.size(), 80u);
}

TEST_F(GridBikes, KindsPickTheirRidersAndOthersLeaveTheSlotEmpty) {
  int32_t kinds[MAX_SLOTS] = {};
  kinds[0] = GRID_TWO_STROKE;
  kinds[1] = GRID_FOUR_STROKE;
  kinds[2] = GRID_BY_NUMBER + 42;
  kinds[3] = GRID_REMOTE;  // a server's rider: none offline
  kinds[4] = GRID_HUMAN;
  race_grid_load_bikes(kinds, nullptr);
  ASSERT_TRUE(game_state.bikes[0] && game_state.bikes[1] && game_state.bikes[2] && game_state.bikes[4]);
  const std::string two = bike_class(game_state.bikes[0]), four = bike_class(game_state.bikes[1]);
  EXPECT_TRUE(two == "125" || two == "250") << two;
  EXPECT_EQ(four.back(), 'f') << four;
  EXPECT_STREQ(bike_number(game_state.bikes[2]), "42");
  EXPECT_EQ(game_state.bikes[3], nullptr);
  EXPECT_EQ(game_state.slot_status[3], SLOT_REPLAYED);
  EXPECT_EQ(game_state.slot_status[4], SLOT_LOCAL);
  EXPECT_STREQ(bike_number(game_state.bikes[4]), setup_number.buffer);
  EXPECT_EQ(grid_next, 3);  // three table entries used up
  // Without gates place k stands 5 k ft along x from the middle.
  float e = (float)riding::flat_ground.side * riding::flat_ground.spacing;
  const dReal *p0 = dBodyGetPosition(bike_frame_body(game_state.bikes[0]));
  const dReal *p4 = dBodyGetPosition(bike_frame_body(game_state.bikes[4]));
  EXPECT_NEAR(p4[0] - p0[0], 20, 0.5);
  EXPECT_NEAR(p0[2], e / 2, 4);
}

}  // namespace
