// The list screens on the real records, in-process over the default data:
// the chooser's pages over 45 fixture tracks, the series list's hidden
// page buttons, and playing a demo recorded in the test, alone or raced
// against.
#include "frontend/menu.h"
#include "frontend/menu_lists.h"
#include "frontend/menu_records.h"

#include "core/console.h"
#include "core/console_globals.h"
#include "game/demo_list.h"
#include "game/demo_play.h"
#include "game/demo_record.h"
#include "game/race_tic.h"
#include "menu_fixture.h"
#include "state/run_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace menu_fixture;

// Feeds menu_key directly, so these tests cover what the menu does with a key and not how the key
// arrives.
void press(uint32_t code, int times = 1) {
  for (int i = 0; i < times; i++)
    menu_key(code);
}

// ---------------------------------------------------------------- chooser

class Chooser : public menus {
 protected:
  // Owns the text that setting_track.names points at through the pointer array below, so both have
  // to live as long as the choice uses them.
  std::vector<std::string> names;
  std::vector<const char *> pointers;
  widget_choice saved;
  void SetUp() override {
    menus::SetUp();
    // Keeps the whole record, since the name array, the count and the index are all replaced.
    saved = setting_track;
    for (int i = 0; i < 45; i++)
      names.push_back("Track " + std::to_string(i + 1));
    // Pointers are taken only once all names are in: growing the vector moves its strings, and
    // earlier c_str() results would no longer be valid.
    for (auto &n : names)
      pointers.push_back(n.c_str());
    setting_track.names = pointers.data();
    setting_track.count = 45;
    setting_track.index = 0;
  }
  void TearDown() override {
    // Must come before the vectors are destroyed, or the global choice would keep pointing at
    // freed names.
    setting_track = saved;
    menus::TearDown();
  }
  // The new-race screen with "Track" selected, then the chooser opened.
  void open() {
    // A failed ASSERT in here returns from this helper only, and the calling test goes on.
    menu_screen = MENU_SCREEN_NEW_RACE;
    menu_selection = 0;
    press(DOWN, 2);
    ASSERT_EQ(menu_selection, 2);
    press(ENTER);
  }
};

TEST_F(Chooser, OpensOnPageZeroOfTheTrackNames) {
  open();
  EXPECT_EQ(menu_screen, MENU_SCREEN_CHOOSER);
  EXPECT_EQ(menu_selection, 0);
  EXPECT_STREQ(list_chooser.title, "Choose Track");
  EXPECT_EQ(list_chooser.return_screen, MENU_SCREEN_NEW_RACE);
  EXPECT_EQ(list_chooser.page, 0);
  EXPECT_STREQ(list_chooser.entries[0].label, "Track 1");
  EXPECT_STREQ(list_chooser.entries[19].label, "Track 20");
}

TEST_F(Chooser, HasPagesZeroToTwoAndNextPageKeepsTheLast) {
  open();
  // Items are 0 Cancel, 1 "Prev Page", 2 to 21 the entries and 22 "Next Page".
  menu_selection = 22;  // "Next Page"
  int32_t pages[] = {1, 2, 2, 2};
  for (int32_t want : pages) {
    press(ENTER);
    EXPECT_EQ(list_chooser.page, want);
    EXPECT_EQ(menu_selection, 22);
  }
  // With 20 names a page, page 2 starts at "Track 41", so entry 4 is the last. Entries behind it
  // are marked empty by a null label and a rectangle starting at -1.
  EXPECT_STREQ(list_chooser.entries[4].label, "Track 45");
  EXPECT_EQ(list_chooser.entries[5].label, nullptr);
  EXPECT_EQ(list_chooser.entries[5].rect.x0, -1);
  // "Prev Page" steps back one page at a time and stops at page 0.
  menu_selection = 1;
  int32_t back[] = {1, 0, 0};
  for (int32_t want : back) {
    press(ENTER);
    EXPECT_EQ(list_chooser.page, want);
  }
  EXPECT_EQ(menu_screen, MENU_SCREEN_CHOOSER);
}

TEST_F(Chooser, DownFromTheLastShownEntryReachesNextPage) {
  open();
  list_chooser_page(2);
  menu_selection = 2 + 4;  // the fifth entry of page 2, "Track 45"
  // Items 7 to 21 are empty on this page, so Down jumps from 6 to 22 and Up jumps back over them.
  press(DOWN);
  EXPECT_EQ(menu_selection, 22);
  press(UP);
  EXPECT_EQ(menu_selection, 6);
  press(DOWN, 3);  // clamped to "Next Page"
  EXPECT_EQ(menu_selection, 22);
}

TEST_F(Chooser, PickingTheFortyFifthTrackReturnsToTheNewRaceScreen) {
  open();
  press(DOWN, 22);  // Prev Page, 20 entries, Next Page
  ASSERT_EQ(menu_selection, 22);
  press(ENTER, 2);
  ASSERT_EQ(list_chooser.page, 2);
  press(UP);
  ASSERT_EQ(menu_selection, 6);
  press(ENTER);
  // Item 6 is entry 4 of page 2, so the index is 2 * 20 + 4 = 44.
  EXPECT_EQ(setting_track.index, 44);
  EXPECT_EQ(menu_screen, MENU_SCREEN_NEW_RACE);
  EXPECT_EQ(menu_selection, 0);
}

TEST_F(Chooser, CancelReturnsTheSameWayAndKeepsTheChoice) {
  setting_track.index = 7;
  open();
  // Turns a page before cancelling, to show that paging alone does not alter the choice.
  menu_selection = 22;
  press(ENTER);
  menu_selection = 0;
  press(ENTER);
  EXPECT_EQ(menu_screen, MENU_SCREEN_NEW_RACE);
  EXPECT_EQ(menu_selection, 0);
  EXPECT_EQ(setting_track.index, 7);
}

// Only the Enter keys open the chooser; Right steps the choice in place. The chooser remembers the
// screen it was opened from and returns there.
TEST_F(Chooser, OtherKeysStepTheChoiceAndTheTimeTrialOpensItToo) {
  menu_screen = MENU_SCREEN_NEW_RACE;
  menu_selection = 2;
  press(RIGHT);
  EXPECT_EQ(menu_screen, MENU_SCREEN_NEW_RACE);
  EXPECT_EQ(setting_track.index, 1);
  menu_screen = MENU_SCREEN_TIME_TRIAL;
  menu_selection = 2;
  press(KEYPAD_ENTER);
  EXPECT_EQ(menu_screen, MENU_SCREEN_CHOOSER);
  EXPECT_EQ(list_chooser.return_screen, MENU_SCREEN_TIME_TRIAL);
  menu_selection = 3;  // "Track 2"
  press(ENTER);
  EXPECT_EQ(menu_screen, MENU_SCREEN_TIME_TRIAL);
  EXPECT_EQ(setting_track.index, 1);
}

// With no names the last page is still 0, and the selection can only move between Cancel and the
// two page buttons.
TEST_F(Chooser, AnEmptyListKeepsPageZeroAndOnlyThePageButtons) {
  setting_track.count = 0;
  open();
  EXPECT_EQ(list_chooser.entries[0].label, nullptr);
  menu_selection = 1;
  press(DOWN);
  EXPECT_EQ(menu_selection, 22);  // past the 20 empty entries
  press(ENTER);
  EXPECT_EQ(list_chooser.page, 0);
  press(UP);
  EXPECT_EQ(menu_selection, 1);
}

// ---------------------------------------------------------------- series list

class SeriesList : public menus {
 protected:
  // Both vectors back the global series list: the records themselves and the title text they point
  // at.
  std::vector<series> all;
  std::vector<std::string> titles;
  // Builds a list of the given size and opens its first page. All titles are made before any
  // pointer to them is taken, because growing the vector could move them. A count of 0 sets a null
  // list.
  void use(int32_t count) {
    all.assign(count, series{});
    titles.clear();
    for (int32_t i = 0; i < count; i++)
      titles.push_back("Series " + std::to_string(i + 1));
    for (int32_t i = 0; i < count; i++)
      all[i].title = titles[i].c_str();
    series_list = count ? all.data() : nullptr;
    series_count = count;
    // The visible entries are filled by this call, so it has to follow any change to the list or
    // its count.
    series_list_page(0);
    menu_screen = MENU_SCREEN_SERIES;
    menu_selection = 0;
  }
  void TearDown() override {
    series_list = nullptr;
    series_count = 0;
    series_selected = 0;
    series_list_page(0);
    menus::TearDown();
  }
};

// Unlike the chooser, this list hides page buttons that lead nowhere. With 20 series there is only
// page 0, so the reachable items are 0 and 2 to 21.
TEST_F(SeriesList, TwentySeriesLeaveBothPageButtonsOutOfReach) {
  use(20);
  press(DOWN);
  EXPECT_EQ(menu_selection, 2);  // "Prev Page" passed over
  press(UP);
  EXPECT_EQ(menu_selection, 0);
  menu_selection = 21;  // the last entry
  press(DOWN);
  EXPECT_EQ(menu_selection, 21);
  press(DOWN, 3);
  EXPECT_EQ(menu_selection, 21);
}

TEST_F(SeriesList, NoSeriesKeepsTheSelectionOnBack) {
  use(0);
  press(DOWN);
  EXPECT_EQ(menu_selection, 0);
  press(DOWN, 5);
  EXPECT_EQ(menu_selection, 0);
  press(ENTER);
  EXPECT_EQ(menu_screen, MENU_SCREEN_MAIN);
}

// Paging forward leaves the selection on item 22 even though page 1 no longer shows that button.
// Enter there must do nothing, and Up has to find the way back to the single entry at item 2.
TEST_F(SeriesList, AfterNextPageTheHiddenButtonHoldsTheSelection) {
  use(21);
  menu_selection = 21;
  press(DOWN);
  ASSERT_EQ(menu_selection, 22);  // shown on page 0
  press(ENTER);
  EXPECT_EQ(series_list_entries.page, 1);
  EXPECT_EQ(menu_selection, 22);
  EXPECT_STREQ(series_list_entries.entries[0].label, "Series 21");
  press(ENTER);  // hidden now: the last page stays
  EXPECT_EQ(series_list_entries.page, 1);
  EXPECT_EQ(menu_selection, 22);
  EXPECT_EQ(menu_screen, MENU_SCREEN_SERIES);
  press(UP);
  EXPECT_EQ(menu_selection, 2);  // the only entry of page 1
  // "Prev Page" is shown on page 1 and leads back.
  press(UP);
  EXPECT_EQ(menu_selection, 1);
  press(ENTER);
  EXPECT_EQ(series_list_entries.page, 0);
}

TEST_F(SeriesList, AnEntryOpensItsStandings) {
  use(21);
  series_list_page(1);
  menu_selection = 2;
  press(ENTER);
  // Item 2 is entry 0 of page 1, so the series is 1 * 20 + 0 = 20.
  EXPECT_EQ(series_selected, 20);
  EXPECT_EQ(menu_screen, MENU_SCREEN_STANDINGS);
  EXPECT_EQ(menu_selection, 0);
}

// ---------------------------------------------------------------- demos

// One race of two computer riders recorded to "@demos/default.qzdemo" and
// copied to "demos/recorded.qzdemo"; the demo list names both.
class Demos : public menus {
 protected:
  // Entry 0 is the copy and entry 1 the file that recordings are written to, so only entry 1 can
  // clash with a new recording.
  const char *paths[2] = {"demos/recorded.qzdemo", "demos/default.qzdemo"};
  char name0[16] = "recorded", name1[16] = "default";
  char *names[2] = {name0, name1};
  int32_t saved_gates[MENU_GATES];
  // What a load saw.
  struct load_call {
    std::string demo;
    int play, record;
    int32_t tics, laps, skill;
    int32_t grid[MAX_SLOTS];
  };
  // Static because the loader is passed as a plain function pointer, so capture has no fixture
  // object to write to.
  static inline load_call seen;
  // Stands in for the track load and notes its arguments. demo_file_arg has to be read here,
  // during the call, because it is null again once the play function returns; the grid is copied
  // for the tests to check later.
  static void capture(const int32_t *grid, int play, int record, int32_t tics, int32_t laps, int32_t skill) {
    seen = {demo_file_arg ? demo_file_arg : "(null)", play, record, tics, laps, skill, {}};
    memcpy(seen.grid, grid, sizeof seen.grid);
  }

  void SetUp() override {
    menus::SetUp();
    for (int32_t i = 0; i < MENU_GATES; i++)
      saved_gates[i] = gate_choices[i].index;
    // The 2s seat computer riders in slots 0 and 1. The load then asks for recording without
    // playback, with no time limit and more laps than 256 tics can use up.
    int32_t grid[MAX_SLOTS] = {};
    grid[0] = grid[1] = 2;
    track_load(grid, 0, 1, 0, 1000, 0);
    for (int i = 0; i < 256; i++)
      race_tic();
    // Recording has to end before the file is copied, so that the copy holds the whole demo.
    demo_stop();
    std::string demos = user + "/Torvale/demos/";
    ASSERT_TRUE(std::filesystem::exists(demos + "default.qzdemo"));
    std::filesystem::copy_file(demos + "default.qzdemo", demos + "recorded.qzdemo",
                               std::filesystem::copy_options::overwrite_existing);
    demo_list_paths = paths;
    demo_list_names = names;
    demo_list_count = 2;
    demo_list_page(0);
    menu_screen = MENU_SCREEN_DEMOS;
    setting_record.index = 0;
  }
  // Stops any demo a test left recording or playing before the list and the settings are reset.
  void TearDown() override {
    demo_stop();
    demo_list_paths = nullptr;
    demo_list_names = nullptr;
    demo_list_count = 0;
    demo_list_page(0);
    setting_playback_mode.index = 0;
    setting_record.index = 0;
    for (int32_t i = 0; i < MENU_GATES; i++)
      gate_choices[i].index = saved_gates[i];
    menus::TearDown();
  }
  // The demo entries start at item 3, so entry 1 is item 4.
  void play(int32_t entry) {
    menu_selection = 3 + entry;
    press(ENTER);
  }
  // Counts the console lines containing the text. Lines may remain from earlier races, so tests
  // compare counts before and after.
  int32_t lines_with(const char *text) {
    int32_t found = 0;
    for (const auto &line : console_lines.lines)
      found += strstr(line, text) != nullptr;
    return found;
  }
};

TEST_F(Demos, PlaybackOnlyReplaysWithAnEmptyGridAndTenLaps) {
  play(0);
  EXPECT_EQ(menu_screen, -1);
  EXPECT_EQ(demo_file_arg, nullptr);
  EXPECT_FALSE(demo_recording());
  // The grid is empty although two riders are on the track: they come from the demo, which marks
  // their slots as replayed.
  for (int32_t i = 0; i < MAX_SLOTS; i++)
    EXPECT_EQ(race_grid[i], 0) << i;
  EXPECT_EQ(game_state.slot_status[0], SLOT_REPLAYED);
  EXPECT_EQ(game_state.slot_status[1], SLOT_REPLAYED);
}

// The record flag reaches the load only when racing against the demo, with recording on, and when
// the demo is not the default file: one of the four cases.
TEST_F(Demos, TheLoadGetsTheDemoNoLengthAndTenLaps) {
  setting_skill.index = 2;
  struct {
    int32_t mode, record, entry;
    const char *demo;
    int records;
  } cases[] = {{0, 1, 0, "@demos/recorded.qzdemo", 0},
               {1, 1, 0, "@demos/recorded.qzdemo", 1},
               {1, 0, 0, "@demos/recorded.qzdemo", 0},
               {1, 1, 1, "@demos/default.qzdemo", 0}};
  for (auto c : cases) {
    setting_playback_mode.index = c.mode;
    setting_record.index = c.record;
    menu_screen = MENU_SCREEN_DEMOS;
    demo_list_play_with(c.entry, capture);
    EXPECT_EQ(seen.demo, c.demo);
    EXPECT_EQ(seen.play, 1);
    EXPECT_EQ(seen.record, c.records) << c.mode << c.record << c.entry;
    EXPECT_EQ(seen.tics, 0);
    EXPECT_EQ(seen.laps, 10);
    EXPECT_EQ(seen.skill, 2);
    // Mode 1 seats the human, value 1, at gate 20 and mode 0 seats nobody, so the expected slot
    // value equals the mode.
    EXPECT_EQ(seen.grid[19], c.mode);  // Gate 20 is the default's human
    EXPECT_EQ(demo_file_arg, nullptr);
    EXPECT_EQ(menu_screen, -1);
  }
  setting_skill.index = 0;
}

TEST_F(Demos, RaceAgainstWithNoHumanGateSeatsThePlayerInSlotZero) {
  // Removes each human from the lineup and leaves the computer riders, who must not turn up in the
  // grid either.
  for (widget_choice &g : gate_choices)
    g.index = g.index == 1 ? 0 : g.index;
  setting_playback_mode.index = 1;
  play(0);
  EXPECT_EQ(race_grid[0], 1);
  for (int32_t i = 1; i < MAX_SLOTS; i++)
    EXPECT_EQ(race_grid[i], 0) << i;
  EXPECT_EQ(game_state.slot_status[0], SLOT_LOCAL);
  EXPECT_EQ(demo_file_arg, nullptr);
}

// The player keeps the gate chosen in the menu, gate 20 or slot 19, and recording starts because
// the demo played is the copy and not the file being written.
TEST_F(Demos, RaceAgainstTakesTheFirstHumanGateAndRecords) {
  setting_playback_mode.index = 1;
  setting_record.index = 1;
  play(0);
  EXPECT_EQ(race_grid[19], 1);
  EXPECT_EQ(game_state.slot_status[19], SLOT_LOCAL);
  EXPECT_TRUE(demo_recording());
}

TEST_F(Demos, RacingTheDefaultDemoNeverRecordsOverIt) {
  setting_playback_mode.index = 1;
  setting_record.index = 1;
  // Racing against the default demo would write to the file being read, so recording is dropped
  // with one message while the race still starts.
  int32_t before = lines_with("Can't record and play from same file - recording disabled");
  play(1);
  EXPECT_EQ(lines_with("Can't record and play from same file - recording disabled"), before + 1);
  EXPECT_FALSE(demo_recording());
  EXPECT_EQ(menu_screen, -1);
  EXPECT_EQ(demo_file_arg, nullptr);
  // Playback Only never prints it.
  menu_screen = MENU_SCREEN_DEMOS;
  setting_playback_mode.index = 0;
  play(1);
  EXPECT_EQ(lines_with("Can't record and play from same file - recording disabled"), before + 1);
}

TEST_F(Demos, PlaybackModeIsAChoiceAndHiddenEntriesArePassedOver) {
  menu_selection = 1;
  press(RIGHT);
  EXPECT_EQ(setting_playback_mode.index, 1);
  menu_selection = 4;  // the second and last demo
  // Items 5 to 22 are empty with two demos, so Down goes straight to "Next Page" at 23, one higher
  // than in the other lists because entries start at 3.
  press(DOWN);
  EXPECT_EQ(menu_selection, 23);
  press(ENTER);  // the only page stays
  EXPECT_EQ(demo_list.page, 0);
  menu_selection = 0;
  press(ENTER);
  EXPECT_EQ(menu_screen, MENU_SCREEN_MAIN);
}

}  // namespace

namespace {

// The default data's series: a new player finds it on the series list.
class DefaultSeries : public menu_fixture::menus {
 protected:
  // Frees the loaded series first, then rebuilds the page so that no entry keeps a label from
  // them.
  void TearDown() override {
    series_free_all();
    series_list_page(0);
    menus::TearDown();
  }
};

TEST_F(DefaultSeries, LoadsOverTheDefaultTracksWithATwoMotoRound) {
  ASSERT_GE(series_load_all(), 1);
  series_list_page(0);
  int32_t found = -1;
  for (int32_t i = 0; i < series_count; i++)
    if (!strcmp(series_list[i].title, "Torvale Spring Cup"))
      found = i;
  ASSERT_GE(found, 0);
  // The list index serves directly as the entry index here, which holds for the 20 series of page
  // 0.
  EXPECT_STREQ(series_list_entries.entries[found].label, "Torvale Spring Cup");
  const series &s = series_list[found];
  ASSERT_GE(s.competitor_count, 2);
  for (int32_t k = 0; k < s.competitor_count; k++)
    EXPECT_GE(s.competitor_numbers[k], 20) << k;  // computer riders of the built-in table
  // Looks for exactly one event without points for first place followed by a scoring one. Points
  // of 0, 25 or 25, 0, 25 match; in 0, 0, 25 the event before the pair scores nothing either, so
  // it does not.
  int two_moto = 0;
  for (int32_t e = 1; e < s.event_count; e++)
    two_moto |= s.events[e - 1].series_points[0] == 0 && s.events[e].series_points[0] != 0 &&
                (e == 1 || s.events[e - 2].series_points[0] != 0);
  EXPECT_TRUE(two_moto);
  EXPECT_NE(s.events[s.event_count - 1].series_points[0], 0);  // ends with a scoring event
  int tracks[2] = {track_list_find("rabbithill"), track_list_find("practice")};
  // The series may use only these two tracks.
  for (int32_t e = 0; e < s.event_count; e++)
    EXPECT_TRUE(s.events[e].track_index == tracks[0] || s.events[e].track_index == tracks[1]) << e;
}

}  // namespace
