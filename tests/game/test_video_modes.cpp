// The video-mode list: the two fixed entries, then the display modes of
// the first mode's colour depth in the platform's order.
#include "state/settings.h"
#include "game/video_modes.h"
#include "platform/velk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

static std::vector<std::string> names() {
  std::vector<std::string> out;
  for (int i = 0; i < video_mode_count; i++)
    out.push_back(video_mode_names[i]);
  return out;
}

TEST(VideoModes, FixedEntriesThenModesOfTheFirstDepth) {
  const velk_display_mode modes[] = {
      {1920, 1080, 32}, {1280, 1024, 32}, {1280, 1024, 16}, {800, 600, 32}, {640, 480, 8}, {0, 0, 0}};
  video_mode_list_build(modes);
  EXPECT_EQ(names(), (std::vector<std::string>{"Default Fullscreen", "Windowed", "1920x1080", "1280x1024", "800x600"}));
  EXPECT_EQ(video_mode_sizes[0][0], 0);
  EXPECT_EQ(video_mode_sizes[1][1], 0);
  EXPECT_EQ(video_mode_sizes[4][0], 800);
  EXPECT_EQ(video_mode_sizes[4][1], 600);
  // The list backs the Video Mode setting, chosen by name.
  EXPECT_EQ(setting_video_mode.count, 5);
  EXPECT_TRUE(widget_choice_select(&setting_video_mode, "1280x1024"));
  EXPECT_EQ(setting_video_mode.index, 3);
  EXPECT_FALSE(widget_choice_select(&setting_video_mode, "1280x1024x16"));

  // No modes listed: only the two fixed entries, and a choice past the end
  // falls back to the desktop mode.
  video_mode_list_build(nullptr);
  EXPECT_EQ(names(), (std::vector<std::string>{"Default Fullscreen", "Windowed"}));
  EXPECT_EQ(setting_video_mode.index, VIDEO_MODE_FULLSCREEN);
  video_mode_list_free();
  EXPECT_EQ(setting_video_mode.count, 0);
  EXPECT_EQ(setting_video_mode.names, nullptr);
}
