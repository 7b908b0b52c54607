// The menu keys on the real records, in-process over the default data:
// the selection move, clicks, race starts from the new-race screen, the
// lineup rotation, the series buttons, the server history, the console
// history and scroll, and the quit screen.
#include "frontend/menu.h"
#include "frontend/menu_records.h"

#include "frontend/console_line.h"
#include "frontend/graphics_presets.h"
#include "game/input_dispatch.h"
#include "game/menu_hooks.h"
#include "menu_fixture.h"
#include "game/race_grid.h"
#include "state/run_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace menu_fixture;

// Puts the globals the menu keys act on into a known state before each test: main menu, no quit
// pending, no lineup rotation. These are process-wide, so a test that changes any other setting
// has to put it back itself.
class MenuKeys : public menu_fixture::menus {
 protected:
  void SetUp() override {
    menus::SetUp();
    menu_screen = 0;
    quit_requested = 0;
    rotate_lineup = 0;
    // A pointer at -10,-10 lies outside the button rectangles, so a stray click cannot hit one
    // until a test moves it.
    game_state.mouse_x = game_state.mouse_y = -10;
    // The console refuses a line sent within 2 s of the last one. Ten seconds of distance lets the
    // first line of a test through.
    chat_last_time = game_clock - 10;  // no chat line lately
  }
  void TearDown() override {
    quit_requested = 0;
    rotate_lineup = 0;
    menus::TearDown();
  }
  // Calls menu_key directly, without the input dispatch. Tests that need the dispatch call
  // input_dispatch_event themselves.
  static void press(uint32_t code, int times = 1) {
    for (int i = 0; i < times; i++)
      menu_key(code);
  }
};

TEST_F(MenuKeys, UpOnTheFirstAndDownOnTheLastItemDoNothing) {
  press(UP);
  EXPECT_EQ(menu_selection, 0);
  EXPECT_EQ(menu_screen, 0);
  menu_selection = MAIN_MENU_BUTTONS - 1;
  press(DOWN);
  EXPECT_EQ(menu_selection, MAIN_MENU_BUTTONS - 1);
  EXPECT_EQ(menu_screen, 0);  // not the quit screen
  // The last gate's choice is not stepped by "down" either.
  menu_screen = MENU_SCREEN_NEW_RACE;
  // Gate rows follow Laps (item 6), so gate_choices[i] is item 7 + i and the last one, index 39,
  // is item 46.
  menu_selection = 46;
  int32_t before = gate_choices[39].index;
  press(DOWN);
  EXPECT_EQ(menu_selection, 46);
  EXPECT_EQ(gate_choices[39].index, before);
}

TEST_F(MenuKeys, AClickActsOnlyInsideTheButtonsRectangle) {
  // The rectangle is x0, y0, x1, y1, and all four edges are outside it: x = 100 and 300 miss, as
  // do y = 50 and 80, while 101,51 is the first point that hits.
  main_menu_buttons[0].rect = {100, 50, 300, 80};
  struct {
    int x, y, opens;
  } cases[] = {{99, 60, 0}, {100, 60, 0}, {300, 60, 0}, {200, 50, 0}, {200, 80, 0}, {101, 51, 1}, {200, 65, 1}};
  for (auto c : cases) {
    menu_screen = 0;
    menu_selection = 0;
    game_state.mouse_x = c.x;
    game_state.mouse_y = c.y;
    press(CURSOR_LEFT);
    EXPECT_EQ(menu_screen, c.opens ? MENU_SCREEN_NEW_RACE : 0) << c.x << "," << c.y;
  }
}

TEST_F(MenuKeys, AHeldButtonDragsTheSelectedSliderUnlessTheMenuIsBlocked) {
  menu_screen = MENU_SCREEN_NEW_RACE;
  menu_selection = 6;  // Laps, 0 .. 50
  // The bar spans x 200 to 300 for 0 to 50 laps, so each pixel is half a lap: x = 250 gives 25 and
  // x = 290 gives 45.
  setting_laps.rect = {100, 10, 400, 30};
  setting_laps.bar_x0 = 200;
  setting_laps.bar_x1 = 300;
  left_button_held = 1;
  input_menu_pointer(250, 20);
  EXPECT_DOUBLE_EQ(setting_laps.value, 25);
  menu_input_blocked = 1;
  // The value must stay while the menu is blocked, but the position is still remembered. That is
  // why the same x = 300 counts as no move once the block is lifted.
  input_menu_pointer(300, 20);
  EXPECT_DOUBLE_EQ(setting_laps.value, 25);
  menu_input_blocked = 0;
  input_menu_pointer(300, 20);  // no move, no drag
  EXPECT_DOUBLE_EQ(setting_laps.value, 25);
  input_menu_pointer(290, 20);
  EXPECT_DOUBLE_EQ(setting_laps.value, 45);
  EXPECT_EQ(menu_selection, 6);  // a drag selects nothing
  left_button_held = 0;
  setting_laps.value = 5;
}

// Minutes become tics at 7680 per minute, so 2.5 minutes is 19200, and zero minutes gives zero
// tics. Laps lose their fraction: 3.9 becomes 3.
TEST_F(MenuKeys, StartTakesMinutesAndLapsFromTheSliders) {
  struct {
    double minutes, laps;
    int32_t tics, race_laps;
  } cases[] = {{0, 5, 0, 5}, {1, 5, 7680, 5}, {2.5, 3.9, 19200, 3}};
  for (auto c : cases) {
    setting_minutes.value = c.minutes;
    setting_laps.value = c.laps;
    // A start closes the menu by setting the screen to -1, so each case has to open the new-race
    // screen again.
    menu_screen = MENU_SCREEN_NEW_RACE;
    menu_selection = 1;
    press(ENTER);
    EXPECT_EQ(menu_screen, -1);
    EXPECT_EQ(menu_selection, 1);  // a start keeps the selection
    EXPECT_EQ(game_state.race_tics, c.tics);
    EXPECT_EQ(game_state.race_laps, c.race_laps);
  }
  setting_minutes.value = 0;
  setting_laps.value = 5;
}

TEST_F(MenuKeys, RotatedLineupMovesEveryGateUpOneAndTheMenuShowsIt) {
  rotate_lineup = 1;
  menu_screen = MENU_SCREEN_NEW_RACE;
  menu_selection = 1;
  press(ENTER);
  // The player rode from gate 20, slot 19.
  EXPECT_EQ(game_state.slot_status[19], SLOT_LOCAL);
  // The race is loaded with the old lineup and only then is the lineup rotated, so slot 19 is the
  // local rider while the 1 already sits at gate 21. The 2s of gates 18, 19, 21, 22 and 23 move to
  // 19, 20, 22, 23 and 24.
  for (int32_t gate = 1; gate <= MENU_GATES; gate++) {
    int32_t want = gate == 21 ? 1 : (gate == 19 || gate == 20 || (gate >= 22 && gate <= 24)) ? 2 : 0;
    EXPECT_EQ(gate_choices[gate - 1].index, want) << "Gate " << gate;
    EXPECT_EQ(race_grid[gate - 1], want);
  }
  // The grid has more slots than the menu has gates; the rotation must not push a rider into the
  // extra ones.
  for (int32_t i = MENU_GATES; i < MAX_SLOTS; i++)
    EXPECT_EQ(race_grid[i], 0);
  // Back to the default lineup for the other tests.
  for (int32_t i = 0; i < MENU_GATES; i++)
    gate_choices[i].index = i == 19 ? 1 : (i == 17 || i == 18 || (i >= 20 && i <= 22)) ? 2 : 0;
}

// A two-event series on the default track, one event already run.
class MenuSeries : public MenuKeys {
 protected:
  series s = {};
  series_event events[2] = {};
  // One event is done, so the next one is index 1. The events differ in laps (2 and 3), which lets
  // the tests tell from race_laps alone which event was loaded.
  void SetUp() override {
    MenuKeys::SetUp();
    s.title = "Test Cup";
    s.event_count = 2;
    s.events = events;
    s.events_done = 1;
    for (int i = 0; i < 2; i++) {
      events[i].title = i ? "Second" : "First";
      events[i].track_index = setting_track.index;
      events[i].laps = 2 + i;
      events[i].series_points[0] = 10;
    }
    // The list only points at the fixture's own members, so TearDown has to clear it before they
    // are destroyed.
    series_list = &s;
    series_count = 1;
    series_selected = 0;
  }
  void TearDown() override {
    series_list = nullptr;
    series_count = 0;
    series_racing = series_racing_event = -1;
    MenuKeys::TearDown();
  }
  // Presses Enter on one standings button: 1 enters the next event, 2 practises it, 3 resets the
  // points. The screen is set each time because a start closes it.
  void standings(int32_t item) {
    menu_screen = MENU_SCREEN_STANDINGS;
    menu_selection = item;
    press(ENTER);
  }
};

TEST_F(MenuSeries, EnterNextEventASecondTimeDoesNothing) {
  standings(1);
  EXPECT_EQ(menu_screen, -1);
  EXPECT_EQ(series_racing, 0);
  EXPECT_EQ(series_racing_event, 1);
  EXPECT_EQ(game_state.race_laps, 3);
  int32_t loads = track_file_loads, laps = game_state.race_laps;
  // A value no event has: if the second press loaded the race again, the laps would turn back to
  // 3. The unchanged load count and the screen still being open show the same refusal.
  game_state.race_laps = -7;
  standings(1);
  EXPECT_EQ(menu_screen, MENU_SCREEN_STANDINGS);
  EXPECT_EQ(game_state.race_laps, -7);
  EXPECT_EQ(track_file_loads, loads);
  game_state.race_laps = laps;
}

TEST_F(MenuSeries, ResetPointsThenEnterStartsTheFirstEvent) {
  standings(3);
  EXPECT_EQ(menu_screen, MENU_SCREEN_STANDINGS);  // the screen stays
  EXPECT_EQ(s.events_done, 0);
  standings(1);
  EXPECT_EQ(series_racing_event, 0);
  EXPECT_EQ(game_state.race_laps, 2);
}

// Practice loads the next event, hence its 3 laps, but series_racing stays -1, so the race is not
// tied to the series.
TEST_F(MenuSeries, PracticeLeavesTheScoringAlone) {
  standings(2);
  EXPECT_EQ(menu_screen, -1);
  EXPECT_EQ(series_racing, -1);
  EXPECT_EQ(game_state.race_laps, 3);
}

TEST_F(MenuKeys, ServerHistorySkipsTheNewestWhenItIsAlreadyTyped) {
  memset(server_history, 0, sizeof server_history);
  strcpy(server_history[0], "first.example:19800");
  strcpy(server_history[1], "second.example:19800");
  widget_text_set(&setting_server_name, "first.example:19800");
  setting_server_name.cursor = 19;
  // Position -1 means no history entry is chosen. The first Page Up would land on entry 0, but its
  // text equals the field's, so it goes on to entry 1.
  server_history_position = -1;
  menu_screen = MENU_SCREEN_MULTIPLAYER;
  menu_selection = 3;
  press(PAGE_UP);
  EXPECT_STREQ(setting_server_name.buffer, "second.example:19800");
  EXPECT_EQ(server_history_position, 1);
  press(PAGE_UP);  // entry 2 is empty: stays on 1
  EXPECT_EQ(server_history_position, 1);
  press(PAGE_DOWN);
  EXPECT_STREQ(setting_server_name.buffer, "first.example:19800");
  // Leaving entry 0 downwards returns to -1 without touching the text, and a further Page Down
  // stays at -1.
  press(PAGE_DOWN);
  EXPECT_EQ(server_history_position, -1);
  EXPECT_STREQ(setting_server_name.buffer, "first.example:19800");
  press(PAGE_DOWN);
  EXPECT_EQ(server_history_position, -1);
  widget_text_set(&setting_server_name, DEFAULT_SERVER_NAME);
  setting_server_name.cursor = 0;
  memset(server_history, 0, sizeof server_history);
}

TEST_F(MenuKeys, ConsoleHistoryKeepsTheNewest99SentLines) {
  menu_screen = MENU_SCREEN_CONSOLE;
  for (int i = 1; i <= 101; i++) {
    // Without this step the next line would be refused and stay in the field, and the following
    // one would be typed onto its end.
    game_clock += 3;  // past the chat limit
    std::string line = "line " + std::to_string(i);
    for (char ch : line)
      press((uint32_t)(unsigned char)ch);
    press(ENTER);
    EXPECT_STREQ(console_input.buffer, "");
  }
  press(UP, 99);
  EXPECT_STREQ(console_input.buffer, "line 3");
  press(UP);
  EXPECT_STREQ(console_input.buffer, "line 3");
  press(DOWN, 98);
  EXPECT_STREQ(console_input.buffer, "line 101");
  EXPECT_EQ(console_input.cursor, 8);
  press(DOWN);
  EXPECT_STREQ(console_input.buffer, "");
}

// The clock stands still between the two lines, so "h" is sent and "i" is refused. A refused line
// must neither clear the field nor enter the history.
TEST_F(MenuKeys, ARefusedConsoleLineStaysInTheField) {
  menu_screen = MENU_SCREEN_CONSOLE;
  game_clock += 3;
  press('h');
  press(ENTER);
  int32_t count = console_history.count;
  press('i');
  press(ENTER);  // within 2 s of the last chat line
  EXPECT_STREQ(console_input.buffer, "i");
  EXPECT_EQ(console_history.count, count);
  widget_text_set(&console_input, "");
  console_input.cursor = 0;
}

TEST_F(MenuKeys, ConsoleScrollStopsAt950AndAt0) {
  menu_screen = MENU_SCREEN_CONSOLE;
  console_scroll = 0;
  press(PAGE_DOWN);
  EXPECT_EQ(console_scroll, 0);
  press(PAGE_UP, 1000);
  EXPECT_EQ(console_scroll, 950);
  // One step down from the limit shows at once, so the 50 presses beyond 950 were dropped and not
  // stored up.
  press(PAGE_DOWN);
  EXPECT_EQ(console_scroll, 949);
  console_scroll = 0;
}

TEST_F(MenuKeys, QuitFromTheMainMenuThenAnyPressEndsTheGame) {
  menu_selection = MAIN_MENU_BUTTONS - 1;
  press(ENTER);
  EXPECT_EQ(menu_screen, MENU_SCREEN_QUIT);
  // Opening the quit screen blocks pointer input but does not quit yet; only the next press sets
  // quit_requested.
  EXPECT_EQ(menu_input_blocked, 1);
  EXPECT_EQ(quit_requested, 0);
  press('q');
  EXPECT_EQ(quit_requested, 1);
}

TEST_F(MenuKeys, EscOnTheQuitScreenReturnsToTheGame) {
  menu_screen = MENU_SCREEN_QUIT;
  input_frame_begin();
  input_dispatch_event(ESC, 1);
  EXPECT_EQ(menu_screen, -1);
  EXPECT_EQ(quit_requested, 0);
  // Through the dispatch a press reaches the quit screen's menu_key.
  menu_screen = MENU_SCREEN_QUIT;
  input_frame_begin();
  input_dispatch_event('x', 1);
  EXPECT_EQ(quit_requested, 1);
}

// Screens are raw numbers here, so renumbering the MENU_SCREEN values means changing this table
// too. Space acts like Enter, and each of these moves puts the selection back on item 0.
TEST_F(MenuKeys, ScreenButtonsLeadWhereTheirLabelsSay) {
  struct {
    int32_t screen, item, target;
  } cases[] = {{0, 0, 1},  {0, 1, 3},  {0, 2, 4},   {0, 3, 6},  {0, 4, 13}, {0, 5, 7},  {0, 6, 11},
               {0, 7, 10}, {1, 0, 0},  {6, 0, 0},   {10, 0, 0}, {11, 0, 0}, {11, 1, 12}, {12, 0, 11},
               {13, 0, 0}, {5, 0, 4},  {3, 0, 0},   {4, 0, 0},  {7, 0, 0},  {8, 0, 7},  {9, 0, 7}};
  for (auto c : cases) {
    menu_screen = c.screen;
    menu_selection = c.item;
    press(' ');
    EXPECT_EQ(menu_screen, c.target) << c.screen << "/" << c.item;
    EXPECT_EQ(menu_selection, 0);
  }
}

TEST_F(MenuKeys, PresetButtonsApplyTheirPreset) {
  menu_screen = MENU_SCREEN_GRAPHICS;
  // Presets 0 to 3 are items 2 to 5. Counting down applies preset 0 last, which leaves its values
  // in place for later tests.
  for (int n = 3; n >= 0; n--) {
    menu_selection = 2 + n;
    press(ENTER);
    EXPECT_EQ(graphics_preset_matches(n), 1) << n;
    EXPECT_EQ(menu_screen, MENU_SCREEN_GRAPHICS);
  }
  // Preset 0 again, as the other tests expect.
  EXPECT_DOUBLE_EQ(setting_roost_density.value, 1000);
}

TEST_F(MenuKeys, AdvancedSettingsThatActAtOnce) {
  menu_screen = MENU_SCREEN_ADVANCED;
  menu_selection = 10;  // Roost Density
  double roost = setting_roost_density.value;
  press(LEFT);
  // One key press moves the slider by its own step, 10 here and 1000 for the treadmarks, and the
  // run option follows without leaving the screen.
  EXPECT_EQ(run_options.roost_frequency, (int32_t)(roost - 10));
  menu_selection = 11;  // Treadmark Limit
  double marks = setting_treadmark_limit.value;
  press(RIGHT);
  EXPECT_EQ(run_options.treadmark_limit, (int32_t)(marks + 1000));
  menu_selection = 14;  // Enable Reflections
  int32_t reflections = setting_reflections.index;
  press(RIGHT);
  // The choice has two values, so Right flips it from either one: 0 becomes 1, and 1 wraps round
  // to 0.
  EXPECT_EQ(run_options.reflections, 1 - reflections);
  press(LEFT);
  setting_roost_density.value = roost;
  setting_treadmark_limit.value = marks;
}

TEST_F(MenuKeys, ListPagesClampAndLeaveMissingEntriesEmpty) {
  series s[21] = {};
  for (int i = 0; i < 21; i++)
    s[i].title = "cup";
  series_list = s;
  struct {
    // A page holds 20 entries. Exactly 20 series fill page 0, so page 1 is refused; 21 leave one
    // entry on page 1, and page 9 is pulled back to it. Negative pages become 0.
    int32_t count, page, used, shown;
  } cases[] = {{0, 3, 0, 0}, {5, -2, 0, 5}, {20, 1, 0, 20}, {21, 1, 1, 1}, {21, 9, 1, 1}};
  for (auto c : cases) {
    series_count = c.count;
    series_list_page(c.page);
    EXPECT_EQ(series_list_entries.page, c.used);
    int shown = 0;
    for (const widget_button &b : series_list_entries.entries)
      shown += b.label != nullptr;
    EXPECT_EQ(shown, c.shown) << c.count << " " << c.page;
  }
  // The array is local to this test, so the list has to let go of it, and page 0 is rebuilt to
  // clear the entries filled from it.
  series_list = nullptr;
  series_count = 0;
  series_list_page(0);
}

}  // namespace
