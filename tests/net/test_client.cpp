// The connection state machine against a loopback peer: contacting, the
// handshake, the server's clock, new races, redirects, endings, the test
// options' delay queue, and datagrams that must change nothing.
#include "client_fixture.h"
#include "bike/bike.h"
#include "game/world.h"

#include "net/net_roster.h"
#include "state/setup_records.h"

using namespace netfix;

// The first step contacts at once. 127 more leave the second one tic short at 128 tics to the
// second, so the silence check fails if the interval is even a tic too small, and the next step
// shows it is not too long.
TEST_F(client, ASilentServerIsContactedEverySecondWithOneStamp) {
  step();
  std::vector<bytes> first = sent_kind(0);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(printed("Contacting server"));
  EXPECT_EQ(first[0].size(), 21u);
  EXPECT_EQ(net_get_u32(&first[0][13]), fixed_stamp());
  steps(127);
  EXPECT_TRUE(sent().empty()) << "nothing before a second has passed";
  step();  // tic 128
  std::vector<bytes> second = sent_kind(0);
  ASSERT_EQ(second.size(), 1u);
  steps(128);  // tic 256
  std::vector<bytes> third = sent_kind(0);
  ASSERT_EQ(third.size(), 1u);
  // The repeats must equal the first datagram byte for byte, stamp included. A redirect is obeyed
  // only if it carries this stamp, so a stamp renewed with each contact would make a reply to an
  // earlier one look foreign.
  EXPECT_EQ(second[0], first[0]);
  EXPECT_EQ(third[0], first[0]);
}

// The mismatch has to be caught before the socket is opened: the host is dropped, server_socket
// stays at -1 and not even the first contact goes out.
TEST_F(client, MismatchedStockShapesContactNobody) {
  stock_shapes_ok = 0;
  step();
  EXPECT_TRUE(printed("Fixed file mismatch"));
  EXPECT_EQ(connect_host, nullptr);
  EXPECT_EQ(server_socket, -1);
  EXPECT_TRUE(sent().empty());
}

TEST_F(client, AFullServerIsAskedAgainEverySecond) {
  step();
  // Takes the first contact out of the count, so the three found at the end are the repeats alone.
  sent();
  for (int i = 0; i < 3; i++) {
    // The delivery is itself one step, so each round is 1 + 127 = 128 tics, and three rounds hold
    // exactly three repeats. A "full" answer leaves the state at contacting and neither hastens
    // nor stops them.
    deliver_and_step(datagram(1, {}));
    steps(127);
  }
  EXPECT_EQ(count_printed("Server is full"), 3);
  EXPECT_EQ(connection_state, NET_STATE_CONTACTING);
  EXPECT_EQ(sent_kind(0).size(), 3u);
}

TEST_F(client, AWelcomeIsAnsweredAtOnceWithTheClientInfo) {
  welcomed();
  std::vector<bytes> info = sent_kind(3);
  ASSERT_EQ(info.size(), 1u);
  const bytes &d = info[0];
  EXPECT_TRUE(printed("Sending client info"));
  // Fixed part of the client info: the kind at byte 0, then little fields of four bytes with the
  // slot at 1, the client id at 5, the password proof at 9 and the stamp at 17. The rider's text
  // starts at 41 and runs to the end of the datagram with no closing zero.
  EXPECT_EQ(net_get_u32(&d[1]), 3u);
  EXPECT_EQ(net_get_u32(&d[5]), 0x12345678u);
  EXPECT_EQ(net_get_u32(&d[9]), 0u) << "no password, no proof";
  EXPECT_EQ(net_get_u32(&d[17]), fixed_stamp());
  for (int i : {13, 14, 15, 16, 21, 30, 40})
    EXPECT_EQ(d[i], 0) << "reserved byte " << i;
  EXPECT_EQ(std::string(d.begin() + 41, d.end()), "yz250f(2017)||||\n999\nJoe Motocross");
  EXPECT_EQ(own_slot, 3);
  steps(128);
  EXPECT_EQ(sent_kind(3).size(), 1u) << "repeated every second";
}

static size_t descriptor_room;
static void test_descriptor(char *buffer, size_t size) {
  descriptor_room = size;
  snprintf(buffer, size, "cr125|g|b|w|h\n7\nAnn");
}

TEST_F(client, TheRiderSetupDescribesTheRider) {
  net_rider_descriptor_hook = test_descriptor;
  welcomed();
  // The hook is a global. It is cleared before the first ASSERT, which would leave the test on
  // failure and let later tests describe this rider instead of the default one.
  net_rider_descriptor_hook = nullptr;
  std::vector<bytes> info = sent_kind(3);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(std::string(info[0].begin() + 41, info[0].end()), "cr125|g|b|w|h\n7\nAnn");
  // The hook is told how much room it has behind the 41 fixed bytes: 41 + 982 = 1023.
  EXPECT_EQ(descriptor_room, 982u);
}

TEST(NetDescriptor, TheSetupsStartValuesGiveTheDefaultRider) {
  char text[64];
  rider_descriptor_format(text, sizeof text);
  EXPECT_STREQ(text, "yz250f(2017)||||\n999\nJoe Motocross");
  // 12 + 3 + 13 + 6 = 34 must be below the size for the long form.
  rider_descriptor_format(text, 34);
  EXPECT_STREQ(text, "yz250f(2017)\n999\nJoe Motocross");
  // The long text has 12 + 4 + 1 + 3 + 1 + 13 = 34 characters and needs 35 bytes with its closing
  // zero. At 34 the four bars are left out rather than the name cut short; at 35 everything fits.
  rider_descriptor_format(text, 35);
  EXPECT_STREQ(text, "yz250f(2017)||||\n999\nJoe Motocross");
}

TEST_F(client, APasswordIsProvedNeverSent) {
  server_password = "secret";
  step();
  std::vector<bytes> connect = sent_kind(0);
  ASSERT_EQ(connect.size(), 1u);
  EXPECT_EQ(connect[0][1], 1);
  deliver_and_step(datagram(2, {3, 0x12345678, 6}));
  std::vector<bytes> info = sent_kind(3);
  ASSERT_EQ(info.size(), 1u);
  const uint8_t proof[4] = {0x5c, 0x87, 0x6f, 0xdc};
  // The proof takes the four bytes that are zero when no password is set. The expected value
  // belongs to this password and this welcome together with the client's fixed stamp, so changing
  // the test's inputs may call for new bytes.
  EXPECT_EQ(memcmp(&info[0][9], proof, 4), 0);
  std::string all(info[0].begin(), info[0].end());
  EXPECT_EQ(all.find("secret"), std::string::npos);
  // The password must not leak into the console either, so every printed line is searched as well
  // as the datagram.
  for (const auto &line : console_lines.lines)
    EXPECT_EQ(std::string(line).find("secret"), std::string::npos);
}

TEST_F(client, WelcomesOutsideTheSlotsOrOfAnotherVersion) {
  step();
  sent();
  // The last two values are negative when read as signed 32-bit numbers, so a check against the
  // upper bound alone would let them through and they would later index the slot arrays. A bad
  // slot is ignored and the client goes on contacting, whereas a wrong version ends the
  // connection.
  for (uint32_t slot : {160u, 0xffffffffu, 0x80000000u}) {
    deliver_and_step(datagram(2, {slot, 1, 6}));
    EXPECT_EQ(connection_state, NET_STATE_CONTACTING) << slot;
    EXPECT_EQ(own_slot, NET_NO_SLOT);
  }
  deliver_and_step(datagram(2, {3, 1, 5}));
  EXPECT_TRUE(printed("Server version does not match client version"));
  EXPECT_EQ(connection_state, NET_STATE_ENDED);
  EXPECT_EQ(sent_kind(15).size(), 1u) << "at once";
  // The disconnect is repeated every second...
  std::vector<size_t> counts;
  for (int i = 0; i < 4; i++) {
    steps(128);
    counts.push_back(sent_kind(15).size());
  }
  EXPECT_EQ(counts, (std::vector<size_t>{1, 1, 1, 1}));
  // ...and a server that never answers is given up locally after five.
  steps(128);
  // Together with the one sent at once, the four repeats make five disconnects. The second after
  // the fifth sends no sixth but resets the client: socket closed, host dropped.
  EXPECT_EQ(server_socket, -1);
  EXPECT_EQ(connect_host, nullptr);
  steps(300);
  EXPECT_TRUE(sent().empty());
}

TEST_F(client, AnInstalledTrackIsAcknowledgedEverySecond) {
  welcomed();
  sent();
  track_info(7, "rabbithill");
  EXPECT_EQ(connection_state, NET_STATE_TRACK);
  EXPECT_STREQ(server_track_folder, "rabbithill");
  std::vector<bytes> ack = sent_kind(5);
  ASSERT_EQ(ack.size(), 1u);
  // The acknowledgment names the slot and client id from the welcome, then the race id from the
  // track datagram, so the server can tell an answer for an earlier race from this one.
  EXPECT_EQ(ack[0], datagram(5, {3, 0x12345678, 7}));
  EXPECT_TRUE(printed("Sending track acknowledgment"));
  steps(128);
  EXPECT_EQ(sent_kind(5).size(), 1u);
}

// The folder name is compared exactly, even where the file system would not mind the case. A track
// that isn't found ends the connection instead of leaving the client waiting in the handshake.
TEST_F(client, ATrackDifferingInLetterCaseIsNotInstalled) {
  welcomed();
  track_info(7, "RabbitHill");
  EXPECT_TRUE(printed("Can't find track 'RabbitHill'"));
  EXPECT_EQ(connection_state, NET_STATE_ENDED);
}

TEST_F(client, RosterSlotsOnlyRise) {
  welcomed();
  track_info(7, "rabbithill");
  sent();
  deliver_and_step(datagram(6, {7, 4}, "kx250\n4\nFour"));
  deliver_and_step(datagram(6, {7, 9}, "cr125\n9\nNine"));
  // Slot 3 comes after 9 and is dropped because entries must rise. The next one is dropped for its
  // race, 8 instead of 7, and the last for its slot, which is -1 when read as signed.
  deliver_and_step(datagram(6, {7, 3}, "rm250\n3\nThree"));
  deliver_and_step(datagram(6, {8, 12}, "rm250\n12\nOther race"));
  deliver_and_step(datagram(6, {7, 0xffffffffu}, "rm250\n1\nNegative"));
  EXPECT_EQ(connection_state, NET_STATE_ROSTER);
  EXPECT_EQ(highest_roster_slot, 9);
  EXPECT_EQ(roster_status[4], ROSTER_REMOTE);
  EXPECT_EQ(roster_status[9], ROSTER_REMOTE);
  EXPECT_EQ(roster_status[3], ROSTER_NONE);
  EXPECT_EQ(roster_status[12], ROSTER_NONE);
  EXPECT_STREQ(rider_names[9], "Nine");
  steps(128);
  std::vector<bytes> acks = sent_kind(7);
  ASSERT_FALSE(acks.empty());
  // One acknowledgment covers the whole roster so far by naming the highest slot taken, here 9.
  // Only the last is compared, since earlier ones may have gone out while the entries arrived.
  EXPECT_EQ(acks.back(), datagram(7, {3, 0x12345678, 7, 9}));
  EXPECT_TRUE(printed("Sending bike acknowledgment 9"));
}

// A race loaded at tic 0 and waiting for the server's clock (the race
// start itself loads a track, which the whole-program test covers).
class client_loaded : public client {
 protected:
  // Goes through the real handshake up to the track, so slot 3, client id 0x12345678 and race 7
  // are in place, and then sets the loaded state by hand. The last call discards what the
  // handshake sent, so each test counts its own datagrams only.
  void SetUp() override {
    client::SetUp();
    welcomed();
    track_info(7, "rabbithill");
    connection_state = NET_STATE_LOADED;
    grid_position = 0;
    sent();
  }
};

TEST_F(client_loaded, TheFirstServerTicSetsTheRaceClock) {
  deliver_and_step(datagram(10, {7, 5000, 0}));
  // The race clock jumps straight from 0 to the server's tic. The same datagram moves the state
  // from loaded to racing.
  EXPECT_EQ(game_state.current_tic, 5000);
  EXPECT_EQ(server_tic_latest, 5000u);
  EXPECT_EQ(server_tic_estimate, 5000);
  EXPECT_EQ(connection_state, NET_STATE_RACING);
  EXPECT_TRUE(printed("3 laps"));
  steps(10);
  EXPECT_EQ(server_tic_estimate, 5010) << "one a step between datagrams";
  // What the frame loop reads through the game's hook table.
  net_install_hooks();
  EXPECT_EQ(net_socket_open(), 1);
  EXPECT_EQ(net_tic_estimate(), 5010);
  // A tic older than the latest is a late datagram and must not pull the clock back. The step that
  // reads it still counts, so the estimate goes from 5010 to 5011.
  deliver_and_step(datagram(10, {7, 4990, 0}));
  EXPECT_EQ(server_tic_latest, 5000u);
  EXPECT_EQ(server_tic_estimate, 5011);
  deliver_and_step(datagram(10, {8, 9000, 0}));
  EXPECT_EQ(server_tic_latest, 5000u) << "another race's timing";
}

TEST(NetRaceLength, MinutesRoundToTheNearest) {
  struct length_case {
    int32_t tics, laps;
    const char *text;
  };
  // A minute is 60 * 128 = 7680 tics. 15360 is two minutes, 11520 is exactly one and a half and
  // rounds up to 2, and 11519 falls just short and rounds down to 1. A part that is zero is left
  // out of the text when the other is given.
  const length_case cases[] = {
      {0, 3, "3 laps"},
      {15360, 1, "2 minutes + 1 laps"},
      {11520, 0, "2 minutes"},
      {11519, 0, "1 minutes"},
  };
  for (const length_case &c : cases) {
    char text[64];
    net_race_length_text(text, sizeof text, c.tics, c.laps);
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(client_loaded, StatesTooShortAreReportedAndKeepTheClock) {
  // 63 bytes announcing one entry: no entry, no tic tracking.
  bytes d = datagram(11, {7, 5000, 0, 1});
  // The fixed part is 17 bytes and an entry 47, so one entry needs 64 and 63 is a single byte
  // short.
  d.resize(63, 0);
  deliver_and_step(d);
  EXPECT_TRUE(printed("State packet too small"));
  EXPECT_EQ(server_tic_latest, 0u);
  EXPECT_EQ(connection_state, NET_STATE_LOADED);
  // Three announced, two there.
  console_clear();
  bytes two = datagram(11, {7, 5000, 0, 3});
  // Two entries end at 17 + 94 = 111 bytes while three need 158. The packet is refused as a whole:
  // the two complete entries don't make its tic count.
  two.resize(17 + 2 * 47, 0);
  deliver_and_step(two);
  EXPECT_TRUE(printed("State packet too small"));
  EXPECT_EQ(server_tic_latest, 0u);
  // A count of 0xFFFFFFFF takes what is there, and so does the clock.
  bytes huge = datagram(11, {7, 5000, 0, 0xffffffffu});
  deliver_and_step(huge);
  // The clock must stay at 0. Read as signed, the count is -1 and the size needed comes to 17 - 47
  // = -30, which every datagram would satisfy, so this case guards the size check against
  // wrapping.
  EXPECT_EQ(server_tic_latest, 0u);
  // No entries is a valid count: the 17 bytes are complete, and the tic alone starts the race
  // clock.
  bytes none = datagram(11, {7, 5000, 0, 0});
  deliver_and_step(none);
  EXPECT_EQ(server_tic_latest, 5000u);
  EXPECT_EQ(connection_state, NET_STATE_RACING);
}

TEST_F(client_loaded, TheOwnPingNeedsAnEchoAndAnEntry) {
  game_state.current_tic = 0;
  deliver_and_step(datagram(11, {7, 5000, 4000, 0}));
  EXPECT_EQ(slot_ping[3], 0) << "no entry: no ping";
  bytes one = datagram(11, {7, 5004, 4990, 1});
  bytes entry = {200, 0, 0, 0};  // slot 200: skipped
  entry.resize(47, 0);
  one.insert(one.end(), entry.begin(), entry.end());
  deliver_and_step(one);
  // The ping is the client's own current tic less the echoed one, 5000 - 4990 = 10, not the
  // server's 5004 less the echo. The current tic stays at 5000 because step() moves only the
  // network. The entry for slot 200 is skipped but still counts as an entry.
  EXPECT_EQ(slot_ping[3], 5000 - 4990);
  // A timing datagram has no entries, so here the echo alone is enough: 5000 - 4995 = 5.
  deliver_and_step(datagram(10, {7, 5008, 4995}));
  EXPECT_EQ(slot_ping[3], 5000 - 4995);
}

TEST_F(client_loaded, ANewRaceIsAcknowledgedUntilItsTrackComes) {
  deliver_and_step(datagram(10, {7, 100, 0}));
  ASSERT_EQ(connection_state, NET_STATE_RACING);
  // The same race number and lower ones are repeats or stragglers. Obeying them would throw the
  // client out of the race it is in.
  for (uint32_t old_race : {7u, 5u, 0u}) {
    deliver_and_step(datagram(14, {old_race}));
    EXPECT_EQ(connection_state, NET_STATE_RACING) << old_race << " is not above the race";
  }
  deliver_and_step(datagram(14, {8}));
  EXPECT_EQ(connection_state, NET_STATE_NEW_RACE);
  EXPECT_EQ(race_id, 8u);
  steps(128);
  std::vector<bytes> restart = sent_kind(14);
  ASSERT_EQ(restart.size(), 1u);
  EXPECT_EQ(restart[0], datagram(14, {3, 0x12345678, 8}));
  EXPECT_TRUE(printed("Sending restart"));
  // Planted by hand so that the check below shows the new track clearing the old race's roster.
  // Slots must rise within a race, so leftovers would get in the way of the new entries.
  roster_status[4] = ROSTER_REMOTE;
  track_info(7, "practice");
  EXPECT_EQ(connection_state, NET_STATE_NEW_RACE) << "the old race's track";
  track_info(8, "practice");
  EXPECT_EQ(connection_state, NET_STATE_TRACK);
  EXPECT_EQ(roster_status[4], ROSTER_NONE);
  EXPECT_STREQ(server_track_folder, "practice");
}

TEST_F(client_loaded, RaceNumbersCompareUnsigned) {
  deliver_and_step(datagram(10, {7, 100, 0}));
  // As a signed number this is negative and would count as below race 7, so the new race would be
  // ignored.
  deliver_and_step(datagram(14, {0x80000000u}));
  EXPECT_EQ(connection_state, NET_STATE_NEW_RACE);
  EXPECT_EQ(race_id, 0x80000000u);
}

TEST_F(client_loaded, ServerMessagesEndAndDisconnectedResets) {
  deliver_and_step(datagram(16, {}, "bye"));
  EXPECT_TRUE(printed("bye"));
  EXPECT_EQ(connection_state, NET_STATE_ENDED);
  EXPECT_EQ(sent_kind(15).size(), 1u);
  steps(128);
  EXPECT_EQ(sent_kind(15).size(), 1u);
  // The server's own disconnect is the answer the repeats were waiting for. It resets the client
  // at once, without the rest of the five being sent.
  deliver_and_step(datagram(15, {}));
  EXPECT_TRUE(printed("Disconnected"));
  EXPECT_EQ(server_socket, -1);
  EXPECT_EQ(connect_host, nullptr);
  EXPECT_EQ(own_slot, NET_NO_SLOT);
  steps(300);
  EXPECT_TRUE(sent().empty());
}

TEST_F(client_loaded, AResetForgetsTheServersKnockouts) {
  // Set by hand as if a server had sent them. The reset has to clear the whole array, or the next
  // server's race would start with this one's values.
  knockout_delays[0] = 460800;
  knockout_delays[15] = 460800;
  deliver_and_step(datagram(15, {}));
  for (int32_t d : knockout_delays)
    EXPECT_EQ(d, 0);
}

TEST_F(client_loaded, ShutdownSendsOneDisconnect) {
  // Leaving sends a single disconnect and closes the socket in the same call. No steps follow in
  // which an answer could be awaited or the datagram repeated.
  net_leave();
  std::vector<bytes> all = sent();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], datagram(15, {3, 0x12345678}));
  EXPECT_EQ(server_socket, -1);
  EXPECT_EQ(net_socket_open(), 0);
}

TEST_F(client, OtherSendersChangeNothing) {
  step();
  sent();
  peer rogue;
  const uint8_t loopback[4] = {127, 0, 0, 1};
  rogue.open(loopback);
  // The rogue has never heard from the client, so it borrows the client's address from the real
  // server's peer. Its datagrams are well formed, and only their sender gives them away.
  rogue.client = server.client;
  rogue.knows_client = 1;
  rogue.send(datagram(2, {3, 1, 6}));
  rogue.send(datagram(15, {}));
  // Waits until something has reached the client's socket; otherwise the test could pass merely
  // because nothing had arrived yet.
  ASSERT_EQ(velk_udp_wait(server_socket, 1000), 1);
  steps(2);
  EXPECT_EQ(connection_state, NET_STATE_CONTACTING);
  EXPECT_NE(server_socket, -1);
  EXPECT_FALSE(printed("Disconnected"));
  rogue.close();
  // Another address of the loopback net, same port, is another sender too.
  peer other;
  const uint8_t second[4] = {127, 0, 0, 2};
  other.open(second);
  other.client = server.client;
  other.knows_client = 1;
  other.send(datagram(2, {3, 1, 6}));
  ASSERT_EQ(velk_udp_wait(server_socket, 1000), 1);
  step();
  EXPECT_EQ(connection_state, NET_STATE_CONTACTING);
  other.close();
}

TEST_F(client, RedirectsFollowTheRightStampAndNotForever) {
  step();
  sent();
  deliver_and_step(datagram(25, {fixed_stamp() + 1}, "elsewhere"));
  EXPECT_EQ(connection_state, NET_STATE_CONTACTING);
  EXPECT_FALSE(printed("Redirecting"));

  // Two peers send the client back and forth.
  peer second;
  const uint8_t loopback[4] = {127, 0, 0, 1};
  second.open(loopback);
  std::string hosts[2] = {host, "127.0.0.1:" + std::to_string(second.port)};
  peer *peers[2] = {&server, &second};
  // The server sends the client to the second peer on even rounds, and the second peer sends it
  // back on odd ones. Rounds 0 to 4 are followed; the sixth redirect is still announced, which
  // makes six messages, but then the client gives up and closes.
  for (int i = 0; i < 6; i++) {
    peer &from = *peers[i % 2];
    from.send(datagram(25, {fixed_stamp()}, hosts[(i + 1) % 2]));
    ASSERT_EQ(velk_udp_wait(server_socket, 1000), 1);
    step();
    if (i < 5) {
      EXPECT_STREQ(connect_host, hosts[(i + 1) % 2].c_str()) << i;
      step();  // contacts the other peer
      ASSERT_EQ(velk_udp_wait(peers[(i + 1) % 2]->socket, 1000), 1);
      std::vector<bytes> got = peers[(i + 1) % 2]->take_all();
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0][0], 0);
    }
  }
  EXPECT_EQ(count_printed("Redirecting to '"), 6);
  EXPECT_TRUE(printed("Too many redirects"));
  EXPECT_EQ(connect_host, nullptr);
  EXPECT_EQ(server_socket, -1);
  second.close();
}

// The server's redirect command as its command interpreter leaves it: the
// target, due 10 s from now.
static void redirect_command(const char *target) {
  snprintf(redirect_target, sizeof redirect_target, "%s", target);
  redirect_time = game_clock + 10;
}

TEST_F(client_loaded, ARedirectCommandAnsweredWithinItsDelayIsDropped) {
  redirect_command("elsewhere:1");
  // One second in, the ten second delay is still running when the disconnect arrives. The reset
  // then clears the target too, so it can't fire later against some other connection.
  steps(128);
  deliver_and_step(datagram(15, {}));
  EXPECT_EQ(connect_host, nullptr) << "offline: the target is dropped";
  EXPECT_EQ(redirect_target[0], 0);
}

TEST_F(client_loaded, ADueRedirectOutlivesADeadServer) {
  redirect_command(host.c_str());
  // 1280 steps bring the clock exactly to the due time, which is not yet enough: the redirect
  // fires only once the clock is past it.
  steps(10 * 128);
  EXPECT_EQ(connection_state, NET_STATE_LOADED);
  step();  // past the due time
  EXPECT_EQ(connection_state, NET_STATE_ENDED);
  EXPECT_TRUE(printed("Redirecting to '" + host + "'"));
  // Nobody answers the disconnects; the local reset still takes the target.
  int waited = 0;
  // Compares pointers, not text: the reset points connect_host at the redirect_host buffer. The
  // limit of seven seconds keeps the loop from running forever if that never happens.
  while (connect_host != redirect_host && waited < 7 * 128) {
    step();
    waited++;
  }
  // Five disconnects a second apart (the first a second after the last
  // datagram of the race), then the reset.
  EXPECT_GT(waited, 5 * 128);
  EXPECT_LE(waited, 6 * 128);
  EXPECT_STREQ(connect_host, host.c_str());
  EXPECT_EQ(server_socket, -1);
  EXPECT_EQ(sent_kind(15).size(), 5u);
  step();
  EXPECT_EQ(sent_kind(0).size(), 1u) << "the target is contacted";
}

TEST_F(client, AWelcomeEndsTheChainOfRedirects) {
  step();
  sent();
  // Four redirects stay one below the five that are followed. If the welcome didn't clear the
  // count, the second redirect of the later chain would be the sixth and end it.
  for (int i = 0; i < 4; i++) {
    deliver_and_step(datagram(25, {fixed_stamp()}, host));
    step();
    sent();
  }
  deliver_and_step(datagram(2, {3, 1, 6}));
  ASSERT_EQ(connection_state, NET_STATE_WELCOMED);
  // A later chain starts from nothing: the next redirect (in a new
  // contact) is followed.
  deliver_and_step(datagram(15, {}));
  // The disconnect reset has dropped the host, so it is set again to begin a new contact.
  connect_host = host.c_str();
  step();
  sent();
  for (int i = 0; i < 5; i++) {
    deliver_and_step(datagram(25, {fixed_stamp()}, host));
    EXPECT_NE(connect_host, nullptr) << i;
    step();
    sent();
  }
  EXPECT_FALSE(printed("Too many redirects"));
}

TEST_F(client_loaded, FakeLagHoldsADatagramPastItsDelay) {
  fake_lag = 0.25;
  deliver_and_step(datagram(10, {7, 5000, 0}));  // arrives in this step
  // 0.25 s is 0.25 * 128 = 32 tics. After 32 steps the clock stands exactly on the release time,
  // and the datagram is let go only once that is past.
  steps(32);
  EXPECT_EQ(connection_state, NET_STATE_LOADED) << "32 steps after arrival";
  step();
  EXPECT_EQ(connection_state, NET_STATE_RACING) << "the 33rd";
}

static int32_t loss_value;
static int32_t loss_random() { return loss_value; }

TEST_F(client_loaded, FakeLossDropsBelowTheThreshold) {
  fake_loss = 100;
  net_random_hook = loss_random;
  // At a loss of 100 the threshold is 32700: a random value of 32699 is dropped and 32700 gets
  // through, so even the full setting lets the highest values pass.
  loss_value = 32699;
  deliver_and_step(datagram(10, {7, 5000, 0}));
  steps(2);
  EXPECT_EQ(connection_state, NET_STATE_LOADED);
  loss_value = 32700;
  deliver_and_step(datagram(10, {7, 5000, 0}));
  step();
  EXPECT_EQ(connection_state, NET_STATE_RACING);
}

// Everything the tests compare to see that a datagram changed nothing.
struct snapshot {
  int32_t state, slot, grid, highest, estimate, current_tic;
  uint32_t id, race, latest;
  int socket_open;
  bool operator==(const snapshot &) const = default;
};
// The values are matched to the fields by position, so a new field needs its value at the same
// place here. Neighbours of the same type would swap without a compile error.
static snapshot take_snapshot() {
  return {connection_state, own_slot,          grid_position, highest_roster_slot, server_tic_estimate,
          game_state.current_tic, client_id, race_id,       server_tic_latest,   server_socket >= 0};
}

TEST_F(client, CutDatagramsAndGarbageChangeNothing) {
  struct cut_case {
    uint8_t kind;
    int fixed;
    int32_t state;  // the state in which the whole datagram would act
  };
  const cut_case cases[] = {{2, 13, NET_STATE_CONTACTING}, {4, 37, NET_STATE_WELCOMED}, {6, 9, NET_STATE_TRACK},
                            {8, 9, NET_STATE_TRACK},       {10, 13, NET_STATE_LOADED},  {11, 17, NET_STATE_LOADED},
                            {14, 5, NET_STATE_LOADED},     {25, 5, NET_STATE_CONTACTING}};
  step();
  sent();
  for (const cut_case &c : cases) {
    // Each kind is tried in the state where the whole datagram would act, with the slot and race
    // set to match. That leaves the length as the reason for ignoring it.
    connection_state = c.state;
    own_slot = 3;
    race_id = 0;
    // Fields that would pass every rule: race 0, slot 0, the stamp.
    bytes d = datagram(c.kind, {c.kind == 25 ? fixed_stamp() : 0u, 0, 6, 0});
    d.resize(64, 0);
    // Tries every length from the kind byte alone up to one byte short of the fixed part. A
    // welcome, for example, is 1 + 3 * 4 = 13 bytes, so 1 to 12 are sent.
    for (int length = 1; length < c.fixed; length++) {
      snapshot before = take_snapshot();
      deliver_and_step(bytes(d.begin(), d.begin() + length));
      EXPECT_TRUE(take_snapshot() == before) << "kind " << (int)c.kind << " cut to " << length;
    }
  }
  // Unlisted kinds, an empty datagram and another race's datagrams.
  connection_state = NET_STATE_LOADED;
  race_id = 7;
  for (const bytes &g : {bytes{26, 1, 2, 3}, bytes{200}, bytes{12, 0, 0, 0, 0}, bytes{3, 0, 0, 0, 0, 0, 0, 0, 0},
                         datagram(10, {8, 5000, 0}), datagram(11, {8, 5000, 0, 0}), bytes{}}) {
    snapshot before = take_snapshot();
    if (g.empty()) {
      // The empty datagram is handed straight to the receiver, with the server's address so that
      // it passes the sender check. The receiver must look at the length before it reads the kind
      // byte.
      net_receive_datagram(g.data(), 0, &server_address);
      step();
    } else {
      deliver_and_step(g);
    }
    EXPECT_TRUE(take_snapshot() == before) << "kind " << (g.empty() ? -1 : g[0]);
  }
}

TEST_F(client_loaded, AStandingTicSendsItsStateOnce) {
  deliver_and_step(datagram(10, {7, 5000, 0}));
  ASSERT_EQ(connection_state, NET_STATE_RACING);
  ASSERT_GE(own_slot, 0);
  ASSERT_LT(own_slot, MAX_SLOTS);
  // Creates a world only if there is none, and the end of the test destroys only what was created
  // here.
  int own_world = !game_state.world;
  if (own_world)
    world_create();
  bike_record *bike = bike_create("cr125", own_slot, 0, "1", nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(bike, nullptr);
  game_state.bikes[own_slot] = bike;
  // The race waits for the server's clock: the tic stands while the
  // network steps on.
  steps(6);
  // Six steps at tic 5000 send one state: sending follows the race tic, not the number of network
  // steps. Moving the tic on by 4 allows exactly one more, however many steps follow.
  EXPECT_EQ(sent_kind(11).size(), 1u);
  game_state.current_tic += 4;
  steps(3);
  EXPECT_EQ(sent_kind(11).size(), 1u);
  // Takes the bike out of the global table before freeing it, so no later step can reach freed
  // memory. The bike goes before the world it was created in.
  game_state.bikes[own_slot] = nullptr;
  bike_free(bike);
  if (own_world)
    world_destroy();
}
