// Standings on plain crossing logs: the order's key, the penalised rows,
// "@results.txt" in a temporary user folder, gaps and the race-length
// text.
#include "core/core_fixture.h"
#include "core/startup.h"
#include "game/net_hooks.h"
#include "game/race_results.h"
#include "game/series.h"
#include "state/run_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct results_fixture {
  std::vector<std::vector<int32_t>> tics = std::vector<std::vector<int32_t>>(MAX_SLOTS);
  race_field field = {};
  static int32_t first_lap() { return game_state.first_lap_length; }
  void rider(int32_t slot, const char *number, const char *model, std::vector<int32_t> log, int32_t status) {
    tics[slot] = std::move(log);
    field.logs[slot] = race_log{(int32_t)tics[slot].size(), tics[slot].data(), (int32_t)tics[slot].size()};
    field.present[slot] = 1;
    field.numbers[slot] = number;
    field.models[slot] = model;
    game_state.slot_status[slot] = status;
  }
  results_fixture() {
    game_slots_reset();
    results_final = 0;
    series_racing = series_racing_event = -1;
    field.finished = finished_by_first_lap;
  }
  // Enough for these races: a rider is done once it passed every checkpoint
  // of the race (laps x lap length).
  static int finished_by_first_lap(int32_t slot);
  static results_fixture *current;
};
results_fixture *results_fixture::current;

int results_fixture::finished_by_first_lap(int32_t slot) {
  const race_log &log = current->field.logs[slot];
  return log.passed > 0 && race_laps_for(log.passed) >= game_state.race_laps;
}

std::vector<running_order_entry> sorted(std::vector<running_order_entry> rows) {
  race_order_sort(rows.data(), (int32_t)rows.size());
  return rows;
}

void timing(int32_t first, int32_t normal) {
  game_state.first_lap_length = first;
  game_state.normal_lap_length = normal;
}

// A race by laps on the lap lengths, its gates dropping at drop.
void lap_race(int32_t first, int32_t normal, int32_t drop, int32_t laps) {
  timing(first, normal);
  game_state.gate_drop_tic = drop;
  game_state.race_tics = 0;
  game_state.race_laps = laps;
  game_state.final_lap = laps;
  game_state.halfway_lap = (laps + 1) / 2;
}

}  // namespace

TEST(Standings, SortByPassedThenTicThenSlot) {
  std::vector<running_order_entry> rows = {{4, 10, 900}, {1, 12, 950}, {7, 10, 900}, {2, 10, 850},
                                           {9, 0, 0},    {3, 0, 0},    {0, 12, 950}, {5, 11, 2000}};
  std::vector<int32_t> expected = {0, 1, 5, 2, 4, 7, 3, 9};
  std::vector<running_order_entry> out = sorted(rows);
  ASSERT_EQ(out.size(), expected.size());
  for (size_t i = 0; i < out.size(); i++)
    EXPECT_EQ(out[i].slot, expected[i]) << i;
  // Every order of the input gives the same result: the key is total.
  std::vector<running_order_entry> reversed(rows.rbegin(), rows.rend());
  std::vector<running_order_entry> again = sorted(reversed);
  for (size_t i = 0; i < out.size(); i++)
    EXPECT_EQ(again[i].slot, expected[i]) << i;
  EXPECT_TRUE(sorted({}).empty());
}

TEST(Standings, PenaltyLongerThanTheBestLapCostsWholeLapsFirst) {
  timing(5, 8);
  struct penalty_case {
    int32_t passed, penalty, best, passed_after, tic_after;
  } cases[] = {
      {5 + 3 * 8, 100 * 128, 40 * 128, 5 + 8, 1000 + 20 * 128},  // two laps and 20 s
      {5 + 3 * 8, 30 * 128, 40 * 128, 5 + 3 * 8, 1000 + 30 * 128},
      {5 + 3 * 8, 40 * 128, 40 * 128, 5 + 3 * 8, 1000 + 40 * 128},  // exactly a lap: time
      {5, 300 * 128, 40 * 128, 5, 1000 + 300 * 128},  // nothing past the first lap to take
      {5 + 2 * 8, 300 * 128, 40 * 128, 5, 1000 + 220 * 128},
      {5 + 3 * 8, 100 * 128, 0, 5 + 3 * 8, 1000 + 100 * 128},  // no best lap
  };
  for (const penalty_case &c : cases) {
    running_order_entry row = results_penalised({3, c.passed, 1000}, c.penalty, c.best);
    EXPECT_EQ(row.slot, 3);
    EXPECT_EQ(row.passed, c.passed_after) << c.passed << " " << c.penalty;
    EXPECT_EQ(row.tic, c.tic_after) << c.passed << " " << c.penalty;
  }
}

TEST(Standings, BestLapAndLapTimes) {
  timing(2, 3);
  game_state.gate_drop_tic = 100;
  // Laps end at indices 1, 4, 7, 10: tics 356, 1000, 1512, 2536.
  std::vector<int32_t> tics = {200, 356, 500, 700, 1000, 1200, 1300, 1512, 2000, 2100, 2536};
  race_log log{11, tics.data(), 11};
  EXPECT_FLOAT_EQ(race_log_lap_time(log, 1), 2.0f);
  EXPECT_FLOAT_EQ(race_log_lap_time(log, 2), 644 / 128.0f);
  EXPECT_FLOAT_EQ(race_log_lap_time(log, 3), 4.0f);
  EXPECT_FLOAT_EQ(race_log_lap_time(log, -1), 8.0f);
  EXPECT_EQ(race_log_lap_time(log, 5), 0);
  EXPECT_EQ(results_best_lap(log), 3);
  tics[7] = -1;  // lap 3 and 4 lose their times
  EXPECT_EQ(results_best_lap(log), 2);
  race_log short_log{3, tics.data(), 3};
  EXPECT_EQ(results_best_lap(short_log), 0);
}

// The one-lap race of the results tests on "rabbithill", its riders in f.
char one_lap_track[] = "rabbithill";
void one_lap_race(results_fixture &f) {
  results_fixture::current = &f;
  lap_race(3, 4, 1000, 1);
  game_state.track_folder = one_lap_track;
}

TEST(Standings, ResultsFileOfAOneLapRace) {
  fixture::tree dir;
  results_fixture f;
  one_lap_race(f);
  game_state_record &g = game_state;
  f.rider(2, "999", "yz250f(2017)", {2280, 4840, 13800}, SLOT_COMPUTER);
  f.rider(0, "7", "cr125", {1640, 3560, 12776}, SLOT_LOCAL);
  f.rider(5, "31", "kx250", {2100, -1}, SLOT_COMPUTER);
  // A stale file is replaced only once the new one is complete.
  fixture::write_file(dir.user + "results.txt", "old results\n");
  EXPECT_EQ(results_update_field(&f.field, 5000000000LL), 0);  // slot 5 still racing
  EXPECT_EQ(results_final, 0);
  EXPECT_EQ(fixture::read_file(dir.user + "results.txt"), "old results\n");
  EXPECT_EQ(g.running_count, 3);
  EXPECT_EQ(g.running_order[0].slot, 0);
  EXPECT_EQ(g.running_order[2].slot, 5);

  g.slot_status[5] = SLOT_REPLAYED;  // a replay whose recording ended
  EXPECT_EQ(results_update_field(&f.field, 5000000000LL), 1);
  EXPECT_EQ(results_final, 1);
  std::string text = fixture::read_file(dir.user + "results.txt");
  EXPECT_FALSE(fixture::exists(dir.user + "results.txt.tmp"));
  size_t end = text.find("\r\n");
  ASSERT_NE(end, std::string::npos);
  std::string first = text.substr(0, end);
  // The whole 64-bit clock, not its low 32 bits (negative from 2038).
  EXPECT_EQ(first, "Time=0.00|Laps=1|Track=rabbithill|Date=5000000000");
  std::string expected = first + "\r\n" +
                         " No. |         Bike | Laps | Total Time | BLap |  Best Time\r\n"
                         "   7 |        cr125 |    1 |   1:32.000 |    0 |   0:00.000\r\n"
                         " 999 | yz250f(2017) |    1 |   1:40.000 |    0 |   0:00.000\r\n"
                         "\r\n"
                         "3\r\n"
                         "   5.000   20.000   92.000\r\n"
                         "\r\n"
                         "3\r\n"
                         "  10.000   30.000  100.000\r\n";
  EXPECT_EQ(text, expected);
  g.track_folder = nullptr;
  files_shutdown();
}

TEST(Standings, OnlineRidersCountWhileTheServerSendsTheirStates) {
  fixture::tree dir;
  results_fixture f;
  one_lap_race(f);
  game_state_record &g = game_state;
  connect_host = "race.example";
  own_slot = 0;
  grid_position = 0;
  f.rider(0, "7", "cr125", {1640, 3560, 12776}, SLOT_LOCAL);
  f.rider(4, "31", "kx250", {2100, -1}, SLOT_REPLAYED);
  g.current_tic = 20000;
  slot_last_tic[4] = 20000 - 127;  // heard within the last second
  EXPECT_EQ(results_update_field(&f.field, 5000000000LL), 0);
  slot_last_tic[4] = 20000 - 128;  // silent for a second: passed over
  EXPECT_EQ(results_update_field(&f.field, 5000000000LL), 1);
  // The own rider counts until it finishes, heard from or not.
  results_final = 0;
  f.rider(0, "7", "cr125", {1640, -1}, SLOT_LOCAL);
  EXPECT_EQ(results_update_field(&f.field, 5000000000LL), 0);
  // While only watching, the client's own bike is passed over.
  grid_position = NO_SLOT;
  own_slot = 9;
  EXPECT_EQ(results_update_field(&f.field, 5000000000LL), 1);
  connect_host = nullptr;
  own_slot = grid_position = NO_SLOT;
  slot_last_tic[4] = 0;
  g.track_folder = nullptr;
  g.current_tic = 0;
  files_shutdown();
}

TEST(Standings, ResultsRowsAndLogsOfALongerRace) {
  fixture::tree dir;
  results_fixture f;
  results_fixture::current = &f;
  game_state_record &g = game_state;
  lap_race(2, 3, 0, 3);
  // Lap ends at 1, 4, 7: 2:05.039 in all, the best lap 2 of 41.250 s.
  f.rider(1, "999", "yz250f(2017)", {96, 4992, 6000, 7008, 10272, 12000, -1, 16005}, SLOT_COMPUTER);
  ASSERT_EQ(results_write("@out.txt", &f.field, g.running_order, race_order_rows(&f.field, g.running_order), 1),
            1);
  std::string text = fixture::read_file(dir.user + "out.txt");
  EXPECT_NE(text.find("\r\n 999 | yz250f(2017) |    3 |   2:05.039 |    2 |   0:41.250\r\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\r\n\r\n8\r\n   0.750   39.000\r\n  46.875   54.750   80.250\r\n"
                      "  93.750       -1  125.039\r\n"),
            std::string::npos)
      << text;
  // A place that cannot be written leaves the old file alone.
  fixture::make_dirs(dir.user + "blocked.txt.tmp");
  fixture::write_file(dir.user + "blocked.txt", "keep");
  EXPECT_EQ(results_write("@blocked.txt", &f.field, g.running_order, 1, 1), 0);
  EXPECT_EQ(fixture::read_file(dir.user + "blocked.txt"), "keep");
  files_shutdown();
}

TEST(Standings, TimeGapBetweenRows) {
  results_fixture f;
  timing(3, 4);
  f.rider(0, "1", "cr125", {100, 200, 300, 400, 500, 600}, SLOT_COMPUTER);
  f.rider(1, "2", "cr125", {110, 230}, SLOT_COMPUTER);
  f.rider(2, "3", "cr125", {120, 240}, SLOT_COMPUTER);
  f.rider(3, "4", "cr125", {-1, 0}, SLOT_COMPUTER);
  running_order_entry order[4];
  int32_t n = race_order_rows(&f.field, order);
  race_order_sort(order, n);
  struct gap_case {
    int32_t a, b, gap;
  } cases[] = {
      {0, 2, 30},   // 4 ahead: measured at index 1, the last both passed
      {2, 3, 10},   // equal passed: tic difference
      {0, 1, 0},    // the other's crossing is missing (tic 0 sorts it first)
      {0, 9, 0},    // no such row
      {-1, 1, 0},
  };
  for (const gap_case &c : cases)
    EXPECT_EQ(race_time_gap(&f.field, order, n, c.a, c.b), c.gap) << c.a << " " << c.b;
  EXPECT_EQ(race_time_gap(&f.field, order, 1, 0, 0), 0);
}

TEST(Standings, RaceLengthText) {
  struct length_case {
    int32_t tics, laps;
    const char *text;
  } cases[] = {
      {0, 0, "0 laps"},
      {0, 5, "5 laps"},
      {300 * 128, 2, "5 minutes + 2 laps"},
      {90 * 128, 0, "2 minutes"},
      {89 * 128, 0, "1 minutes"},
  };
  for (const length_case &c : cases) {
    game_state.race_tics = c.tics;
    game_state.race_laps = c.laps;
    char text[64];
    race_length_text(text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
  game_state.race_tics = 0;
}
