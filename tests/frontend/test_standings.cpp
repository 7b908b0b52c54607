// The series standings screen: the blocks, their order and every kind of
// cell from fixture series (its picture is with the other menu pictures).
#include "frontend/menu_series.h"
#include "series_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using standings_fixture::fixture_series;

TEST(Standings, CellTexts) {
  fixture_series one(2), two(2), three(2);
  one.add(1, {1, 0, 2}, {1, 0, 2});
  one.add(1, {0, 1, 2}, {0, 1, 2});
  two.add(0, {2, 0, 1});
  two.add(1, {0, 1, 2}, {1, 0, 2});
  three.add(0, {0, 1, 2});
  three.add(0, {1, 0, 2});
  three.add(1, {2, 1, 0}, {1, 0, 2});
  struct {
    fixture_series *f;
    int32_t done, event, entrant;
    const char *text;
  } cases[] = {
      // One moto a round: points and the place.
      {&one, 1, 0, 0, "5 (2)"},
      {&one, 1, 0, 1, "10 (1)"},
      {&one, 1, 0, 2, "3 (3)"},
      {&one, 1, 1, 0, "-"},
      {&one, 2, 1, 0, "10 (1)"},
      // Two motos: the first moto's position alone, then both.
      {&two, 0, 1, 0, "-"},
      {&two, 1, 1, 0, "- (3-)"},
      {&two, 1, 1, 2, "- (2-)"},
      {&two, 2, 1, 0, "5 (3-1)"},
      {&two, 2, 1, 1, "10 (1-2)"},
      // Three motos: nothing until the third.
      {&three, 1, 2, 0, "-"},
      {&three, 2, 2, 0, "-"},
      {&three, 3, 2, 0, "5 (1-2-3)"},
      {&three, 3, 2, 2, "3 (3-3-1)"},
  };
  for (auto c : cases) {
    c.f->s.events_done = c.done;
    EXPECT_EQ(c.f->cell(c.event, c.entrant), c.text) << c.done << " " << c.event << " " << c.entrant;
  }
}

TEST(Standings, RowsByTotalThenByTheLatestPlace) {
  fixture_series f(2);
  f.add(1, {0, 1, 2}, {0, 1, 2});  // 10, 5, 3
  f.add(1, {1, 0, 2}, {1, 0, 2});  // 5, 10, 3: level on 15
  f.s.events_done = 2;
  standings_block block;
  standings_block_build(&f.s, 0, &block);
  ASSERT_EQ(block.row_count, 3);
  EXPECT_EQ(block.rounds, 2);
  EXPECT_EQ(block.more, 0);
  int32_t order[] = {1, 0, 2}, totals[] = {15, 15, 6};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(block.rows[i].entrant, order[i]) << i;
    EXPECT_EQ(block.rows[i].total, totals[i]) << i;
  }
  // Before any event is run the rows keep the entrants' order.
  f.s.events_done = 0;
  standings_block_build(&f.s, 0, &block);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(block.rows[i].entrant, i);
    EXPECT_EQ(block.rows[i].total, 0);
  }
}

TEST(Standings, TheSecondBlockCountsThroughRoundSixteen) {
  fixture_series f(2);
  for (int r = 0; r < 8; r++)
    f.add(1, {0, 1, 2}, {0, 1, 2});     // competitor 0 leads on 80
  f.add(1, {1, 0, 2}, {1, 0, 2}, 20);   // round 9: 200 for competitor 1
  f.add(0, {0, 1, 2});                  // an event of no round
  f.s.events_done = 9;
  standings_block block;
  standings_block_build(&f.s, 0, &block);
  EXPECT_EQ(block.rounds, 8);
  EXPECT_EQ(block.round_numbers[7], 8);
  EXPECT_EQ(block.more, 1);
  EXPECT_EQ(block.rows[0].entrant, 0);
  EXPECT_EQ(block.rows[0].total, 80);
  standings_block_build(&f.s, 1, &block);
  EXPECT_EQ(block.rounds, 1);
  EXPECT_EQ(block.round_numbers[0], 9);
  EXPECT_EQ(block.scoring_events[0], 8);
  EXPECT_EQ(block.more, 0);
  EXPECT_EQ(block.rows[0].entrant, 1);
  EXPECT_EQ(block.rows[0].total, 40 + 200);
  EXPECT_EQ(block.rows[1].total, 80 + 100);
  EXPECT_EQ(f.cell(8, 1), "200 (1)");
}

TEST(Standings, BandNamesTheNextEventOrTheFinalStandings) {
  fixture_series f(3, "Spring Cup");
  char text[1100];
  standings_band_text(&f.s, text, sizeof text);
  EXPECT_STREQ(text, "Spring Cup Final Standings");
  standings_block block;
  standings_block_build(&f.s, 0, &block);
  EXPECT_EQ(block.rounds, 0);
  EXPECT_EQ(block.more, 0);
  ASSERT_EQ(block.row_count, 4);
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(block.rows[i].total, 0);
  f.add(1, {0, 1, 2, 3}, {0, 1, 2, 3});
  f.events[0].title = "Opening Round";
  standings_band_text(&f.s, text, sizeof text);
  EXPECT_STREQ(text, "Next Event: Opening Round");
  f.s.events_done = 1;
  standings_band_text(&f.s, text, sizeof text);
  EXPECT_STREQ(text, "Spring Cup Final Standings");
  // A title beyond 900 characters is cut there.
  std::string long_title(1000, 'x');
  f.s.title = long_title.c_str();
  standings_band_text(&f.s, text, sizeof text);
  EXPECT_EQ(strlen(text), 900 + strlen(" Final Standings"));
}

}  // namespace
