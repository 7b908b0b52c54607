// The texture registry: one entry per file, name rules, case warning,
// formats by token, LINK aliases and the white fallback, info text,
// generations and flushing.
#include "core/file_index.h"
#include "core/stream.h"
#include "tex_fixture.h"

#include <gtest/gtest.h>

#include <string>

class TexRegistry : public TexFixture {};

TEST_P(TexRegistry, SameNameSameTextureAndRepeatRules) {
  data_file("grass-repeat.png", test_png(8, 8, 3, 1));
  data_file("fence-hrepeat.png", test_png(8, 8, 3, 2));
  data_file("pole-vrepeat.png", test_png(8, 8, 3, 3));
  data_file("both-hrepeat.-vrepeat.png", test_png(8, 8, 3, 4));
  data_file("plain.png", test_png(8, 8, 3, 5));
  GLuint grass = tex_load("@grass-repeat.png");
  ASSERT_NE(grass, 0u);
  EXPECT_EQ(tex_load("@grass-repeat.png"), grass);
  EXPECT_EQ(tex_entry_count(), 1);
  EXPECT_STREQ(tex_name(grass), "@grass-repeat.png");
  struct { const char *name; GLint s, t; } cases[] = {
      {"@grass-repeat.png", GL_REPEAT, GL_REPEAT},
      {"@fence-hrepeat.png", GL_REPEAT, GL_CLAMP_TO_EDGE},
      {"@pole-vrepeat.png", GL_CLAMP_TO_EDGE, GL_REPEAT},
      {"@both-hrepeat.-vrepeat.png", GL_REPEAT, GL_REPEAT},
      {"@plain.png", GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
  };
  for (auto &c : cases) {
    GLuint id = tex_load(c.name);
    ASSERT_NE(id, 0u) << c.name;
    EXPECT_EQ(tex_param(id, GL_TEXTURE_WRAP_S), c.s) << c.name;
    EXPECT_EQ(tex_param(id, GL_TEXTURE_WRAP_T), c.t) << c.name;
  }
  // Another case finds the same entry, with a warning; nothing new loads.
  int before = console_lines.write_index;
  EXPECT_EQ(tex_load("@GRASS-repeat.png"), grass);
  EXPECT_EQ(console_since(before), "Warning: case mismatch on '@GRASS-repeat.png'\n");
  EXPECT_EQ(tex_entry_count(), 5);
  EXPECT_EQ(tex_find("@grass-repeat.PNG"), grass);
  EXPECT_EQ(tex_find("@grass-repeat.pn"), 0u);
  EXPECT_EQ(tex_find("@other.png"), 0u);
}

TEST_P(TexRegistry, BangLoadsAtFullSize) {
  data_file("sky.png", test_png(256, 256, 3, 6));
  data_file("ground.png", test_png(256, 256, 3, 7));
  tex_settings.reduction_level = 1;
  GLuint sky = tex_load("!@sky.png");
  ASSERT_NE(sky, 0u);
  EXPECT_STREQ(tex_name(sky), "@sky.png");
  EXPECT_EQ(tex_bytes_total, (int64_t)img_mip_chain_bytes(256, 256, 3));
  EXPECT_FALSE(read_level(sky, 0, 256, 256).empty());
  EXPECT_EQ(tex_load("@sky.png"), sky);  // the unreduced texture
  EXPECT_EQ(tex_bytes_total, (int64_t)img_mip_chain_bytes(256, 256, 3));
  tex_bytes_total = 0;
  GLuint ground = tex_load("@ground.png");
  EXPECT_EQ(tex_bytes_total, (int64_t)img_mip_chain_bytes(128, 128, 3));
  EXPECT_NE(ground, sky);
}

TEST_P(TexRegistry, FormatsByFirstToken) {
  data_file("a.ppm", "P3 2 1 255 1 2 3 4 5 6\n");
  data_file("b.z7", std::string("Z7 1 1\n") + "\x0c\x22\x38\x4e");
  data_file("c.z6", std::string("Z6 1 1\n") + "\x05\x06\x07");
  data_file("d.png", test_png(2, 2, 4, 8));
  data_file("e.txt", "hello there\n");
  data_file("f.png", "");
  tex_settings.compression = 2;
  struct { const char *name; int ok; std::vector<uint8_t> level0; } cases[] = {
      {"@a.ppm", 1, {1, 2, 3, 255, 4, 5, 6, 255}},
      {"@b.z7", 1, {12, 34, 56, 78}},
      {"@c.z6", 1, {5, 6, 7, 255}},
      {"@d.png", 1, {}},
      {"@e.txt", 0, {}},
      {"@f.png", 0, {}},
      {"@missing.png", 0, {}},
  };
  for (auto &c : cases) {
    GLuint id = tex_load(c.name);
    EXPECT_EQ(id != 0, c.ok != 0) << c.name;
    if (!id) continue;
    if (!c.level0.empty()) {
      EXPECT_EQ(read_level(id, 0, (int)c.level0.size() / 4, 1), c.level0) << c.name;
      // These formats are never compressed, whatever the setting.
      if (!es()) {
        GLint compressed = -1;
        qzglBindTexture(GL_TEXTURE_2D, id);
        qzglGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
        qzglBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(compressed, 0) << c.name;
      }
    }
  }
  EXPECT_EQ(tex_entry_count(), 4);
  // A refused file registers nothing and reports only when verbose; a name
  // that failed is not even opened again until the next flush.
  tex_settings.verbose = 1;
  int before = console_lines.write_index;
  EXPECT_EQ(tex_load("@missing.png"), 0u);
  EXPECT_EQ(console_since(before), "");
  data_file("missing.png", test_png(2, 2, 4, 9));
  EXPECT_EQ(tex_load("@missing.png"), 0u);
  EXPECT_EQ(tex_load("@e.txt"), 0u);
  tex_flush(0);
  EXPECT_NE(tex_load("@missing.png"), 0u);
  before = console_lines.write_index;
  EXPECT_EQ(tex_load("@gone.png"), 0u);
  EXPECT_EQ(console_since(before), "Can't open texture \"@gone.png\"\n");
}

TEST_P(TexRegistry, CompressionSettingAndTag) {
  png_fixture tagged = fixture_png_rgb(16, 16, 4, std::vector<uint8_t>(16 * 16 * 4, 90));
  tagged.texts = {"[compress]"};
  data_file("plain.png", test_png(16, 16, 4, 1, 0));
  data_file("chunk.png", fixture_png_bytes(tagged));
  data_file("side.png", test_png(16, 16, 4, 2, 0));
  data_file("side.png.info", "shiny [compress]\n");
  std::string ppm = "P3 16 1 255\n";
  for (int i = 0; i < 16 * 3; i++) ppm += "7 ";
  data_file("raw.ppm", ppm);
  struct { int setting; int plain, chunk, side; } cases[] = {{0, 0, 0, 0}, {1, 0, 1, 1}, {2, 1, 1, 1}};
  const int64_t raw = (int64_t)img_mip_chain_bytes(16, 16, 4);
  for (auto &c : cases) {
    tex_settings.compression = c.setting;
    struct { const char *name; int want; } loads[] = {{"@plain.png", c.plain}, {"@chunk.png", c.chunk}, {"@side.png", c.side}};
    for (auto &l : loads) {
      tex_bytes_total = 0;
      ASSERT_NE(tex_load(l.name), 0u) << l.name;
      // Compressed levels are counted as the driver holds them, which is
      // less than the raw chain; ES 3.0 never compresses.
      if (l.want && !es())
        EXPECT_LT(tex_bytes_total, raw) << l.name << " setting " << c.setting;
      else
        EXPECT_EQ(tex_bytes_total, raw) << l.name << " setting " << c.setting;
    }
    tex_bytes_total = 0;
    ASSERT_NE(tex_load("@raw.ppm"), 0u);
    EXPECT_EQ(tex_bytes_total, (int64_t)img_mip_chain_bytes(16, 1, 3)) << "setting " << c.setting;
    tex_flush(1);
  }
}

TEST_P(TexRegistry, InfoTextAndNonPowerOfTwoWarning) {
  png_fixture f = fixture_png_rgb(3, 5, 3, std::vector<uint8_t>(45, 100));
  f.texts = {"[numberbackground:1 2 3]"};
  data_file("odd.png", fixture_png_bytes(f));
  data_file("odd.png.info", "[compress]");
  int before = console_lines.write_index;
  GLuint id = tex_load("@odd.png");
  ASSERT_NE(id, 0u);
  EXPECT_EQ(console_since(before), "Warning: Non power of 2 texture '@odd.png'\n");
  EXPECT_STREQ(tex_info(id), "[numberbackground:1 2 3][compress]");
  EXPECT_EQ(tex_info(12345), nullptr);
  EXPECT_EQ(tex_name(0), nullptr);
  EXPECT_FALSE(read_level(id, 0, 2, 4).empty());  // uploaded as 2x4
}

TEST_P(TexRegistry, LinksAndTheWhiteFallback) {
  data_file("colors/white.png", test_png(2, 2, 3, 250, 0));
  data_file("real.png", test_png(4, 4, 3, 9));
  data_file("alias", "LINK \n\t  @real.png \r\n\n");
  data_file("broken", "LINK @nothing-here.png");
  GLuint real = tex_load("@alias");
  ASSERT_NE(real, 0u);
  EXPECT_STREQ(tex_name(real), "@real.png");  // the alias is no entry of its own
  EXPECT_EQ(tex_load("@real.png"), real);
  EXPECT_EQ(tex_load("@alias"), real);
  EXPECT_EQ(tex_entry_count(), 1);
  // A missing target: 0 the first time, then the white texture.
  EXPECT_EQ(tex_load("@broken"), 0u);
  GLuint white = tex_load("@broken");
  ASSERT_NE(white, 0u);
  EXPECT_STREQ(tex_name(white), "@colors/white.png");
  EXPECT_EQ(tex_load("@colors/white.png"), white);
  // "!" works through the alias text as for any name.
  data_file("bang", "LINK !@real.png");
  EXPECT_EQ(tex_load("@bang"), real);
}

TEST_P(TexRegistry, FromAStreamInMemory) {
  data_file("real.png", test_png(4, 4, 3, 9));
  // A file held in memory registers under the given name like a loaded one;
  // an alias in memory leads to its target.
  std::string z6 = "Z6 2 1\n" + std::string("\x10\x20\x30\x00\x00\x00", 6);
  GLuint z = tex_load_stream(stream_open_memory(z6.data(), z6.size()), "@held.z6");
  ASSERT_NE(z, 0u);
  EXPECT_STREQ(tex_name(z), "@held.z6");
  EXPECT_EQ(tex_load("@held.z6"), z);
  std::string link = "LINK  @real.png\n";
  GLuint real = tex_load_stream(stream_open_memory(link.data(), link.size()), "@held-alias");
  ASSERT_NE(real, 0u);
  EXPECT_STREQ(tex_name(real), "@real.png");
  EXPECT_EQ(tex_load("@held-alias"), real);
  std::string empty = "   ";
  EXPECT_EQ(tex_load_stream(stream_open_memory(empty.data(), empty.size()), "@nothing"), 0u);
  EXPECT_EQ(tex_entry_count(), 2);
}

TEST_P(TexRegistry, BuiltGameDataHoldsTheWhiteFallback) {
  // The game-data folder the build made, its archive indexed; the alias in
  // the user folder.
  setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
  search_folders_free();
  file_index_build();
  fixture::write_file(dir.user + "alias", "LINK @no-such-texture.png");
  EXPECT_EQ(tex_load("@alias"), 0u);
  GLuint white = tex_load("@alias");
  ASSERT_NE(white, 0u);
  EXPECT_STREQ(tex_name(white), "@colors/white.png");
  EXPECT_EQ(read_level(white, 0, 8, 8), std::vector<uint8_t>(8 * 8 * 4, 255));
  file_index_free();
}

TEST_P(TexRegistry, LinkLoopsEndWithNothing) {
  // The fallback itself an alias of itself, and two aliases of each other.
  data_file("colors/white.png", "LINK @colors/white.png");
  data_file("ping", "LINK @pong");
  data_file("pong", "LINK @ping");
  EXPECT_EQ(tex_load("@colors/white.png"), 0u);
  EXPECT_EQ(tex_load("@colors/white.png"), 0u);
  EXPECT_EQ(tex_load("@ping"), 0u);
  EXPECT_EQ(tex_load("@pong"), 0u);
  EXPECT_EQ(tex_entry_count(), 0);
}

TEST_P(TexRegistry, LinkChainsEndAfterEightAliases) {
  // Chain a: eight alias files in a row, then the texture; chain b: nine.
  data_file("real.png", test_png(4, 4, 3, 12));
  for (char chain : {'a', 'b'}) {
    const int aliases = chain == 'a' ? 8 : 9;
    for (int i = 0; i < aliases; i++) {
      std::string next = i + 1 < aliases ? std::string("@") + chain + std::to_string(i + 1) : "@real.png";
      data_file(std::string(1, chain) + std::to_string(i), "LINK " + next);
    }
  }
  GLuint real = tex_load("@a0");
  ASSERT_NE(real, 0u);
  EXPECT_STREQ(tex_name(real), "@real.png");
  tex_flush(1);
  EXPECT_EQ(tex_load("@b0"), 0u);
  EXPECT_EQ(tex_entry_count(), 0);
}

TEST_P(TexRegistry, GenerationsAndFlush) {
  for (const char *n : {"menu.png", "old.png", "kept.png", "new.png"}) data_file(n, test_png(4, 4, 3, n[0]));
  GLuint menu = tex_load("@menu.png");  // generation 0: permanent
  tex_generation = 1;
  GLuint old_tex = tex_load("@old.png");
  GLuint kept = tex_load("@kept.png");
  // The next track load: a new generation; kept is found again.
  tex_generation = 2;
  tex_bytes_total = 0;
  EXPECT_EQ(tex_find("@kept.png"), kept);
  EXPECT_EQ(tex_bytes_total, (int64_t)img_mip_chain_bytes(4, 4, 3));  // re-counted for this load
  EXPECT_EQ(tex_find("@kept.png"), kept);
  EXPECT_EQ(tex_bytes_total, (int64_t)img_mip_chain_bytes(4, 4, 3));  // only once per generation
  EXPECT_EQ(tex_find("@menu.png"), menu);
  EXPECT_EQ(tex_bytes_total, (int64_t)img_mip_chain_bytes(4, 4, 3));  // permanent: not counted
  GLuint fresh = tex_load("@new.png");
  tex_settings.verbose = 1;
  int before = console_lines.write_index;
  tex_flush(0);
  EXPECT_EQ(console_since(before), "deleting tid " + std::to_string(old_tex) + " (@old.png)\n");
  EXPECT_EQ(tex_entry_count(), 3);
  EXPECT_FALSE(IsTexture(old_tex));
  EXPECT_TRUE(IsTexture(kept));
  EXPECT_EQ(tex_name(old_tex), nullptr);
  EXPECT_STREQ(tex_name(fresh), "@new.png");
  EXPECT_EQ(tex_find("@old.png"), 0u);
  // Everything goes with all set; the registry starts again afterwards.
  tex_settings.verbose = 0;
  tex_flush(1);
  EXPECT_EQ(tex_entry_count(), 0);
  EXPECT_FALSE(IsTexture(menu));
  EXPECT_NE(tex_load("@menu.png"), 0u);
  EXPECT_EQ(tex_entry_count(), 1);
}

TEST_P(TexRegistry, VariantNames) {
  data_file("bike_n.png", test_png(4, 4, 3, 11));
  GLuint id = tex_load_variant("@bike.png", ".png", "_n.png");
  ASSERT_NE(id, 0u);
  EXPECT_STREQ(tex_name(id), "@bike_n.png");
  EXPECT_EQ(tex_load_variant("@bike.jpg", ".png", "_n.png"), 0u);
  EXPECT_EQ(tex_load_variant("@bike.png", ".png", "_s.png"), 0u);  // no such file
}

GL_FIXTURE_KINDS(TexRegistry);
