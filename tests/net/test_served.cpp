// The client against the test race server, driven line by line: the
// server builds every datagram from its own tables and checks every one
// the client sends (size, fixed fields, one stamp, the proof), so one
// mistake cannot pass both sides.
#include "served_fixture.h"

#include "game/net_hooks.h"
#include "net/net_client.h"

#include <cstdio>

using namespace netfix;

namespace {

// A step stands for one tic, and 128 of them make the second. The first step sends a contact (kind
// 0), the next 127 send none and the 128th repeats it. The repeats must match the first byte for
// byte, so the stamp at offset 13 has to stay the same over resends.
TEST_F(served, ASilentServerIsContactedEverySecondWithOneStamp) {
  begin();
  step();
  bytes first = expect_ok(0);
  steps(127);
  EXPECT_EQ(synced_kind(0), 0u);
  step();
  bytes second = expect_ok(0);
  steps(128);
  bytes third = expect_ok(0);
  EXPECT_EQ(race_server_field(first, 13), fixed_stamp());
  EXPECT_EQ(second, first);
  EXPECT_EQ(third, first);
}

TEST_F(served, FullThreeTimesThenAWelcome) {
  begin();
  step();
  expect_ok(0);
  for (int i = 0; i < 3; i++) {
    deliver_and_step("full");
    // The step inside deliver_and_step and these 127 make 128, so the next contact is just due:
    // "full" neither ends the attempts nor changes their pace.
    steps(127);
    expect_ok(0);
  }
  EXPECT_EQ(count_console("Server is full"), 3);
  deliver_and_step("welcome 3 0x12345678 6");
  bytes info = expect_ok(3);
  ASSERT_GT(info.size(), 41u);
  // The rider's text starts after 41 fixed bytes: bike and textures, number and name, one to a
  // line. The proof field at offset 9 stays zero here because no password was given.
  EXPECT_EQ(std::string(info.begin() + 41, info.end()), "yz250f(2017)||||\n999\nJoe Motocross");
  EXPECT_EQ(race_server_field(info, 9), 0u);
}

TEST_F(served, ThePasswordProofPassesTheServersCheck) {
  begin({"--password", "secret"});
  // Client and server must hold the same password before the first check, since the server tests
  // the proof itself. The bytes compared below pin the result as well, so a change made alike on
  // both sides still fails.
  server_password = "secret";
  step();
  bytes connect = expect_ok(0);
  EXPECT_EQ(connect[1], 1);
  deliver_and_step("welcome 3 0x12345678 6");
  bytes info = expect_ok(3);
  const uint8_t proof[4] = {0x5c, 0x87, 0x6f, 0xdc};
  EXPECT_EQ(memcmp(&info[9], proof, 4), 0);
}

TEST_F(served, AnotherServerVersionEndsTheConnection) {
  begin();
  step();
  expect_ok(0);
  // The last number is the server's version: 5 here, where the other tests welcome with 6.
  deliver_and_step("welcome 3 1 5");
  EXPECT_EQ(count_console("Server version does not match client version"), 1);
  expect_ok(15);
  // A disconnect (kind 15) is repeated every 128 steps while the server stays silent. With the one
  // above, these three make four, one short of the five after which the client gives up.
  for (int i = 0; i < 3; i++) {
    steps(127);
    EXPECT_EQ(synced_kind(15), 0u);
    step();
    expect_ok(15);
  }
}

TEST_F(served, TrackInformationIsAcknowledgedOrRefused) {
  begin();
  welcome();
  deliver_and_step("track 7 0 3 1664 - rabbithill");
  bytes ack = expect_ok(5);
  // The acknowledgement carries the race number 7 from the track message. It is repeated after
  // another 128 steps, as nothing further has come from the server.
  EXPECT_EQ(race_server_field(ack, 9), 7u);
  steps(128);
  expect_ok(5);
  EXPECT_EQ(count_console("Sending track acknowledgment"), 2);
}

TEST_F(served, ATrackInOtherLetterCaseIsNotFound) {
  begin();
  welcome();
  // The name differs from the installed "rabbithill" only in its capitals. It must not match, and
  // the client answers with a disconnect instead of the acknowledgement (kind 5).
  deliver_and_step("track 7 0 3 1664 - RabbitHill");
  EXPECT_EQ(count_console("Can't find track 'RabbitHill'"), 1);
  expect_ok(15);
}

TEST_F(served, TheRosterAcknowledgementCarriesTheHighestSlot) {
  begin();
  welcome();
  deliver_and_step("track 7 0 3 1664 - rabbithill");
  expect_ok(5);
  deliver_and_step("roster 7 4 kx250\\n4\\nFour");
  deliver_and_step("roster 7 9 kx250\\n9\\nNine");
  deliver_and_step("roster 7 3 kx250\\n3\\nThree");
  steps(128);
  std::vector<bytes> all = synced();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back()[0], 7);
  // Slots arrive as 4, 9, 3, and the acknowledgement must name 9: the highest, not the latest,
  // even though 5 to 8 never came. Slot 3 is the client's own from the welcome, so its roster
  // entry stays empty.
  EXPECT_EQ(race_server_field(all.back(), 13), 9u);
  EXPECT_EQ(roster_status[3], ROSTER_NONE);
}

TEST_F(served, OtherSendersAndCutDatagramsChangeNothing) {
  begin();
  step();
  expect_ok(0);
  ASSERT_EQ(command("rogue welcome 3 1 6"), "ok");
  ASSERT_EQ(command("rogue_host disconnected"), "ok");
  // Gives the foreign datagrams time to arrive, so that the two steps really read and refuse them.
  // Without the wait the checks could pass on an empty socket.
  velk_udp_wait(server_socket, 200);
  steps(2);
  EXPECT_EQ(connection_state, NET_STATE_CONTACTING);
  EXPECT_NE(server_socket, -1);
  // Each kind cut one byte short of its fixed part.
  for (const char *cut : {"cut 12 welcome 3 1 6", "cut 4 redirect stamp 127.0.0.1:1"}) {
    // The number after "cut" is the length that is left: 12 of a welcome's 13 fixed bytes, 4 of a
    // redirect's 5.
    ASSERT_TRUE(race_server_deliver(&server, cut, server_socket));
    step();
    EXPECT_EQ(connection_state, NET_STATE_CONTACTING) << cut;
    EXPECT_NE(server_socket, -1) << cut;
  }
  // A whole welcome still works, so the cut ones have not upset the connection. It also brings the
  // client to the state in which a track message counts, which the next cut needs.
  deliver_and_step("welcome 3 0x12345678 6");
  expect_ok(3);
  ASSERT_TRUE(race_server_deliver(&server, "cut 36 track 7 0 3 1664 - rabbithill", server_socket));
  step();
  EXPECT_EQ(connection_state, NET_STATE_WELCOMED);
  deliver_and_step("send 1a0102");  // an unlisted kind
  EXPECT_EQ(connection_state, NET_STATE_WELCOMED);
}

TEST_F(served, ARedirectLeadsToTheSecondServer) {
  begin();
  race_server_child second;
  ASSERT_EQ(race_server_start(&second, {}), 1);
  step();
  expect_ok(0);
  // The stamp ties a redirect to this client's own contact: 999 leaves the host alone, while the
  // word "stamp" below has the server fill in the right one. Only then does the second server
  // receive a contact.
  deliver_and_step("redirect 999 127.0.0.1:" + std::to_string(second.port));
  EXPECT_STREQ(connect_host, host.c_str()) << "a wrong stamp is ignored";
  deliver_and_step("redirect stamp 127.0.0.1:" + std::to_string(second.port));
  EXPECT_EQ(count_console("Redirecting to '127.0.0.1:" + std::to_string(second.port) + "'"), 1);
  step();
  std::string reply = race_server_command(&second, "expect 0 1");
  EXPECT_EQ(reply.rfind("ok ", 0), 0u) << reply;
  race_server_stop(&second);
}

TEST_F(served, AServerMessageEndsAndDisconnectedResets) {
  begin();
  welcome();
  deliver_and_step("message bye");
  EXPECT_EQ(count_console("bye"), 1);
  expect_ok(15);
  steps(128);
  expect_ok(15);
  deliver_and_step("disconnected");
  EXPECT_EQ(count_console("Disconnected"), 1);
  EXPECT_EQ(server_socket, -1);
  // More than two resend periods of 128 steps, so a disconnect still being repeated would show up
  // here.
  steps(300);
  EXPECT_TRUE(synced().empty());
}

TEST_F(served, ADeadServerIsLeftAfterFiveDisconnects) {
  begin();
  welcome();
  deliver_and_step("message bye");
  // Each pass takes one disconnect and waits out its 128 steps. After the fifth wait the client
  // closes the socket and drops the host instead of sending a sixth.
  for (int i = 0; i < 5; i++) {
    expect_ok(15);
    steps(128);
  }
  EXPECT_EQ(server_socket, -1);
  EXPECT_EQ(connect_host, nullptr);
  EXPECT_TRUE(synced().empty());
}

TEST_F(served, ShutdownSendsOneDisconnect) {
  begin();
  welcome();
  // Discards what was sent so far, so that the single datagram counted below can only come from
  // net_leave. No step follows it: the disconnect must go out within the call, before the socket
  // closes.
  synced();
  net_leave();
  std::vector<bytes> all = synced();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].size(), 9u);
  EXPECT_EQ(all[0][0], 15);
  // The number the server gave in its welcome, handed back at offset 5.
  EXPECT_EQ(race_server_field(all[0], 5), 0x12345678u);
  EXPECT_EQ(server_socket, -1);
}

TEST_F(served_race, ARacingClientSendsItsStateEveryFourthTic) {
  begin();
  started("2", digest);
  ASSERT_EQ(connection_state, NET_STATE_LOADED);
  expect_ok(9);
  ASSERT_NE(game_state.bikes[3], nullptr) << "the own bike";
  EXPECT_EQ(game_state.slot_status[3], SLOT_LOCAL);
  ASSERT_NE(game_state.bikes[5], nullptr) << "the remote rider";
  EXPECT_EQ(game_state.slot_status[5], SLOT_REPLAYED);
  EXPECT_STREQ(rider_names[3], "Me");
  EXPECT_EQ(grid_position, 2);
  EXPECT_EQ(game_state.gate_drop_tic, 1664);
  EXPECT_EQ(erode_rate, -1);
  EXPECT_EQ(game_state.terrain->heights_locked, 1);
  EXPECT_EQ(game_state.playback_delay, 0);

  deliver_and_step("timing 7 5000 0");
  EXPECT_EQ(game_state.current_tic, 5000);
  EXPECT_EQ(connection_state, NET_STATE_RACING);
  EXPECT_EQ(count_console("3 laps"), 1);
  // A timing that arrives late, with an older tic, must not move the latest server tic back from
  // 5000. The states below carry that 5000 at offset 13.
  deliver_and_step("timing 7 4990 0");
  EXPECT_EQ(server_tic_latest, 5000u);
  synced();
  // The race clock is the frame loop's; it runs here one tic a step.
  for (int i = 0; i < 16; i++) {
    game_state.current_tic++;
    step();
  }
  std::vector<bytes> all = synced();
  // Any 16 tics in a row hold four multiples of 4; 5001 to 5016 hold 5004, 5008, 5012 and 5016.
  // The loop checks the multiples and their spacing, not the exact tics.
  ASSERT_EQ(all.size(), 4u);
  for (size_t i = 0; i < all.size(); i++) {
    EXPECT_EQ(all[i].size(), 60u);
    EXPECT_EQ(all[i][0], 11);
    EXPECT_EQ(race_server_field(all[i], 13), 5000u);
    EXPECT_EQ(race_server_field(all[i], 17) % 4, 0u);
    if (i > 0) {
      EXPECT_EQ(race_server_field(all[i], 17), race_server_field(all[i - 1], 17) + 4);
    }
  }
}

TEST_F(served_race, AWatchingClientSendsNoState) {
  // Both a grid place past the last slot and a negative one mean watching, and both must end up as
  // NO_SLOT.
  for (const char *grid : {"160", "-1"}) {
    SCOPED_TRACE(grid);
    begin();
    started(grid, digest);
    ASSERT_EQ(connection_state, NET_STATE_LOADED);
    EXPECT_EQ(grid_position, NO_SLOT);
    EXPECT_EQ(game_state.playback_delay, 127);
    deliver_and_step("timing 7 5000 0");
    synced();
    for (int i = 0; i < 16; i++) {
      game_state.current_tic++;
      step();
    }
    // A racing client would have sent four states (kind 11) over the same 16 tics.
    EXPECT_EQ(synced_kind(11), 0u);
    // Each pass ends its own session, client first and then server, so that the second begin
    // starts afresh.
    net_leave();
    race_server_stop(&server);
  }
}

TEST_F(served_race, AModifiedTrackEndsTheConnection) {
  begin();
  started("2", std::string(40, '0'));
  EXPECT_EQ(count_console("Client track modified - does not match server's track (rabbithill)"), 1);
  EXPECT_EQ(connection_state, NET_STATE_ENDED);
  expect_ok(15);
}

TEST_F(served_race, HostileRosterTextsLoadNothingOutsideTheGame) {
  begin();
  welcome();
  deliver_and_step("track 7 0 3 1664 " + digest + " rabbithill");
  expect_ok(5);
  // Paths that climb out of the folder, an absolute path, a control character and a number of six
  // digits. The client must still load the race, cutting the number to "123" and refusing at least
  // one texture name.
  deliver_and_step("roster 7 5 zz999(0000)|../../x.png|@../../y.png|/etc/passwd|\\x01\\n123456\\nX");
  deliver_and_step("start 7 2 nosuchbike|@../z.png\\n1\\nMe");
  ASSERT_EQ(connection_state, NET_STATE_LOADED);
  EXPECT_STREQ(roster_number[5], "123");
  EXPECT_GE(count_console("Refusing texture name"), 1);
  expect_ok(9);
}

TEST_F(served_race, AnInstalledTrackThatWillNotLoadEndsTheConnection) {
  static char listed[] = "nowhere";
  static char *folders[] = {listed};
  char **real_folders = track_list_folders;
  int32_t real_count = track_list_count;
  // Puts a track in the list that cannot be loaded. The listed name is enough for the
  // acknowledgement, so the failure comes only at the start message.
  track_list_folders = folders;
  track_list_count = 1;
  begin();
  welcome();
  deliver_and_step("track 7 0 3 1664 " + digest + " nowhere");
  expect_ok(5);
  deliver_and_step("start 7 2 yz250f(2017)\\n1\\nMe");
  // The list is global, so the real one goes back before the checks and later tests find it
  // unchanged.
  track_list_folders = real_folders;
  track_list_count = real_count;
  EXPECT_EQ(game_state.track_folder, nullptr);
  EXPECT_EQ(count_console("Can't find track 'nowhere'"), 1);
  EXPECT_EQ(connection_state, NET_STATE_ENDED);
  expect_ok(15);
}

TEST_F(served_race, ANewRaceIsAcknowledgedAndLoadsAgain) {
  begin();
  started("2", digest);
  deliver_and_step("timing 7 5000 0");
  deliver_and_step("newrace 8");
  EXPECT_EQ(connection_state, NET_STATE_NEW_RACE);
  steps(128);
  expect_ok(14);
  EXPECT_EQ(count_console("Sending restart"), 1);
  // The race number decides: a track for race 7 is ignored once race 8 is announced. The one for
  // race 8 is taken, and the riders of the old roster are gone.
  deliver_and_step("track 7 0 3 1664 " + digest + " rabbithill");
  EXPECT_EQ(connection_state, NET_STATE_NEW_RACE) << "the old race's track";
  deliver_and_step("track 8 0 3 1664 " + digest + " rabbithill");
  EXPECT_EQ(connection_state, NET_STATE_TRACK);
  EXPECT_EQ(roster_status[5], ROSTER_NONE);
  expect_ok(5);
}

}  // namespace
