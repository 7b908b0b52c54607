// The computer riders' table and the legacy model ids: every rider
// numbered 20 to 99 once, on a model of the table, with a personality the
// driving knows; every engine class ridden; old ids lead to models that
// exist.
#include "bike/bike_info.h"
#include "bike/computer_riders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

TEST(ComputerRiders, EightyRidersOnTableModelsWithKnownPersonalities) {
  std::set<std::string> numbers;
  std::map<std::string, int> classes;
  for (int i = 0; i < COMPUTER_RIDER_ENTRIES; i++) {
    const computer_rider_entry &e = computer_rider_table[i];
    EXPECT_EQ(std::string(e.number), std::to_string(20 + i));
    numbers.insert(e.number);
    const bike_info *info = bike_info_lookup(e.model);
    ASSERT_NE(info, nullptr) << e.model;
    classes[info->engine_class]++;
    const std::string p = e.personality;
    EXPECT_TRUE(p == "orrin" || p == "halden" || p == "ferro") << p;
  }
  EXPECT_EQ(numbers.size(), 80u);
  for (const char *c : {"125", "250", "250f", "450f"})
    EXPECT_GE(classes[c], 10) << c;
}

TEST(ComputerRiders, LegacyIdsLeadToCurrentModels) {
  for (const auto &pair : legacy_bike_ids) {
    EXPECT_EQ(bike_info_lookup(pair[0]), nullptr) << pair[0];
    EXPECT_STREQ(bike_info_current_id(pair[0]), pair[1]);
    EXPECT_NE(bike_info_lookup(pair[1]), nullptr) << pair[1];
  }
  EXPECT_STREQ(bike_info_current_id("cr125"), "cr125");
  EXPECT_STREQ(bike_info_current_id("yz250f(2008)"), "yz250f(2008)");
  EXPECT_EQ(bike_info_current_id(nullptr), nullptr);
}
