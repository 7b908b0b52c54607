// The demo list: which indexed files it holds, their display names, and an
// empty list without arrays when there are none.
#include "core/core_fixture.h"
#include "core/mem.h"
#include "core/startup.h"
#include "game/demo_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(DemoList, DisplayNameIsTheFileNameWithoutItsExtension) {
  // Only the last extension goes, so "fast.lap.qzdemo" keeps "fast.lap", and a dot in a folder
  // name doesn't count: "demos/dir.v2/file" gives "file". A name that is all extension comes out
  // empty.
  struct name_case {
    const char *path, *name;
  } cases[] = {
      {"demos/race.qzdemo", "race"},
      {"demos/2026/fast.lap.qzdemo", "fast.lap"},
      {"demos/noext", "noext"},
      {"demos/.qzdemo", ""},
      {"plain.qzdemo", "plain"},
      {"demos/dir.v2/file", "file"},
  };
  for (const name_case &c : cases) {
    char *name = demo_display_name(c.path);
    EXPECT_STREQ(name, c.name) << c.path;
    // The caller owns the returned string.
    mem_free(name);
  }
}

TEST(DemoList, HoldsTheDemosUnderDemosOnly) {
  fixture::tree dir;
  fixture::write_file(dir.user + "demos/b.qzdemo", "x");
  fixture::write_file(dir.user + "demos/sub/a.qzdemo", "x");
  fixture::write_file(dir.data + "demos/c.qzdemo.gz", fixture::gzip("x"));  // the index lists it as c.qzdemo.gz
  // Each of these three fails one condition: the first has the wrong extension, the other two lie
  // outside demos/.
  fixture::write_file(dir.data + "demos/notes.txt", "x");
  fixture::write_file(dir.data + "other/d.qzdemo", "x");
  fixture::write_file(dir.data + "e.qzdemo", "x");
  demo_list_build();
  std::vector<std::string> paths, names;
  for (int i = 0; i < demo_list_count; i++) {
    // Copied into strings so that the vectors compare text, not pointers.
    paths.push_back(demo_list_paths[i]);
    names.push_back(demo_list_names[i]);
  }
  // Order counts here: "b" precedes "a" because the paths run that way, and each name shares its
  // path's index.
  EXPECT_EQ(paths, (std::vector<std::string>{"demos/b.qzdemo", "demos/sub/a.qzdemo"}));
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a"}));
  demo_list_free();
  EXPECT_EQ(demo_list_count, 0);
  files_shutdown();
}

TEST(DemoList, NoDemosNoArrays) {
  fixture::tree dir;
  // The folder exists and has a file, but none that counts as a demo.
  fixture::write_file(dir.data + "demos/readme.txt", "no demos yet");
  demo_list_build();
  EXPECT_EQ(demo_list_count, 0);
  EXPECT_EQ(demo_list_paths, nullptr);
  EXPECT_EQ(demo_list_names, nullptr);
  files_shutdown();
}
