// Scripts load textures only through "@" names: the same image reached by
// its full path, or by a step out of the search folders, is refused before
// the loader sees it.
#include "game/game_gl_fixture.h"
#include "game/script_host.h"
#include "render/tex.h"

TEST_F(GameWindowGL, ScriptTexturesOnlyByGameDataNames) {
  const uint8_t green[3] = {0, 200, 0};
  fixture::make_dirs(dir.user + "track/art");
  ASSERT_TRUE(img_write_png_rgb((dir.user + "track/art/banner.png").c_str(), green, 1, 1));
  fixture::write_file(dir.user + "track/frills.js",
                      "var path = '" + dir.user + "track/art/banner.png';\n"
                      "var ids = [qz.read_texture('@track/art/banner.png'), qz.read_texture(path),\n"
                      "           qz.read_texture('@track/../track/art/banner.png'), qz.read_texture('!@track/art/banner.png'),\n"
                      "           qz.read_texture('@track/art/none.png'), qz.read_texture()];\n");
  ASSERT_NE(file_index_build(), nullptr);
  ASSERT_EQ(script_load("@track/frills.js"), 1);
  duk_context *ctx = script_current()->ctx;
  ASSERT_EQ(duk_peval_string(ctx, "ids.join(',')"), 0);
  std::string ids = duk_get_string(ctx, -1);
  duk_pop(ctx);
  GLuint banner = tex_find("@track/art/banner.png");
  ASSERT_NE(banner, 0u);
  // The full path and the step up give 0; "!" names the same file.
  std::string b = std::to_string(banner);
  EXPECT_EQ(ids, b + ",0,0," + b + ",0,0");
  EXPECT_EQ(tex_entry_count(), 1);  // nothing else was registered
  script_unload();
  tex_flush(1);
}
