// editor_save and the POV-Ray export of the default track into the user
// folder.
#include "editor_track_fixture.h"

#include "editor/editor_gradient.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace editor_test;

namespace {

// A file that is missing or cannot be opened also gives "", so an empty result alone does not
// prove that the file exists.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

class EditorSave : public EditorTrack {
 protected:
  std::string folder() { return user + "/Torvale/" + game_state.track_folder + "/"; }
  std::string file(const char *name) { return slurp(folder() + name); }
};

TEST_F(EditorSave, SavesEveryFileAndClearsTheUnsavedFlag) {
  gradient_free_all();
  editor_state.current_gradient = -1;
  // Every change bit is set first, so the unsaved bit is known to be on and its clearing must come
  // from the save.
  t->dirty_flags = EDITOR_CHANGED_ALL;
  editor_save();
  EXPECT_STREQ(editor_state.status, "Saved!");
  EXPECT_EQ(t->dirty_flags & EDITOR_CHANGED_UNSAVED, 0) << "the quit screen no longer warns";
  for (const char *name : {"billboards", "timing_gates", "terrain.hf", "terrain.png", "tilemap", "statues"})
    EXPECT_TRUE(std::filesystem::is_regular_file(folder() + name)) << name;
  // Asserted before the contents are read, because file() gives "" for a missing edinfo too.
  ASSERT_TRUE(std::filesystem::is_regular_file(folder() + "edinfo"));
  EXPECT_EQ(file("edinfo"), "") << "no gradients: an empty edinfo";
  // The next edit makes it warn again.
  editor_set_mode(EDITOR_MODE_STATUES);
  editor_state.current_statue = game_state.first_script_statue;
  cursor(512, 100);
  key('d');
  EXPECT_NE(t->dirty_flags & EDITOR_CHANGED_UNSAVED, 0);
}

TEST_F(EditorSave, AFailedWriteKeepsTheFlagAndTheOldFile) {
  editor_save();
  ASSERT_STREQ(editor_state.status, "Saved!");
  // Both files are read after a save that succeeded; the failed save is measured against these
  // contents.
  std::string statues = file("statues"), gates = file("timing_gates");
  // An edit of a statue and of a gate, then "statues" cannot be written:
  // a folder stands where its temporary file would go (refused even for
  // root).
  editor_set_mode(EDITOR_MODE_STATUES);
  editor_state.current_statue = game_state.first_script_statue;
  cursor(512, 100);
  key('d');
  // The gate is changed straight in game_state, so timing_gates can differ later only if its
  // writer ran despite the statues failure.
  game_state.checkpoints[0].radius += 1.0f;
  std::filesystem::create_directories(folder() + "statues.tmp");
  key('s');
  EXPECT_STREQ(editor_state.status, "Save failed!");
  EXPECT_NE(t->dirty_flags & EDITOR_CHANGED_UNSAVED, 0) << "the quit screen still warns";
  EXPECT_EQ(file("statues"), statues) << "the old statues file stands whole";
  EXPECT_NE(file("timing_gates"), gates) << "the other writers still ran";
  EXPECT_TRUE(std::filesystem::is_directory(folder() + "statues.tmp"));
  // The way clear again, the save succeeds.
  std::filesystem::remove(folder() + "statues.tmp");
  key('s');
  EXPECT_STREQ(editor_state.status, "Saved!");
  // The statue edit outlived the failure in memory, so this save writes it without a new edit.
  EXPECT_NE(file("statues"), statues);
}

TEST_F(EditorSave, PovIdentifiers) {
  // "@tree.big.zm" loses the @ and the last extension, then the dot left in "tree.big" becomes an
  // underscore. A leading digit gets an underscore in front, and a name with nothing left becomes
  // "_".
  struct row {
    const char *name, *id;
  } rows[] = {
      {"@models/9lives.zm", "_9lives"},
      {"9lives.zm", "_9lives"},
      {"tree-big.zm", "tree_big"},
      {"@tree.big.zm", "tree_big"},
      {".zm", "_"},
      {"", "_"},
      {"models/", "_"},
      {"@x.ppm", "x"},
  };
  for (const row &r : rows) {
    char id[64];
    pov_identifier(id, sizeof id, r.name);
    EXPECT_STREQ(id, r.id) << r.name;
  }
  EXPECT_TRUE(pov_reserved("box"));
  EXPECT_TRUE(pov_reserved("ground"));
  EXPECT_FALSE(pov_reserved("tree_big"));
  // Pattern, function, shape and file-type words a model may be named
  // after: declaring any of them stops POV-Ray's parse.
  for (const char *word : {"marble", "wood", "tiles", "sqrt", "ovus", "image_width", "now", "jpeg", "rand"})
    EXPECT_TRUE(pov_reserved(word)) << word;
  // The reserved marble.zm takes marble_2, so the model really named marble_2 finds that
  // identifier in use and becomes marble_2_2.
  const char *names[] = {"marble.zm", "@wood.zm", "tiles", "marble_2.zm"};
  const char *expected[] = {"marble_2", "wood_2", "tiles_2", "marble_2_2"};
  char ids[4][POV_IDENTIFIER_BYTES];
  pov_model_identifiers(names, 4, ids);
  for (int i = 0; i < 4; i++)
    EXPECT_STREQ(ids[i], expected[i]) << names[i];
}

TEST(PovModelIdentifiers, RepeatsAndReservedWordsGetNumbers) {
  // An identifier belongs to the full name: "@models/9lives.zm" gets _9lives both times, while
  // plain "9lives.zm" clashes with it and gets _9lives_2 both times. A null name gives an empty
  // identifier and uses up no number.
  const char *names[] = {"@models/9lives.zm", "9lives.zm", "@models/9lives.zm", nullptr, "box.zm",
                         "tree-big.zm", "tree_big.zm", "ground.zm", ".zm", "models/.zm", "9lives.zm"};
  const char *expected[] = {"_9lives", "_9lives_2", "_9lives", "", "box_2", "tree_big", "tree_big_2",
                            "ground_2", "_", "__2", "_9lives_2"};
  const int32_t n = (int32_t)(sizeof names / sizeof names[0]);
  char ids[n][POV_IDENTIFIER_BYTES];
  pov_model_identifiers(names, n, ids);
  for (int32_t i = 0; i < n; i++)
    EXPECT_STREQ(ids[i], expected[i]) << i << " " << (names[i] ? names[i] : "(none)");
}

TEST_F(EditorSave, ExportWithoutStatuesStartsWithTheBillboards) {
  // The statues are released before the count drops to zero, since the count is what bounds this
  // loop.
  for (int32_t i = 0; i < game_state.statues.count; i++)
    statue_release(statue_at(i));
  game_state.statues.count = 0;
  game_state.first_script_statue = 0;
  key('p');
  EXPECT_STREQ(editor_state.status, "Pov!");
  std::string pov = file("track.pov");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(pov.rfind("#declare billboards = union {\n", 0), 0u) << pov.substr(0, 200);
  char ground[300];
  // The first scale and translate turn z into 1 - z, so 0 lands on 1 and 1 on 0. The second pair
  // stretches the unit heights to the terrain's range and lifts them to height_min.
  snprintf(ground, sizeof ground,
           "#declare ground = height_field {\n\tpng \"terrain.png\"\n\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n"
           "\tscale <%f,%f,%f>\n\ttranslate <0,%f,0>\n}\n",
           1024.0f, t->height_max - t->height_min, 1024.0f, t->height_min);
  EXPECT_NE(pov.find(ground), std::string::npos) << pov.substr(pov.size() > 400 ? pov.size() - 400 : 0);
  // Particles are the game's own; the billboards union skips them.
  size_t objects = 0;
  // With the statues gone, the objects counted here are held against the billboards alone, less
  // the particle pool.
  for (size_t at = pov.find("object {"); at != std::string::npos; at = pov.find("object {", at + 1))
    objects++;
  EXPECT_LE(objects, (size_t)(game_state.billboards.count - ROOST_POOL_SIZE));
}

TEST_F(EditorSave, ExportFailureKeepsTheOldFile) {
  key('p');
  ASSERT_STREQ(editor_state.status, "Pov!");
  std::string before = file("track.pov");
  // A folder at the temporary file's name blocks the export, as it does for statues above.
  std::filesystem::create_directories(folder() + "track.pov.tmp");
  game_state.checkpoints[0].radius += 1.0f;
  key('p');
  EXPECT_STREQ(editor_state.status, "Pov failed!");
  EXPECT_EQ(file("track.pov"), before);
}
