// Search folders, "@" names, backups, renaming, the file index and ".dpk"
// archives, in temporary folders named through XDG_DATA_HOME and QZ_HOME.
#include "core/file_index.h"
#include "core/loading.h"
#include "core/mem.h"
#include "core/paths.h"
#include "core/startup.h"
#include "core/stream.h"
#include "core_fixture.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>

#include <string>
#include <thread>
#include <vector>

using fixture::write_file;

// The whole of what an "@" name reads, or "<none>".
static std::string read_name(const std::string &name) {
  stream *s = stream_open(name.c_str(), "rb");
  if (!s)
    return "<none>";
  stream_close(s);
  return fixture::read_named(name.c_str());
}

static int find_priority(const char *name) {
  int pos = file_index_find(name);
  return pos < 0 ? -1 : file_index_entry_at(pos)->priority;
}

// ---------------------------------------------------------------- folders

TEST(SearchFolders, FromTheEnvironment) {
  std::string root = fixture::make_temp_dir();
  std::string home = root + "/home";
  fixture::make_dirs(home);
  setenv("HOME", home.c_str(), 1);
  struct {
    const char *xdg;   // null: unset
    const char *qz;    // null: unset
    std::string user;  // expected folder 0, "" for no user folder
    std::string data;  // expected game-data folder, "exe" for the test's own folder
  } cases[] = {
      {"/x/data", "/games/tv", "/x/data/Torvale/", "/games/tv/"},
      {"/x/data/", "/games/tv\\", "/x/data/Torvale/", "/games/tv/"},
      {"/x/data", "/games/tv/", "/x/data/Torvale/", "/games/tv/"},
      {nullptr, "", home + "/.local/share/Torvale/", "exe"},  // empty: as unset, never the root
      {"/x", "/", "/x/Torvale/", "/"},                         // the root only when asked for
      {"relative/dir", "C:\\games\\tv", home + "/.local/share/Torvale/", "C:/games/tv/"},
      {"/x", nullptr, "/x/Torvale/", "exe"},
  };
  char *exe = program_folder();
  ASSERT_NE(exe, nullptr);
  for (auto &c : cases) {
    search_folders_free();
    if (c.xdg)
      setenv("XDG_DATA_HOME", c.xdg, 1);
    else
      unsetenv("XDG_DATA_HOME");
    if (c.qz)
      setenv("QZ_HOME", c.qz, 1);
    else
      unsetenv("QZ_HOME");
    std::string data = c.data == "exe" ? std::string(exe) + "/" : c.data;
    EXPECT_EQ(search_folder_count(), 2);
    EXPECT_STREQ(search_folder(0), c.user.c_str());
    EXPECT_STREQ(search_user_folder(), c.user.c_str());
    EXPECT_STREQ(search_folder(1), data.c_str());
    EXPECT_EQ(search_folder(2), nullptr);
  }
  free(exe);
  // With no way to find a user folder the game-data folder moves up, and
  // "@" names are both read from and written to it.
  search_folders_free();
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  setenv("QZ_HOME", root.c_str(), 1);
  EXPECT_EQ(search_folder_count(), 1);
  EXPECT_EQ(search_user_folder(), nullptr);
  EXPECT_EQ(std::string(search_folder(0)), root + "/");
  stream *w = stream_open("@saves/written", "wb");
  ASSERT_NE(w, nullptr);
  EXPECT_GE(stream_puts(w, "saved"), 0);
  stream_close(w);
  EXPECT_EQ(fixture::read_file(root + "/saves/written"), "saved");
  EXPECT_EQ(read_name("@saves/written"), "saved");
  w = stream_open("@saves/written", "a");
  ASSERT_NE(w, nullptr);
  stream_puts(w, " more");
  stream_close(w);
  EXPECT_EQ(read_name("@saves/written"), "saved more");
  EXPECT_EQ(stream_open("@../outside", "wb"), nullptr);  // still kept inside it
  fixture::remove_tree(root);
}

TEST(Paths, JoinAndNameSafety) {
  struct {
    const char *a, *b, *joined;
  } joins[] = {{"a\\b", "/c", "a/b/c"}, {"a//", "//b", "a/b"}, {"", "/", "/"}, {"/x/", "/Torvale/", "/x/Torvale/"}};
  for (auto &c : joins) {
    char *j = path_join(c.a, c.b);
    EXPECT_STREQ(j, c.joined);
    mem_free(j);
  }
  EXPECT_EQ(path_join(nullptr, "x"), nullptr);
  struct {
    const char *rest;
    int safe;
  } names[] = {{"tracks/x/desc", 1}, {"..", 0},   {"a/../b", 0}, {"a\\..\\b", 0}, {"/etc/passwd", 0},
               {"\\x", 0},           {"", 0},     {"a/..b", 1},  {"..a", 1},       {"a/..", 0},
               {"x/./y", 1},         {"...", 1}};
  for (auto &c : names)
    EXPECT_EQ(search_name_is_safe(c.rest), c.safe) << c.rest;
  EXPECT_TRUE(file_mode_writes("wb"));
  EXPECT_TRUE(file_mode_writes("a"));
  EXPECT_TRUE(file_mode_writes("r+b"));
  EXPECT_FALSE(file_mode_writes("rb"));
}

TEST(Paths, MakeParentDirs) {
  fixture::tree t;
  make_parent_dirs((t.root + "/x//y/z/file").c_str());
  EXPECT_TRUE(fixture::exists(t.root + "/x/y/z"));
  EXPECT_FALSE(fixture::exists(t.root + "/x/y/z/file"));
}

// ---------------------------------------------------------------- "@" names

TEST(AtNames, ResolutionOrderWithoutTheIndex) {
  fixture::tree t;
  write_file(t.user + "both.txt.gz", fixture::gzip("user gz"));
  write_file(t.data + "both.txt", "data plain");
  write_file(t.user + "plain.txt", "user plain");
  write_file(t.user + "plain.txt.gz", fixture::gzip("user gz"));
  write_file(t.data + "only-data.txt", "data");
  write_file(t.data + "Case.txt", "cased");
  EXPECT_EQ(read_name("@both.txt"), "user gz");  // the user folder first, with its ".gz"
  EXPECT_EQ(read_name("@plain.txt"), "user plain");
  EXPECT_EQ(read_name("@only-data.txt"), "data");
  EXPECT_EQ(read_name("@missing.txt"), "<none>");
  // Folder lookups are exact; letter case is forgiven only by the index.
  EXPECT_EQ(read_name("@case.txt"), "<none>");
  stream *s = stream_open_in_dir("tracks/x", "desc", "wb");
  ASSERT_NE(s, nullptr);
  stream_puts(s, "written");
  stream_close(s);
  EXPECT_EQ(fixture::read_file(t.user + "tracks/x/desc"), "written");
  EXPECT_EQ(read_name("@tracks/x/desc"), "written");
}

TEST(AtNames, UnsafeNamesAreRefused) {
  fixture::tree t;
  write_file(t.root + "/secret", "outside");
  write_file(t.data + "ok", "inside");
  const char *names[] = {"@../../secret", "@tracks/../../../secret", "@/etc/passwd", "@\\x", "@", "@..\\..\\secret"};
  for (const char *n : names) {
    EXPECT_EQ(stream_open(n, "rb"), nullptr) << n;
    EXPECT_EQ(stream_open(n, "wb"), nullptr) << n;
  }
  EXPECT_EQ(fixture::read_file(t.root + "/secret"), "outside");
  EXPECT_EQ(read_name("@ok"), "inside");
}

TEST(AtNames, WritesNeverFallThroughToTheGameData) {
  fixture::tree t;
  write_file(t.data + "config", "installed");
  // The user folder cannot be made: its parent is a file.
  write_file(t.root + "/blocked", "a file");
  setenv("XDG_DATA_HOME", (t.root + "/blocked").c_str(), 1);
  search_folders_free();
  EXPECT_EQ(stream_open("@config", "wb"), nullptr);
  EXPECT_EQ(stream_open("@config", "a"), nullptr);
  EXPECT_EQ(fixture::read_file(t.data + "config"), "installed");
  EXPECT_EQ(read_name("@config"), "installed");
}

TEST(AtNames, APathThatWouldBeCutIsRefused) {
  fixture::tree t;
  // Folders of 200 characters up to just under the limit, so that cutting
  // the long name at 511 characters would name an existing file.
  std::string dirs;
  while (t.user.size() + dirs.size() + 200 < 490)
    dirs += std::string(199, 'd') + "/";
  std::string pad(511 - t.user.size() - dirs.size() - 8, 'p');
  std::string cut = dirs + pad + "file.txt";
  ASSERT_EQ(t.user.size() + cut.size(), 511u);
  write_file(t.user + cut, "the wrong file");
  EXPECT_EQ(read_name("@" + cut), "the wrong file");
  EXPECT_EQ(read_name("@" + cut + ".bak"), "<none>");
  EXPECT_EQ(stream_open(("@" + cut + ".bak").c_str(), "wb"), nullptr);
  EXPECT_EQ(fixture::read_file(t.user + cut), "the wrong file");
  // Only the folder whose path would be cut is passed over: the same name
  // still reads from a folder with a shorter path, and archive members,
  // whose names are no paths, are found whatever their length.
  std::string deep = std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(511 - t.data.size() - 402, 'c');
  ASSERT_GT(t.user.size() + deep.size(), 511u);
  write_file(t.data + deep, "data file");
  EXPECT_EQ(read_name("@" + deep), "data file");
  std::string member = std::string(300, 'm') + "/" + std::string(250, 'n');
  write_file(t.data + "long.dpk", fixture::dpk({{member, "member"}}));
  ASSERT_NE(file_index_build(), nullptr);
  EXPECT_EQ(read_name("@" + member), "member");
}

// ---------------------------------------------------------------- backups

TEST(Backups, NumberedCopyBeforeRewriting) {
  fixture::tree t;
  std::string path = t.user + "demos/race.qzdemo";
  write_file(path, "old contents");
  write_file(path + ".~1~", "first");
  write_file(path + ".~3~", "third");
  stream *s = stream_open("@demos/race.qzdemo", "~wb");
  ASSERT_NE(s, nullptr);
  stream_puts(s, "new contents");
  stream_close(s);
  EXPECT_EQ(fixture::read_file(path), "new contents");
  EXPECT_EQ(fixture::read_file(path + ".~2~"), "old contents");
  EXPECT_EQ(fixture::read_file(path + ".~1~"), "first");
  EXPECT_EQ(fixture::read_file(path + ".~3~"), "third");
  // The next save takes the next free number.
  FILE *f = fopen_backup(path.c_str(), "~wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(fixture::read_file(path + ".~4~"), "new contents");
  // A path that does not exist gets no backup.
  f = fopen_backup((t.user + "fresh").c_str(), "~wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_FALSE(fixture::exists(t.user + "fresh.~1~"));
}

TEST(Backups, NoBackupNoSave) {
  fixture::tree t;
  std::string path = t.user + "results.txt";
  write_file(path, "keep me");
  write_file(path + ".~1~", "first");
  // The first free name cannot be created: a link into a missing folder.
  ASSERT_EQ(symlink((t.root + "/missing/folder/x").c_str(), (path + ".~2~").c_str()), 0);
  EXPECT_EQ(fopen_backup(path.c_str(), "~wb"), nullptr);
  EXPECT_EQ(stream_open("@results.txt", "~wb"), nullptr);
  EXPECT_EQ(fixture::read_file(path), "keep me");
  // Paths too long for any backup name are refused rather than rewritten.
  std::string long_path = t.user + std::string(1001 - t.user.size(), 'l');
  EXPECT_EQ(fopen_backup(long_path.c_str(), "~wb"), nullptr);
}

TEST(Rename, ReplacesTheTargetAtomically) {
  fixture::tree t;
  write_file(t.user + "setups/new", "new");
  write_file(t.user + "setups/current", "current");
  EXPECT_TRUE(file_rename("@setups/new", "@setups/current"));
  EXPECT_EQ(fixture::read_file(t.user + "setups/current"), "new");
  EXPECT_FALSE(fixture::exists(t.user + "setups/new"));
  // A move that fails leaves the target as it was.
  EXPECT_FALSE(file_rename("@setups/absent", "@setups/current"));
  EXPECT_EQ(fixture::read_file(t.user + "setups/current"), "new");
  EXPECT_FALSE(file_rename("@setups/current", "@../escaped"));
  EXPECT_FALSE(fixture::exists(t.root + "/xdg/escaped"));
  // Plain paths are used as they are.
  std::string a = t.root + "/plain-a", b = t.root + "/plain-b";
  write_file(a, "a");
  EXPECT_TRUE(file_rename(a.c_str(), b.c_str()));
  EXPECT_EQ(fixture::read_file(b), "a");
}

TEST(HomeFolder, OpensTheBrowserWithoutAShell) {
  fixture::tree t;
  std::string bin = t.root + "/bin";
  std::string out = t.root + "/opened";
  // A stand-in browser that records its arguments; a shell would have split
  // the blank in the folder name.
  write_file(bin + "/xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" > '" + out + ".tmp'\nmv '" + out + ".tmp' '" + out + "'\n");
  chmod((bin + "/xdg-open").c_str(), 0755);
  setenv("XDG_DATA_HOME", (t.root + "/with blank").c_str(), 1);
  search_folders_free();
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
  EXPECT_TRUE(open_home_folder());
  EXPECT_TRUE(fixture::exists(t.root + "/with blank/Torvale"));
  for (int i = 0; i < 500 && !fixture::exists(out); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(fixture::read_file(out), t.root + "/with blank/Torvale|");
  // No browser to start: reported, not pretended.
  setenv("PATH", t.root.c_str(), 1);
  EXPECT_FALSE(open_home_folder());
  setenv("PATH", old_path.c_str(), 1);
}

// ---------------------------------------------------------------- archives

TEST(Dpk, HeaderOffsetsFollowTheHeader) {
  std::string archive = std::string("10 a.txt\n5 sub//b.txt\n-\n") + "0123456789" + "abcde";
  stream *s = stream_open_memory(archive.data(), archive.size());
  growable_array members;
  ASSERT_TRUE(arr_init(&members, (int32_t)sizeof(dpk_member)));
  ASSERT_TRUE(dpk_parse_header(s, (int64_t)archive.size(), &members));
  stream_close(s);
  ASSERT_EQ(members.count, 2);
  dpk_member *m = (dpk_member *)members.data;
  EXPECT_STREQ(m[0].name, "a.txt");
  EXPECT_EQ(m[0].offset, 24);
  EXPECT_EQ(m[0].size, 10);
  EXPECT_STREQ(m[1].name, "sub/b.txt");
  EXPECT_EQ(m[1].offset, 34);
  EXPECT_EQ(m[1].size, 5);
  for (int i = 0; i < members.count; i++)
    mem_free(m[i].name);
  arr_free(&members);
}

TEST(Dpk, MalformedHeadersAddNothing) {
  std::string data(20, 'x');
  std::string long_line = "1 " + std::string(1021, 'n') + "\n";  // 1,024 with its line feed
  std::string longest = "1 " + std::string(1020, 'n') + "\n";    // 1,023: still fine
  struct {
    std::string archive;
    int ok;
  } cases[] = {
      {"10 a\n5 b\n-\n" + data, 1},
      {" +10 a\n-\n" + data, 1},       // the long-integer conversion takes blanks and a sign
      {"10 a\n5 b\n" + data, 0},        // no "-" line
      {"10 a\n-", 0},                   // the "-" line without its line feed
      {"10 a", 0},
      {"", 0},
      {"-1 a\n-\n" + data, 0},          // a negative size
      {"10 a\n-11 b\n-\n" + data, 0},
      {"30 a\n-\n" + data, 0},          // runs past the archive's end
      {"15 a\n15 b\n-\n" + data, 0},
      {"9223372036854775807 a\n1 b\n-\n" + data, 0},
      {"99999999999999999999 a\n-\n" + data, 0},  // out of range
      {"x a\n-\n" + data, 0},           // no number
      {"10\n-\n" + data, 0},            // no name
      {"10 \n-\n" + data, 0},
      {long_line + "-\n" + data, 0},
      {longest + "-\n" + data, 1},
      {std::string("10 a\0b\n-\n", 9) + data, 0},
  };
  for (auto &c : cases) {
    stream *s = stream_open_memory(c.archive.data(), c.archive.size());
    growable_array members;
    ASSERT_TRUE(arr_init(&members, (int32_t)sizeof(dpk_member)));
    EXPECT_EQ(dpk_parse_header(s, (int64_t)c.archive.size(), &members), c.ok) << c.archive.substr(0, 40);
    if (!c.ok) {
      EXPECT_EQ(members.count, 0);
    }
    for (int i = 0; i < members.count; i++)
      mem_free(((dpk_member *)members.data)[i].name);
    arr_free(&members);
    stream_close(s);
  }
}

TEST(FileIndex, ArchivesLooseFilesAndPriorities) {
  fixture::tree t;
  std::string log = t.root + "/log.txt";
  setenv("VELK_LOGFILE", log.c_str(), 1);
  write_file(t.data + "Aaa.dpk", fixture::dpk({{"tracks/x/desc", "from Aaa"}, {"only/in/aaa", "aaa"}}));
  write_file(t.data + "bad.dpk", "10 a\n5 b\n");  // no "-" line: dropped, but keeps its rank
  write_file(t.data + "sub/mid.dpk", fixture::dpk({{"tracks/x/desc", "from mid"}, {"Mixed/CASE.txt", "member"}}));
  write_file(t.data + "zzzz.dpk",
             fixture::dpk({{"tracks/x/desc", "from zzzz"}, {"loose.txt", "member"}, {"packed.txt.gz", fixture::gzip("unpacked")},
                           {"next", "0123456789"}, {"after", "NEXT"}}));
  write_file(t.data + ".dpk", "not an archive\n-\n");
  write_file(t.data + "loose.txt", "loose file");
  write_file(t.user + "mine.txt", "user");
  write_file(t.data + "mine.txt", "data");
  const char **names = file_index_build();
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(file_index_build(), names);
  // Archives rank by their names, letter case ignored: Aaa, bad, sub/mid, zzzz.
  EXPECT_EQ(find_priority("only/in/aaa"), 2);
  EXPECT_EQ(find_priority("mixed/case.txt"), 4);
  EXPECT_EQ(find_priority("next"), 5);
  EXPECT_EQ(find_priority("a"), -1);
  EXPECT_EQ(find_priority("mine.txt"), 0);
  EXPECT_EQ(find_priority("loose.txt"), 1);
  EXPECT_EQ(read_name("@tracks/x/desc"), "from Aaa");
  EXPECT_EQ(read_name("@TRACKS/X/DESC"), "from Aaa");
  EXPECT_EQ(read_name("@mixed/case.txt"), "member");
  EXPECT_EQ(read_name("@loose.txt"), "loose file");
  EXPECT_EQ(read_name("@LOOSE.TXT"), "loose file");  // a loose file found through the index
  EXPECT_EQ(read_name("@packed.txt"), "unpacked");
  EXPECT_EQ(read_name("@mine.txt"), "user");
  EXPECT_EQ(file_index_find("zzzzzzzz"), -1);
  EXPECT_FALSE(file_index_has(".dpk/x"));
  // A member ends at its size even when the next one follows.
  stream *s = stream_open("@next", "rb");
  ASSERT_NE(s, nullptr);
  char buf[100];
  EXPECT_EQ(stream_read(s, buf, sizeof buf), 10u);
  EXPECT_EQ(stream_getc(s), -1);
  EXPECT_TRUE(stream_seek(s, 0));
  EXPECT_EQ(stream_read(s, buf, sizeof buf), 10u);
  EXPECT_EQ(std::string(buf, 10), "0123456789");
  stream_close(s);
  // The name list holds each name once, case ignored, in index order.
  int n = 0, desc = 0;
  for (; names[n]; n++) {
    if (n) {
      EXPECT_NE(strcasecmp(names[n - 1], names[n]), 0);
    }
    desc += !strcasecmp(names[n], "tracks/x/desc");
  }
  EXPECT_EQ(desc, 1);
  EXPECT_LT(n, file_index_count());
  char small[8];
  ASSERT_TRUE(file_index_describe(0, small, sizeof small));
  EXPECT_EQ(strlen(small), 7u);
  EXPECT_FALSE(file_index_describe(file_index_count(), small, sizeof small));
  EXPECT_FALSE(file_index_describe(-1, small, sizeof small));
  std::string text = fixture::read_file(log);
  for (const char *line : {"Listing directories\n", "Listing archives\n", "Creating file list\n", "File index complete\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_GT(loading_busy_count(), 0);
  file_index_free();
  EXPECT_FALSE(file_index_built());
  EXPECT_EQ(read_name("@only/in/aaa"), "<none>");
}

TEST(FileIndex, PlainMemberBeatsGzipOnlyAtEqualPriority) {
  fixture::tree t;
  write_file(t.data + "a.dpk", fixture::dpk({{"one.txt.gz", fixture::gzip("a gz")}, {"two.txt", "a plain"}}));
  write_file(t.data + "b.dpk", fixture::dpk({{"one.txt", "b plain"}, {"two.txt.gz", fixture::gzip("b gz")}, {"three.txt", "b plain"},
                                             {"three.txt.gz", fixture::gzip("b gz")}}));
  ASSERT_NE(file_index_build(), nullptr);
  EXPECT_EQ(read_name("@one.txt"), "a gz");
  EXPECT_EQ(read_name("@two.txt"), "a plain");
  EXPECT_EQ(read_name("@three.txt"), "b plain");
}

TEST(FileIndex, NamesDifferingInCaseAreListedOnce) {
  fixture::tree t;
  write_file(t.data + "a.dpk", fixture::dpk({{"TRACKS/A/DESC", "member"}}));
  write_file(t.data + "tracks/a/desc", "data");
  write_file(t.user + "Tracks/A/Desc", "user");
  const char **names = file_index_build();
  ASSERT_NE(names, nullptr);
  std::vector<std::string> listed;
  for (int n = 0; names[n]; n++)
    if (!strcasecmp(names[n], "tracks/a/desc"))
      listed.push_back(names[n]);
  // One entry, spelt as the first in index order: the user folder's.
  EXPECT_EQ(listed, std::vector<std::string>{"Tracks/A/Desc"});
  EXPECT_EQ(find_priority("TRACKS/a/desc"), 0);
}

TEST(FileIndex, LinksBackUpAreNotFollowedRoundInALoop) {
  fixture::tree t;
  write_file(t.data + "tracks/x/desc", "x");
  ASSERT_EQ(symlink(t.data.c_str(), (t.data + "tracks/x/again").c_str()), 0);
  ASSERT_EQ(symlink((t.data + "tracks").c_str(), (t.data + "tracks/x/up").c_str()), 0);
  ASSERT_EQ(mkfifo((t.data + "pipe").c_str(), 0600), 0);
  const char **names = file_index_build();
  ASSERT_NE(names, nullptr);
  int n = 0;
  while (names[n])
    n++;
  EXPECT_EQ(n, 1);
  EXPECT_STREQ(names[0], "tracks/x/desc");
}

// The names the index lists, in index order.
static std::vector<std::string> index_names(const char **names) {
  std::vector<std::string> out;
  for (int n = 0; names && names[n]; n++)
    out.push_back(names[n]);
  return out;
}

// A link to "/" or to a folder elsewhere is not walked (the walk would
// list a whole disk); a link to a folder inside the search folder is, and
// so is a link to a file wherever it lies.
TEST(FileIndex, LinkedFoldersOutsideAreNotWalked) {
  fixture::tree t;
  write_file(t.data + "tracks/x/desc", "x");
  write_file(t.root + "/outside/o", "o");
  ASSERT_EQ(symlink("/", (t.data + "disk").c_str()), 0);
  ASSERT_EQ(symlink((t.root + "/outside").c_str(), (t.data + "outer").c_str()), 0);
  ASSERT_EQ(symlink((t.root + "/game/../outside").c_str(), (t.data + "dotted").c_str()), 0);
  ASSERT_EQ(symlink((t.data + "tracks").c_str(), (t.data + "alias").c_str()), 0);
  ASSERT_EQ(symlink((t.root + "/outside/o").c_str(), (t.data + "file_link").c_str()), 0);
  EXPECT_EQ(index_names(file_index_build()),
            (std::vector<std::string>{"alias/x/desc", "file_link", "tracks/x/desc"}));
  file_index_free();
}

// Folders nest at most FILE_INDEX_MAX_DEPTH deep below the search folder.
TEST(FileIndex, DepthIsBounded) {
  fixture::tree t;
  std::string folder = t.data, name;
  for (int depth = 0; depth <= FILE_INDEX_MAX_DEPTH + 2; depth++) {
    write_file(folder + "f", "f");
    folder += "d/";
  }
  std::vector<std::string> names = index_names(file_index_build());
  ASSERT_EQ(names.size(), (size_t)FILE_INDEX_MAX_DEPTH + 1);
  std::string deepest;
  for (int depth = 0; depth < FILE_INDEX_MAX_DEPTH; depth++)
    deepest += "d/";
  EXPECT_NE(std::find(names.begin(), names.end(), deepest + "f"), names.end());
  file_index_free();
}

// A quit request (here SIGTERM) ends the walk with what it has: nothing,
// when it came first.
TEST(FileIndex, QuitRequestEndsTheWalk) {
  EXPECT_EXIT(
      {
        fixture::tree t;
        write_file(t.data + "tracks/x/desc", "x");
        startup_catch_signals();
        raise(SIGTERM);
        size_t n = index_names(file_index_build()).size();
        exit(n == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(FileIndex, SortOrderFoldsCaseAndPutsHighBytesFirst) {
  char hi[] = "\xc3\xa9";
  file_index_entry e[] = {{nullptr, "", "b", 0, 0, 1}, {nullptr, "", "B", 0, 0, 0}, {nullptr, "", "a", 0, 0, 3},
                          {nullptr, "", hi, 0, 0, 0},  {nullptr, "", "ab", 0, 0, 0}, {nullptr, "", "a", 0, 0, 2}};
  file_index_sort(e, 6);
  const char *names[] = {hi, "a", "a", "ab", "B", "b"};
  int priorities[] = {0, 2, 3, 0, 0, 1};
  for (int i = 0; i < 6; i++) {
    EXPECT_STREQ(e[i].name, names[i]) << i;
    EXPECT_EQ(e[i].priority, priorities[i]) << i;
  }
  for (int i = 0; i + 1 < 6; i++)
    EXPECT_LE(file_index_compare(&e[i], &e[i + 1]), 0);
}
