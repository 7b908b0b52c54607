// Each track shows its own map: "map.png" is loaded by its track-relative
// name, so a second track does not get the first one's cached texture.
#include "game/game_gl_fixture.h"
#include "game/track_list.h"
#include "render/tex.h"

TEST_F(GameWindowGL, EachTrackLoadsItsOwnMap) {
  // Two tracks whose maps differ, one without a map.
  const uint8_t red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
  fixture::make_dirs(dir.user + "east");
  fixture::make_dirs(dir.user + "west");
  fixture::make_dirs(dir.user + "bare");
  ASSERT_TRUE(img_write_png_rgb((dir.user + "east/map.png").c_str(), red, 1, 1));
  ASSERT_TRUE(img_write_png_rgb((dir.user + "west/map.png").c_str(), blue, 1, 1));
  ASSERT_NE(file_index_build(), nullptr);
  GLuint east = track_map_texture("east"), west = track_map_texture("west");
  EXPECT_NE(east, 0u);
  EXPECT_NE(west, 0u);
  EXPECT_NE(east, west);
  EXPECT_EQ(track_map_texture("east"), east);
  EXPECT_EQ(track_map_texture("bare"), 0u);
  EXPECT_EQ(tex_find("@east/map.png"), east);
  EXPECT_EQ(tex_find("@west/map.png"), west);
  tex_flush(1);
}
