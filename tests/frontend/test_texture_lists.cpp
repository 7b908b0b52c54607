// Texture choice lists from file names, the bike-graphics prefixes by
// model, and the switch toggles' messages.
#include "bike/bike_info.h"
#include "core/console.h"
#include "frontend/texture_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Parallel arrays filled by texture_choice_list_build_from: entry i of files and entry i of names
// describe the same choice. Both start zeroed, and the destructor frees them even when a failed
// ASSERT leaves the test early.
struct list_pair {
  growable_array files = {}, names = {};
  ~list_pair() {
    arr_free(&files);
    arr_free(&names);
  }
  int count() const { return names.count; }
  // The elements are themselves pointers, so the element address is dereferenced once; the result
  // can be null, as for entry 0.
  const char *file(int i) { return *(const char **)arr_at(&files, i); }
  const char *name(int i) { return *(const char **)arr_at(&names, i); }
};

const char *newest_message() {
  // The newest line sits one slot behind write_index. Adding the count first keeps the index from
  // going negative: write_index 0 gives CONSOLE_LINE_COUNT - 1.
  int i = (console_lines.write_index + CONSOLE_LINE_COUNT - 1) % CONSOLE_LINE_COUNT;
  return console_lines.lines[i];
}

}  // namespace

TEST(TextureLists, OneEntryPerPlainTextureOfThePrefix) {
  // Only bikes/rider_body-blue.png qualifies: the capital R, the _norm and _spec suffixes, the
  // .jpg, the missing dash and the other part each rule a name out.
  const char *index[] = {"Rider_body-red.png",       "bikes/rider_body-blue.png", "bikes/rider_body-blue_norm.png",
                         "bikes/rider_body-blue_spec.png", "rider_body-blue.jpg", "rider_body.png",
                         "rider_head-blue.png",      nullptr};
  list_pair l;
  texture_choice_list_build_from(&l.files, &l.names, "rider_body-", index);
  ASSERT_EQ(l.count(), 2);
  EXPECT_EQ(l.files.count, 2);
  EXPECT_EQ(l.file(0), nullptr);
  EXPECT_STREQ(l.name(0), "default");
  EXPECT_STREQ(l.name(1), "blue");
  EXPECT_STREQ(l.file(1), "@bikes/rider_body-blue.png");
  // Compares pointers, not text.
  EXPECT_EQ(l.name(1), string_intern("blue"));  // interned
  // Built again, the old entries go.
  const char *none[] = {"wheels.png", nullptr};
  texture_choice_list_build_from(&l.files, &l.names, "rider_body-", none);
  ASSERT_EQ(l.count(), 1);
  EXPECT_STREQ(l.name(0), "default");
  // Many entries: the arrays grow past their first 16.
  std::vector<std::string> many;
  for (int i = 0; i < 40; i++)
    many.push_back("wheels-" + std::to_string(100 + i) + ".png");
  // Pointers are taken only once many is complete, because its growth could move the strings and
  // leave them dangling.
  std::vector<const char *> many_names;
  for (const std::string &s : many)
    many_names.push_back(s.c_str());
  many_names.push_back(nullptr);
  texture_choice_list_build_from(&l.files, &l.names, "wheels-", many_names.data());
  ASSERT_EQ(l.count(), 41);
  // Entry 0 is the default, so i = 39 lands at index 40 as 100 + 39.
  EXPECT_STREQ(l.name(40), "139");
  EXPECT_STREQ(l.file(40), "@wheels-139.png");
}

TEST(TextureLists, BikePrefixesFollowTheModelTable) {
  EXPECT_STREQ(bike_texture_prefix("rs50yz"), "yz125-");
  EXPECT_STREQ(bike_texture_prefix("yz250f(2017)"), "yz250fv2014-");
  EXPECT_STREQ(bike_texture_prefix("yz250f_se(2006)"), "yz250f_se-");
  EXPECT_STREQ(bike_texture_prefix("450sxf(2018)"), "450sxfv2016-");
  // An unknown model gives an empty string, not null.
  EXPECT_STREQ(bike_texture_prefix("no such bike"), "");
  // Every model of the bike table has one.
  for (int i = 0; i < BIKE_INFO_COUNT; i++)
    EXPECT_TRUE(string_ends_with(bike_texture_prefix(bike_info_table[i].id), "-")) << bike_info_table[i].id;
  const char *index[] = {"yz125-blue.png", "yz125-white.png", "yz125.png", "cr125-red.png", nullptr};
  list_pair l;
  texture_choice_list_build_from(&l.files, &l.names, bike_texture_prefix("rs50yz"), index);
  ASSERT_EQ(l.count(), 3);
  EXPECT_STREQ(l.name(1), "blue");
  EXPECT_STREQ(l.name(2), "white");
}

TEST(TextureLists, ToggleReportsTheNewState) {
  // Any nonzero flag counts as on, so 5 goes to 0.
  struct toggle_case {
    int32_t before, after;
    const char *message;
  } cases[] = {
      {0, 1, "Spy mode ON"},
      {5, 0, "Spy mode OFF"},
      {1, 0, "Spy mode OFF"},
  };
  for (const toggle_case &c : cases) {
    int32_t flag = c.before;
    toggle_with_message("Spy mode", &flag);
    EXPECT_EQ(flag, c.after);
    EXPECT_STREQ(newest_message(), c.message);
  }
  int32_t flag = 0;
  toggle_with_message(std::string(100, 'a').c_str(), &flag);
  // The label is cut to 60 characters, yet the state after it stays whole.
  EXPECT_EQ(std::string(newest_message()), std::string(60, 'a') + " ON");
}
