// The race grid: the computer riders' shuffle, the kinds a load works on,
// picking riders by engine class and number, the places behind the gates
// and the height a bike is set down at.
#include "bike/bike_info.h"
#include "core/mt19937.h"
#include "game/race_grid.h"
#include "state/run_options.h"
#include "terrain/terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A table of 80 entries over the model table's ids, numbered 20 to 99.
struct table_fixture {
  // Owns the text that the entries point to, so the entries are valid only as long as this
  // fixture.
  std::vector<std::string> numbers;
  computer_rider_entry entries[COMPUTER_RIDER_COUNT] = {};
  explicit table_fixture(const std::vector<const char *> &models) {
    // Reserved up front because growing the vector would move the strings and break the c_str
    // pointers already stored in the entries.
    numbers.reserve(COMPUTER_RIDER_COUNT);
    for (int i = 0; i < COMPUTER_RIDER_COUNT; i++) {
      numbers.push_back(std::to_string(20 + i));
      entries[i].number = numbers[i].c_str();
      // A short list of models repeats over the table, and a list of 80 sets each entry by itself.
      // The list must not be empty, since its size is the divisor.
      entries[i].model = models[i % models.size()];
    }
  }
};

// Gives the first bike whose class matches as a whole, so "250" does not find a "250f". The result
// is null when no bike has the class, which the caller checks before use.
const char *model_of_class(const char *engine_class) {
  for (const bike_info &info : bike_info_table)
    if (strcmp(info.engine_class, engine_class) == 0)
      return info.id;
  return nullptr;
}

}  // namespace

TEST(RaceGrid, ShuffleIsOneCycleThroughEveryEntry) {
  for (uint32_t seed : {1u, 42u, 1766100000u}) {
    mt_seed(seed);
    race_grid_shuffle();
    std::vector<int> seen(COMPUTER_RIDER_COUNT, 0);
    for (int i = 0; i < COMPUTER_RIDER_COUNT; i++) {
      // Asserted before the value is used as an index into seen.
      ASSERT_GE(grid_order[i], 0);
      ASSERT_LT(grid_order[i], COMPUTER_RIDER_COUNT);
      seen[grid_order[i]]++;
    }
    for (int n : seen)
      EXPECT_EQ(n, 1) << seed;
    // Swapping only with earlier positions leaves no entry in place: the
    // order is a single cycle of all 80.
    int at = 0, steps = 0;
    // Follows the order from entry 0 until it returns there. A shorter cycle ends with fewer than
    // 80 steps; the bound stops a walk that never returns to 0, at 81, which fails as well.
    do {
      at = grid_order[at];
      steps++;
    } while (at != 0 && steps <= COMPUTER_RIDER_COUNT);
    EXPECT_EQ(steps, COMPUTER_RIDER_COUNT) << seed;
    // A shuffle also starts the picking over from the first position.
    EXPECT_EQ(grid_next, 0);
  }
  // The same seed has to give the same order again, so the shuffle may depend on nothing but the
  // generator.
  mt_seed(7);
  race_grid_shuffle();
  std::vector<int32_t> first(grid_order, grid_order + COMPUTER_RIDER_COUNT);
  mt_seed(7);
  race_grid_shuffle();
  EXPECT_EQ(std::vector<int32_t>(grid_order, grid_order + COMPUTER_RIDER_COUNT), first);
}

TEST(RaceGrid, KindsOfSlotsAndPreparation) {
  struct status_case {
    // Kind 1 alone gives 0. Kinds 2 to 4 and the numbered ones, tried at 1000 and 1099, give 2.
    // The rest, with 999 and a negative kind among them, give 1.
    int32_t kind, status;
  } statuses[] = {{0, 1}, {1, 0}, {2, 2}, {3, 2}, {4, 2}, {5, 1}, {6, 1}, {999, 1}, {1000, 2}, {1099, 2}, {-3, 1}};
  for (const status_case &c : statuses)
    EXPECT_EQ(race_grid_status(c.kind), c.status) << c.kind;

  struct prepare_case {
    const char *what;
    std::vector<std::pair<int, int>> kinds;  // slot, kind
    int time_trial, demo;
    std::vector<std::pair<int, int>> expected;
    // A human is viewed even when a computer rider has a lower slot: with riders in 1 and 3 and
    // the human in 3 it is 3. Without a human it is the lowest used slot, and with no riders at
    // all it is 0.
    int viewed;
  } cases[] = {
      {"nothing asked: one computer rider", {}, 0, 0, {{0, 2}}, 0},
      {"nothing asked with a demo", {}, 0, 1, {}, 0},
      {"second human counts as empty", {{3, 1}, {5, 1}, {1, 2}}, 0, 0, {{1, 2}, {3, 1}}, 3},
      {"viewed is the first rider", {{4, 2}, {9, 5}}, 0, 0, {{4, 2}, {9, 5}}, 4},
      {"time trial: the player alone", {{2, 2}, {7, 1}}, 1, 0, {{0, 1}}, 0},
  };
  for (const prepare_case &c : cases) {
    // The output is left unset on purpose, so the function has to write all its slots, the empty
    // ones too.
    int32_t in[MAX_SLOTS] = {}, out[MAX_SLOTS], expected[MAX_SLOTS] = {};
    for (auto [slot, kind] : c.kinds)
      in[slot] = kind;
    for (auto [slot, kind] : c.expected)
      expected[slot] = kind;
    // A value no case expects, so a call that leaves viewed_slot alone fails.
    viewed_slot = 77;
    race_grid_prepare(in, c.time_trial, c.demo, out);
    for (int i = 0; i < MAX_SLOTS; i++)
      ASSERT_EQ(out[i], expected[i]) << c.what << " slot " << i;
    EXPECT_EQ(viewed_slot, c.viewed) << c.what;
  }
}

TEST(RaceGrid, RotatingMovesEveryKindUpAndWrapsTheLast) {
  struct rotate_case {
    int32_t n;
    // Each is (slot + n) modulo 160, also for a negative n: -1 sends slot 0 to 159 and slot 159 to
    // 158, and 161 acts like 1.
    int32_t rider_at, human_at, last_at;  // where slots 0, 1 and 159 end up
  } cases[] = {{0, 0, 1, 159}, {1, 1, 2, 0}, {3, 3, 4, 2}, {160, 0, 1, 159}, {161, 1, 2, 0}, {-1, 159, 0, 158}};
  for (const rotate_case &c : cases) {
    int32_t grid[MAX_SLOTS] = {};
    grid[0] = GRID_COMPUTER;
    grid[1] = GRID_HUMAN;
    grid[159] = GRID_BY_NUMBER + 7;
    grid_rotate(grid, c.n);
    EXPECT_EQ(grid[c.rider_at], GRID_COMPUTER) << c.n;
    EXPECT_EQ(grid[c.human_at], GRID_HUMAN) << c.n;
    EXPECT_EQ(grid[c.last_at], GRID_BY_NUMBER + 7) << c.n;
    // Counts the used slots to show that no kind was left behind or copied while moving.
    int used = 0;
    for (int32_t k : grid)
      used += k != GRID_EMPTY;
    EXPECT_EQ(used, 3) << c.n;
  }
}

TEST(RaceGrid, EngineClassesOfTheComputerRiderKinds) {
  int two = 0, four = 0;
  for (const bike_info &info : bike_info_table) {
    std::string c = info.engine_class;
    int is_two = c == "125" || c == "250";
    // The class is checked for being empty first, because back() on an empty string is undefined.
    int is_four = !c.empty() && c.back() == 'f';
    EXPECT_EQ(race_grid_class_matches(GRID_TWO_STROKE, info.id), is_two) << info.id;
    EXPECT_EQ(race_grid_class_matches(GRID_FOUR_STROKE, info.id), is_four) << info.id;
    EXPECT_EQ(race_grid_class_matches(GRID_COMPUTER, info.id), 0);
    two += is_two;
    four += is_four;
  }
  // Without at least one bike of each sort the loop above could pass while proving nothing.
  EXPECT_GT(two, 0);
  EXPECT_GT(four, 0);
  EXPECT_EQ(race_grid_class_matches(GRID_TWO_STROKE, "no such bike"), 0);
  EXPECT_EQ(race_grid_class_matches(GRID_FOUR_STROKE, nullptr), 0);
}

TEST(RaceGrid, PickingByClassAndNumberSwapsAFreeEntryForward) {
  const char *m50 = model_of_class("50"), *m250 = model_of_class("250"), *m450 = model_of_class("450f");
  ASSERT_TRUE(m50 && m250 && m450);
  // Only entries 10 and 30 are two-strokes (250), only 50 a four-stroke.
  std::vector<const char *> models(COMPUTER_RIDER_COUNT, m50);
  models[10] = models[30] = m250;
  models[50] = m450;
  table_fixture t(models);
  // With the order set to the identity, position and entry number are the same at the start, which
  // makes the swaps below easy to follow.
  for (int i = 0; i < COMPUTER_RIDER_COUNT; i++)
    grid_order[i] = i;
  grid_next = 0;

  int32_t e = race_grid_pick(GRID_TWO_STROKE, t.entries);
  EXPECT_EQ(e, 30);  // searched from the last position backwards
  race_grid_take();
  // The pick swapped entry 30 into the position to be used next, and entry 0 took its old place.
  // Taking it only moves grid_next on.
  EXPECT_EQ(grid_order[0], 30);
  EXPECT_EQ(grid_order[30], 0);
  EXPECT_EQ(race_grid_pick(GRID_FOUR_STROKE, t.entries), 50);
  race_grid_take();
  EXPECT_EQ(race_grid_pick(GRID_TWO_STROKE, t.entries), 10);
  race_grid_take();
  // No free two-stroke left: simply the next entry.
  int32_t next = grid_order[grid_next];
  EXPECT_EQ(race_grid_pick(GRID_TWO_STROKE, t.entries), next);
  // A pick whose bike could not be made is not used up.
  EXPECT_EQ(race_grid_pick(GRID_COMPUTER, t.entries), next);
  race_grid_take();
  // By number: rider 77 is entry 57; a number nobody carries rides the
  // next entry's bike.
  EXPECT_EQ(race_grid_pick(GRID_BY_NUMBER + 77, t.entries), 57);
  race_grid_take();
  next = grid_order[grid_next];
  // Number 7 lies below the fixture's range of 20 to 99.
  EXPECT_EQ(race_grid_pick(GRID_BY_NUMBER + 7, t.entries), next);
  // The table runs out after 80 riders: later slots stay empty.
  while (grid_next < COMPUTER_RIDER_COUNT) {
    EXPECT_GE(race_grid_pick(GRID_COMPUTER, t.entries), 0);
    race_grid_take();
  }
  EXPECT_EQ(race_grid_pick(GRID_COMPUTER, t.entries), -1);
  // Number 20 is in the table, but a used-up table gives -1 for it as well.
  EXPECT_EQ(race_grid_pick(GRID_BY_NUMBER + 20, t.entries), -1);
}

TEST(RaceGrid, PlacesBehindTheGatesInRowsTenFeetApart) {
  game_state_record &g = game_state;
  g.gate_count = 12;
  for (int i = 0; i < 12; i++) {
    g.gate_positions[i][0] = 100 + 4.0f * i;
    g.gate_positions[i][2] = 200;
    g.gate_angles[i] = 0.3f + 0.01f * i;
  }
  struct place_case {
    // With 12 gates, place p stands at gate p % 12 in row p / 12, and each row adds 10 ft to the
    // first 0.625. Place 25 is thus gate 1, row 2, at 20.625 ft.
    int32_t p, gate;
    float distance;
  } cases[] = {{1, 1, 0.625f}, {13, 1, 10.625f}, {25, 1, 20.625f}, {0, 0, 0.625f}, {23, 11, 10.625f}};
  for (const place_case &c : cases) {
    float x, z, heading;
    race_grid_place(c.p, 1000, &x, &z, &heading);
    float a = g.gate_angles[c.gate];
    EXPECT_FLOAT_EQ(heading, a) << c.p;
    // The distance is laid off along the gate's own angle, sine for x and cosine for z. The angles
    // differ from gate to gate, so using the wrong gate's angle would show.
    EXPECT_NEAR(x, g.gate_positions[c.gate][0] + sinf(a) * c.distance, 1e-4) << c.p;
    EXPECT_NEAR(z, g.gate_positions[c.gate][2] + cosf(a) * c.distance, 1e-4) << c.p;
  }
  // With no gates there is nothing to divide by, so the places come from the 1000 passed in: z is
  // its half, x lies 15 beyond the half for place 3, and the heading is 0.
  g.gate_count = 0;
  float x, z, heading;
  race_grid_place(3, 1000, &x, &z, &heading);
  EXPECT_FLOAT_EQ(x, 515);
  EXPECT_FLOAT_EQ(z, 500);
  EXPECT_EQ(heading, 0);
}

TEST(RaceGrid, SetDownRaisedUntilClear) {
  // A bike whose lowest point is 1.1 ft under its reference touches the
  // ground at 3 until its reference is at 4.1 or more.
  struct ground {
    float top;
    int tests;
  } gr = {3 + 1.1f, 0};
  // Captures nothing and reaches its data through the context pointer, which also lets it count
  // the calls.
  auto touches = [](float y, void *context) {
    ground *g = (ground *)context;
    g->tests++;
    return y < g->top ? 1 : 0;
  };
  // The height rises in steps of 0.25. At 4.0 the bike still touches, because 4.0 is below 4.1,
  // and 4.25 is the first clear height.
  float y = race_grid_settle(3, touches, &gr);
  EXPECT_FLOAT_EQ(y, 4.25f);
  EXPECT_EQ(gr.tests, 6);  // 3, 3.25, ... 4.25
  ground clear = {-100, 0};
  // A bike that is clear at once stays at the height it was given.
  EXPECT_FLOAT_EQ(race_grid_settle(3, touches, &clear), 3);
  ground never = {1e9f, 0};
  EXPECT_FLOAT_EQ(race_grid_settle(0, touches, &never), 1024);  // gives up

  // The sample under a place: truncated toward zero and clamped.
  terrain_record *t = new terrain_record();
  float heights[16];
  // Each height equals its index, so the value returned tells which sample was read.
  for (int i = 0; i < 16; i++)
    heights[i] = (float)i;
  t->heights = heights;
  t->side = 4;
  t->spacing = 2;
  struct sample_case {
    // The index is row * 4 + column with a spacing of 2. For x = 4 and z = 2 that is column 2, row
    // 1, sample 6; 1.9 and 5.9 give column 0, row 2, sample 8. Positions outside the terrain use
    // the nearest edge.
    float x, z, h;
  } samples[] = {{0, 0, 0}, {3.9f, 0, 1}, {4, 2, 6}, {-5, 0, 0}, {100, 100, 15}, {1.9f, 5.9f, 8}};
  for (const sample_case &c : samples)
    EXPECT_EQ(race_grid_ground(t, c.x, c.z), c.h) << c.x << " " << c.z;
  // The heights are a local array, so the record lets go of them before it is deleted.
  t->heights = nullptr;
  delete t;
}

TEST(RaceGrid, PersonalitiesNamesAndReplayAssists) {
  run_options.practice = 0;
  EXPECT_STREQ(race_grid_personality("aggressive"), "aggressive");
  // In practice the personality asked for is replaced by "tester".
  run_options.practice = 1;
  EXPECT_STREQ(race_grid_personality("aggressive"), "tester");
  run_options.practice = 0;
  EXPECT_STREQ(computer_rider_name, "Roborider");
  // The lock is kept in radians: 2.5 degrees are about 0.0436.
  EXPECT_NEAR(replay_assists.restricted_lock, 2.5 * M_PI / 180, 1e-6);
  EXPECT_EQ(replay_assists.roll_damping, 100);
}
