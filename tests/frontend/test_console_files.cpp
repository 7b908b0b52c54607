// The console's files: setups written and read back, the track info and
// frame-time files, every write refused whole when its temporary file
// cannot be made, names that try to leave their folder, the offline half
// of the upload, the file index listing, and chat through the channel's
// seam.
#include "console_fixture.h"

#include "core/file_index.h"
#include "game/demo_record.h"

#include <filesystem>
#include <sys/stat.h>

using console_fixture::answer;
using console_fixture::read_file;
using console_fixture::run;
using console_fixture::write_file;
using lines = std::vector<std::string>;

namespace {

// Adds two helpers to the shared console fixture. split() turns a written file into lines so that
// a test can count and index them, and tree() lists the scratch folder so that a test can compare
// it before and after a run of commands.
struct ConsoleFiles : console_fixture::console {
  // getline drops the '\n' and gives no empty entry after a final newline, so "a\nb\n" becomes two
  // lines. A '\r' before the newline would stay at the end of its line.
  static std::vector<std::string> split(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
      out.push_back(l);
    return out;
  }
  // Every file and folder under the scratch folder, relative to it.
  std::vector<std::string> tree() {
    std::vector<std::string> out;
    for (const auto &e : std::filesystem::recursive_directory_iterator(user))
      out.push_back(std::filesystem::relative(e.path(), user).string());
    // The directory iterator gives entries in no fixed order, so two listings can be compared with
    // == only once they are sorted.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(ConsoleFiles, WritesetupWritesTheWholeSetup) {
  EXPECT_EQ(run("/writesetup t1").lines, lines{"Setup written"});
  std::vector<std::string> written = split(read_file(home + "/setups/t1"));
  // The count covers each line of the setup format, so a setting added to or dropped from the file
  // shows up here. It is an ASSERT because written[0] must not be read from an empty vector.
  ASSERT_EQ(written.size(), 58u);
  EXPECT_EQ(written[0], "bike=yz250f(2017)");
  // The text goes to a temporary file, named like the target plus ".tmp", which must be gone after
  // a successful write.
  EXPECT_FALSE(std::filesystem::exists(home + "/setups/t1.tmp"));
}

TEST_F(ConsoleFiles, ReadsetupAppliesTheFileThenWritesetupKeepsIt) {
  // One good line with a CRLF ending is mixed with a line without '=' and an unknown key. Neither
  // bad line may make the read fail or stop the good one from counting.
  write_file(home + "/setups/s50", "stability=50\r\nno equals sign here\nunknown_key=3\n");
  answer a = run("/readsetup s50");
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.lines, lines{"Setup updated"});
  EXPECT_EQ(client_info_pending, 1);
  EXPECT_EQ(run("/writesetup t2").lines, lines{"Setup written"});
  std::string t2 = read_file(home + "/setups/t2");
  // The file set stability, but the check is on two other keys of the rewritten setup. The "\n" in
  // front of the key ties the match to the start of a line, so a longer key that ends in the same
  // word cannot satisfy it.
  EXPECT_NE(t2.find("\nroll_damping=65.000000\n"), std::string::npos) << t2;
  EXPECT_NE(t2.find("\nrestricted_lock=7.500000\n"), std::string::npos) << t2;

  // Names may hold spaces and "-"; trailing white space is not part of it.
  write_file(home + "/setups/my setup-2", "name=Sam\n");
  EXPECT_EQ(run("/readsetup my setup-2  ").lines, lines{"Setup updated"});
  EXPECT_STREQ(setup_name.buffer, "Sam");

  // A file that cannot be read still marks the descriptor for sending.
  client_info_pending = 0;
  EXPECT_EQ(run("/readsetup nosuch").lines, lines{"Error reading setup"});
  EXPECT_EQ(client_info_pending, 1);
  // Without a name both commands give the same message as for a file that fails, so a caller sees
  // no separate usage error.
  EXPECT_EQ(run("/readsetup").lines, lines{"Error reading setup"});
  EXPECT_EQ(run("/writesetup").lines, lines{"Error writing setup"});
}

TEST_F(ConsoleFiles, ReadsetupSelectsTheTexturesTheFileNames) {
  const widget_choice &head = setup_textures[TEXTURE_HEAD];
  // names[1] is read next, so a list with fewer than two entries has to end the test here.
  ASSERT_GT(head.count, 1) << "the default data has helmets";
  // The name is taken from the loaded list, so the test holds whatever the helmets in the data are
  // called.
  std::string name = head.names[1];
  write_file(home + "/setups/helmet", "head_texture=" + name + "\n");
  run("/readsetup helmet");
  EXPECT_EQ(setup_textures[TEXTURE_HEAD].index, 1);
  // A file that names no texture leaves the choices as they are, and the
  // bike-graphics list is rebuilt with its first entry chosen.
  setup_textures[TEXTURE_BIKE].index = setup_textures[TEXTURE_BIKE].count - 1;
  // This file sets only the number, so the two texture checks below show what a read does to
  // choices it says nothing about.
  write_file(home + "/setups/plain", "number=7\n");
  run("/readsetup plain");
  EXPECT_EQ(setup_textures[TEXTURE_HEAD].index, 1);
  EXPECT_EQ(setup_textures[TEXTURE_BIKE].index, 0);
  EXPECT_STREQ(setup_number.buffer, "7");
}

TEST_F(ConsoleFiles, SavetrackinfoWritesTheLoadedTracksInfo) {
  EXPECT_TRUE(run("/savetrackinfo").lines.empty()) << "no track: nothing happens";
  load(1, 0, 3);
  ASSERT_NE(game_state.track_folder, nullptr);
  EXPECT_EQ(run("/savetrackinfo").lines, lines{"Track info saved to rabbithill.trackinfo"});
  std::string hash;
  for (uint8_t b : game_state.track_hash) {
    char hex[3];
    // Two digits and the terminator fill hex exactly. The leading zero matters: byte 0x0a must
    // give "0a", or the text would come out shorter than 40 characters.
    snprintf(hex, sizeof hex, "%02x", b);
    hash += hex;
  }
  const game_state_record &g = game_state;
  // The expected text is built from the live game state, so it follows the track data. The order
  // of the keys and the final newline are part of the comparison.
  std::string expected = "dir=rabbithill\nlongname=" + std::string(setting_track.names[setting_track.index]) +
                         "\nfirstlap=" + std::to_string(g.first_lap_length) +
                         "\nnormallap=" + std::to_string(g.normal_lap_length) +
                         "\ngatecount=" + std::to_string(g.gate_count) + "\nhash=" + hash + "\n";
  EXPECT_EQ(read_file(home + "/rabbithill.trackinfo"), expected);
  // The expected text and the file both take the hash from game_state, so they would agree even if
  // it had never been filled in. These two checks rule that out: 20 bytes make 40 digits, and they
  // are not all zero.
  EXPECT_EQ(hash.size(), 40u);
  EXPECT_NE(hash, std::string(40, '0'));
}

TEST_F(ConsoleFiles, SaveframetimesWritesAndEmptiesTheLog) {
  // 0.0078125 is exact in binary and lies halfway between two six-digit values, so it prints as
  // 0.007812, rounded to the even digit. The error of 0.016f is too small to reach the sixth
  // decimal.
  const float times[] = {0.0078125f, 0.5f, 0.016f};
  memcpy(frame_time_log, times, sizeof times);
  frame_time_count = 3;
  EXPECT_EQ(run("/saveframetimes").lines, lines{"Frame times saved to \"frametimes.txt\""});
  EXPECT_EQ(read_file(home + "/frametimes.txt"), "0.007812\n0.500000\n0.016000\n");
  // The log is emptied after a successful write. The next test shows that a refused write keeps
  // it.
  EXPECT_EQ(frame_time_count, 0);
}

TEST_F(ConsoleFiles, AFolderInTheWayKeepsTheOldFiles) {
  load(1, 0, 3);
  ASSERT_NE(game_state.track_folder, nullptr);
  const char *files[] = {"frametimes.txt", "setups/t1", "keycam/k1", "rabbithill.trackinfo"};
  for (const char *f : files) {
    write_file(home + "/" + f, "old\n");
    // A folder under the temporary file's name makes opening that file for writing fail, whatever
    // rights the user running the tests has.
    std::filesystem::create_directories(home + "/" + f + ".tmp");
  }
  // One frame time and one camera key are waiting to be saved, so an empty list cannot be the
  // reason for the refusals below.
  frame_time_log[0] = 1;
  frame_time_count = 1;
  camera_key k = {1, 2, 3, 0, 0, 0, 1, 90, 5};
  keycam_insert(&k);
  EXPECT_EQ(run("/saveframetimes").lines, lines{"Error opening \"frametimes.txt\" for writing"});
  EXPECT_EQ(frame_time_count, 1) << "the list stays";
  EXPECT_EQ(run("/writesetup t1").lines, lines{"Error writing setup"});
  EXPECT_EQ(run("/writekeys k1").lines, lines{"Error saving camera keys"});
  // This command fails without a message, so the unchanged file checked below is the only sign
  // that the write was refused.
  EXPECT_TRUE(run("/savetrackinfo").lines.empty()) << "as when the file cannot be opened";
  for (const char *f : files) {
    // The old text survives because the target is not touched before its temporary file could be
    // made. Opening the target first would have truncated it.
    EXPECT_EQ(read_file(home + "/" + f), "old\n") << f;
    EXPECT_TRUE(std::filesystem::is_directory(home + "/" + f + ".tmp")) << f << ": the folder is left alone";
  }
}

TEST_F(ConsoleFiles, NamesLeavingTheirFolderAreRefused) {
  // The names climb out at different depths, and "a/../../x" does so only after an ordinary first
  // part, so looking at the start of a name is not enough. The demo line takes its expected
  // message from demo_name_command() itself.
  struct refusal {
    const char *line;
    const char *message;
  } cases[] = {
      {"/readsetup ../x", "Error reading setup"},       {"/writesetup ../x", "Error writing setup"},
      {"/readkeys ../x", "Error reading camera keys"},  {"/writekeys ../x", "Error saving camera keys"},
      {"/writesetup ../../x", "Error writing setup"},   {"/writekeys ../../../x", "Error saving camera keys"},
      {"/writesetup a/../../x", "Error writing setup"}, {"/namedemo ../x", demo_name_command("../x")},
  };
  // This is where "setups/../x" leads, so a read that was let through would set the stability to 0
  // and fail the last check.
  write_file(home + "/x", "stability=0\n");
  // The first message printed creates the log file. If a refusal below were that first message,
  // the second listing would have an entry the first one lacks.
  console_print("the log file exists before the first look");
  std::vector<std::string> before = tree();
  for (const refusal &r : cases)
    EXPECT_EQ(run(r.line).lines, lines{r.message}) << r.line;
  EXPECT_EQ(tree(), before) << "nothing was written anywhere";
  EXPECT_EQ(setup_stability.value, 100) << "the file outside setups/ was not read";
}

// ---------------------------------------------------------------- upload

TEST_F(ConsoleFiles, SendfileOffline) {
  struct refusal {
    const char *line;
    std::vector<std::string> printed;
  } refusals[] = {
      {"/sendfile ../x", {"Filename may only contain alphanumeric characters, '_' or '.'"}},
      {"/sendfile a b", {"Filename may only contain alphanumeric characters, '_' or '.'"}},
      {"/sendfile a-b.png", {"Filename may only contain alphanumeric characters, '_' or '.'"}},
      {"/sendfile ..", {"Can't open file"}},
      {"/sendfile .", {"Can't open file"}},
      {"/sendfile", {"Can't open file"}},
      {"/sendfile a.png", {"Can't open file"}},
  };
  // The outgoing folder exists, so "Can't open file" below is the answer to the name and not to a
  // missing folder.
  std::filesystem::create_directories(home + "/outgoing/sub");
  for (const refusal &r : refusals) {
    // Old text is put in before each line, so that clearing it can be told from its having been
    // empty already.
    string_format(upload_name_text, sizeof upload_name_text, "namefile old");
    answer a = run(r.line);
    EXPECT_EQ(a.result, 1) << r.line;
    EXPECT_EQ(a.lines, r.printed) << r.line;
    EXPECT_EQ(upload_stream, nullptr) << r.line;
    // The cleared text is checked only for names that pass the character test and fail at opening.
    // That group includes ".", ".." and no name at all, since dots are allowed characters.
    if (r.printed[0] == "Can't open file") {
      EXPECT_STREQ(upload_name_text, "") << r.line << ": the pending text is cleared";
    }
  }

  // The name's length with "@outgoing/" and its terminator must fit 1024.
  std::string longest(1013, 'a'), too_long(1014, 'a');
  // "@outgoing/" is 10 characters, so 10 + 1013 + 1 makes exactly 1024 and fits, while 1014
  // letters make 1025 and are refused.
  EXPECT_EQ(run(("/sendfile " + too_long).c_str()).lines, lines{"Filename too long"});
  // The message shows that this name got past the length check and failed only when the file was
  // opened.
  EXPECT_EQ(run(("/sendfile " + longest).c_str()).lines, lines{"Can't open file"});

  write_file(home + "/outgoing/a.png", "png bytes");
  answer a = run("/sendfile a.png");
  // Being offline does not stop the command: the file is still opened and the "namefile" text
  // prepared, after the complaint.
  EXPECT_EQ(a.lines, (lines{"Not connected to server", "Sending file"}));
  EXPECT_STREQ(upload_name_text, "namefile a.png");
  ASSERT_NE(upload_stream, nullptr);
  // White space on both sides of the name is dropped. The stream left open by the line before
  // makes this call stop the earlier transfer first.
  a = run("/sendfile   a.png ");
  EXPECT_EQ(a.lines, (lines{"Stopping previous transfer", "Not connected to server", "Sending file"}));
  EXPECT_NE(upload_stream, nullptr);
  // A refused name leaves the transfer; a missing file ends it.
  EXPECT_EQ(run("/sendfile a/b").lines, lines{"Filename may only contain alphanumeric characters, '_' or '.'"});
  EXPECT_NE(upload_stream, nullptr);
  // The order of steps shows here: the name is checked, then the running transfer is stopped, then
  // the new file is opened. So "a/b" changed nothing, while "b.png" has already cost the old
  // transfer when it fails.
  EXPECT_EQ(run("/sendfile b.png").lines, (lines{"Stopping previous transfer", "Can't open file"}));
  EXPECT_EQ(upload_stream, nullptr);
  EXPECT_STREQ(upload_name_text, "");
  // sendfilex is no command; the word match needs white space.
  EXPECT_EQ(run("/sendfilex a.png").result, 0);
}

// The lines online: what the console queues on the reliable channel. A
// socket number stands for the connection; queuing sends nothing yet.
struct queued_message {
  int32_t kind;
  std::string data;
};
std::vector<queued_message> queued() {
  std::vector<queued_message> out;
  // Packets are walked from the head of the queue. Byte 13 holds the message kind and the payload
  // starts at byte 14, so a packet shorter than 14 bytes would make the unsigned length wrap.
  // Using the length and not a terminator lets the tests compare exact bytes.
  for (const reliable_packet *p = outgoing_queue; p; p = p->next)
    out.push_back({p->buffer[13], std::string((const char *)p->buffer + 14, (size_t)p->length - 14)});
  return out;
}

TEST_F(ConsoleFiles, OnlineLinesGoOutOnTheReliableChannel) {
  server_socket = 1 << 20;  // no real socket: nothing reaches the wire here
  std::string full(119, 'c');
  answer a = run(full.c_str());
  EXPECT_EQ(a.result, 1);
  EXPECT_TRUE(a.lines.empty()) << "online nothing is printed";
  // The chat limit holds online too. The refused line must not reach the queue, which the count of
  // three below confirms.
  EXPECT_EQ(run("too soon").result, 0);
  std::string longer(600, 'd');
  // Moves past the two-second chat limit, or the long line would be refused as well.
  game_clock += 3;
  run(longer.c_str());
  write_file(home + "/outgoing/a.png", "png bytes");
  EXPECT_EQ(run("/sendfile a.png").lines, lines{"Sending file"});
  std::vector<queued_message> q = queued();
  // Put back before the ASSERT, which leaves the test when it fails and would keep later tests
  // online.
  server_socket = -1;
  ASSERT_EQ(q.size(), 3u) << "one packet per message";
  EXPECT_EQ(q[0].kind, 19);
  EXPECT_EQ(q[0].data, full) << "exactly the line's bytes";
  EXPECT_EQ(q[1].kind, 19);
  // 466 payload bytes after the 14 in front make a packet of 480 bytes. The rest of the 600
  // characters is dropped and not sent in a second packet.
  EXPECT_EQ(q[1].data, std::string(466, 'd')) << "cut to fit one packet";
  EXPECT_EQ(q[2].kind, 24);
  // The queued message carries only the word. The file's name waits in upload_name_text.
  EXPECT_EQ(q[2].data, "sendfile");
  EXPECT_STREQ(upload_name_text, "namefile a.png");
}

// ---------------------------------------------------------------- file index

TEST_F(ConsoleFiles, ListfilesShowsTheIndexEndingWithTheText) {
  int count = file_index_count();
  ASSERT_GT(count, 0);
  // Every entry without a text: the last one printed is the last entry.
  console_clear();
  EXPECT_EQ(run("/listfiles").result, 1);
  char last[2048];
  ASSERT_TRUE(file_index_describe(count - 1, last, sizeof last));
  // A console line keeps at most CONSOLE_LINE_CHARS - 1 characters, so a longer description has to
  // be cut the same way before comparing.
  EXPECT_EQ(console_fixture::newest(), std::string(last).substr(0, CONSOLE_LINE_CHARS - 1));
  // The count itself is one past the last entry and must be turned down.
  EXPECT_FALSE(file_index_describe(count, last, sizeof last));

  answer pngs = run("/listfiles .PNG");
  int expected = 0;
  for (int i = 0; i < count; i++) {
    char d[2048];
    file_index_describe(i, d, sizeof d);
    std::string s = d;
    for (char &c : s)
      c = (char)tolower((unsigned char)c);
    // The size is tested first because size() - 4 would wrap for a shorter text and compare()
    // would throw.
    if (s.size() >= 4 && s.compare(s.size() - 4, 4, ".png") == 0)
      expected++;
  }
  EXPECT_EQ((int)pngs.lines.size(), expected) << "the ending compared without regard to case";
  EXPECT_TRUE(run("/listfiles no-such-ending").lines.empty());
}

}  // namespace
