// The message ring, its log lines and the spam filter; the stutter report.
#include "core/console.h"
#include "core/console_globals.h"
#include "platform/velk.h"
#include "core_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// An empty ring at its first line, the filter and limits at their
// defaults, no stutter measured yet: as a program starts, whatever an
// earlier test in this process printed.
void fresh_console() {
  console_clear();
  console_lines.write_index = 0;
  console_lines.visible_count = 0;
  console_lines.display_deadline = 0;
  console_spam_filter = 1;
  message_lines = 5;
  stutter_last_time = 0;
  game_clock = 0;
}

// The log set up here is this test's: it opens afresh at the first message.
struct ConsoleLog : ::testing::Test {
  fixture::tree dir;
  std::string log_path;
  void SetUp() override {
    log_path = dir.root + "/log.txt";
    setenv("VELK_LOGFILE", log_path.c_str(), 1);
    unsetenv("VELK_LOGFILE_FLAGS");
    velk_log_restart();
    fresh_console();
  }
  void TearDown() override { velk_log_restart(); }
  // The log after its opening lines, with every "[h:mm:ss.hh] " prefix
  // replaced by "|", so each message reads as "|text".
  std::string messages() {
    std::string raw = fixture::read_file(log_path), out;
    size_t at = raw.find("VELK 0.31\n");
    at = at == std::string::npos ? 0 : at + 10;
    while (at < raw.size()) {
      size_t close = raw[at] == '[' ? raw.find("] ", at) : std::string::npos;
      if (close != std::string::npos && raw.find_first_not_of("0123456789:.", at + 1) == close) {
        out += '|';
        at = close + 2;
      } else {
        out += raw[at++];
      }
    }
    return out;
  }
};

TEST_F(ConsoleLog, LogLinesAndStoredText) {
  std::string long_text(300, 'q');
  console_print(long_text.c_str());
  console_print("one\ntwo");
  console_print("\033[31mred");
  console_print("bold\033[1m\n");
  console_print("plain\n");
  EXPECT_EQ(messages(), "|" + long_text + "\n|one\ntwo\n|\033[31mred\033[0m\n|bold\033[1m\n\033[0m|plain\n");
  EXPECT_EQ(std::string(console_lines.lines[0]), std::string(255, 'q'));
  EXPECT_STREQ(console_lines.lines[1], "one\ntwo");
  EXPECT_STREQ(console_lines.lines[2], "\033[31mred");
  EXPECT_STREQ(console_lines.lines[3], "bold\033[1m\n");
  EXPECT_EQ(console_lines.write_index, 5);
}

TEST_F(ConsoleLog, SpamFilter) {
  console_print("before");
  console_print("x [SPAM] setup change");
  EXPECT_EQ(console_lines.write_index, 1);
  console_spam_filter = 0;
  console_print("[SPAM] shown");
  EXPECT_EQ(console_lines.write_index, 2);
  EXPECT_STREQ(console_lines.lines[1], "[SPAM] shown");
  EXPECT_EQ(messages(), "|before\n|[SPAM] shown\n");
}

TEST(Console, RingWrapsAfterThousandLines) {
  unsetenv("VELK_LOGFILE");  // no log: this test prints a thousand lines
  velk_log_restart();
  fresh_console();
  for (int i = 0; i < 1001; i++)
    console_print(("line " + std::to_string(i)).c_str());
  EXPECT_STREQ(console_lines.lines[0], "line 1000");
  EXPECT_STREQ(console_lines.lines[1], "line 1");
  EXPECT_STREQ(console_lines.lines[999], "line 999");
  EXPECT_EQ(console_lines.write_index, 1);
  console_clear();
  for (int i = 0; i < CONSOLE_LINE_COUNT; i++)
    ASSERT_EQ(console_lines.lines[i][0], 0) << "line " << i;
}

TEST(Console, VisibleCountAndDeadline) {
  unsetenv("VELK_LOGFILE");
  velk_log_restart();
  fresh_console();
  game_clock = 10.5;
  int counts[6];
  for (int &c : counts)
    c = console_print("m");
  EXPECT_EQ(std::vector<int>(counts, counts + 6), (std::vector<int>{1, 2, 3, 4, 5, 5}));
  EXPECT_EQ(console_lines.visible_count, 5);
  EXPECT_DOUBLE_EQ(console_lines.display_deadline, 12.5);
  message_lines = 7;
  EXPECT_EQ(console_print("m"), 6);
  // A smaller setting stops the growth but does not hide shown lines.
  message_lines = 2;
  EXPECT_EQ(console_print("m"), 6);
}

TEST(Console, MessageLinesBeyondTheRingAreClamped) {
  unsetenv("VELK_LOGFILE");
  velk_log_restart();
  fresh_console();
  console_clear();
  console_lines.visible_count = 0;
  message_lines = 5000;  // kept as the file said; the ring holds 1000
  int count = 0;
  for (int i = 0; i < 1200; i++)
    count = console_print("m");
  EXPECT_EQ(count, CONSOLE_LINE_COUNT);
  EXPECT_EQ(message_lines, 5000);
  console_lines.visible_count = 0;
  message_lines = -3;
  EXPECT_EQ(console_print("m"), 0);
  EXPECT_EQ(console_message_limit(), 0);
  message_lines = 5;
}

TEST_F(ConsoleLog, StutterReport) {
  stutter_threshold = 0.05;
  stutter_check_at("first", 100.0);   // nothing before it to measure
  stutter_check_at("menu", 100.06);   // 0.06 s: reported
  stutter_check_at("audio", 100.10);  // 0.04 s: not
  EXPECT_EQ(messages(), "|Stutter in menu - 0.060000 seconds\n");
  EXPECT_STREQ(console_lines.lines[0], "Stutter in menu - 0.060000 seconds");
  EXPECT_EQ(console_lines.write_index, 1);
  EXPECT_DOUBLE_EQ(stutter_last_time, 100.10);
}

TEST_F(ConsoleLog, StutterCheckReadsPlatformClock) {
  stutter_threshold = 0.005;
  stutter_check("start");
  velk_sleep(0, 20000);
  stutter_check("sleep");
  EXPECT_EQ(console_lines.write_index, 1);
  EXPECT_EQ(std::string(console_lines.lines[0]).rfind("Stutter in sleep - 0.0", 0), 0u) << console_lines.lines[0];
}
