// Points series: loading ".series" files against the built game data's
// tracks, the standings file, scoring a race, the standings with ties and
// the next event's grid.
#include "core/core_fixture.h"
#include "core/startup.h"
#include "state/settings.h"
#include "game/race_results.h"
#include "game/series.h"
#include "game/track_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds one row of points, falling by step from first and held at 0, so a long row never goes
// negative. points(25, 3) gives 25, 22, 19, 16, 13, 10, 7, 4, 1 and then zeros up to forty
// numbers.
std::string points(int first, int step, int count = 40) {
  std::string s;
  for (int i = 0; i < count; i++)
    s += std::to_string(first - step * i > 0 ? first - step * i : 0) + " ";
  return s + "\n";
}

// Race points 25, 22, 19, ... for both events; the second one scores.
std::string cup(const std::string &second_track = "rabbithill", int competitors = 3) {
  // The text runs in the order the loader reads it: quoted title, competitor count, class, rider
  // numbers, event count, then per event its title, track, minutes, laps, a row of race points and
  // a row of series points.
  std::string numbers;
  const int some[3] = {7, 21, 33};
  for (int k = 0; k < competitors; k++)
    numbers += std::to_string(k < 3 ? some[k] : 40 + k) + " ";
  return "\"Spring Cup\" " + std::to_string(competitors) + " Amateur\n" + numbers + "\n2\n" +
         "\"Moto one\" rabbithill 0 2\n" + points(25, 3) + points(0, 0) + "Final " + second_track + " 5 1\n" +
         points(25, 3) + points(50, 10);
}

// A temporary user folder over the built game data (the default track).
struct series_fixture {
  // The destructor's body runs before its members are destroyed, so the temporary folder still
  // exists while files_shutdown runs.
  fixture::tree dir;
  series s = {};
  race_field field = {};
  // Static because the captureless lambda in field.finished has no fixture to read it from. It
  // outlives the fixture, so a test that changes it must put it back to -1.
  static int32_t finished_slot;
  series_fixture() {
    setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
    EXPECT_EQ(track_scan(), 1);
    game_slots_reset();
    results_final = 0;
    field.finished = [](int32_t slot) { return slot == finished_slot ? 1 : 0; };
  }
  ~series_fixture() {
    // score() points series_list at this fixture's own s, so the globals are cleared here.
    // Otherwise the next test would start with a pointer to a destroyed object.
    series_free(&s);
    series_list = nullptr;
    series_count = 0;
    series_racing = series_racing_event = -1;
    track_list_free();
    files_shutdown();
  }
  int load(const std::string &text, const char *name = "cup.series") {
    fixture::write_file(dir.user + name, text);
    return series_load(&s, name);
  }
  void rider(int32_t slot, const char *number, int32_t status) {
    field.present[slot] = 1;
    field.numbers[slot] = number;
    game_state.slot_status[slot] = status;
  }
  // Fills rows leader first, with falling progress and rising times: slots {2, 0} become {2, 10,
  // 100} and {0, 9, 101}. The length goes to game_state.running_count even when rows is
  // results_order, as scoring takes its count from there for both.
  void order(running_order_entry *rows, std::vector<int32_t> slots) {
    for (size_t i = 0; i < slots.size(); i++)
      rows[i] = {slots[i], 10 - (int32_t)i, 100 + (int32_t)i};
    game_state.running_count = (int32_t)slots.size();
  }
  // Poses as the end of a race in the list's only series. Scoring sets series_racing back to -1,
  // so the globals are set up again on every call.
  void score(int32_t event) {
    series_list = &s;
    series_count = 1;
    series_racing = 0;
    series_racing_event = event;
    series_score_race_field(&field);
  }
};
// No slot is -1, so by default field.finished reports that nobody has crossed the line.
int32_t series_fixture::finished_slot = -1;

// One entry per competitor in file order, then the player at index competitor_count. Positions
// count from 0, and an unplaced entrant holds competitor_count, which is 3 in the three-rider cup.
std::vector<int32_t> positions(const series &s, int32_t event) {
  return std::vector<int32_t>(s.events[event].positions, s.events[event].positions + s.competitor_count + 1);
}
// Indexed like positions(), but holds the overall standing after the event, 0 for the series
// leader.
std::vector<int32_t> places(const series &s, int32_t event) {
  return std::vector<int32_t>(s.events[event].places, s.events[event].places + s.competitor_count + 1);
}

}  // namespace

TEST(Series, LoadsAThreeRiderTwoEventSeriesOnTheDefaultTrack) {
  series_fixture f;
  ASSERT_EQ(f.load(cup()), 1);
  const series &s = f.s;
  EXPECT_STREQ(s.title, "Spring Cup");
  EXPECT_EQ(s.competitor_count, 3);
  EXPECT_EQ(s.skill_class, 1);
  EXPECT_EQ(s.competitor_numbers[1], 21);
  ASSERT_EQ(s.event_count, 2);
  EXPECT_STREQ(s.events[0].title, "Moto one");
  EXPECT_STREQ(s.events[1].title, "Final");
  EXPECT_EQ(s.events[0].track_index, track_list_find("rabbithill"));
  EXPECT_EQ(s.events[1].minutes, 5);
  EXPECT_EQ(s.events[1].laps, 1);
  EXPECT_EQ(s.events[0].race_points[1], 22);
  // The row in the file fills indexes 0 to 39, so index 40 lies just past it and must read 0.
  EXPECT_EQ(s.events[0].race_points[40], 0);
  EXPECT_EQ(s.events[0].series_points[0], 0);
  EXPECT_EQ(s.events[1].series_points[2], 30);
  EXPECT_STREQ(s.standings_path, "@cup.series_standings");
  // No standings file exists yet, so the series starts at its first event.
  EXPECT_EQ(s.events_done, 0);
}

TEST(Series, StartUpKeepsTheFilesThatLoad) {
  fixture::tree dir;
  setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
  // Three candidates: one good, one in a subfolder that names a missing track, and one whose name
  // only contains ".series" without ending in it.
  fixture::write_file(dir.user + "good.series", cup());
  fixture::write_file(dir.user + "cups/bad.series", cup("nosuchtrack"));
  fixture::write_file(dir.user + "notes.series.txt", cup());
  ASSERT_EQ(track_scan(), 1);
  // The default data's series and good.series.
  EXPECT_EQ(series_load_all(), 2);
  ASSERT_EQ(series_count, 2);
  int good = 0, spring = 0;
  // Matches by standings path rather than by index, so the test doesn't depend on the order in
  // which the files are found.
  for (int32_t i = 0; i < series_count; i++) {
    good += !strcmp(series_list[i].standings_path, "@good.series_standings");
    spring += !strcmp(series_list[i].standings_path, "@series/spring_cup.series_standings");
  }
  EXPECT_EQ(good, 1);
  EXPECT_EQ(spring, 1);
  EXPECT_EQ(series_racing, -1);
  // This test has no series_fixture, so it must release the list, the tracks and the file state
  // itself.
  series_free_all();
  EXPECT_EQ(series_count, 0);
  EXPECT_EQ(series_list, nullptr);
  track_list_free();
  files_shutdown();
}

// Cutting 40 characters leaves 21 of the last row's 40 numbers, and "no events" lacks the event
// count altogether. A count of 0 is valid, as the last load shows.
TEST(Series, BadFilesFailToLoad) {
  struct bad_case {
    const char *what;
    std::string text;
  } cases[] = {
      {"track not installed", cup("nosuchtrack")},
      {"track differs in case", cup("RabbitHill")},
      {"160 competitors", "Cup 160 Expert\n"},
      {"negative count", "Cup -1 Expert\n0\n"},
      {"points cut short", cup().substr(0, cup().size() - 40)},
      {"no events", "Cup 1 Novice 7\n"},
      {"negative rider number", "Cup 1 Novice -990 0\n"},
      {"empty", ""},
  };
  for (const bad_case &c : cases) {
    // A fresh fixture for each case, so the null checks below can't be met or broken by an earlier
    // load.
    series_fixture f;
    EXPECT_EQ(f.load(c.text), 0) << c.what;
    EXPECT_EQ(f.s.events, nullptr) << c.what;
    EXPECT_EQ(f.s.standings_path, nullptr) << c.what;
  }
  series_fixture f;
  EXPECT_EQ(f.load("\"A long title\" 0 Expert\n0\n extra words are ignored"), 1);
  EXPECT_EQ(f.s.skill_class, 2);
}

// Computer riders are matched to competitors by number and the player by SLOT_LOCAL. Order {1, 0,
// 3, 2} is thus 21, the player, 33, 7, which gives positions {3, 0, 2, 1}. The file stores them
// counted from 1: "4 1 3 2".
TEST(Series, ScoringWritesTheStandingsAndTheNextRaceReadsThem) {
  series_fixture f;
  ASSERT_EQ(f.load(cup()), 1);
  f.rider(0, "5", SLOT_LOCAL);
  f.rider(1, "21", SLOT_COMPUTER);
  f.rider(2, "7", SLOT_COMPUTER);
  f.rider(3, "33", SLOT_COMPUTER);
  // Final results: the player second.
  results_final = 1;
  f.order(results_order, {1, 0, 3, 2});
  f.score(0);
  EXPECT_EQ(positions(f.s, 0), (std::vector<int32_t>{3, 0, 2, 1}));
  EXPECT_EQ(f.s.events_done, 1);
  EXPECT_EQ(series_racing, -1);
  EXPECT_EQ(fixture::read_file(f.dir.user + "cup.series_standings"), "4 1 3 2 \n");
  EXPECT_FALSE(fixture::exists(f.dir.user + "cup.series_standings.tmp"));

  // Left early: scored from the running order, the unfinished player unplaced.
  results_final = 0;
  // The player runs second here but hasn't finished, so 33 and 21 move up to positions 1 and 2.
  // The computer riders are placed without having finished.
  f.order(game_state.running_order, {2, 0, 3, 1});
  f.score(1);
  EXPECT_EQ(positions(f.s, 1), (std::vector<int32_t>{0, 2, 1, 3}));
  // Sums 16+25 (7), 25+19 (21), 19+22 (33), 22+16 (the player): 21 leads;
  // 7 and 33 tie on 41 and 7 won this event.
  EXPECT_EQ(places(f.s, 1), (std::vector<int32_t>{1, 0, 2, 3}));
  EXPECT_EQ(fixture::read_file(f.dir.user + "cup.series_standings"), "4 1 3 2 \n1 3 2 4 \n");

  // A stale entry (the event was scored meanwhile) scores nothing.
  f.score(1);
  EXPECT_EQ(f.s.events_done, 2);
  EXPECT_EQ(series_racing, -1);

  // The file holds positions only, so equal places show that loading works the standings out
  // again.
  series again = {};
  ASSERT_EQ(series_load(&again, "cup.series"), 1);
  EXPECT_EQ(again.events_done, 2);
  EXPECT_EQ(positions(again, 1), positions(f.s, 1));
  EXPECT_EQ(places(again, 1), places(f.s, 1));
  series_free(&again);
}

// Slot 5 leads, but "07" is not the text of number 7, so it takes no position: the player gets 0
// and rider 33 gets 1. Competitors 7 and 21 stay unplaced at 3.
TEST(Series, FinishedPlayerCountsFromTheRunningOrderAndNumbersMatchExactly) {
  series_fixture f;
  ASSERT_EQ(f.load(cup()), 1);
  f.rider(4, "9", SLOT_LOCAL);
  f.rider(5, "07", SLOT_COMPUTER);  // not competitor 7
  f.rider(6, "33", SLOT_COMPUTER);
  series_fixture::finished_slot = 4;
  f.order(game_state.running_order, {5, 4, 6});
  f.score(0);
  series_fixture::finished_slot = -1;
  EXPECT_EQ(positions(f.s, 0), (std::vector<int32_t>{3, 3, 1, 0}));
}

// Values 1 to 4 become positions 0 to 3 and other values become 3. Numbers are read in groups of
// four whatever the line breaks; an incomplete group doesn't count as a scored event, and groups
// beyond the event count are ignored.
TEST(Series, StandingsFileValuesOutsideTheFieldAreUnplaced) {
  struct standings_case {
    const char *what, *text;
    int32_t done;
    std::vector<int32_t> first;
  } cases[] = {
      {"plain", "2 1 4 3 \n", 1, {1, 0, 3, 2}},
      {"out of range", "0 99 -5 2 \n", 1, {3, 3, 3, 1}},
      {"second line cut", "1 2 3 4 \n2 1", 1, {0, 1, 2, 3}},
      {"line ends are whitespace", "1 2\n3 4 2 1 3 4", 2, {0, 1, 2, 3}},
      {"three lines for two events", "1 2 3 4\n1 2 3 4\n1 2 3 4\n", 2, {0, 1, 2, 3}},
      {"not a number", "x", 0, {3, 3, 3, 3}},
  };
  for (const standings_case &c : cases) {
    series_fixture f;
    // Must be written before load(), because series_load reads the standings together with the
    // series.
    fixture::write_file(f.dir.user + "cup.series_standings", c.text);
    ASSERT_EQ(f.load(cup()), 1) << c.what;
    EXPECT_EQ(f.s.events_done, c.done) << c.what;
    EXPECT_EQ(positions(f.s, 0), c.first) << c.what;
  }
}

TEST(Series, TiesGoToTheBetterPositionThenTheLowerEntrant) {
  series s = {};
  // s only borrows this local event, so it must not be passed to series_free.
  series_event ev = {};
  s.competitor_count = 3;
  s.events = &ev;
  s.event_count = 1;
  s.events_done = 1;
  ev.series_points[0] = 10;  // a scoring event with no race points: all sums 0
  const int32_t pos[4] = {2, 3, 0, 3};
  for (int i = 0; i < 4; i++)
    ev.positions[i] = pos[i];
  series_compute_standings(&s);
  EXPECT_EQ(places(s, 0), (std::vector<int32_t>{1, 2, 0, 3}));
  // Position 3 now earns 5, so entrants 1 and 3 lead, the lower one first. Entrants 2 and 0 still
  // tie on 0 and go by position, which gives places {3, 0, 2, 1}.
  ev.race_points[3] = 5;  // the unplaced now score more than anyone
  series_compute_standings(&s);
  EXPECT_EQ(places(s, 0), (std::vector<int32_t>{3, 0, 2, 1}));
}

// A grid maps gate to entrant: 1 is the player, 1000 plus the rider number a competitor, 0 an
// empty gate. The first event fills gates 0 to n in file order with the player last; later events
// start from the worst placed.
TEST(Series, NextEventGrids) {
  static series_event events[2];
  series s = {};
  s.events = events;
  s.event_count = 2;
  struct grid_case {
    int32_t n;
    // With up to 14 competitors the winner's gate is 6 + 2n: 12 for 3 and 34 for 14. At 15 the
    // first gate moves to 10, so 14 and 15 test both sides of that change.
    int32_t worst_gate, winner_gate;
  } cases[] = {{3, 6, 12}, {10, 6, 26}, {14, 6, 34}, {15, 10, 2}, {20, 10, 20}, {50, 10, 50}, {159, 10, 159}};
  for (const grid_case &c : cases) {
    s.competitor_count = c.n;
    for (int32_t k = 0; k < c.n; k++)
      s.competitor_numbers[k] = 100 + k;
    int32_t grid[MAX_SLOTS];
    s.events_done = 0;
    ASSERT_EQ(series_next_grid(&s, grid), 1);
    for (int32_t k = 0; k < c.n; k++)
      EXPECT_EQ(grid[k], 1100 + k) << c.n;
    EXPECT_EQ(grid[c.n], 1) << c.n;

    // Later event: competitor k finished k-th, the player unplaced.
    s.events_done = 1;
    for (int32_t e = 0; e <= c.n; e++)
      events[0].positions[e] = e;
    ASSERT_EQ(series_next_grid(&s, grid), 1);
    EXPECT_EQ(grid[c.worst_gate], 1) << c.n;             // the unplaced player starts first
    EXPECT_EQ(grid[c.winner_gate], 1100) << c.n;        // the winner comes last
    int used = 0;
    // Two entrants on one gate would overwrite each other and lower this count.
    for (int32_t i = 0; i < MAX_SLOTS; i++)
      used += grid[i] != 0;
    EXPECT_EQ(used, c.n + 1) << c.n;  // every entrant has its own gate
  }
  // Equal positions go in entrant order, competitors before the player;
  // positions past the field count as unplaced.
  s.competitor_count = 2;
  s.events_done = 1;
  events[0].positions[0] = 2;
  events[0].positions[1] = 0;
  events[0].positions[2] = 2;
  int32_t grid[MAX_SLOTS];
  ASSERT_EQ(series_next_grid(&s, grid), 1);
  EXPECT_EQ(grid[6], 1100);
  EXPECT_EQ(grid[8], 1);
  EXPECT_EQ(grid[10], 1101);
  // With both events done there is no next grid, and the call reports 0.
  s.events_done = 2;
  EXPECT_EQ(series_next_grid(&s, grid), 0);
}

namespace {
// Kept outside the test because fake_load is a plain function and has no other way to hand back
// what it received.
struct load_call {
  int calls;
  int32_t grid[MAX_SLOTS];
  int play_demo, record;
  int32_t race_tics, laps, skill;
} loaded;
void fake_load(const int32_t *grid, int play_demo, int record, int32_t race_tics, int32_t laps, int32_t skill) {
  loaded.calls++;
  // Copied so that the grid can be checked after the caller's array is gone.
  for (int i = 0; i < MAX_SLOTS; i++)
    loaded.grid[i] = grid[i];
  loaded.play_demo = play_demo;
  loaded.record = record;
  loaded.race_tics = race_tics;
  loaded.laps = laps;
  loaded.skill = skill;
}
}  // namespace

TEST(Series, StartingTheNextEventLoadsItsTrackAndLength) {
  series_fixture f;
  ASSERT_EQ(f.load(cup()), 1);
  series_list = &f.s;
  series_count = 1;
  series_selected = 0;
  setting_record.index = 1;
  // Starts at an invalid index, so the check below passes only if the call selects the track
  // itself.
  setting_track.index = -1;
  loaded = {};
  f.s.events_done = 1;
  f.s.events[0].positions[0] = 1;
  f.s.events[0].positions[1] = 0;
  f.s.events[0].positions[2] = 2;
  f.s.events[0].positions[3] = 3;
  ASSERT_EQ(series_start_next_event_with(fake_load), 1);
  EXPECT_EQ(loaded.calls, 1);
  EXPECT_EQ(setting_track.index, f.s.events[1].track_index);
  // The event's 5 minutes in tics, at 128 a second: 38400.
  EXPECT_EQ(loaded.race_tics, 5 * 60 * 128);
  EXPECT_EQ(loaded.laps, 1);
  EXPECT_EQ(loaded.skill, 1);
  EXPECT_EQ(loaded.play_demo, 0);
  EXPECT_EQ(loaded.record, 1);
  // The player (unplaced) first on gate 6, the winner (rider 21) last.
  EXPECT_EQ(loaded.grid[6], 1);
  EXPECT_EQ(loaded.grid[8], 1033);
  EXPECT_EQ(loaded.grid[10], 1007);
  EXPECT_EQ(loaded.grid[12], 1021);
  // Nothing left: nothing loaded.
  f.s.events_done = 2;
  EXPECT_EQ(series_start_next_event_with(fake_load), 0);
  // Past the end of a list of one, so no series is selected.
  series_selected = 3;
  EXPECT_EQ(series_start_next_event_with(fake_load), 0);
  EXPECT_EQ(loaded.calls, 1);
  // The fixture doesn't reset these two settings, so the test does it for those that follow.
  series_selected = 0;
  setting_record.index = 0;
}
