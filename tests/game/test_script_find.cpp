// Finding track objects by model and texture from a script, and adding
// them with real models and textures (tinted, full-size "!" names) while
// the script loads; drawn-data names need the GL window.
#include "file_roundtrip.h"
#include "game/billboard.h"
#include "game/game_gl_fixture.h"
#include "game/script_fixture.h"
#include "render/model.h"
#include "render/tex.h"

TEST_F(GameWindowGL, ScriptFindsAndAddsObjects) {
  const uint8_t red[3] = {200, 0, 0}, blue[3] = {0, 0, 200};
  fixture::make_dirs(dir.user + "track");
  ASSERT_TRUE(img_write_png_rgb((dir.user + "track/red.png").c_str(), red, 1, 1));
  ASSERT_TRUE(img_write_png_rgb((dir.user + "track/blue.png").c_str(), blue, 1, 1));
  ASSERT_NE(file_index_build(), nullptr);
  // Statues: the gate (script -1), then the track's: blue gate, bare,
  // red gate. Billboards: one particle, then blue, untextured, red.
  const char *gate = "@startgate.zm";
  ASSERT_EQ(statue_add(0, 0, 0, 0, gate, "@track/red.png", nullptr), 0);
  game_state.first_script_statue = 1;
  statue_add(1, 0, 1, 0, gate, "@track/blue.png", nullptr);
  statue_add(2, 0, 2, 0, nullptr, nullptr, nullptr);
  statue_add(3, 0, 3, 0, gate, "@track/red.png", nullptr);
  ASSERT_NE(statue_at(3)->model, nullptr);
  billboard_add(0, 0, 0, 1, 1, "@track/red.png");
  game_state.first_script_billboard = 1;
  billboard_add(1, 0, 1, 1, 1, "@track/blue.png");
  billboard_add(2, 0, 2, 1, 1, nullptr);
  billboard_add(3, 0, 3, 1, 1, "@track/red.png");
  ASSERT_NE(billboard_at(3)->texture, 0);

  ASSERT_EQ(load_track_script(dir.user, "var added = [qz.add_statue(4, 0, 4, 0, '@startgate.zm', '!@track/blue.png', ''),\n"
                                        "  qz.add_billboard(5, 0, 5, 2, 1, '#ff8000#@track/blue.png'),\n"
                                        "  qz.add_statue(4, 0, 4, 0, '!@startgate.zm', '', '')];\n"),
            1);
  // "!" is for textures: a model name with it would be opened as a path.
  EXPECT_EQ(script_text("added.join(',')"), "3,3,-1");
  const statue *s = statue_at(4);
  EXPECT_EQ(s->model, model_find(gate));
  EXPECT_EQ(s->texture, (int32_t)tex_find("@track/blue.png"));
  const billboard *b = billboard_at(4);
  EXPECT_EQ(b->texture, (int32_t)tex_find("@track/blue.png"));
  const uint8_t tint[4] = {255, 128, 0, 255};
  EXPECT_EQ(memcmp(b->color, tint, 4), 0);

  const number_case cases[] = {
      {"qz.find_statue('@startgate.zm', '@track/red.png', 0)", 2},
      {"qz.find_statue('', '@track/blue.png', 0)", 0},
      {"qz.find_statue('', '@track/blue.png', 1)", 3},
      {"qz.find_statue('@startgate.zm', '', 1)", 2},   // the bare statue has no model
      {"qz.find_statue('@nothing.zm', '', 1)", 1},     // a model not loaded restricts nothing
      {"qz.find_statue('', '', 4)", -1},               // past the last
      {"qz.find_statue('', '@track/none.png', 0)", -1},  // a texture never loaded
      {"qz.find_statue('', '@track/blue.png', -1)", 0},  // a start on the gate, which is red
      {"qz.find_statue('', '@track/blue.png', -1e12)", 0},  // from statue 0 at the lowest
      {"qz.find_billboard('@track/red.png', 0)", 2},
      {"qz.find_billboard('@track/red.png', -3)", 2},  // never the particle before the first
      {"qz.find_billboard('@track/red.png', 4294967296)", 2},
      {"qz.find_billboard('', 0)", 1},                 // the untextured one
      {"qz.find_billboard('@track/blue.png', 1)", 3},  // the tinted one has the same id
      {"qz.find_billboard('@track/blue.png', 4)", -1},
      {"qz.find_billboard('@track/none.png', 0)", -1},
      {"qz.find_billboard('@track/red.png', 3)", -1},
  };
  for (const number_case &c : cases)
    EXPECT_EQ(script_number(c.expression), c.value) << c.expression;
  script_unload();
  free_statues();
  arr_free(&game_state.billboards);
  arr_free(&game_state.billboard_keys);
  game_state.first_script_statue = game_state.first_script_billboard = 0;
  tex_flush(1);
  model_flush(1);
}
