// Recording demos: the header and the state batches of an offline race,
// the XOR chain walked both ways, line 1 rewritten at close without
// growing, the backup rotation, the save name and its refusals, and an
// output that cannot be opened.
#include "demo_fixture.h"

#include "state/run_options.h"

#include <vector>

using demo_test::le32;

namespace {

// Adds nothing to the fixture; it only gives these tests a suite name of their own over the shared
// helpers.
class DemoRecord : public demo_test::world {};

}  // namespace

TEST_F(DemoRecord, OfflineRaceWritesHeaderRiderBlocksAndBatches) {
  grid_riders({GRID_HUMAN, GRID_COMPUTER, GRID_COMPUTER, GRID_COMPUTER});
  demo_open_record();
  ASSERT_TRUE(demo_recording());
  demo_record_states(1);  // as the track load does right after the header
  // Sixteen tics are enough for one full batch after the one at tic 0: poses are sampled every 4
  // tics, and the batch at tic 16 carries four of them per rider.
  for (int i = 0; i < 16; i++)
    demo_test::tic();
  demo_close();
  EXPECT_FALSE(demo_recording());

  std::string f = read("demos/default.qzdemo");
  ASSERT_EQ(f.compare(0, 7, "QZ06 4 "), 0) << f.substr(0, 40);
  std::istringstream lines(f);
  std::string line;
  std::getline(lines, line);
  int version, riders, tics, laps, drop;
  // The literal QZ is matched first, then %d reads "06" as the decimal number 6, so the version
  // comes out as an ordinary integer.
  ASSERT_EQ(sscanf(line.c_str(), "QZ%d %d %d %d %d", &version, &riders, &tics, &laps, &drop), 5);
  EXPECT_EQ(riders, 4);
  EXPECT_EQ(laps, 1);
  EXPECT_EQ(drop, 1700);
  std::getline(lines, line);
  EXPECT_EQ(line, "rabbithill");
  // Each rider takes four header lines in slot order: the bike id with four bars, the number, the
  // name and an empty line.
  for (int r = 0; r < 4; r++) {
    const bike_record *b = game_state.bikes[r];
    std::getline(lines, line);
    EXPECT_EQ(line, std::string(bike_info_of(b)->id) + "||||") << r;  // no textures headless
    std::getline(lines, line);
    EXPECT_EQ(line, bike_number(b));
    std::getline(lines, line);
    EXPECT_EQ(line, r == 0 ? "Player One" : "Roborider");
    std::getline(lines, line);
    EXPECT_EQ(line, "");
  }
  EXPECT_EQ(game_state.slot_status[0], SLOT_LOCAL);
  for (int r = 1; r < 4; r++)
    EXPECT_EQ(game_state.slot_status[r], SLOT_COMPUTER);
  size_t at = demo_test::header_end_of(f, 4);
  // The position after the last getline must agree with the helper's own search for the header's
  // end, since every offset below is counted from it.
  ASSERT_EQ((size_t)lines.tellg(), at);
  // The first record stores its own length; a batch at tic 0 holds one
  // entry per rider.
  ASSERT_GE(f.size(), at + 9 + 176 + 9 + 704);
  // A record is a 4-byte length, a 4-byte tic and a 1-byte type, 9 bytes in all, then the payload.
  // A state entry is 1 byte of slot, 4 of tic and 39 of pose, so four riders make 4 * 44 = 176.
  EXPECT_EQ(le32(f, at), 176u);
  EXPECT_EQ(le32(f, at + 4), 0u);
  EXPECT_EQ((uint8_t)f[at + 8], DEMO_STATES);
  for (int r = 0; r < 4; r++) {
    EXPECT_EQ((uint8_t)f[at + 9 + 44 * r], r);
    EXPECT_EQ(le32(f, at + 10 + 44 * r), 0u);
  }
  // At tic 16: four riders with the frames of tics 4, 8, 12 and 16.
  size_t second = at + 9 + 176;
  // The stored field is this length XOR the one before: 704 ^ 176 = 624 is on disk, and XOR with
  // 176 again gives 704, which is 16 entries of 44 bytes.
  EXPECT_EQ(le32(f, second) ^ 176u, 704u);
  EXPECT_EQ(le32(f, second + 4), 16u);
  // Entries are grouped by rider, not by tic: entry 7 gives rider 7 / 4 = 1 and tic 4 * (7 % 4 +
  // 1) = 16.
  for (int e = 0; e < 16; e++) {
    EXPECT_EQ((uint8_t)f[second + 9 + 44 * e], e / 4) << e;
    EXPECT_EQ(le32(f, second + 10 + 44 * e), 4u * (e % 4 + 1)) << e;
  }
  EXPECT_EQ(f.size(), second + 9 + 704);
  // The frame of rider 1 at tic 16 is its bike's pose now.
  bike_state_frame now;
  bike_pack_frame(game_state.bikes[1], &now);
  // Entry 7 is rider 1's last frame; the extra 5 skips its slot and tic. The comparison works
  // because no tic has moved the bike since tic 16.
  EXPECT_EQ(f.compare(second + 9 + 44 * 7 + 5, 39, (const char *)now.bytes, 39), 0);
}

TEST_F(DemoRecord, XorChainWalksToTheEndAndBackToTheHeader) {
  grid_riders({GRID_HUMAN, GRID_COMPUTER});
  demo_open_record();
  demo_record_states(1);
  const char *texts[] = {"hello", "", "a longer chat line of text", "x"};
  for (int i = 0; i < 200; i++) {
    demo_test::tic();
    // Text records fall at i = 5, 42, 79, 116, 153 and 190, between the state batches. At 5 and
    // 153 the text is empty, so the chain also has to pass through records of length 0.
    if (i % 37 == 5)
      demo_write_record(DEMO_TEXT, texts[i % 4], (uint32_t)strlen(texts[i % 4]));
  }
  demo_close();
  std::string f = read("demos/default.qzdemo");
  size_t header = demo_test::header_end_of(f, 2);
  // Forward: each length is the stored value XOR the previous length.
  std::vector<size_t> starts;
  std::vector<uint32_t> lengths;
  uint32_t previous = 0;
  size_t at = header;
  while (at + 9 <= f.size()) {
    uint32_t length = le32(f, at) ^ previous;
    // A wrong link would decode to a wild length; stopping here keeps the walk inside the file.
    ASSERT_LE(at + 9 + length, f.size());
    starts.push_back(at);
    lengths.push_back(length);
    previous = length;
    at += 9 + length;
  }
  EXPECT_EQ(at, f.size()) << "the records end with the file";
  EXPECT_GE(starts.size(), 14u);
  // Back: from the end, knowing only the last length.
  size_t back = f.size();
  uint32_t last = previous;
  // The test comes before the decrement, so the unsigned index reaches 0 and the loop ends without
  // using a wrapped value.
  for (size_t n = starts.size(); n-- > 0;) {
    back -= last + 9;
    ASSERT_EQ(back, starts[n]) << n;
    // The stored field is this length XOR the previous one, so removing this length leaves the
    // previous: 704 ^ 624 = 176. At the first record the result is 0.
    last ^= le32(f, back);
  }
  EXPECT_EQ(back, header);
  EXPECT_EQ(last, 0u) << "the first record is linked to nothing";
}

TEST_F(DemoRecord, LineOneKeepsItsLengthWhenTheCountsGrow) {
  grid_riders({GRID_HUMAN});
  game_state.race_laps = 3;
  demo_open_record();
  demo_record_states(1);
  // Read while the recording is still open, so the sizes can be compared across the close alone.
  std::string before = read("demos/default.qzdemo");
  game_state.race_laps = 1234567;
  game_state.race_tics = 99999999;
  game_state.gate_drop_tic = 1;
  demo_close();
  std::string after = read("demos/default.qzdemo");
  ASSERT_EQ(after.size(), before.size());
  size_t eol = before.find('\n');
  EXPECT_EQ(after.find('\n'), eol);
  EXPECT_EQ(after.substr(eol), before.substr(eol)) << "line 2 on is untouched";
  int version, riders, tics, laps, drop;
  ASSERT_EQ(sscanf(after.c_str(), "QZ%d %d %d %d %d", &version, &riders, &tics, &laps, &drop), 5);
  EXPECT_EQ(version, 6);
  EXPECT_EQ(riders, 1);
  EXPECT_EQ(tics, 99999999);
  EXPECT_EQ(laps, 1234567);
  EXPECT_EQ(drop, 1);
  char widest[80];
  // INT32_MIN is the widest int32 in decimal, 11 characters with its sign against 10 for the
  // largest positive value.
  demo_format_line1(widest, sizeof widest, 1, INT32_MIN, INT32_MIN, INT32_MIN);
  // eol is the index of the newline, so the whole line with its newline is eol + 1 characters.
  EXPECT_EQ(strlen(widest), eol + 1) << "no int32 widens the line";
}

TEST_F(DemoRecord, BackupsRotateUpToTheSetting) {
  grid_riders({GRID_HUMAN});
  // Markers follow files through the rotation. With 3 backups A, B and C each move up one place
  // and D, the oldest, drops out; -5 behaves like 0 and keeps none.
  struct backup_case {
    int32_t backups;
    std::vector<std::string> before, after;  // "name=marker"
  } cases[] = {
      {0, {"default=A"}, {"default00=<missing>"}},
      {1, {"default=A", "default00=B"}, {"default00=A", "default01=<missing>"}},
      {3,
       {"default=A", "default00=B", "default01=C", "default02=D"},
       {"default00=A", "default01=B", "default02=C", "default03=<missing>"}},
      {-5, {"default=A"}, {"default00=<missing>"}},
  };
  for (const backup_case &c : cases) {
    // Each case starts from an empty folder, or backups left by the previous one would be taken
    // for its results.
    std::filesystem::remove_all(folder + "/demos");
    for (const std::string &b : c.before)
      write("demos/" + b.substr(0, b.find('=')) + ".qzdemo", b.substr(b.find('=') + 1));
    demo_backups = c.backups;
    demo_open_record();
    demo_close();
    for (const std::string &a : c.after)
      EXPECT_EQ(read("demos/" + a.substr(0, a.find('=')) + ".qzdemo"), a.substr(a.find('=') + 1))
          << c.backups << " " << a;
    EXPECT_EQ(read("demos/default.qzdemo").compare(0, 5, "QZ06 "), 0) << "the new recording";
  }
}

TEST_F(DemoRecord, SaveNameRenamesTheRecordingAndRefusesPathsOut) {
  grid_riders({GRID_HUMAN});
  EXPECT_STREQ(demo_name_command("race1"), "Not currently recording a demo");
  demo_open_record();
  // The rows run in order on one recording and share the saved name. Only the first word counts,
  // an extension already given is not doubled, and a refusal leaves the earlier name in place. The
  // last row sets the name the close uses below.
  struct name_case {
    const char *args, *message, *name;
  } cases[] = {
      {"race1", "Demo name updated", "race1.qzdemo"},
      {"  race2.qzdemo more words", "Demo name updated", "race2.qzdemo"},
      {"../../.profile", "Bad demo name", "race2.qzdemo"},
      {"sub/dir", "Bad demo name", "race2.qzdemo"},
      {"back\\slash", "Bad demo name", "race2.qzdemo"},
      {".hidden", "Bad demo name", "race2.qzdemo"},
      {"a..b", "Bad demo name", "race2.qzdemo"},
      {"", "Bad demo name", "race2.qzdemo"},
      {"race1", "Demo name updated", "race1.qzdemo"},
  };
  for (const name_case &c : cases) {
    EXPECT_STREQ(demo_name_command(c.args), c.message) << c.args;
    EXPECT_STREQ(demo_save_name, c.name) << c.args;
  }
  // With the extension this name would come to 1027 characters. The refusal keeps race1, as the
  // file written at close shows.
  EXPECT_STREQ(demo_name_command(std::string(1020, 'n').c_str()), "Name too long");
  demo_record_states(1);
  demo_close();
  EXPECT_FALSE(exists("demos/default.qzdemo"));
  EXPECT_EQ(read("demos/race1.qzdemo").compare(0, 5, "QZ06 "), 0);
  EXPECT_STREQ(demo_save_name, "") << "the name is used once";

  // A name set around the command is checked again when it is used.
  write("victim", "keep me");
  demo_open_record();
  // Copied straight into the variable to bypass the command's check. From the demos folder this
  // path leads to the victim file, and the recording must stay under its default name instead.
  strcpy(demo_save_name, "../victim");
  demo_close();
  EXPECT_EQ(read("victim"), "keep me");
  EXPECT_TRUE(exists("demos/default.qzdemo"));
}

// In a time trial the recording is the track's "lastlap.qzdemo": a save
// name moves that file, and the ordinary recording stays as it was.
TEST_F(DemoRecord, ASaveNameInATimeTrialMovesTheLapRecording) {
  grid_riders({GRID_HUMAN});
  // A marker text, so that any write to the ordinary recording or rotation of it would show.
  write("demos/default.qzdemo", "the last race");
  time_trial_mode = 1;
  demo_open_record();
  ASSERT_TRUE(demo_recording());
  EXPECT_STREQ(demo_name_command("lap"), "Demo name updated");
  demo_record_states(1);
  demo_close();
  EXPECT_EQ(read("demos/default.qzdemo"), "the last race");
  EXPECT_FALSE(exists("rabbithill/lastlap.qzdemo"));
  EXPECT_EQ(read("demos/lap.qzdemo").compare(0, 5, "QZ06 "), 0);
  EXPECT_STREQ(demo_save_name, "");
  time_trial_mode = 0;
}

TEST_F(DemoRecord, AnOutputThatCannotOpenIsReported) {
  grid_riders({GRID_HUMAN});
  std::filesystem::create_directories(folder);
  // A regular file holding the folder's name makes it impossible to create anything beneath it.
  write("demos", "a file where the folder should be");
  demo_open_record();
  EXPECT_FALSE(demo_recording());
  EXPECT_EQ(last_console_line(), "Can't record demo '@demos/default.qzdemo'");
  demo_record_states(1);  // nothing to write to: no effect
  demo_write_record(DEMO_TEXT, "x", 1);
  demo_close();
}

TEST_F(DemoRecord, WhoIsRecordedDependsOnTheConnection) {
  grid_riders({GRID_HUMAN, GRID_COMPUTER});
  bike_record *remote = bike_create("cr125", 2, 0, "9", nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(remote, nullptr);
  game_state.bikes[2] = remote;
  game_state.slot_status[2] = SLOT_REPLAYED;
  // Offline, replayed riders are left out. Connected with a grid position, all three kinds are
  // recorded; connected without one, the local slot is not, while the computer and replayed slots
  // still are.
  struct rule_case {
    const char *host;
    int32_t grid;
    int local, computer, replayed;
  } cases[] = {
      {nullptr, NO_SLOT, 1, 1, 0},
      {"race.example", 3, 1, 1, 1},
      {"race.example", NO_SLOT, 0, 1, 1},
  };
  for (const rule_case &c : cases) {
    connect_host = c.host;
    grid_position = c.grid;
    EXPECT_EQ(demo_slot_recorded(0), c.local) << c.host << " " << c.grid;
    EXPECT_EQ(demo_slot_recorded(1), c.computer) << c.host << " " << c.grid;
    EXPECT_EQ(demo_slot_recorded(2), c.replayed) << c.host << " " << c.grid;
    EXPECT_EQ(demo_slot_recorded(3), 0) << "an empty slot";
  }
  connect_host = nullptr;
  grid_position = NO_SLOT;
}
