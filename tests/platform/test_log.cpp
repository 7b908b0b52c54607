// The log's set-up rules, prefix and options parsing.
#include "platform/velk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

// Runs the log, last error, options, aliases and interned strings through the public velk calls. A
// log test names a file in a fresh directory, through the environment or the first message, writes
// messages, closes the log and then compares the file read back. Environment variables and the
// log's state belong to the process, so what one test leaves is seen by the next until it is set
// again. The restart must therefore come before a test's first message, and the close before the
// file is read.
static std::string temp_path(const char *name) {
  char dir[] = "/tmp/torvale-log-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so dir has to be a writable array. The directory
  // is new on each call, so the file inside it cannot exist yet.
  EXPECT_NE(mkdtemp(dir), nullptr);
  return std::string(dir) + "/" + name;
}

static std::string slurp(const std::string &path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Each line's text after its "[h:mm:ss.hh] " prefix.
static std::string strip_prefixes(const std::string &log) {
  std::string out;
  size_t at = 0;
  while (at < log.size()) {
    EXPECT_EQ(log[at], '[') << log.substr(at, 40);
    size_t close = log.find("] ", at);
    EXPECT_NE(close, std::string::npos);
    size_t nl = log.find('\n', close);
    // A last line without a line feed ends at the last character, which makes at equal to the
    // log's size and ends the loop.
    if (nl == std::string::npos)
      nl = log.size() - 1;
    // The length includes the line feed. For "[0:00:01.23] hi\n" close is 11 and nl is 15, so 3
    // characters are taken from position 13: "hi\n".
    out += log.substr(close + 2, nl + 1 - (close + 2));
    at = nl + 1;
  }
  return out;
}

// Each test sets the log up as the first messages of a run do, whatever
// an earlier test in this process opened or closed.
class Log : public ::testing::Test {
 protected:
  void SetUp() override { velk_log_restart(); }
};

TEST_F(Log, NoLogfileAnywhereDropsEverything) {
  unsetenv("VELK_LOGFILE");
  std::string path = temp_path("never.txt");
  velk_log("plain first message\n");
  velk_log("VELK_LOGFILE=%s", path.c_str());  // too late: set-up happens once
  velk_log("later\n");
  // The directory was new and empty, so a missing file shows that the second message did not open
  // a log.
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(Log, FirstMessageNamesTheFileAndIsNotWritten) {
  // A value left in the environment would win over the first message, so it has to go before the
  // log is set up.
  unsetenv("VELK_LOGFILE");
  unsetenv("VELK_LOGFILE_FLAGS");
  std::string path = temp_path("lastlog.txt");
  std::string first = "VELK_LOGFILE=" + path;
  velk_log("%s", first.c_str());
  velk_log("hello %d\n", 42);
  // The leading byte 0x13 keeps this message out of the file, as the expected text below shows.
  // The escape stops at the h, which is no hex digit.
  velk_log("\x13hidden\n");
  velk_log_close();
  EXPECT_EQ(strip_prefixes(slurp(path)), "Logfile \"" + path + "\" opened\nVELK 0.31\nhello 42\n");
}

TEST_F(Log, EnvironmentWinsOverFirstMessage) {
  std::string env_path = temp_path("env.txt");
  std::string msg_path = temp_path("msg.txt");
  setenv("VELK_LOGFILE", env_path.c_str(), 1);
  unsetenv("VELK_LOGFILE_FLAGS");
  velk_log("VELK_LOGFILE=%s", msg_path.c_str());
  velk_log("x\n");
  velk_log_close();
  EXPECT_NE(access(msg_path.c_str(), F_OK), 0);
  std::string text = strip_prefixes(slurp(env_path));
  // The first message stays out of the file even when the environment has already chosen the log.
  EXPECT_EQ(text.find("VELK_LOGFILE="), std::string::npos);
  EXPECT_NE(text.find("x\n"), std::string::npos);
}

// One way of opening a log over an existing file. The prefix goes directly in front of the path in
// VELK_LOGFILE, and appends tells whether the old contents must survive.
struct path_case {
  const char *prefix;
  const char *flags;  // VELK_LOGFILE_FLAGS, or null
  bool appends;
};

class LogPaths : public ::testing::TestWithParam<path_case> {
 protected:
  void SetUp() override { velk_log_restart(); }
};

TEST_P(LogPaths, PrefixAndFlagsChooseTheMode) {
  const path_case &c = GetParam();
  std::string path = temp_path("mode.txt");
  {
    // The inner block closes this stream, so the old text is in the file before the log opens it.
    std::ofstream f(path);
    f << "OLD\n";
  }
  setenv("VELK_LOGFILE", (std::string(c.prefix) + path).c_str(), 1);
  if (c.flags)
    setenv("VELK_LOGFILE_FLAGS", c.flags, 1);
  else
    unsetenv("VELK_LOGFILE_FLAGS");
  velk_log("new\n");
  velk_log_close();
  std::string text = slurp(path);
  // rfind with position 0 can match only at the start, so this asks whether the text begins with
  // the old line.
  EXPECT_EQ(text.rfind("OLD\n", 0) == 0, c.appends) << text;
  // The path in the first line has its ">" characters removed.
  EXPECT_NE(text.find("Logfile \"" + path + "\" opened"), std::string::npos) << text;
}

// With no prefix and no flags the file is replaced. The flags win over the prefix: "a" appends
// without any prefix, and "w" replaces despite ">>".
INSTANTIATE_TEST_SUITE_P(Modes, LogPaths,
                         ::testing::Values(path_case{">>", nullptr, true}, path_case{">", nullptr, false},
                                           path_case{"", nullptr, false}, path_case{"", "a", true},
                                           path_case{">>", "w", false}),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

TEST_F(Log, PrefixFormat) {
  std::string path = temp_path("prefix.txt");
  setenv("VELK_LOGFILE", path.c_str(), 1);
  unsetenv("VELK_LOGFILE_FLAGS");
  velk_log("a");
  velk_log("b\n");  // every call has its own prefix, even mid-line
  velk_log_close();
  std::string text = slurp(path);
  int32_t s, u;
  velk_time_now(&s, &u);
  char hours[32];
  // Only the hour is matched, since the minutes may have moved on since the messages. At 7300
  // seconds the text sought is "[2:".
  snprintf(hours, sizeof hours, "[%d:", (int)(s / 3600));
  // Four prefixes: the two set-up lines and the two messages.
  size_t count = 0;
  for (size_t at = text.find(hours); at != std::string::npos; at = text.find(hours, at + 1))
    count++;
  EXPECT_EQ(count, 4u) << text;
  unsigned h, m, sec, hund;
  char tail[8];
  // %1c does not skip white space, so it catches the space after the bracket. It adds no
  // terminator, which is why only tail[0] is looked at.
  ASSERT_EQ(sscanf(text.c_str(), "[%u:%2u:%2u.%2u]%1c", &h, &m, &sec, &hund, tail), 5);
  EXPECT_LT(m, 60u);
  EXPECT_LT(sec, 60u);
  EXPECT_EQ(tail[0], ' ');
  EXPECT_NE(text.find("] a["), std::string::npos) << text;
}

// Messages around and far past the formatting buffer (8192 bytes) arrive
// whole with their line feed, so the next message starts its own line.
TEST_F(Log, LongMessagesAreWrittenWhole) {
  std::string path = temp_path("long.txt");
  setenv("VELK_LOGFILE", path.c_str(), 1);
  unsetenv("VELK_LOGFILE_FLAGS");
  // The line feed and terminator count too: 8190 letters need exactly 8192 bytes, and 8191 are the
  // first that do not fit.
  const size_t lengths[] = {8190, 8191, 8192, 8193, 100000};
  std::string want = "Logfile \"" + path + "\" opened\nVELK 0.31\n";
  for (size_t n : lengths) {
    std::string body;
    // The letters step by 7 through the alphabet, so a lost or shifted piece shows up as a
    // mismatch. For 8190 the body starts "aho".
    for (size_t i = 0; i < n; i++)
      body += (char)('a' + (i * 7 + n) % 26);
    velk_log("%s\n", body.c_str());
    velk_log("after %zu\n", n);
    want += body + "\nafter " + std::to_string(n) + "\n";
  }
  velk_log_close();
  std::string got = strip_prefixes(slurp(path));
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want) << "the log differs from the messages";
}

TEST_F(Log, ErrorKeepsACopy) {
  // This holds only while no earlier error is still kept.
  EXPECT_STREQ(velk_last_error(), "Unknown");
  char buf[32] = "Can't create window!";
  velk_error(buf);
  // Changing the caller's buffer afterwards shows that the stored text does not point into it.
  buf[0] = 'X';
  EXPECT_STREQ(velk_last_error(), "Can't create window!");
}

// One option string and one lookup in it. def is the caller's default, and complains tells whether
// the log must name the option as having an unrecognized setting.
struct option_case {
  const char *text;
  const char *name;
  bool is_bool;
  int def;
  int expect;
  bool complains;
};

class Options : public ::testing::TestWithParam<option_case> {};

TEST_P(Options, ReadAsDocumented) {
  const option_case &c = GetParam();
  std::string path = temp_path("opt.txt");
  setenv("VELK_LOGFILE", path.c_str(), 1);
  setenv("VELK_OPTIONS", c.text, 1);
  // The rows share one process, so log and options both start over after the variables change and
  // before the lookup.
  velk_log_restart();
  velk_options_reset();
  int got = c.is_bool ? velk_option_bool(c.name, c.def) : velk_option_int(c.name, c.def);
  EXPECT_EQ(got, c.expect);
  velk_log_close();
  std::string log = slurp(path);
  std::string complaint = std::string("unrecognized setting for ") + c.name + "\n";
  EXPECT_EQ(log.find(complaint) != std::string::npos, c.complains) << log;
}

// Names and words match by exact case, and the first of repeated entries wins. A missing option
// gives the default silently, while an unusable value gives it with a complaint. Numbers may have
// leading white space and a sign and end at the first other character, so " -4x" reads as -4.
INSTANTIATE_TEST_SUITE_P(
    Table, Options,
    ::testing::Values(option_case{"[threaded:on]", "threaded", true, 0, 1, false},
                      option_case{"[threaded:yes]", "threaded", true, 0, 1, false},
                      option_case{"[threaded:On]", "threaded", true, 0, 0, true},
                      option_case{"[threaded:off]", "threaded", true, 1, 0, false},
                      option_case{"[threaded:no ]", "threaded", true, 1, 1, true},
                      option_case{"", "threaded", true, 1, 1, false},
                      option_case{"[xinput:off][threaded:yes][threaded:no]", "threaded", true, 0, 1, false},
                      option_case{"[sound-rate:44100]", "sound-rate", false, 22050, 44100, false},
                      option_case{"[sound-rate:]", "sound-rate", false, 22050, 22050, true},
                      option_case{"[glmajor: -4x]", "glmajor", false, 3, -4, false},
                      option_case{"[glmajor:4]", "glminor", false, 1, 1, false},
                      // Past the int range a value holds at its end instead of
                      // wrapping into a plausible one (2^32 + 22050).
                      option_case{"[sound-rate:4294989346]", "sound-rate", false, 22050, 2147483647, false},
                      option_case{"[sound-rate:-99999999999]", "sound-rate", false, 22050, -2147483647 - 1, false},
                      option_case{"[sound-rate:\n+7]", "sound-rate", false, 22050, 7, false},
                      option_case{"[Glmajor:4]", "glmajor", false, 3, 3, false}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

// Names no window aliases (a window made earlier in this process has
// aliased "mouse-x" and "cursor-x" already).
TEST(Names, AliasesKeepTheFirstAndResolveOneStep) {
  std::string path = temp_path("alias.txt");
  setenv("VELK_LOGFILE", path.c_str(), 1);
  velk_log_restart();
  EXPECT_EQ(velk_alias("names-x", "names-y"), 1);
  EXPECT_EQ(velk_alias("names-x", "other"), 0);
  EXPECT_EQ(velk_alias("names-y", "deeper"), 1);
  // names-y itself leads on to "deeper" by now, yet the lookup stops after one step.
  EXPECT_STREQ(velk_resolve_alias("names-x"), "names-y");
  const char *plain = "unaliased";
  // This compares pointers, not text: a name without an alias comes back as the caller's own
  // pointer.
  EXPECT_EQ(velk_resolve_alias(plain), plain);
  velk_log_close();
  EXPECT_NE(slurp(path).find("Second alias for 'names-x' ('other') ignored\n"), std::string::npos);
}

TEST(Names, InternGivesOnePointerPerText) {
  // Two arrays have two addresses, so equal results can only come from equal text.
  char a[] = "Throttle", b[] = "Throttle";
  const char *p = velk_intern(a);
  EXPECT_EQ(p, velk_intern(b));
  EXPECT_NE(p, (const char *)a);
  EXPECT_NE(velk_intern("Brake"), p);
  EXPECT_STREQ(p, "Throttle");
  EXPECT_EQ(velk_intern("Brake"), velk_intern("Brake"));
}
