// The stock part-shape digest: the shapes the data builder made pass, a
// shape that differs from them (a loose file in the user folder shadows
// the archive's) fails, and so does a digest of the wrong length.
#include "core/file_index.h"
#include "core/paths.h"
#include "state/game_state.h"
#include "game/stock_shapes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

class StockShapes : public ::testing::Test {
 protected:
  std::string user;
  void SetUp() override {
    user = "/tmp/torvale_stock_shapes_" + std::to_string(getpid());
    std::filesystem::create_directories(user + "/Torvale");
    setenv("XDG_DATA_HOME", user.c_str(), 1);
    setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
    index();
  }
  void TearDown() override {
    file_index_free();
    search_folders_free();
    std::error_code error;
    std::filesystem::remove_all(user, error);
    stock_shapes_ok = 1;
  }
  void index() {
    file_index_free();
    search_folders_free();
    file_index_build();
  }
};

TEST_F(StockShapes, TheBuiltShapesPassAndAChangedOneFails) {
  char hex[41];
  stock_shapes_digest(hex);
  EXPECT_EQ(strlen(hex), 40u);
  stock_shapes_ok = 0;
  stock_shapes_check();
  EXPECT_EQ(stock_shapes_ok, 1) << hex;

  std::ofstream(user + "/Torvale/generic_rider.shp") << "1\n0 0 0 0.5\n";
  index();
  ASSERT_TRUE(file_index_has("generic_rider.shp"));
  char changed[41];
  stock_shapes_digest(changed);
  EXPECT_STRNE(changed, hex);
  stock_shapes_check();
  EXPECT_EQ(stock_shapes_ok, 0);
}

TEST_F(StockShapes, OnlyWholeAcceptedDigestsCount) {
  char hex[41];
  stock_shapes_digest(hex);
  const std::string good = hex;
  EXPECT_EQ(stock_shapes_accepted(good.c_str()), 1);
  for (const std::string &bad : {good.substr(0, 39), good + "0", std::string(40, '0'), std::string()})
    EXPECT_EQ(stock_shapes_accepted(bad.c_str()), 0) << bad;
  EXPECT_EQ(stock_shapes_accepted(nullptr), 0);
}

}  // namespace
