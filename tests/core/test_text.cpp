// Growable arrays, formatted text, interning, string tests and command-line
// option matching.
#include "core/mem.h"
#include "core/text.h"
#include "platform/velk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// These tests call the array, text, interning, option and vector helpers directly and compare the
// results with literal tables, or with a std::vector that receives the same edits. Arrays, buffers
// and cursors are local to a test. The intern table and the QZ_CHECK_ALLOC setting outlive the
// test that touches them, so a test added here cannot assume an empty table unless it resets it
// first. Memory taken from an array by detaching it has to be released by the test itself.
TEST(Array, GrowsByDoublingAndKeepsElements) {
  growable_array a;
  ASSERT_TRUE(arr_init(&a, (int32_t)sizeof(int)));
  EXPECT_EQ(a.capacity, 16);
  int expected_capacity[] = {16, 32, 64, 128};
  for (int i = 0; i < 100; i++) {
    ASSERT_TRUE(arr_append(&a, &i));
    // Growth happens when an append meets a full array, not when the last slot is filled: i = 15
    // still sees 16, and i = 16 sees 32.
    int power = i < 16 ? 0 : i < 32 ? 1 : i < 64 ? 2 : 3;
    EXPECT_EQ(a.capacity, expected_capacity[power]) << i;
  }
  for (int i = 0; i < 100; i++)
    EXPECT_EQ(((int *)a.data)[i], i);
  // A null element appends one zeroed slot, here index 100 of the 128 available.
  ASSERT_TRUE(arr_append(&a, nullptr));
  EXPECT_EQ(*(int *)arr_at(&a, 100), 0);
  arr_free(&a);
  EXPECT_EQ(a.data, nullptr);
  // A freed array starts again at 16 elements.
  int seven = 7;
  // arr_append takes no element size, so the freed array must still hold the one given to
  // arr_init.
  ASSERT_TRUE(arr_append(&a, &seven));
  EXPECT_EQ(a.capacity, 16);
  arr_free(&a);
}

TEST(Array, DetachTrimsToTheElements) {
  // Nothing here unsets this, so it stays on for tests that run later in the same process.
  setenv("QZ_CHECK_ALLOC", "1", 1);
  struct forty {
    char bytes[40];
  };
  growable_array a;
  ASSERT_TRUE(arr_init(&a, (int32_t)sizeof(forty)));
  for (int i = 0; i < 5; i++) {
    forty f;
    // Each element is filled with its own letter, so reading byte 39 below shows that whole
    // elements were copied at a stride of 40.
    memset(f.bytes, 'a' + i, sizeof f.bytes);
    ASSERT_TRUE(arr_append(&a, &f));
  }
  // Ownership of the block passes to the caller and the array is left empty. Five elements of 40
  // bytes fill 200 of the 640 bytes that 16 slots take.
  forty *block = (forty *)arr_detach(&a);
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.capacity, 0);
  EXPECT_EQ(a.count, 0);
  for (int i = 0; i < 5; i++)
    EXPECT_EQ(block[i].bytes[39], 'a' + i);
  // The one recorded block is the trimmed one: 200 bytes, wiped on free.
  EXPECT_EQ(mem_tracked_count(), 1);
  mem_free(block);
  EXPECT_EQ(mem_tracked_count(), 0);
}

TEST(Array, GrowthThatWouldOverflowFailsAndLeavesTheArray) {
  // Element sizes near the 32-bit limit make the doubled byte count huge:
  // the append must fail cleanly, never allocate a truncated block.
  growable_array a = {nullptr, INT32_MAX / 2 + 1, INT32_MAX / 2 + 1, 1 << 30};
  char element[1] = {1};
  EXPECT_FALSE(arr_append(&a, element));
  EXPECT_EQ(a.count, INT32_MAX / 2 + 1);
  EXPECT_EQ(a.data, nullptr);
  // An all-zero array has no element size, so the append is refused, unlike the one on a freed
  // array.
  growable_array b = {nullptr, 0, 0, 0};
  EXPECT_FALSE(arr_append(&b, element));
}

TEST(Array, InsertMovesTheTailUp) {
  growable_array a;
  ASSERT_TRUE(arr_init(&a, (int32_t)sizeof(int)));
  // Past the 16-element capacity, so the insert that fills it must grow.
  for (int i = 0; i < 16; i++)
    ASSERT_TRUE(arr_append(&a, &i));
  int v = 100;
  // Valid indexes run from 0 to the count inclusive. With 16 elements -1 and 17 are refused; the
  // inserts at 0 and 5 raise the count to 18, so index 18 then acts as an append.
  struct {
    int32_t index;
    int ok;
  } cases[] = {{-1, 0}, {17, 0}, {0, 1}, {5, 1}, {18, 1}};
  std::vector<int> expected;
  for (int i = 0; i < 16; i++)
    expected.push_back(i);
  for (const auto &c : cases) {
    EXPECT_EQ(arr_insert(&a, &v, c.index), c.ok) << c.index;
    if (c.ok)
      expected.insert(expected.begin() + c.index, v);
    // The value advances after refused inserts too, so the three stored values are 102, 103 and
    // 104, and a refused one would stand out.
    v++;
  }
  ASSERT_EQ(a.count, (int32_t)expected.size());
  for (int32_t i = 0; i < a.count; i++)
    EXPECT_EQ(((int *)a.data)[i], expected[(size_t)i]) << i;
  EXPECT_EQ(a.capacity, 32);
  // Slot 1 gets the zeroed element. Slot 2 held 1 before, so reading 0 there shows that the tail
  // moved up.
  ASSERT_TRUE(arr_insert(&a, nullptr, 1));
  EXPECT_EQ(((int *)a.data)[1], 0);
  EXPECT_EQ(((int *)a.data)[2], 0);  // the old element 1
  arr_free(&a);
  // An array that cannot grow is left as it was.
  growable_array full = {nullptr, INT32_MAX / 2 + 1, INT32_MAX / 2 + 1, 1 << 30};
  // The data pointer is null, so growth must be found impossible before the tail is moved.
  EXPECT_FALSE(arr_insert(&full, nullptr, 0));
  EXPECT_EQ(full.count, INT32_MAX / 2 + 1);
}

TEST(Text, FormatIsBoundedByTheBuffer) {
  char buf[8];
  EXPECT_EQ(string_format(buf, sizeof buf, "%d-%s", 12, "ab"), 5);
  EXPECT_STREQ(buf, "12-ab");
  // The result is the number of characters stored, 7 plus a terminator in 8 bytes, not the full
  // length of 17 that snprintf would return.
  EXPECT_EQ(string_format(buf, sizeof buf, "%s", "longer than eight"), 7);
  EXPECT_STREQ(buf, "longer ");
  int a = 0;
  char word[16];
  EXPECT_EQ(string_scan("17 km", "%d %15s", &a, word), 2);
  EXPECT_EQ(a, 17);
  EXPECT_STREQ(word, "km");
}

// A line from a file is quoted printable and short: its first 80 bytes,
// anything outside printable ASCII as \xNN.
TEST(Text, CopyPrintableStopsAtControlCharactersAndFits) {
  // The size counts the terminator, so 4 bytes hold "123". Bytes from 0x80 up are kept, while 0x7f
  // ends the copy like the control characters.
  struct {
    const char *text;
    size_t size;
    const char *expected;
  } cases[] = {
      {"35\r876", 8, "35"}, {"Joe\x01Moto", 16, "Joe"}, {"del\x7fx", 8, "del"},
      {"12345", 4, "123"},   {"caf\xc3\xa9", 8, "caf\xc3\xa9"}, {"", 4, ""},
  };
  for (const auto &c : cases) {
    char out[16];
    // With no zero byte in the buffer beforehand, the terminator has to come from the call, even
    // for empty text.
    memset(out, 'z', sizeof out);
    string_copy_printable(out, c.size, c.text);
    EXPECT_STREQ(out, c.expected) << c.text;
  }
}

TEST(Text, QuoteEscapesAndCuts) {
  // The limit counts source bytes, not output characters: 80 bytes of 0x01 become 320 characters,
  // so the buffer needs 321 with the terminator.
  struct quote_case {
    std::string text;
    int limit;
    std::string quoted;
  } cases[] = {
      {"plain [1 2 3] ~", 80, "plain [1 2 3] ~"},
      {"", 80, ""},
      {"tab\there\r\n", 80, "tab\\x09here\\x0d\\x0a"},
      {"\x1b[2J\x7f\x80\xff", 80, "\\x1b[2J\\x7f\\x80\\xff"},
      {std::string(200, 'a'), 80, std::string(80, 'a')},
      {std::string(200, '\x01'), 80, [] {
         std::string s;
         for (int i = 0; i < 80; i++) s += "\\x01";
         return s;
       }()},
      {"abcdefgh", 3, "abc"},
      {"abcdefgh", 500, "abcdefgh"},
  };
  for (const quote_case &c : cases) {
    char out[STRING_QUOTE_BYTES];
    EXPECT_EQ(string_quote(c.text.c_str(), out, c.limit), std::string(c.quoted)) << c.text;
  }
}

TEST(Text, EndsWithAndMatchWord) {
  // A suffix longer than the text fails, an empty suffix matches, and case matters.
  struct {
    const char *text, *suffix;
    int expected;
  } ends[] = {{"terrain.hf.gz", ".gz", 1}, {"gz", ".gz", 0}, {"anything", "", 1}, {"", "", 1}, {"a.GZ", ".gz", 0}};
  for (auto &c : ends)
    EXPECT_EQ(string_ends_with(c.text, c.suffix), c.expected) << c.text << " " << c.suffix;
  // Leading blanks are skipped, then the first word must match whole: "tracks" fails because a
  // letter follows "track".
  struct {
    const char *line, *word;
    int expected;
  } words[] = {{"  track more text", "track", 1}, {"tracks", "track", 0}, {"track", "track", 1},
               {"\ttrack\n", "track", 1},      {"trac", "track", 0},    {" x track", "track", 0}};
  for (auto &c : words)
    EXPECT_EQ(string_match_word(c.line, c.word), c.expected) << "'" << c.line << "'";
}

TEST(Text, InternGivesOneCopyPerText) {
  char first[] = "yz250f(2017)";
  char second[] = "yz250f(2017)";
  const char *a = string_intern(first);
  // Pointers are compared here, not text: the table keeps its own copy, so overwriting the
  // caller's buffer below cannot change it.
  EXPECT_NE(a, first);
  EXPECT_EQ(string_intern(second), a);
  first[0] = 'Y';
  EXPECT_STREQ(a, "yz250f(2017)");
  EXPECT_NE(string_intern(first), a);
  // Past the first 16 names the table has grown and still finds them all.
  char name[16];
  const char *kept[40];
  for (int i = 0; i < 40; i++) {
    snprintf(name, sizeof name, "n%d", i);
    kept[i] = string_intern(name);
  }
  for (int i = 0; i < 40; i++) {
    snprintf(name, sizeof name, "n%d", i);
    // The same pointer must come back, so growing the table may not move strings it has already
    // handed out.
    EXPECT_EQ(string_intern(name), kept[i]);
  }
}

TEST(Intern, ResetEmptiesTheTable) {
  // Puts an entry in the table even when this test runs alone.
  string_intern("before reset");
  ASSERT_GT(string_intern_count(), 0);
  string_intern_reset_for_tests();
  EXPECT_EQ(string_intern_count(), 0);
  // The table starts again and keeps one copy per text.
  const char *a = string_intern("after reset");
  EXPECT_STREQ(a, "after reset");
  EXPECT_EQ(string_intern("after reset"), a);
  EXPECT_EQ(string_intern_count(), 1);
  string_intern_reset_for_tests();
  EXPECT_EQ(string_intern_count(), 0);
}

TEST(CommandLine, TakeOptionAndFlag) {
  struct step {
    const char *name;
    int with_value;
    int result;
    const char *value;  // expected when result is 1 and with_value
    int remaining;      // after the call
  };
  // The steps of a case share one cursor, so each sees what the earlier ones consumed. "--width
  // 800" takes two arguments and "--width=800" one. A "--" met by args_take_option is consumed
  // with result 0, taking remaining from 3 to 2, and later calls then match nothing.
  struct {
    std::vector<const char *> args;
    std::vector<step> steps;
  } cases[] = {
      {{"--width", "800"}, {{"--width", 1, 1, "800", 0}}},
      {{"--width=800", "x"}, {{"--width", 1, 1, "800", 1}}},
      {{"--width"}, {{"--width", 1, 1, nullptr, 0}}},
      {{"--widthx"}, {{"--width", 1, 0, nullptr, 1}}},
      {{"--", "--width", "800"}, {{"--width", 1, 0, nullptr, 2}, {"--width", 1, 0, nullptr, 2}, {"--width", 0, 0, nullptr, 2}}},
      {{"--nosound", "--nosound=1"}, {{"--nosound", 0, 1, nullptr, 1}, {"--nosound", 0, 0, nullptr, 1}}},
      {{"--", "x"}, {{"--", 0, 1, nullptr, 1}}},  // "--" is an ordinary flag to args_take_flag
      {{}, {{"--width", 1, 0, nullptr, 0}, {"--nosound", 0, 0, nullptr, 0}}},
  };
  int n = 0;
  for (auto &c : cases) {
    std::vector<char *> argv;
    for (const char *a : c.args)
      argv.push_back((char *)a);
    // For the empty case remaining is 0 and data() may be null, so the pointer must not be read.
    arg_cursor cursor = {(int32_t)argv.size(), argv.data(), 0};
    for (auto &s : c.steps) {
      // A matched option with no value must overwrite this with null, which tells it apart from an
      // output never written.
      const char *value = "untouched";
      int r = s.with_value ? args_take_option(&cursor, s.name, &value) : args_take_flag(&cursor, s.name);
      EXPECT_EQ(r, s.result) << "case " << n << " " << s.name;
      if (r && s.with_value) {
        if (s.value)
          EXPECT_STREQ(value, s.value) << "case " << n;
        else
          EXPECT_EQ(value, nullptr) << "case " << n;
      }
      EXPECT_EQ(cursor.remaining, s.remaining) << "case " << n << " " << s.name;
    }
    n++;
  }
}

TEST(Text, NormaliseGivesUnitLength) {
  float v[3] = {3.0f, 0.0f, 4.0f};
  vec3_normalize(v);
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  EXPECT_FLOAT_EQ(v[2], 0.8f);
  // The length is only 0.003, so a small vector must still be scaled up and not be taken for zero.
  float w[3] = {1e-3f, -2e-3f, 2e-3f};
  vec3_normalize(w);
  EXPECT_NEAR(std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]), 1.0, 1e-6);
}

TEST(Text, SleepSecondsSplitsTheFraction) {
  // 0.06 s is 0 seconds and 60000 microseconds: a wrong split would sleep
  // for 60 microseconds, or a whole second.
  int64_t start = velk_time_ms();
  sleep_seconds(0.06);
  int64_t slept = velk_time_ms() - start;
  // One millisecond of slack covers the clock's rounding; the upper bound allows a late wake but
  // stays under a full second.
  EXPECT_GE(slept, 59);
  EXPECT_LT(slept, 900);
}
