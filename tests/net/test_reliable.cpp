// The reliable channel against the test race server: delivery in order
// with held and repeated packets, one packet in flight with its resends,
// and the handlers of the server's messages.
#include "served_fixture.h"

#include "bike/bike.h"
#include "bike/bike_laps.h"
#include "game/demo_record.h"
#include "net/net_commands.h"
#include "net/net_reliable.h"
#include "state/run_options.h"
#include "state/setup_records.h"
#include "terrain/erode_queue.h"
#include "terrain/terrain.h"

#include <string>
#include <vector>

using namespace netfix;

namespace {

// Demo records the handlers made, in order.
struct demo_entry {
  // The payload is a std::string built with an explicit length, so it can hold binary data with
  // zero bytes as well as text.
  int32_t type;
  std::string payload;
};
std::vector<demo_entry> records;
void capture_record(int32_t type, const void *payload, uint32_t length) {
  records.push_back({type, std::string((const char *)payload, length)});
}

// The console lines holding one of the tags, oldest first.
std::vector<std::string> printed_tags(const std::vector<std::string> &tags) {
  // The outer loop runs over the console, so the result is in printed order whatever the order of
  // the tags. A line printed twice appears twice, which is how repeats are caught.
  std::vector<std::string> out;
  for (const auto &line : console_lines.lines)
    for (const auto &t : tags)
      if (line[0] && std::string(line) == t)
        out.push_back(t);
  return out;
}

// The sequence numbers of the acknowledgements among datagrams.
std::vector<uint32_t> acks_of(const std::vector<bytes> &all) {
  std::vector<uint32_t> out;
  // Kind 18 is the acknowledgement, with the number it confirms at offset 9. The result keeps the
  // order of sending.
  for (const bytes &d : all)
    if (!d.empty() && d[0] == 18)
      out.push_back(race_server_field(d, 9));
  return out;
}

std::vector<bytes> of_kind(const std::vector<bytes> &all, int kind) {
  std::vector<bytes> out;
  for (const bytes &d : all)
    if (!d.empty() && d[0] == kind)
      out.push_back(d);
  return out;
}

// The payload starts after 14 bytes: the kind, slot, id, sequence number and message kind. A
// datagram without a payload gives an empty string.
std::string payload_of(const bytes &d) { return d.size() > 14 ? std::string(d.begin() + 14, d.end()) : ""; }

// Adds the demo record hook to the served client. The hook goes in after the base SetUp and comes
// out before the base TearDown, so records holds only what happens during the test itself.
class reliable : public served {
 protected:
  void SetUp() override {
    served::SetUp();
    records.clear();
    net_demo_record_hook = capture_record;
  }
  void TearDown() override {
    net_demo_record_hook = nullptr;
    served::TearDown();
  }
  // The server's reliable packet SEQ of kind 19 with text.
  void chat(uint32_t seq, const std::string &text) {
    deliver_and_step("reliable " + std::to_string(seq) + " 19 " + text);
  }
};

TEST_F(reliable, EarlyPacketsAreHeldAndDeliveredInOrder) {
  begin();
  welcome();
  // Numbers 0 to 4 go through in order and make 5 the next one expected.
  for (uint32_t s = 0; s < 5; s++)
    chat(s, "m" + std::to_string(s));
  synced();
  chat(5, "five");
  // Number 6 is missing, so 7 is kept back instead of printed.
  chat(7, "seven");
  EXPECT_EQ(net_held_count(), 1);
  chat(7, "seven");  // a second copy before 6
  EXPECT_EQ(net_held_count(), 1);
  // Fills the gap: 6 is delivered, the held 7 follows in the same step, and the next number
  // expected is 8.
  chat(6, "six");
  EXPECT_EQ(net_held_count(), 0);
  EXPECT_EQ(expected_sequence, 8u);
  // Every arrival is acknowledged when it comes, the second copy of 7 too. The acknowledgements
  // thus follow the order of arrival and the console the order of the numbers.
  EXPECT_EQ(acks_of(synced()), (std::vector<uint32_t>{5, 7, 7, 6}));
  EXPECT_EQ(printed_tags({"five", "six", "seven"}), (std::vector<std::string>{"five", "six", "seven"}));
  // Five opening lines and three later ones make 8 records, so the repeated 7 was recorded once.
  ASSERT_EQ(records.size(), 8u);
  EXPECT_EQ(records[7].type, DEMO_TEXT);
  EXPECT_EQ(records[7].payload, "seven");
}

TEST_F(reliable, ChatOutOfOrderPrintsEachLineOnceInOrder) {
  begin();
  welcome();
  chat(0, "a");
  chat(2, "c");
  chat(1, "b");
  chat(2, "c");  // a repeat after delivery: acknowledged, ignored
  EXPECT_EQ(printed_tags({"a", "b", "c"}), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(acks_of(synced()), (std::vector<uint32_t>{0, 2, 1, 2}));
}

TEST_F(reliable, OnlyPacketsWithinTheWindowAreHeld) {
  begin();
  welcome();
  // Number 0 is expected, so the window of 1024 reaches from 0 to 1023 and this is the last number
  // it takes.
  chat(1023, "far");
  EXPECT_EQ(net_held_count(), 1);
  EXPECT_EQ(acks_of(synced()), (std::vector<uint32_t>{1023}));
  // One past the window: the packet is neither held nor acknowledged.
  chat(1024, "too far");
  EXPECT_EQ(net_held_count(), 1);
  EXPECT_TRUE(acks_of(synced()).empty());
}

TEST_F(reliable, TwoLinesOfOneTicGoOneAfterTheOthersAcknowledgement) {
  begin();
  welcome();
  // Keeps the server from acknowledging by itself, so the test decides when the first line is
  // freed.
  ASSERT_EQ(command("acks withhold"), "ok");
  net_queue_message(NET_MSG_CHAT, "one", 3);
  net_queue_message(NET_MSG_CHAT, "two", 3);
  step();
  std::vector<bytes> first = of_kind(synced(), 17);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(race_server_field(first[0], 9), 0u);
  EXPECT_EQ(payload_of(first[0]), "one");
  // 20 steps are fewer than the 65 after which a packet is repeated, so silence here means the
  // second line is waiting.
  steps(20);
  EXPECT_TRUE(of_kind(synced(), 17).empty());
  deliver_and_step("ack 0");
  std::vector<bytes> second = of_kind(synced(), 17);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(race_server_field(second[0], 9), 1u);
  EXPECT_EQ(payload_of(second[0]), "two");
  // "two" has been sent but stays in the queue until its own acknowledgement comes.
  EXPECT_EQ(net_outgoing_count(), 1);
}

TEST_F(reliable, AWithheldAcknowledgementRepeatsTheSamePacketEvery65Steps) {
  begin();
  welcome();
  ASSERT_EQ(command("acks withhold"), "ok");
  net_queue_message(NET_MSG_CHAT, "again", 5);
  net_queue_message(NET_MSG_CHAT, "later", 5);
  step();
  std::vector<bytes> first = of_kind(synced(), 17);
  ASSERT_EQ(first.size(), 1u);
  // Two rounds show that the waiting time starts again with each repeat. "later" must not leave in
  // between, and the repeat must equal the first packet byte for byte.
  for (int round = 0; round < 2; round++) {
    steps(64);  // the 64th step is at the send time, not past it
    EXPECT_TRUE(of_kind(synced(), 17).empty());
    step();
    std::vector<bytes> again = of_kind(synced(), 17);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0], first[0]);
  }
}

TEST_F(reliable, AWrongNumberFreesNothing) {
  begin();
  welcome();
  ASSERT_EQ(command("acks withhold"), "ok");
  net_queue_message(NET_MSG_CHAT, "x", 1);
  step();
  synced();
  // The packet in flight has number 0, so an acknowledgement of 9 matches nothing and the line
  // stays queued.
  deliver_and_step("ack 9");
  EXPECT_EQ(net_outgoing_count(), 1);
  deliver_and_step("ack 0");
  EXPECT_EQ(net_outgoing_count(), 0);
}

TEST_F(reliable, ALineQueuedBeforeTheWelcomeLeavesWithItsSlotAndId) {
  begin();
  step();
  expect_ok(0);
  // There is no slot or id to put into a packet yet, so the line waits in the queue. They are
  // filled in when it is sent, which is why it carries the values of the later welcome.
  net_queue_message(NET_MSG_CHAT, "early", 5);
  steps(5);
  EXPECT_TRUE(of_kind(synced(), 17).empty());
  deliver_and_step("welcome 3 0x12345678 6");
  bytes d = expect_ok(17);
  EXPECT_EQ(race_server_field(d, 1), 3u);
  EXPECT_EQ(race_server_field(d, 5), 0x12345678u);
  EXPECT_EQ(payload_of(d), "early");
  // The server acknowledged it: the channel moves on.
  net_queue_message(NET_MSG_CHAT, "next", 4);
  step();
  step();
  EXPECT_EQ(payload_of(expect_ok(17)), "next");
}

TEST_F(reliable, QueuingOfflineQueuesNothing) {
  net_queue_message(NET_MSG_CHAT, "x", 1);
  EXPECT_EQ(net_outgoing_count(), 0);
  EXPECT_EQ(count_console("Not connected to server"), 1);
}

TEST_F(reliable, KeepAliveIsAnswered) {
  begin();
  welcome();
  deliver_and_step("reliable 0 20 hi");
  // The answer is queued while the message is handled, and this further step gives it the chance
  // to be sent.
  step();
  bytes d = expect_ok(17);
  EXPECT_EQ(d[13], NET_MSG_ALIVE_REPLY);
  EXPECT_EQ(payload_of(d), "Roger that!  Still alive!");
}

// The same report is asked for in two ways: message kind 30 gets it with every byte shifted by
// 128, and the text command gets it as plain text.
TEST_F(reliable, VersionRequestsAreAnswered) {
  begin();
  welcome();
  deliver_and_step("reliable 0 30 ");
  step();
  bytes d = expect_ok(17);
  ASSERT_EQ(d[13], NET_MSG_VERSION_OFFSET);
  std::string text;
  // Adding 128 modulo 256 undoes net_version_offset.
  for (size_t i = 14; i < d.size(); i++)
    text.push_back((char)(uint8_t)(d[i] + 128));
  EXPECT_EQ(text.rfind("version 0 43 ", 0), 0u) << text;
  deliver_and_step("reliable 1 24  version");
  step();
  bytes plain = expect_ok(17);
  ASSERT_EQ(plain[13], NET_MSG_COMMAND);
  EXPECT_EQ(payload_of(plain).rfind("version 0 43 ", 0), 0u);
}

// Little-endian hex of 32-bit values.
std::string hex32(std::initializer_list<int64_t> values) {
  // Taking 64-bit values lets -1 and 0x7fffffff stand in one list without casts. 7 becomes
  // "07000000" and -1 becomes "ffffffff".
  static const char *digits = "0123456789abcdef";
  std::string out;
  for (int64_t v : values)
    for (int i = 0; i < 4; i++) {
      uint8_t b = (uint8_t)((uint64_t)v >> (8 * i));
      out.push_back(digits[b >> 4]);
      out.push_back(digits[b & 15]);
    }
  return out;
}

class reliable_race : public served_race {
 protected:
  void SetUp() override {
    served_race::SetUp();
    records.clear();
    net_demo_record_hook = capture_record;
  }
  void TearDown() override {
    net_demo_record_hook = nullptr;
    served_race::TearDown();
  }
  // The next sequence number. Every reliable message of a test has to go through the helper below,
  // because a skipped number would leave the later ones held and a reused one would be ignored.
  uint32_t seq = 0;
  void reliable(int kind, const std::string &payload) {
    deliver_and_step("reliable " + std::to_string(seq++) + " " + std::to_string(kind) + " " + payload);
  }
};

TEST_F(reliable_race, CheckpointTimesApplyTheEntriesPresent) {
  begin();
  started("2", digest);
  ASSERT_NE(game_state.bikes[5], nullptr);
  // 50 announced, 3 present.
  reliable(21, "hex:" + hex32({7, 50, 5, 0, 100, 5, 1, 200, 5, 2, 300}));
  // The message is for race 7 and announces 50 entries but holds three for slot 5: checkpoint 0 at
  // 100, 1 at 200 and 2 at 300. The count follows the entries that are there.
  EXPECT_EQ(race_checkpoints_passed(game_state.bikes[5]), 3);
  EXPECT_EQ(race_checkpoint_tick(game_state.bikes[5], 2), 300);
  // Entries a peer's numbers must not reach.
  reliable(21, "hex:" + hex32({7, 6, -1, 3, 1, 160, 3, 1, 3, 3, 1, 4, 3, 1, 5, -1, 1, 5, 0x7fffffff, 1}));
  // The six entries name slots -1, 160, 3 and 4 with checkpoint 3, and slot 5 with checkpoints -1
  // and 0x7fffffff. Bike 5 must keep its three and bike 3 its none.
  EXPECT_EQ(race_checkpoints_passed(game_state.bikes[5]), 3);
  EXPECT_EQ(race_checkpoints_passed(game_state.bikes[3]), 0);
  // Another race's times change nothing.
  reliable(21, "hex:" + hex32({8, 1, 5, 5, 900}));
  EXPECT_EQ(race_checkpoints_passed(game_state.bikes[5]), 3);
}

TEST_F(reliable_race, ErosionOfThisRaceIsAppliedAndRecorded) {
  begin();
  started("2", digest);
  // The queue is global, so it is emptied first to let its count show what this test's messages
  // add.
  erode_queue_reset();
  uint8_t message[ERODE_MESSAGE_MAX];
  erode_sample sample{10, 10, 0, 1, 1};
  const float box[4] = {0.01f, 0.01f, 0.1f, 0.1f};
  ASSERT_NE(game_state.terrain, nullptr);
  // A real message is made with the terrain's own extent, so the refused variants below differ
  // from a valid one in just one respect.
  int n = erode_message_encode(&sample, 1, box, game_state.terrain->extent, message);
  ASSERT_GT(n, 0);
  std::string hex;
  for (int i = 0; i < n; i++) {
    char b[3];
    snprintf(b, sizeof b, "%02x", message[i]);
    hex += b;
  }
  // Valid erosion data, but for race 8 while race 7 is running.
  reliable(27, "hex:" + hex32({8}) + hex);
  // Only 3 bytes of the 4-byte race number are sent.
  reliable(27, "hex:" + hex32({7}).substr(0, 6));  // 9 bytes in all
  // This race's, but no erosion message: nothing applied, nothing recorded.
  reliable(27, "hex:" + hex32({7}) + "ff" + hex.substr(2));
  // The race is right, but the message ends after its first 4 bytes.
  reliable(27, "hex:" + hex32({7}) + hex.substr(0, 8));
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(erode_queue.count, 0);
  reliable(27, "hex:" + hex32({7}) + hex);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].type, DEMO_ERODE_DATA);
  // The record holds the message alone, without the race number in front of it.
  EXPECT_EQ((int)records[0].payload.size(), n);
  EXPECT_GT(erode_queue.count, 0);
}

TEST_F(reliable_race, ScriptMessagesNeedTheRaceAndABlank) {
  begin();
  started("2", digest);
  // The race number is right, but what follows it is not a blank, so the message is ignored just
  // like the one for race 8.
  reliable(32, "7\\thello");
  reliable(32, "8 hello");
  EXPECT_TRUE(records.empty());
  reliable(32, "7 hello");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].type, DEMO_SCRIPT_MESSAGE);
  EXPECT_EQ(records[0].payload, "hello");
}

// The reliable messages of the client's own kinds among the datagrams.
std::vector<bytes> messages_of(const std::vector<bytes> &all, int kind) {
  std::vector<bytes> out;
  for (const bytes &d : of_kind(all, 17))
    if (d.size() > 13 && d[13] == kind)
      out.push_back(d);
  return out;
}

TEST_F(reliable_race, ANewlyPassedCheckpointIsReportedOnce) {
  begin();
  started("2", digest);
  deliver_and_step("timing 7 1000 0");
  ASSERT_EQ(connection_state, NET_STATE_RACING);
  synced();
  bike_record *own = game_state.bikes[3];
  ASSERT_NE(own, nullptr);
  // The section's time is logged before the count of passed checkpoints goes up, so the time is
  // there when the step notices the new checkpoint.
  race_section_log(own, 0, 1200);
  race_set_checkpoints_passed(own, 1);
  step();  // queued after this step's send: it leaves with the next
  step();
  std::vector<bytes> reports = messages_of(synced(), NET_MSG_CHECKPOINTS);
  ASSERT_EQ(reports.size(), 1u);
  // 14 bytes of packet header and a report of 12: the race at offset 14, the checkpoint at 18 and
  // its tic at 22.
  EXPECT_EQ(reports[0].size(), 26u);
  EXPECT_EQ(race_server_field(reports[0], 14), 7u);
  EXPECT_EQ(race_server_field(reports[0], 18), 0u);
  EXPECT_EQ(race_server_field(reports[0], 22), 1200u);
  // Further steps with an unchanged count must not report the checkpoint again.
  steps(10);
  EXPECT_TRUE(messages_of(synced(), NET_MSG_CHECKPOINTS).empty());
}

TEST_F(reliable_race, AWatchingClientSaysItIsStillThereEveryTenSeconds) {
  begin();
  // Slot 160 lies behind the riders' slots, so this client only watches.
  started("160", digest);
  deliver_and_step("timing 7 1000 0");
  ASSERT_EQ(connection_state, NET_STATE_RACING);
  // The keep-alive clock runs for the program, so the first one may be a
  // little way off; the next is 10 s after it.
  int first = -1;
  // The interval is 1280 steps, so 1400 are enough to meet one keep-alive wherever the clock
  // stands.
  for (int i = 0; i < 1400 && first < 0; i++) {
    step();
    if (!messages_of(synced(), NET_MSG_KEEP_ALIVE).empty())
      first = i;
  }
  ASSERT_GE(first, 0);
  // 10 seconds are 1280 steps: the first 1279 stay silent and the next one sends.
  steps(1279);
  EXPECT_TRUE(messages_of(synced(), NET_MSG_KEEP_ALIVE).empty());
  step();
  std::vector<bytes> again = messages_of(synced(), NET_MSG_KEEP_ALIVE);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(payload_of(again[0]), "Hello server, I'm still here!");
  EXPECT_TRUE(messages_of(synced(), NET_MSG_CHECKPOINTS).empty());
}

TEST_F(reliable_race, AChangedDescriptorWaitsForTheSetupScreensToClose) {
  begin();
  started("2", digest);
  deliver_and_step("timing 7 1000 0");
  synced();
  client_info_pending = 1;
  // While either of these two screens is open the change is held back, and the pending flag stays
  // set. Only -1, no screen, lets it go out.
  menu_screen = 7;
  steps(3);
  menu_screen = 2;
  steps(3);
  EXPECT_TRUE(messages_of(synced(), NET_MSG_DESCRIPTOR).empty());
  menu_screen = -1;
  step();
  step();
  std::vector<bytes> sent = messages_of(synced(), NET_MSG_DESCRIPTOR);
  ASSERT_EQ(sent.size(), 1u);
  char descriptor[NET_DESCRIPTOR_CHANGE_ROOM];
  // The expected text is formatted anew from the current setup, so the test does not depend on
  // what that setup holds.
  rider_descriptor_format(descriptor, sizeof descriptor);
  EXPECT_EQ(payload_of(sent[0]), descriptor);
  EXPECT_EQ(client_info_pending, 0);
}

TEST_F(reliable_race, AScriptsBroadcastGoesOutAsMessage32) {
  begin();
  started("2", digest);
  // net_install_hooks changes the hook table and the three separate hooks, all of them global.
  // They are saved before the call and put back right after the broadcast, so no other test runs
  // with them.
  net_hooks_table saved = net_hooks;
  auto active = net_rider_active_hook;
  auto hidden = bike_rider_hidden_hook;
  auto sink = erode_network_sink;
  net_install_hooks();
  net_hooks.script_broadcast(std::string(200, 'g').c_str());
  net_hooks = saved;
  net_rider_active_hook = active;
  bike_rider_hidden_hook = hidden;
  erode_network_sink = sink;
  // The broadcast is already queued, so it is sent even though the hooks have been restored.
  step();
  std::vector<bytes> sent = messages_of(synced(), NET_MSG_SCRIPT);
  ASSERT_EQ(sent.size(), 1u);
  // The race number and a blank come first, and the 200 characters are cut to 128.
  EXPECT_EQ(payload_of(sent[0]), "7 " + std::string(128, 'g'));
}

}  // namespace
