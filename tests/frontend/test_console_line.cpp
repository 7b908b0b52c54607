// The console's input line offline: the two-second chat limit, the
// offline answer that still counts as sent, and command lines, which the
// limit does not touch.
#include "core/console.h"
#include "core/console_globals.h"
#include "frontend/console_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ConsoleLine : ::testing::Test {
  void SetUp() override {
    console_clear();
    chat_last_time = 0;
    game_clock = 0;
  }
  void TearDown() override { game_clock = 0; }
  // The message printed last, "" when none was since start.
  static std::string newest() {
    return console_lines.lines[(console_lines.write_index + CONSOLE_LINE_COUNT - 1) % CONSOLE_LINE_COUNT];
  }
};

TEST_F(ConsoleLine, ChatWithinTwoSecondsIsRefused) {
  struct line {
    double clock;
    int taken;
    const char *message;
  } lines[] = {
      {1.5, 0, "No one likes a spammer"},   // the first two seconds after start
      {2.0, 0, "No one likes a spammer"},   // not later than 2 s
      {2.25, 1, "Not connected to server"},  // offline, yet sent
      {3.75, 0, "No one likes a spammer"},   // 1.5 s after it
      {4.25, 0, "No one likes a spammer"},   // exactly 2 s after it
      {4.5, 1, "Not connected to server"},   // more than 2 s after the last one sent
  };
  for (const line &l : lines) {
    console_clear();
    game_clock = l.clock;
    EXPECT_EQ(console_line("hello"), l.taken) << "at " << l.clock;
    EXPECT_EQ(newest(), l.message) << "at " << l.clock;
  }
  EXPECT_EQ(chat_last_time, 4.5);
}

TEST_F(ConsoleLine, CommandLinesAreNoChat) {
  game_clock = 100;
  // Lines naming no command are not taken and print nothing.
  for (const char *command : {"/nosuchcommand", "\\nosuch 90", "/", "\\"}) {
    console_clear();
    EXPECT_EQ(console_line(command), 0) << command;
    EXPECT_EQ(newest(), "") << command << " prints nothing";
  }
  // A command is taken without touching the chat limit.
  console_clear();
  EXPECT_EQ(console_line("/randdump"), 1);
  EXPECT_EQ(newest(), "");
  EXPECT_EQ(chat_last_time, 0) << "a command is no chat line";
  EXPECT_EQ(console_line(nullptr), 0);
  // A line that only begins later with a slash is chat.
  EXPECT_EQ(console_line("a/b"), 1);
  EXPECT_EQ(chat_last_time, 100);
  // Right after a chat line a command still goes through.
  EXPECT_EQ(console_line("/randdump"), 1);
  EXPECT_EQ(console_line("again"), 0);
}

}  // namespace
