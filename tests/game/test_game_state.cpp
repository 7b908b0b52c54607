// The game state record between races, the lap list's two parts in one
// array, and the tic length.
#include "state/game_state.h"

#include <gtest/gtest.h>

TEST(GameState, BetweenRacesNothingIsDrivenHere) {
  static bike_record *fake = reinterpret_cast<bike_record *>(&game_state);
  for (int i = 0; i < MAX_SLOTS; i++) {
    game_state.bikes[i] = fake;
    game_state.slot_status[i] = i % 3;
  }
  game_state.running_count = 12;
  game_slots_reset();
  for (int i = 0; i < MAX_SLOTS; i++) {
    EXPECT_EQ(game_state.bikes[i], nullptr) << i;
    EXPECT_EQ(game_state.slot_status[i], SLOT_REPLAYED) << i;
  }
  EXPECT_EQ(game_state.running_count, 0);
}

TEST(GameState, LapListPartsFollowEachOther) {
  game_state_record &g = game_state;
  g.first_lap_length = 3;
  g.normal_lap_length = 4;
  const int entries[] = {7, 8, 100009, 1, 2, 100003, 4};
  for (int i = 0; i < 7; i++)
    g.lap_gates[i] = entries[i];
  EXPECT_EQ(first_lap_gates(), g.lap_gates);
  EXPECT_EQ(normal_lap_gates(), g.lap_gates + 3);  // directly after, not at 1024
  struct position_case {
    int passed, entry;
  } cases[] = {{0, 7}, {2, 100009}, {3, 1}, {6, 4}, {7, 1}, {10, 4}, {11, 1}, {-1, -1}};
  for (const position_case &c : cases)
    EXPECT_EQ(lap_list_entry(c.passed), c.entry) << c.passed;
  g.normal_lap_length = 0;  // no timing loaded: past the first lap there is nothing
  EXPECT_EQ(lap_list_entry(3), -1);
  EXPECT_EQ(lap_list_entry(1), 8);
}

TEST(GameState, TicsAreExactly1Over128Seconds) {
  EXPECT_EQ(tic_seconds * 128, 1.0);
  EXPECT_EQ(5 / tic_seconds, 640.0);
  EXPECT_EQ(stock_shapes_ok, 1);
  EXPECT_EQ(menu_screen, -1);
}
