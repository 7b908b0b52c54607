// The track-file savers write beside the old file and rename over it: a
// save that cannot finish (here a folder standing at the temporary file's
// name) leaves the old file byte for byte and says so as each file's own
// message (the racing lines silently); a save that works leaves no
// temporary file behind.
#include "core/console.h"
#include "core/core_fixture.h"
#include "core/paths.h"
#include "game/billboard.h"
#include "game/racing_lines.h"
#include "game/timing_gates.h"
#include "game/track_objects.h"
#include "state/game_state.h"
#include "state/run_options.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct saver_case {
  const char *file;
  int (*save)();
  const char *message;  // the console's line on failure; "" for none
};

int save_lines() { return racing_lines_save("lines_novice"); }

// The newest console line.
std::string newest_console_line() {
  int i = (console_lines.write_index + CONSOLE_LINE_COUNT - 1) % CONSOLE_LINE_COUNT;
  return console_lines.lines[i];
}

TEST(TrackFileSaves, AFailedSaveKeepsTheOldFile) {
  const saver_case cases[] = {
      {"timing_gates", timing_gates_save, "Can't open 'timing_gates'\n"},
      {"statues", statues_save, "Can't open 'statues'\n"},
      {"billboards", billboards_save, "Can't open 'billboards'\n"},
      {"lines_novice", save_lines, ""},
  };
  fixture::tree tree;
  search_folders_free();  // the user folder of this tree
  game_state.track_folder = (char *)"t";
  line_learning = 1;
  for (const saver_case &c : cases) {
    std::string path = tree.user + "t/" + c.file;
    const std::string old_bytes = std::string("the old ") + c.file + "\n\x01\xff";
    fixture::write_file(path, old_bytes);
    fixture::make_dirs(path + ".tmp/in the way");
    console_clear();
    EXPECT_EQ(c.save(), 0) << c.file;
    EXPECT_EQ(fixture::read_file(path), old_bytes) << c.file;
    EXPECT_EQ(newest_console_line(), c.message) << c.file;
    EXPECT_TRUE(fixture::exists(path + ".tmp/in the way")) << c.file << ": only its own temporary file goes";

    fixture::remove_tree(path + ".tmp");
    EXPECT_EQ(c.save(), 1) << c.file;
    EXPECT_NE(fixture::read_file(path), old_bytes) << c.file;
    EXPECT_FALSE(fixture::exists(path + ".tmp")) << c.file;
  }
  line_learning = 0;
  game_state.track_folder = nullptr;
  search_folders_free();
}

}  // namespace
