// The track scan over a temporary data folder: which index names make a
// track, the display names read from "desc", the order of the list, the
// folder checks, and the Track choice it fills.
#include "core/core_fixture.h"
#include "core/mem.h"
#include "core/startup.h"
#include "core/stream.h"
#include "state/settings.h"
#include "state/run_options.h"
#include "game/track_list.h"
#include "platform/velk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds copies, so a whole list can be compared in one step.
struct scanned {
  std::vector<std::string> folders, names;
};

// The two global arrays run in parallel: entry i of both belongs to the same track.
scanned list() {
  scanned s;
  for (int i = 0; i < track_list_count; i++) {
    s.folders.push_back(track_list_folders[i]);
    s.names.push_back(track_list_names[i]);
  }
  return s;
}

std::string display_name_of(const std::string &desc) {
  // The size is passed on its own, so a zero byte inside the text reaches the reader instead of
  // ending the input here.
  stream *s = stream_open_memory(desc.data(), desc.size());
  char *name = track_read_display_name(s);
  stream_close(s);
  // The caller owns the returned name, so it is copied before it is freed.
  std::string out = name;
  mem_free(name);
  return out;
}

}  // namespace

// The name stops at the first line feed or zero byte, and a carriage return before the line feed
// is dropped. Other control characters stay, and an empty first line gives an empty name rather
// than the next line.
TEST(TrackScan, DisplayNameIsTheFirstLineOfDesc) {
  struct name_case {
    std::string desc, name;
  } cases[] = {
      {"Rabbit Hill\nA track for rabbits\n", "Rabbit Hill"},
      {"Rabbit Hill\r\nsecond line", "Rabbit Hill"},
      {"\nnot the name", ""},
      {"\r\n", ""},
      {"", ""},
      {"No line end", "No line end"},
      {std::string("Zero\0byte", 9), "Zero"},
      {"Tab\tand\vform\ffeed\n", "Tab\tand\vform\ffeed"},
      // Past the first buffer of 16 bytes and its doublings.
      {std::string(100, 'n') + "\n", std::string(100, 'n')},
  };
  for (const name_case &c : cases)
    EXPECT_EQ(display_name_of(c.desc), c.name) << c.desc;
}

TEST(TrackScan, ListsEachFolderOnceSortedByName) {
  fixture::tree dir;
  // The scan goes by file names, so an empty terrain file is enough to make a track.
  fixture::write_file(dir.data + "beta/terrain.hf", "");
  fixture::write_file(dir.data + "beta/desc", "beta\n");
  fixture::write_file(dir.data + "alpha/terrain.hf.gz", fixture::gzip("h"));
  fixture::write_file(dir.data + "alpha/desc", "Alpha\r\n");
  // Both forms of the terrain file: still one track.
  fixture::write_file(dir.data + "both/terrain.hf", "");
  fixture::write_file(dir.data + "both/terrain.hf.gz", fixture::gzip("h"));
  fixture::write_file(dir.data + "both/desc", "\nfirst line empty");
  // No "desc": the folder is the name.
  fixture::write_file(dir.data + "tracks/nodesc/terrain.hf", "");
  // A track from an archive, and files that make no track.
  fixture::write_file(dir.data + "zzzz.dpk", fixture::dpk({{"mid/terrain.hf", "x"}, {"mid/desc", "Middle\n"}}));
  // None of these counts: the first is in no folder, the other two only begin with the right name.
  fixture::write_file(dir.data + "terrain.hf", "");
  fixture::write_file(dir.data + "other/terrain.hfx", "");
  fixture::write_file(dir.data + "other/terrain.hf.bak", "");
  // The user folder's tracks count as well.
  fixture::write_file(dir.user + "mine/terrain.hf", "");
  fixture::write_file(dir.user + "mine/desc", "MY TRACK\n");
  ASSERT_EQ(track_scan(), 1);
  scanned s = list();
  // The order follows the display names, not the folders: "both" leads because its name is empty,
  // and "Middle" precedes "MY TRACK" because i comes before y once case is ignored.
  EXPECT_EQ(s.names, (std::vector<std::string>{"", "Alpha", "beta", "Middle", "MY TRACK", "tracks/nodesc"}));
  EXPECT_EQ(s.folders, (std::vector<std::string>{"both", "alpha", "beta", "mid", "mine", "tracks/nodesc"}));
  // The names are the Track choice's entries.
  EXPECT_EQ(setting_track.count, 6);
  EXPECT_STREQ(setting_track.names[1], "Alpha");
  EXPECT_STREQ(setting_track_folders[2], "beta");

  EXPECT_EQ(track_list_find("beta"), 2);
  // Lookup ignores letter case but needs the whole name, so "bet" below finds nothing.
  EXPECT_EQ(track_list_find("BETA"), 2);
  EXPECT_EQ(track_list_find("gamma"), -1);
  EXPECT_EQ(track_list_find("bet"), -1);
  EXPECT_EQ(track_list_find(nullptr), -1);
  // Folders from elsewhere than the player: only installed tracks, as the
  // list spells them.
  EXPECT_EQ(track_list_accept("mid"), track_list_folders[3]);
  // This compares pointers, not text: the result is the list's own string, so it must not be used
  // after track_list_free.
  EXPECT_EQ(track_list_accept("MID"), track_list_folders[3]);
  EXPECT_EQ(track_list_accept("../etc"), nullptr);
  EXPECT_EQ(track_list_accept(""), nullptr);

  track_list_free();
  EXPECT_EQ(track_list_count, 0);
  // Freeing the list empties the Track choice too, so it keeps no entries from a list that is
  // gone.
  EXPECT_EQ(setting_track.count, 0);
  files_shutdown();
}

TEST(TrackScan, SortIgnoresCaseAndPutsPrefixesFirst) {
  fixture::tree dir;
  const char *names[] = {"beta", "Alpha", "alp", "ALPHA2", "_under", "Zed", "zed1"};
  int i = 0;
  // The folders are numbered in the order of the array, which is unsorted, so a sort by folder
  // instead of by name would show up.
  for (const char *n : names) {
    std::string folder = dir.data + "t" + std::to_string(i++) + "/";
    fixture::write_file(folder + "terrain.hf", "");
    fixture::write_file(folder + "desc", std::string(n) + "\n");
  }
  ASSERT_EQ(track_scan(), 1);
  // Compared lower case: "_" (95) comes before every letter (97 and up),
  // though it sorts after the upper-case ones byte for byte.
  EXPECT_EQ(list().names, (std::vector<std::string>{"_under", "alp", "Alpha", "ALPHA2", "beta", "Zed", "zed1"}));
  track_list_free();
  files_shutdown();
}

TEST(TrackScan, NoTrackFoundSetsNothing) {
  fixture::tree dir;
  fixture::write_file(dir.data + "readme.txt", "no tracks here");
  // A "desc" alone does not make a track; the terrain file decides.
  fixture::write_file(dir.data + "rabbithill/desc", "A desc without terrain\n");
  EXPECT_EQ(track_scan(), 0);
  EXPECT_EQ(track_list_count, 0);
  EXPECT_EQ(track_list_folders, nullptr);
  EXPECT_EQ(setting_track.count, 0);
  files_shutdown();
}

TEST(TrackScan, VerboseLogsFolderAndName) {
  fixture::tree dir;
  std::string log = dir.root + "/log.txt";
  // The variable has to be set before the restart for the log to go to this file.
  setenv("VELK_LOGFILE", log.c_str(), 1);
  velk_log_restart();
  fixture::write_file(dir.data + "hill/terrain.hf", "");
  fixture::write_file(dir.data + "hill/desc", "Big Hill\n");
  run_options.verbose = 1;
  ASSERT_EQ(track_scan(), 1);
  run_options.verbose = 0;
  // The log is closed before it is read back, so that all its text is in the file.
  velk_log_close();
  // The leading "] " ties the folder to the start of the message, right after the log's own
  // prefix.
  EXPECT_NE(fixture::read_file(log).find("] hill -> Big Hill\n"), std::string::npos) << fixture::read_file(log);
  track_list_free();
  files_shutdown();
}

TEST(TrackScan, TrackFileNamesAreTrackRelative) {
  char name[64];
  track_file_name(name, sizeof name, "rabbithill", "map.png");
  EXPECT_STREQ(name, "@rabbithill/map.png");
  track_file_name(name, sizeof name, "tracks/other", "map.png");
  EXPECT_STREQ(name, "@tracks/other/map.png");
  // A size of 8 leaves room for seven characters and the closing zero, so the name is cut to
  // "@rabbit".
  track_file_name(name, 8, "rabbithill", "map.png");
  EXPECT_STREQ(name, "@rabbit");
}

// A track given by name wins over the one in the settings, and fails the start if it is not
// installed. A settings track that is gone is no error: the choice stays at the first entry.
TEST(TrackScan, StartUpStepChecksTheNamedTrack) {
  struct start_case {
    const char *what;
    bool with_tracks;
    const char *named, *setting;
    int result;
    // found is the named track as the list spells it ("HILL" gives "hill"), and null when none was
    // named or the start failed.
    const char *message, *found;
    // Without "desc" files the folders are the names, so dale is entry 0 and hill entry 1.
    int chosen;
  } cases[] = {
      {"no tracks", false, nullptr, "hill", 0, "No tracks found\n", nullptr, 0},
      {"no tracks, one named", false, "hill", "hill", 0, "No tracks found\n", nullptr, 0},
      {"named and installed", true, "hill", "dale", 1, "", "hill", 1},
      {"named in other letter case", true, "HILL", "dale", 1, "", "hill", 1},
      {"named, not installed", true, "nowhere", "dale", 0, "Track 'nowhere' not found\n", nullptr, 0},
      {"none named: the settings' track", true, nullptr, "hill", 1, "", nullptr, 1},
      {"none named, the settings' track gone", true, nullptr, "gone", 1, "", nullptr, 0},
  };
  for (const start_case &c : cases) {
    fixture::tree dir;
    if (c.with_tracks) {
      fixture::write_file(dir.data + "dale/terrain.hf", "");
      fixture::write_file(dir.data + "hill/terrain.hf", "");
    }
    setting_track_folder = c.setting;
    // The choice is global, so an index of 1 left by an earlier case would carry over into the
    // cases that expect 0.
    setting_track.index = 0;
    // The marker shows that the call itself writes null when it has no track to report.
    const char *found = "unset";
    char message[200];
    EXPECT_EQ(track_list_start(c.named, &found, message, sizeof message), c.result) << c.what;
    EXPECT_STREQ(message, c.message) << c.what;
    if (c.found) {
      EXPECT_STREQ(found, c.found) << c.what;
    } else {
      EXPECT_EQ(found, nullptr) << c.what;
    }
    // After a failed start the chosen index is not checked; the 0 in those rows is only a filler.
    if (c.result) {
      EXPECT_EQ(setting_track.index, c.chosen) << c.what;
    }
    // Each case scans a folder tree of its own, so the list must be gone before the next round.
    track_list_free();
    files_shutdown();
  }
}
