// The loading-screen steps: texts, log lines, the dots of repeated steps,
// and the slowest-gap record. No window is open here.
#include "game/loading.h"
#include "game/input_dispatch.h"
#include "core/core_fixture.h"
#include "core/loading.h"
#include "core/stream.h"
#include "platform/velk.h"
#include "terrain/terrain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(LoadingScreen, StatusLogsAndCutsStoredText) {
  fixture::tree dir;
  std::string log = dir.root + "/log.txt";
  setenv("VELK_LOGFILE", log.c_str(), 1);
  velk_log_restart();
  loading_forget();
  loading_status("Freeing file list");
  loading_status("");
  std::string long_step(100, 's');
  loading_status_reset(long_step.c_str());
  EXPECT_EQ(std::string(loading_current_step()), std::string(79, 's'));
  loading_done(long_step.c_str());
  EXPECT_EQ(std::string(loading_current_step()), std::string(64, 's') + "...done");
  velk_log_close();
  std::string text = fixture::read_file(log);
  EXPECT_NE(text.find("] Freeing file list\n"), std::string::npos) << text;
  EXPECT_NE(text.find("] " + long_step + "\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("] \n"), std::string::npos) << "an empty step is not logged";
  EXPECT_EQ(text.find("...done"), std::string::npos) << "loading_done does not log";
}

TEST(LoadingScreen, ProgressDotsAtMostEveryEighthSecond) {
  loading_forget();
  const char *expected[] = {"Scanning", "Scanning.", "Scanning..", "Scanning...", "Scanning"};
  for (const char *e : expected) {
    loading_progress("Scanning");
    EXPECT_STREQ(loading_current_step(), e);
    loading_progress("Scanning");  // too soon: nothing changes
    EXPECT_STREQ(loading_current_step(), e);
    velk_sleep(0, 130000);
  }
  // A new step starts its dots again after loading_status_reset.
  loading_status_reset("Loading terrain");
  velk_sleep(0, 130000);
  loading_progress("Loading terrain");
  EXPECT_STREQ(loading_current_step(), "Loading terrain");
}

TEST(LoadingScreen, LongestGapNamesTheStepThatWasShowing) {
  loading_forget();
  loading_show("first");  // the first frame ever ends no gap
  EXPECT_EQ(loading_longest_gap, 0.0);
  velk_sleep(0, 40000);
  loading_show("second");
  EXPECT_GE(loading_longest_gap, 0.035);
  EXPECT_LT(loading_longest_gap, 10.0);
  EXPECT_STREQ(loading_slowest_step, "first");
  double longest = loading_longest_gap;
  loading_show("third");  // a shorter gap keeps the record
  EXPECT_EQ(loading_longest_gap, longest);
  EXPECT_STREQ(loading_slowest_step, "first");
}

// The terrain's tile reader shows its step on the loading screen once the
// screen is started (the terrain library reaches it through its hooks).
TEST(LoadingScreen, TerrainStepsShowThroughTheHooks) {
  loading_screen_start();
  loading_status_reset("Somewhere else");
  velk_sleep(0, 130000);
  terrain_record *t = (terrain_record *)calloc(1, sizeof(terrain_record));
  ASSERT_NE(t, nullptr);
  const char text[] = "name packed\naddtile\n";
  stream *s = stream_open_memory(text, sizeof text - 1);
  tile_texture_names names = {};
  EXPECT_TRUE(tileinfo_read(t, s, nullptr, &names));
  stream_close(s);
  EXPECT_STREQ(loading_current_step(), "Loading tileinfo");
  tile_texture_names_free(&names);
  tile_tread_names_free(t);
  free(t);
  loading_set_busy_draw(nullptr);
}

// (After the tests that need the first loading frame of the run.)
TEST(LoadingScreen, EveryStepLetsGoOfHeldControls) {
  input_reset();
  // Throttle and Left held, the pointer dragging, when a load begins.
  driving_bindings[2].value = 1;
  driving_bindings[0].value = 1;
  left_button_held = 1;
  loading_show("Resetting...");
  for (int i = 0; i < DRIVING_BINDING_COUNT; i++)
    EXPECT_EQ(driving_bindings[i].value, 0) << i;
  EXPECT_EQ(left_button_held, 0);
  // The bindings stay on their controls.
  EXPECT_EQ(driving_bindings[2].control, INPUT_THROTTLE);
  EXPECT_EQ(driving_bindings[2].sign, 1);
}
