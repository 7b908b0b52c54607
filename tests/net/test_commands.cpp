// The server's text commands, one table of cases, called as the reliable
// channel calls them; the redirect and the upload run against the test
// race server.
#include "served_fixture.h"

#include "game/demo_record.h"
#include "game/track_load.h"
#include "net/net_commands.h"
#include "net/net_reliable.h"
#include "state/run_options.h"
#include "state/setup_records.h"

#include <array>
#include <fstream>
#include <string>
#include <vector>

using namespace netfix;

namespace {

// Collects the payloads of the DEMO_ERODE_SETTING records that a command makes. SetUp empties it
// before each case, so Apply can demand exactly one entry or none.
std::vector<std::string> erode_records;
// Stands in for the demo recorder through net_demo_record_hook. Other record types are dropped.
// The text is built from pointer and length, so the payload needs no terminating zero.
void capture_record(int32_t type, const void *payload, uint32_t length) {
  if (type == DEMO_ERODE_SETTING)
    erode_records.emplace_back((const char *)payload, length);
}

// One row of the table: the command text, the erode rate set before it, and then every value Apply
// checks after it. A row states all results, including the ones its command must leave alone.
struct command_case {
  const char *name;
  const char *text;
  int32_t erode_before;            // erode_rate before the command
  std::array<int32_t, 16> knockout;
  int32_t erode_after;
  const char *erode_record;  // null: none
  int reload;
  int latch;
  int version;
  float bias, scale;
  const char *printed;  // null: nothing expected
};

// GoogleTest finds this overload by name and prints the command text for a failed case instead of
// the raw bytes of the struct.
void PrintTo(const command_case &c, std::ostream *out) { *out << "'" << c.text << "'"; }

// Builds the sixteen expected knockout values: the first entry is a and the other fifteen are
// rest. K(0, 7) gives one 0 followed by fifteen 7s.
constexpr std::array<int32_t, 16> K(int32_t a, int32_t rest) {
  std::array<int32_t, 16> k{};
  k[0] = a;
  for (int i = 1; i < 16; i++)
    k[i] = rest;
  return k;
}
// Apply fills knockout_delays with -1 before the command, so an array that is still all -1 was
// never written.
constexpr std::array<int32_t, 16> KEEP = K(-1, -1);  // untouched

// Apply sets race_id to 7, so "erode 7 ..." is for this race and "erode 8 512" is ignored. One
// knockout value fills all sixteen entries: 999999 is cut to 460800 everywhere, while "-5 7" gives
// 0 and then 7s. Erode 999999 is cut to 102400, and the record carries the cut value. Turning
// erosion to 0 from -1 makes no record, but from 100 it does. Bias 10 and scale 1.5 are what
// client_start_fresh leaves in place.
const command_case cases[] = {
    {"knockout pair", "knockout 100 200", -1, K(100, 200), -1, nullptr, 0, 0, 0, 10, 1.5f, nullptr},
    {"knockout alone", "knockout", -1, K(0, 0), -1, nullptr, 0, 0, 0, 10, 1.5f, nullptr},
    {"knockout clamped", "knockout 999999", -1, K(460800, 460800), -1, nullptr, 0, 0, 0, 10, 1.5f, nullptr},
    {"knockout negative", " knockout -5 7", -1, K(0, 7), -1, nullptr, 0, 0, 0, 10, 1.5f, nullptr},
    {"knockoutx is not knockout", "knockoutx 5", -1, KEEP, -1, nullptr, 0, 0, 0, 10, 1.5f, nullptr},
    {"erode 0 from off", "erode 7 0", -1, KEEP, 0, nullptr, 0, 0, 0, 10, 1.5f, nullptr},
    {"erode 0 from on", "erode 7 0", 100, KEEP, 0, "erode 0", 0, 0, 0, 10, 1.5f, nullptr},
    {"erode 512", "erode 7 512", -1, KEEP, 512, "erode 512", 1, 0, 0, 10, 1.5f, nullptr},
    {"erode beyond playback's range", "erode 7 999999", -1, KEEP, 102400, "erode 102400", 1, 0, 0, 10, 1.5f,
     nullptr},
    {"erode another race", "erode 8 512", -1, KEEP, -1, nullptr, 0, 0, 0, 10, 1.5f, nullptr},
    {"erode malformed", "erode x", -1, KEEP, -1, nullptr, 0, 0, 0, 10, 1.5f, "Malformed erode command received"},
    {"no_arcade", "no_arcade", -1, KEEP, -1, nullptr, 0, 1, 0, 10, 1.5f, nullptr},
    {"no_arcade after a blank", " no_arcade", -1, KEEP, -1, nullptr, 0, 0, 0, 10, 1.5f, nullptr},
    {"version after a blank", " version", -1, KEEP, -1, nullptr, 0, 0, 1, 10, 1.5f, nullptr},
    {"versions is not version", "versions", -1, KEEP, -1, nullptr, 0, 0, 0, 10, 1.5f, nullptr},
    {"off-course bias", "off_course_bias 2.5", -1, KEEP, -1, nullptr, 0, 0, 0, 2.5f, 1.5f, nullptr},
    {"off-course scale", "off_course_scale 3", -1, KEEP, -1, nullptr, 0, 0, 0, 10, 3, nullptr},
    {"unknown", "fly", -1, KEEP, -1, nullptr, 0, 0, 0, 10, 1.5f, nullptr},
};

class commands : public ::testing::TestWithParam<command_case> {
 protected:
  // The arcade index is set to 0 because "no_arcade" prints a line when the setup has arcade on,
  // and its row in the table expects an empty console.
  void SetUp() override {
    client_start_fresh();
    erode_records.clear();
    net_demo_record_hook = capture_record;
    saved_arcade = setup_arcade.index;
    setup_arcade.index = 0;
  }
  // The hook, the reload flag and the arcade index are globals shared with other tests, so they
  // are put back here whatever the case did to them.
  void TearDown() override {
    net_demo_record_hook = nullptr;
    track_reload_pending = 0;
    setup_arcade.index = saved_arcade;
    client_end();
  }
  int32_t saved_arcade = 0;
};

TEST_P(commands, Apply) {
  const command_case &c = GetParam();
  // Must agree with the race number written in the erode rows of the table.
  race_id = 7;
  erode_rate = c.erode_before;
  track_reload_pending = 0;
  // No knockout command stores -1, since negative values become 0, so this value marks an entry as
  // untouched.
  for (int32_t &d : knockout_delays)
    d = -1;
  net_server_command(c.text);
  for (int i = 0; i < 16; i++)
      EXPECT_EQ(knockout_delays[i], c.knockout[i]) << "entry " << i;
  EXPECT_EQ(erode_rate, c.erode_after);
  // The size is asserted first because reading entry 0 of an empty vector would be undefined.
  if (c.erode_record) {
    ASSERT_EQ(erode_records.size(), 1u);
    EXPECT_EQ(erode_records[0], c.erode_record);
  } else {
    EXPECT_TRUE(erode_records.empty());
  }
  EXPECT_EQ(track_reload_pending, c.reload);
  EXPECT_EQ(no_arcade_latch, c.latch);
  EXPECT_EQ(version_request, c.version);
  EXPECT_FLOAT_EQ(off_course_bias, c.bias);
  EXPECT_FLOAT_EQ(off_course_scale, c.scale);
  // Without an expected text the first console line must still be empty, so a command that prints
  // anything unexpected fails its row.
  if (c.printed)
    EXPECT_EQ(count_console(c.printed), 1);
  else
    EXPECT_EQ(console_lines.lines[0][0], 0) << console_lines.lines[0];
}

INSTANTIATE_TEST_SUITE_P(table, commands, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<command_case> &i) {
                           // Test names may hold only letters, digits and underscores, so
                           // everything else becomes an underscore: "knockout pair" runs as
                           // knockout_pair. Names must also stay different from each other after
                           // this replacement.
                           std::string n;
                           for (const char *p = i.param.name; *p; p++)
                             n.push_back(isalnum((unsigned char)*p) ? *p : '_');
                           return n;
                         });

TEST(commands_arcade, NoArcadeHoldsTheSetupsArcadeOffUntilAReset) {
  client_start_fresh();
  int32_t saved = setup_arcade.index;
  // With arcade on in the setup the command has something to switch off, which is why it prints
  // here and not in the table.
  setup_arcade.index = 1;
  net_server_command("no_arcade");
  EXPECT_EQ(count_console("Arcade physics disabled"), 1);
  EXPECT_EQ(no_arcade_latch, 1);
  EXPECT_EQ(setup_no_arcade, 1);
  net_reset();
  EXPECT_EQ(no_arcade_latch, 0);
  EXPECT_EQ(setup_no_arcade, 0);
  setup_arcade.index = saved;
  client_end();
}

TEST(commands_redirect, TheTargetIsTrimmedAndCut) {
  client_start_fresh();
  net_server_command("redirect   127.0.0.1:4000  ");
  EXPECT_STREQ(redirect_target, "127.0.0.1:4000");
  EXPECT_DOUBLE_EQ(redirect_time, game_clock + 10);
  EXPECT_EQ(count_console("Redirecting to '127.0.0.1:4000' in 10 seconds"), 1);
  // 200 characters are cut to 127, and the new target replaces the earlier one completely.
  std::string long_host(200, 'h');
  net_server_command(("redirect " + long_host).c_str());
  EXPECT_EQ(std::string(redirect_target), long_host.substr(0, 127));
  client_end();
}

TEST(commands_upload, SendReadyAndDenied) {
  client_start_fresh();
  net_server_command("sendready");
  EXPECT_EQ(upload_accepted, 1);
  net_server_command(" sendready");
  net_server_command("senddenied");
  EXPECT_EQ(upload_accepted, 0);
  EXPECT_EQ(count_console("Send file denied"), 1);
  client_end();
}

}  // namespace

namespace {

// Console lines exactly equal to text.
int exact_lines(const std::string &text) {
  // Each comparison adds 0 or 1. A longer line that merely contains the text does not count, which
  // keeps "Redirecting to 'x'" apart from "Redirecting to 'x' in 10 seconds".
  int n = 0;
  for (const auto &line : console_lines.lines)
    n += text == line;
  return n;
}

// Adds a second race server as the redirect's destination. TearDown stops it even when a test
// never called racing(), so race_server_stop must accept a child that was not started.
class redirected : public served_race {
 protected:
  race_server_child second;
  void TearDown() override {
    race_server_stop(&second);
    served_race::TearDown();
  }
  // Brings the client into race 7 on the first server, then starts the second. The target can be
  // built only after that start, because the port is known only then.
  void racing() {
    begin();
    started("2", digest);
    deliver_and_step("timing 7 1000 0");
    ASSERT_EQ(connection_state, NET_STATE_RACING);
    ASSERT_EQ(race_server_start(&second, {}), 1);
    target = "127.0.0.1:" + std::to_string(second.port);
  }
  std::string target;
};

TEST_F(redirected, TheRedirectFiresAfterTenSecondsAndTheSecondServerIsContacted) {
  racing();
  deliver_and_step("reliable 0 24 redirect   " + target + "  ");
  EXPECT_EQ(std::string(redirect_target), target);
  EXPECT_EQ(exact_lines("Redirecting to '" + target + "' in 10 seconds"), 1);
  // Takes away what was sent so far, so the later counts of kind 15, the disconnect, begin here.
  synced();
  // At 128 steps a second, 1280 steps are the full 10 seconds. The redirect waits until the clock
  // is past its time, so it fires on the next step.
  steps(1280);
  EXPECT_EQ(exact_lines("Redirecting to '" + target + "'"), 0);
  step();
  EXPECT_EQ(exact_lines("Redirecting to '" + target + "'"), 1);
  EXPECT_EQ(connection_state, NET_STATE_ENDED);
  steps(126);
  EXPECT_EQ(synced_kind(15), 0u);
  step();  // the 1408th
  EXPECT_EQ(synced_kind(15), 1u);
  // The server's answer to the disconnect is what starts the new connection: connect_host is
  // checked only after it.
  deliver_and_step("disconnected");
  ASSERT_NE(connect_host, nullptr);
  EXPECT_EQ(std::string(connect_host), target);
  step();
  // Kind 0 is the connect datagram, so an "ok" reply means the second server heard from the
  // client.
  std::string reply = race_server_command(&second, "expect 0 1");
  EXPECT_EQ(reply.rfind("ok ", 0), 0u) << reply;
}

TEST_F(redirected, DisconnectedBeforeTheRedirectLeavesTheClientOffline) {
  racing();
  deliver_and_step("reliable 0 24 redirect " + target);
  // 100 steps are far short of the 1280 the redirect needs, so it is still pending when the server
  // disconnects. The pending target must then be cleared and not followed.
  steps(100);
  deliver_and_step("disconnected");
  EXPECT_EQ(connect_host, nullptr);
  EXPECT_EQ(server_socket, -1);
  EXPECT_EQ(redirect_target[0], 0);
}

// Nothing a server sends makes the client write a file: every command, an
// upload's words among them, with names that try to leave the user folder.
TEST_F(redirected, NoServerTextWritesAFile) {
  begin();
  started("2", digest);
  size_t before = 0;
  for (auto &e : std::filesystem::recursive_directory_iterator(user))
    before += e.is_regular_file();
  const char *texts[] = {"namefile ../../evil", "sendpart -abc", "sendfile", "sendready", "erode 7 10",
                         "version", "redirect ../x", "namefile /tmp/evil"};
  // The sequence number rises by one for each text, so each is the next one expected and is
  // handled at once instead of being held.
  uint32_t s = 0;
  for (const char *t : texts)
    deliver_and_step("reliable " + std::to_string(s++) + " 24 " + t);
  // Gives delayed work time to run. 300 steps are a little over 2 seconds, so the redirect's own
  // 10 seconds do not run out here.
  steps(300);
  size_t after = 0;
  for (auto &e : std::filesystem::recursive_directory_iterator(user))
    after += e.is_regular_file();
  EXPECT_EQ(after, before);
}

}  // namespace
