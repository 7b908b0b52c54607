// The bike table generator: the same source gives the same table the
// build compiled, and a broken source is refused with the line and the
// fault named, writing no table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// An unreadable file answers a marker text, so a table that was never written can be told from an
// empty one. Binary mode keeps the bytes as they are for the comparisons.
std::string read_text(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  if (!f)
    return "<missing>";
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The stream is flushed and closed on return, so the generator started afterwards reads the whole
// text.
void write_text(const std::string &path, const std::string &text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

const std::string source_path = TORVALE_SOURCE_DIR "/data/bikes.txt";
const std::string tool = TORVALE_BUILD_DIR "/tools/bike_tablegen";

// Runs the generator on a source text; answers its exit status and sets
// the table it wrote (or "<missing>") and its messages.
int run(const std::string &source, std::string *table, std::string *messages) {
  // The process id keeps test programs running side by side out of each other's files. Calls
  // within one process share the same names and must not overlap.
  std::string base = "/tmp/torvale_tablegen_" + std::to_string(getpid());
  write_text(base + ".txt", source);
  // A table left from before would otherwise be read back as this run's output and hide a refusal.
  remove((base + ".inc").c_str());
  std::string cmd = tool + " " + base + ".txt " + base + ".inc 2> " + base + ".err";
  // Only zero or non-zero is meaningful to the callers: system() answers a wait status, in which
  // the exit code is encoded.
  int status = system(cmd.c_str());
  *table = read_text(base + ".inc");
  *messages = read_text(base + ".err");
  for (const char *end : {".txt", ".inc", ".err"})
    remove((base + end).c_str());
  return status;
}

// Works on its own copy, so the caller's good source can be reused for the next case. Only the
// first match changes. A text that is not found fails the test, since the source would otherwise
// go through unbroken.
std::string replaced(std::string text, const std::string &what, const std::string &with) {
  size_t at = text.find(what);
  EXPECT_NE(at, std::string::npos) << what;
  if (at != std::string::npos)
    text.replace(at, what.size(), with);
  return text;
}

}  // namespace

TEST(BikeTableGenerator, SameSourceGivesTheCompiledTable) {
  std::string table, messages;
  ASSERT_EQ(run(read_text(source_path), &table, &messages), 0) << messages;
  // The comparison is byte for byte, so even a change of layout in the output shows up.
  EXPECT_EQ(table, read_text(TORVALE_BUILD_DIR "/generated/bike_table.inc"));
  EXPECT_EQ(messages, "");
}

TEST(BikeTableGenerator, BrokenSourcesAreRefused) {
  const std::string good = read_text(source_path);
  ASSERT_NE(good, "<missing>");
  // Each source has one fault, chosen so that the expected check is the one that reports it.
  // Renaming rs50yz to rs50rm keeps the count at 80, so the repeated id is reported and not the
  // count. In 3.6x a valid start is not enough, and anchors at 0 and 0 fail because equal speeds
  // do not rise.
  struct broken_case {
    const char *what;
    std::string source;
    const char *message;
  } cases[] = {
      {"a model missing", replaced(good, "model rs50yz            50     yz125          year=2012\n", ""),
       "holds 79 models, the table 80"},
      {"a model twice", good + "model cr125 125 cr125 year=2007\n", "holds 81 models"},
      {"a repeated id among 80", replaced(good, "model rs50yz ", "model rs50rm "), "model 'rs50rm' listed twice"},
      {"too many numbers", replaced(good, "class 125 frame_mass 3.65375", "class 125 frame_mass 3.65375 1"),
       "frame_mass needs 1 numbers, not 2"},
      {"not a number", replaced(good, "class 125 frame_mass 3.65375", "class 125 frame_mass 3.6x"),
       "'3.6x' is not a number"},
      {"unknown class", replaced(good, "model kx125             125 ", "model kx125             126 "),
       "unknown class '126'"},
      {"two reference rows in a class", replaced(good, "kx125          year=2008", "kx125 year=2008 exact"),
       "second exact model of class 125"},
      {"a value missing", replaced(good, "class 50 rider_mass 4.6875\n", ""), "rs50cr has no value for rider_mass"},
      {"anchors out of order", replaced(good, "0:12 1000:13.5", "0:12 0:13.5"), "anchors must rise in rpm"},
      {"an id too long", replaced(good, "model 125sx ", "model a-very-long-name-125 "),
       "model id longer than 15 characters"},
      {"no year", replaced(good, "kx125          year=2008", "kx125"), "model without a year"},
      {"unknown field", good + "shared wheelie_factor 3\n", "unknown number field 'wheelie_factor'"},
      {"unknown option", replaced(good, "texture=yz250f_se", "colour=blue"), "unknown model option 'colour=blue'"},
  };
  for (const broken_case &c : cases) {
    std::string table, messages;
    EXPECT_NE(run(c.source, &table, &messages), 0) << c.what;
    // A substring search leaves the path and line number in front of the message free to vary.
    EXPECT_NE(messages.find(c.message), std::string::npos) << c.what << ": " << messages;
    EXPECT_EQ(table, "<missing>") << c.what;
  }
  // A fault in a value line names its line.
  std::string table, messages;
  run(replaced(good, "class 125 frame_mass 3.65375", "class 125 frame_mass oops"), &table, &messages);
  std::string before = good.substr(0, good.find("class 125 frame_mass 3.65375"));
  int line = 1;
  for (char c : before)
    line += c == '\n';
  // The match starts at the file's extension, so the temporary name with its process id need not
  // be rebuilt here.
  EXPECT_NE(messages.find(".txt:" + std::to_string(line) + ": 'oops'"), std::string::npos) << messages;
}
