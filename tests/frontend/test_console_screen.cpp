// The console screen's input line with the commands behind it: chat lines
// held back by the 2 s limit stay in the field to be sent again, while
// commands are taken, cleared and kept in the history.
#include "console_fixture.h"
#include "frontend/menu.h"
#include "frontend/menu_records.h"
#include "menu_fixture.h"

namespace {

using namespace menu_fixture;

class ConsoleScreen : public menus {
 protected:
  void SetUp() override {
    menus::SetUp();
    console_fixture::reset_console_values();
    game_clock = 0;  // just started
    menu_screen = MENU_SCREEN_CONSOLE;
    widget_text_set(&console_input, "");
    console_input.cursor = 0;
  }
  void TearDown() override {
    widget_text_set(&console_input, "");
    console_input.cursor = 0;
    console_fixture::reset_console_values();
    game_clock = 0;
    menu_screen = -1;
    menus::TearDown();
  }
  static void type(const char *text) {
    for (const char *p = text; *p; p++)
      menu_key((uint32_t)(unsigned char)*p);
  }
  // Enter at the clock; the lines it printed.
  static std::vector<std::string> enter_at(double clock) {
    game_clock = clock;
    console_fixture::printed_lines p;
    menu_key(ENTER);
    return p.lines();
  }
};

using lines = std::vector<std::string>;

TEST_F(ConsoleScreen, ChatLinesWaitTwoSecondsCommandsDoNot) {
  type("hello");
  EXPECT_EQ(enter_at(1.0), lines{"No one likes a spammer"}) << "the first two seconds";
  EXPECT_STREQ(console_input.buffer, "hello");
  EXPECT_EQ(enter_at(2.5), lines{"Not connected to server"});
  EXPECT_STREQ(console_input.buffer, "") << "sent offline all the same";
  type("again");
  EXPECT_EQ(enter_at(4.0), lines{"No one likes a spammer"}) << "1.5 s after the last";
  EXPECT_STREQ(console_input.buffer, "again");
  // A command in between is taken and does not count as chat.
  std::string held = console_input.buffer;
  widget_text_set(&console_input, "/togglefps");
  console_input.cursor = 10;
  EXPECT_EQ(enter_at(4.1), lines{"FPS display ON"});
  EXPECT_STREQ(console_input.buffer, "");
  EXPECT_STREQ(console_history.lines[1], "/togglefps");
  type(held.c_str());
  EXPECT_EQ(enter_at(4.6), lines{"Not connected to server"}) << "more than 2 s after the last chat line";
  EXPECT_STREQ(console_input.buffer, "");
  EXPECT_EQ(chat_last_time, 4.6);
  // A line naming no command stays where it was typed.
  type("/nosuch");
  EXPECT_EQ(enter_at(10), lines{});
  EXPECT_STREQ(console_input.buffer, "/nosuch");
}

}  // namespace
