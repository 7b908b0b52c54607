// The race server itself, driven by a tiny raw-UDP client of this file
// (nothing of the game's network code): its builders, its checks of what a
// client sends, its acknowledgement modes, its automatic race and its
// faults.
#include "race_server_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

typedef std::vector<uint8_t> bytes;

// One UDP socket on 127.0.0.1 talking to the server's port.
struct raw_client {
  int fd = -1;
  sockaddr_in server{};
  // Each receive() that finds a datagram overwrites this with its source address, so it describes
  // the latest datagram only and must be read before the next receive.
  sockaddr_in last_sender{};
  // The local port stays 0, so the kernel picks a free one and several clients can live side by
  // side in one test. The object owns its descriptor and the destructor closes it, so a copy would
  // close it twice.
  explicit raw_client(int port, const char *address = "127.0.0.1") {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address, &local.sin_addr);
    bind(fd, (sockaddr *)&local, sizeof local);
    server.sin_family = AF_INET;
    server.sin_port = htons((uint16_t)port);
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
  }
  ~raw_client() { close(fd); }
  void send(const bytes &b) { sendto(fd, b.data(), b.size(), 0, (sockaddr *)&server, sizeof server); }
  // The next datagram within timeout_ms, or empty.
  bytes receive(int timeout_ms = 1000) {
    // The wait comes first because recvfrom on this blocking socket would otherwise hang when
    // nothing arrives. A timeout of 0 makes the call a plain poll.
    if (!race_server_wait_readable(fd, timeout_ms))
      return {};
    uint8_t b[2048];
    socklen_t length = sizeof last_sender;
    ssize_t n = recvfrom(fd, b, sizeof b, 0, (sockaddr *)&last_sender, &length);
    // An empty datagram and a receive error both come back as an empty vector, the same as a
    // timeout; callers cannot tell the three apart.
    return n > 0 ? bytes(b, b + n) : bytes();
  }
  // The next datagram of the kind, skipping others, within timeout_ms.
  bytes receive_kind(uint8_t kind, int timeout_ms = 2000) {
    // The deadline is fixed once, so a stream of datagrams of other kinds cannot stretch the wait.
    // Skipped datagrams are gone: a later receive does not see them again.
    double until = race_server_clock() + timeout_ms * 0.001;
    while (race_server_clock() < until) {
      // The cast cuts off fractions of a millisecond and the + 1 makes up for it. With 0.4 ms left
      // the wait is 1 ms, where 0 would turn the loop into a busy poll.
      bytes d = receive((int)((until - race_server_clock()) * 1000) + 1);
      if (!d.empty() && d[0] == kind)
        return d;
    }
    return {};
  }
  int local_port() const {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    getsockname(fd, (sockaddr *)&a, &length);
    return ntohs(a.sin_port);
  }
};

// Appends the low byte first, the order the wire uses: 0x12345678 becomes 78 56 34 12.
void put32(bytes &b, uint32_t v) {
  for (int i = 0; i < 4; i++)
    b.push_back((uint8_t)(v >> (8 * i)));
}

// Yields 21 bytes: kind 0, the password flag at 1, seven zero bytes at 2 to 8, then the words 43
// at 9, the stamp at 13 and zero at 17. Tests that spoil a single byte depend on these offsets.
bytes connect_datagram(uint32_t stamp, uint8_t password_flag = 0) {
  bytes b = {0, password_flag, 0, 0, 0, 0, 0, 0, 0};
  put32(b, 43);
  put32(b, stamp);
  put32(b, 0);
  return b;
}

// Slot, id, proof, a zero word and the stamp sit at 1, 5, 9, 13 and 17. The resize pads with zeros
// up to byte 41, where the descriptor starts without a terminator, so an empty descriptor gives
// exactly 41 bytes. The proof is 0 for a server without a password.
bytes client_info(uint32_t slot, uint32_t id, uint32_t proof, uint32_t stamp, const std::string &descriptor) {
  bytes b = {3};
  put32(b, slot);
  put32(b, id);
  put32(b, proof);
  put32(b, 0);
  put32(b, stamp);
  b.resize(41, 0);
  b.insert(b.end(), descriptor.begin(), descriptor.end());
  return b;
}

// The common head of a client's datagrams after the welcome: kind, slot at 1, id at 5, then each
// field as four bytes from 9 on. The race number, where a kind carries one, is the first field and
// so lies at 9.
bytes ids_datagram(uint8_t kind, uint32_t slot, uint32_t id, const std::vector<uint32_t> &fields) {
  bytes b = {kind};
  put32(b, slot);
  put32(b, id);
  for (uint32_t f : fields)
    put32(b, f);
  return b;
}

// A client's reliable packet has the sequence at 9, the inner kind at 13 and the payload from 14.
// The server's own packets carry no slot or id, so there the same parts lie at 1, 5 and 6; the two
// layouts must not be mixed up.
bytes reliable(uint32_t slot, uint32_t id, uint32_t sequence, uint8_t kind, const std::string &payload) {
  bytes b = ids_datagram(17, slot, id, {sequence});
  b.push_back(kind);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

std::string hex(const bytes &b) {
  std::string out;
  char pair[3];
  for (uint8_t c : b) {
    snprintf(pair, sizeof pair, "%02x", c);
    out += pair;
  }
  return out;
}

// Tests of the server without an automatic race: it sends only what a command tells it to and
// judges what the client sent. Each test therefore plays both ends, the client through the socket
// and the server through command() or race_server_deliver().
class race_server_driven : public race_server_test {
protected:
  std::unique_ptr<raw_client> client;
  // The server must be up before the client exists, because only then is its port known. If the
  // start fails, the assertion leaves client null, and GoogleTest does not run the test body after
  // a fatal failure in SetUp.
  void SetUp() override {
    ASSERT_TRUE(start({}));
    client = std::make_unique<raw_client>(server.port);
  }
  // Sends a datagram and returns the server's verdict on it.
  std::string verdict(const bytes &b, int kind = -1) {
    client->send(b);
    return command("expect " + std::to_string(kind < 0 ? b[0] : kind));
  }
  // Connects and takes a welcome of slot 3, id 0x12345678.
  void welcome(uint32_t stamp = 1000) {
    ASSERT_EQ(verdict(connect_datagram(stamp)).substr(0, 2), "ok");
    ASSERT_TRUE(race_server_deliver(&server, "welcome 3 0x12345678 6", client->fd));
    ASSERT_EQ(client->receive(), bytes({2, 3, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 6, 0, 0, 0}));
  }
};

TEST_F(race_server_driven, PrintsItsPortAndAnswersEveryCommand) {
  EXPECT_GT(server.port, 0);
  EXPECT_EQ(command("sync"), "ok");
  EXPECT_EQ(command("expect 0 0.05"), "timeout");
  // Nothing to send to before a client spoke.
  EXPECT_EQ(command("full").substr(0, 5), "error");
  EXPECT_EQ(command("frobnicate").substr(0, 5), "error");
}

TEST_F(race_server_driven, ChecksTheConnectDatagram) {
  bytes good = connect_datagram(777);
  bytes short_one(good.begin(), good.end() - 1);
  bytes reserved = good;
  reserved[6] = 1;
  bytes protocol = good;
  protocol[9] = 42;
  bytes flagged = connect_datagram(777, 1);
  bytes other_stamp = connect_datagram(778);
  // The order of the cases matters. The first good connect fixes the stamp at 777, which is what
  // makes 778 a changed stamp; the good one at the end shows that none of the refused datagrams
  // replaced it.
  struct {
    const bytes *datagram;
    const char *reply;
  } cases[] = {
      {&good, "ok"},
      {&short_one, "bad size"},
      {&reserved, "bad reserved"},
      {&protocol, "bad protocol"},
      {&flagged, "bad password flag"},
      {&other_stamp, "bad stamp changed"},  // one stamp for every connect
      {&good, "ok"},
  };
  for (auto &c : cases) {
    std::string reply = verdict(*c.datagram);
    EXPECT_EQ(reply.substr(0, strlen(c.reply)), c.reply) << reply;
    // A refused datagram is handed back in the reply just as an accepted one is, so this holds for
    // every case.
    EXPECT_EQ(race_server_reply_datagram(reply), *c.datagram);
  }
}

TEST_F(race_server_driven, ChecksThePasswordProofOfTheClientInfo) {
  ASSERT_EQ(command("password secret"), "ok");
  // With a password set the flag must be 1, the very value that is refused on a server without
  // one.
  client->send(connect_datagram(1000, 1));
  ASSERT_EQ(command("expect 0").substr(0, 2), "ok");
  ASSERT_TRUE(race_server_deliver(&server, "welcome 3 0x12345678 6", client->fd));
  client->receive();
  std::string descriptor = "yz250f(2017)||||\n999\nJoe Motocross";
  // The digest of "secret" and the id begins dc 6f 87 5c: 5c 87 6f dc at 9..12.
  bytes good = client_info(3, 0x12345678, 0xdc6f875c, 1000, descriptor);
  EXPECT_EQ(verdict(good).substr(0, 2), "ok");
  EXPECT_EQ(verdict(client_info(3, 0x12345678, 0, 1000, descriptor)).substr(0, 9), "bad proof");
  // The proof also depends on the id, so both are off here; the reply naming the id shows that the
  // id is checked before the proof.
  EXPECT_EQ(verdict(client_info(3, 0x12345679, 0xdc6f875c, 1000, descriptor)).substr(0, 13), "bad client id");
  EXPECT_EQ(verdict(client_info(3, 0x12345678, 0xdc6f875c, 1001, descriptor)).substr(0, 9), "bad stamp");
  bytes reserved = good;
  // Byte 30 lies in the zero padding between the stamp, which ends at 20, and the descriptor at
  // 41.
  reserved[30] = 7;
  EXPECT_EQ(verdict(reserved).substr(0, 12), "bad reserved");
  EXPECT_EQ(verdict(client_info(3, 0x12345678, 0xdc6f875c, 1000, "")).substr(0, 8), "bad size");
}

TEST_F(race_server_driven, BuildsEveryServerKindByteForByte) {
  welcome();
  std::string digest = "00112233445566778899aabbccddeeff01234567";
  // Numbers are expected low byte first: 5000 is 0x1388, so 88 13, and 4990 is 0x137e, so 7e 13.
  // The word "stamp" in the redirect is replaced by the stamp of the client's connect, 1000 or
  // 0x3e8 from welcome(). A cut keeps the first bytes of the datagram that the rest of the command
  // builds.
  struct {
    std::string command;
    bytes datagram;
  } cases[] = {
      {"full", {1}},
      {"timing 7 5000 4990", {10, 7, 0, 0, 0, 0x88, 0x13, 0, 0, 0x7e, 0x13, 0, 0}},
      {"newrace 8", {14, 8, 0, 0, 0}},
      {"message Go\\naway", {16, 'G', 'o', '\n', 'a', 'w', 'a', 'y'}},
      {"ack 0x01020304", {18, 4, 3, 2, 1}},
      {"reliable 5 19 hi", {17, 5, 0, 0, 0, 19, 'h', 'i'}},
      {"reliable 6 21 hex:0700000001000000", {17, 6, 0, 0, 0, 21, 7, 0, 0, 0, 1, 0, 0, 0}},
      {"redirect stamp h:1", {25, 0xe8, 3, 0, 0, 'h', ':', '1'}},
      {"roster 7 -1 a|b", {6, 7, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 'a', '|', 'b'}},
      {"start 7 160 x", {8, 7, 0, 0, 0, 160, 0, 0, 0, 'x'}},
      {"send 0aff", {10, 0xff}},
      {"cut 3 newrace 8", {14, 8, 0}},
      {"disconnected", {15}},
  };
  for (auto &c : cases) {
    ASSERT_TRUE(race_server_deliver(&server, c.command, client->fd)) << c.command;
    EXPECT_EQ(client->receive(), c.datagram) << c.command;
  }
  ASSERT_TRUE(race_server_deliver(&server, "track 7 11520 3 1280 " + digest + " rabbithill", client->fd));
  bytes track = client->receive();
  // The fixed part is the kind, four words and the digest: 1 + 16 + 20 = 37, the 40 hex digits
  // making 20 bytes. The track name fills the rest, 10 letters here.
  ASSERT_EQ(track.size(), 37u + 10u);
  EXPECT_EQ(race_server_field(track, 1), 7u);
  EXPECT_EQ(race_server_field(track, 5), 11520u);
  EXPECT_EQ(race_server_field(track, 9), 3u);
  EXPECT_EQ(race_server_field(track, 13), 1280u);
  EXPECT_EQ(hex(bytes(track.begin() + 17, track.begin() + 37)), digest);
  EXPECT_EQ(std::string(track.begin() + 37, track.end()), "rabbithill");
}

TEST_F(race_server_driven, BuildsStatesWithEntriesCountsAndCuts) {
  welcome();
  std::string frame(78, 'a');
  ASSERT_TRUE(race_server_deliver(&server, "states 7 100 96 4:2:99:" + frame + " 5:0:98", client->fd));
  bytes d = client->receive();
  // The head is the kind and four words, 17 bytes, with the entry count at 13. Each entry takes
  // 47: the slot at its start, the tic at 4 and a frame of 39 bytes at 8, written in the command
  // as 78 hex digits. An entry given without a frame, like the second, is still full length and
  // filled with zeros.
  ASSERT_EQ(d.size(), 17u + 2 * 47u);
  EXPECT_EQ(race_server_field(d, 13), 2u);
  EXPECT_EQ(d[17], 4);
  EXPECT_EQ(d[19], 2);
  EXPECT_EQ(race_server_field(d, 21), 99u);
  EXPECT_EQ(d[25], 0xaa);
  EXPECT_EQ(d[17 + 47], 5);
  EXPECT_EQ(d[17 + 47 + 8], 0);
  // The count field says what the test wants, whatever follows.
  ASSERT_TRUE(race_server_deliver(&server, "states 7 100 0 count=0xffffffff 1:0:5", client->fd));
  d = client->receive();
  EXPECT_EQ(d.size(), 64u);
  EXPECT_EQ(race_server_field(d, 13), 0xffffffffu);
  // One entry makes 17 + 47 = 64 bytes, so this cut leaves an entry that lacks its last byte.
  ASSERT_TRUE(race_server_deliver(&server, "cut 63 states 7 100 0 1:0:5", client->fd));
  EXPECT_EQ(client->receive().size(), 63u);
}

TEST_F(race_server_driven, SendsRoguesFromAnotherPortAndAnotherHost) {
  welcome();
  ASSERT_TRUE(race_server_deliver(&server, "rogue welcome 1 2 6", client->fd));
  bytes d = client->receive();
  EXPECT_EQ(d[0], 2);
  EXPECT_NE(ntohs(client->last_sender.sin_port), server.port);
  EXPECT_EQ(client->last_sender.sin_addr.s_addr, htonl(0x7f000001));
  ASSERT_TRUE(race_server_deliver(&server, "rogue_host disconnected", client->fd));
  d = client->receive();
  EXPECT_EQ(d, bytes({15}));
  EXPECT_EQ(client->last_sender.sin_addr.s_addr, htonl(0x7f000002));
  // A rogue's datagram is not the server's: the client's view is unchanged.
  client->send(ids_datagram(5, 3, 0x12345678, {0}));
  EXPECT_EQ(command("expect 5").substr(0, 2), "ok");
}

TEST_F(race_server_driven, ChecksSequencesAndAcknowledgesAsTold) {
  welcome();
  // Auto: each packet acknowledged once, at once.
  client->send(reliable(3, 0x12345678, 0, 19, "hello"));
  EXPECT_EQ(command("expect 17").substr(0, 2), "ok");
  EXPECT_EQ(client->receive(), bytes({18, 0, 0, 0, 0}));
  EXPECT_TRUE(client->receive(0).empty());
  // A resend keeps its number; the next is one higher; a gap is wrong.
  EXPECT_EQ(verdict(reliable(3, 0x12345678, 0, 19, "hello")).substr(0, 2), "ok");
  client->receive();
  EXPECT_EQ(verdict(reliable(3, 0x12345678, 2, 19, "x")).substr(0, 12), "bad sequence");
  client->receive();
  // A withheld acknowledgement does not hold up the count: 1 is accepted here without one, and 2
  // is then the next number due.
  ASSERT_EQ(command("acks withhold"), "ok");
  EXPECT_EQ(verdict(reliable(3, 0x12345678, 1, 19, "x")).substr(0, 2), "ok");
  EXPECT_TRUE(client->receive(0).empty());
  // Misnumbering adds one, so packet 2 is acknowledged as 3. The packet itself is still judged and
  // counted as usual, which lets 3 follow.
  ASSERT_EQ(command("acks misnumber"), "ok");
  EXPECT_EQ(verdict(reliable(3, 0x12345678, 2, 19, "y")).substr(0, 2), "ok");
  EXPECT_EQ(client->receive(), bytes({18, 3, 0, 0, 0}));
  ASSERT_EQ(command("acks double"), "ok");
  EXPECT_EQ(verdict(reliable(3, 0x12345678, 3, 19, "z")).substr(0, 2), "ok");
  EXPECT_EQ(client->receive(), bytes({18, 3, 0, 0, 0}));
  EXPECT_EQ(client->receive(), bytes({18, 3, 0, 0, 0}));
  EXPECT_TRUE(client->receive(0).empty());
}

TEST_F(race_server_driven, ChecksEachReliableMessageKind) {
  welcome();
  // Gives the client race 7, the number that the checkpoint and script payloads below must start
  // with; those that start with 8 are refused for it.
  ASSERT_TRUE(race_server_deliver(&server, "track 7 0 3 0 - rabbithill", client->fd));
  client->receive();
  ASSERT_EQ(command("acks withhold"), "ok");
  std::string version = "version 0 43 ";
  // The same text with 128 taken from each character, which as a byte flips its top bit: 'v',
  // 0x76, becomes 0xf6. Only this shifted form is accepted as a version report.
  std::string offset;
  for (char c : version)
    offset += (char)(c - 128);
  // The checkpoint payloads contain zero bytes, so they are built with an explicit length of 12; a
  // plain literal would end after its first byte.
  struct {
    uint8_t kind;
    std::string payload;
    const char *reply;
  } cases[] = {
      {19, "hello", "ok"},
      {19, "", "bad empty chat"},
      {20, "Hello server, I'm still here!", "ok"},
      {20, "Hello server", "bad keep-alive text"},
      {31, "Roger that!  Still alive!", "ok"},
      {31, "Roger that! Still alive!", "bad keep-alive answer"},
      {21, std::string("\x07\0\0\0\x02\0\0\0\x10\0\0\0", 12), "ok"},
      {21, std::string("\x08\0\0\0\x02\0\0\0\x10\0\0\0", 12), "bad checkpoint race id"},
      {24, "sendfile", "ok"},
      {24, "sendpart -\x01\x02", "ok"},
      {24, "namefile x.bin", "ok"},
      {24, "delete everything", "bad unknown text command"},
      {30, offset + "rest", "ok"},
      {30, version, "bad version report offset"},
      {32, "7 hello", "ok"},
      {32, "8 hello", "bad script message"},
      {22, "x", "bad unknown reliable kind"},
  };
  // Moves on only after an "ok". A refused message leaves its number to the next case, which is
  // acceptable as new or as a resend, whereas skipping a number would get "bad sequence" and hide
  // the verdict the case is about.
  uint32_t sequence = 0;
  for (auto &c : cases) {
    std::string reply = verdict(reliable(3, 0x12345678, sequence, c.kind, c.payload));
    EXPECT_EQ(reply.substr(0, strlen(c.reply)), c.reply) << (int)c.kind << " " << reply;
    if (reply.rfind("ok", 0) == 0)
      sequence++;
  }
}

// The race number the client's datagrams must carry follows what the
// client takes: not a track information before the welcome.
TEST_F(race_server_driven, FollowsTheRaceNumberTheClientTakes) {
  client->send(connect_datagram(1000));
  ASSERT_EQ(command("expect 0").substr(0, 2), "ok");
  // Sent too early to count. If 5 were adopted here, the track 7 below would be passed over just
  // as track 8 is, and the check with race number 7 would fail.
  ASSERT_EQ(command("track 5 0 3 0 - rabbithill"), "ok");
  ASSERT_EQ(command("welcome 3 0x12345678 6"), "ok");
  ASSERT_EQ(command("track 7 0 3 0 - rabbithill"), "ok");
  ASSERT_EQ(command("track 8 0 3 0 - rabbithill"), "ok");  // the client keeps 7
  EXPECT_EQ(verdict(ids_datagram(5, 3, 0x12345678, {7})).substr(0, 2), "ok");
  EXPECT_EQ(verdict(ids_datagram(5, 3, 0x12345678, {8})).substr(0, 11), "bad race id");
  ASSERT_EQ(command("newrace 6"), "ok");  // not above 7: ignored
  ASSERT_EQ(command("newrace 9"), "ok");
  EXPECT_EQ(verdict(ids_datagram(14, 3, 0x12345678, {9})).substr(0, 2), "ok");
}

TEST_F(race_server_driven, SyncReportsWhatCameSinceTheLastSync) {
  // Two identical connects on purpose: the sync has to list both and not fold them into one.
  client->send(connect_datagram(5));
  client->send(connect_datagram(5));
  std::string reply = command("sync");
  auto datagrams = race_server_reply_datagrams(reply);
  ASSERT_EQ(datagrams.size(), 2u);
  EXPECT_EQ(datagrams[0], connect_datagram(5));
  EXPECT_EQ(command("sync"), "ok");
  // An expect takes its datagram for good; a sync lists only the rest.
  client->send(connect_datagram(5));
  client->send(ids_datagram(15, 160, 0, {}));
  // The connect arrived earlier, yet the expect picks out the kind it was asked for and leaves the
  // connect for the sync. Slot 160 with id 0 is what a client without a welcome sends; real slots
  // are below 160.
  EXPECT_EQ(race_server_expect(&server, 15), ids_datagram(15, 160, 0, {}));
  EXPECT_EQ(race_server_reply_datagrams(command("sync")), std::vector<bytes>({connect_datagram(5)}));
  // The sync above used up the connect, so there is nothing left for an expect to find.
  EXPECT_EQ(command("expect 0 0.01"), "timeout");
}

TEST_F(race_server_driven, ADisconnectedClientStartsAFreshConnection) {
  welcome(1000);
  ASSERT_TRUE(race_server_deliver(&server, "disconnected", client->fd));
  client->receive();
  // A new stamp, no welcome yet: the disconnect carries no slot.
  EXPECT_EQ(verdict(connect_datagram(2000)).substr(0, 2), "ok");
  EXPECT_EQ(verdict(ids_datagram(15, 160, 0, {})).substr(0, 2), "ok");
  // The slot and id of the ended connection no longer count, although they were right before the
  // disconnect.
  EXPECT_EQ(verdict(ids_datagram(15, 3, 0x12345678, {})).substr(0, 3), "bad");
}

TEST_F(race_server_driven, StopsOnSigtermWithItsCounters) {
  client->send(connect_datagram(5));
  ASSERT_EQ(command("expect 0").substr(0, 2), "ok");
  ASSERT_TRUE(race_server_deliver(&server, "welcome 3 4 6", client->fd));
  std::string counters = race_server_stop(&server);
  EXPECT_EQ(server.exit_status, 0);
  // The sizes are those of the whole datagrams: a connect is 9 + 3 * 4 = 21 bytes and a welcome 1
  // + 3 * 4 = 13.
  EXPECT_NE(counters.find("received kind 0: 1 datagrams, 21 bytes"), std::string::npos) << counters;
  EXPECT_NE(counters.find("sent kind 2: 1 datagrams, 13 bytes"), std::string::npos) << counters;
}

// ---- auto mode --------------------------------------------------------------

// The bytes a client needs of each server kind it accepts; a shorter one
// (and any kind not listed, here "past the end") it ignores.
size_t fixed_part(uint8_t kind) {
  static const std::map<int, size_t> fixed = {{1, 1}, {2, 13}, {4, 37}, {6, 9}, {8, 9}, {10, 13}, {11, 17},
                                              {14, 5}, {15, 1}, {16, 1}, {17, 6}, {18, 5}, {25, 5}};
  auto f = fixed.find(kind);
  return f == fixed.end() ? 1u << 20 : f->second;
}

// Three lines, the last being the rider's name that the server puts in front of relayed chat.
const char *descriptor_joe = "yz250f(2017)||||\n999\nJoe Motocross";

// A client that takes itself through the handshake of an automatic race.
struct racer : raw_client {
  // All but the stamp are 0 until handshake() fills them from the server's answers, and the other
  // methods put them into their datagrams. A test that goes through the steps by hand has to set
  // slot, id and race itself.
  uint32_t slot = 0, id = 0, race = 0, grid = 0, stamp;
  bytes track, start;
  std::vector<bytes> roster;
  // Advanced by message() alone. A test that builds its packets with reliable() chooses its own
  // numbers and leaves this one where it was.
  uint32_t next_sequence = 0;
  racer(int port, uint32_t stamp_value) : raw_client(port), stamp(stamp_value) {}

  // Sends the datagram every 200 ms until one of the kinds comes back, as
  // a client repeats its step (faster here); empty after 25 tries.
  bytes exchange(const bytes &d, std::initializer_list<uint8_t> kinds) {
    for (int i = 0; i < 25; i++) {
      send(d);
      // Unwanted or cut datagrams do not trigger a resend; they are dropped and the rest of the
      // 200 ms is still waited out. With 25 tries a server that never answers costs about five
      // seconds.
      double until = race_server_clock() + 0.2;
      while (race_server_clock() < until) {
        bytes answer = receive((int)((until - race_server_clock()) * 1000) + 1);
        for (uint8_t k : kinds)
          if (!answer.empty() && answer[0] == k && answer.size() >= fixed_part(k))
            return answer;
      }
    }
    return {};
  }
  // True once the race start arrived; a garbage-free copy of each answer
  // is what a client would take (its kind and size).
  bool handshake(const std::string &descriptor = descriptor_joe) {
    bytes answer = exchange(connect_datagram(stamp), {2});
    if (answer.size() != 13)
      return false;
    slot = race_server_field(answer, 1);
    id = race_server_field(answer, 5);
    if (race_server_field(answer, 9) != 6)
      return false;
    track = exchange(client_info(slot, id, 0, stamp, descriptor), {4});
    if (track.empty())
      return false;
    race = race_server_field(track, 1);
    bytes step = ids_datagram(5, slot, id, {race});
    for (;;) {
      // Each answer picks the next step. With bots in slots 0 and 1 the exchange runs: kind 5,
      // roster 0, kind 7 naming 0, roster 1, kind 7 naming 1, start. On a server with nobody else
      // the start comes straight after kind 5.
      bytes d = exchange(step, {6, 8});
      if (d.empty())
        return false;
      if (race_server_field(d, 1) != race)
        continue;  // another race's: a client ignores it
      if (d[0] == 8) {
        start = d;
        grid = race_server_field(d, 5);
        return true;
      }
      // Entries come in rising slot order, so only a higher slot is new. A roster datagram
      // repeated because of a resend fails this test and is not stored twice.
      uint32_t entry = race_server_field(d, 5);
      if (roster.empty() || entry > race_server_field(roster.back(), 5))
        roster.push_back(d);
      // Names the last entry held, not the one just received, so an old repeat cannot take the
      // acknowledgement backwards.
      step = ids_datagram(7, slot, id, {race, race_server_field(roster.back(), 5)});
    }
  }
  // Sent once with no wait for an answer. Where datagrams may be lost, use exchange() for this
  // step, as the test of the faulty channel does.
  void loaded() { send(ids_datagram(9, slot, id, {race})); }
  // Kind, ids, race and the two tics make 21 bytes; filling up to 60 adds a frame of 39, the
  // length an entry of a states datagram carries. The fill value lets a receiver tell which state
  // it got.
  void state(uint32_t server_tic, uint32_t tic, uint8_t fill) {
    bytes b = ids_datagram(11, slot, id, {race, server_tic, tic});
    b.resize(60, fill);
    send(b);
  }
  // Sends once and does not repeat, and the number is used up even if the packet is lost.
  void message(uint8_t kind, const std::string &payload) {
    send(reliable(slot, id, next_sequence++, kind, payload));
  }
  // The server's next reliable packet, acknowledged; empty when none came.
  bytes take_reliable(int timeout_ms = 2000) {
    // Acknowledgements that arrive while this waits are thrown away, so a test that wants to see
    // one must ask for kind 18 before it calls this.
    bytes d = receive_kind(17, timeout_ms);
    if (d.size() >= 6)
      send(ids_datagram(18, slot, id, {race_server_field(d, 1)}));
    return d;
  }
};

// The text starts after the kind, the sequence and the inner kind, 1 + 4 + 1 bytes. A timeout
// gives an empty vector and so an empty text, which then fails the caller's comparison.
std::string payload_text(const bytes &reliable_packet) {
  return reliable_packet.size() > 6 ? std::string(reliable_packet.begin() + 6, reliable_packet.end()) : "";
}

// Emptied on every call, so that files left by an earlier run cannot make a test pass. The check
// is an EXPECT because GoogleTest's ASSERT macros cannot be used in a function that returns a
// value.
std::string scratch_folder(const char *name) {
  std::string path = std::string(TORVALE_BUILD_DIR) + "/test_output/net/" + name;
  std::string command = "rm -rf '" + path + "' && mkdir -p '" + path + "'";
  EXPECT_EQ(system(command.c_str()), 0);
  return path;
}

// A file that does not exist reads as an empty string, so a comparison with real content still
// fails.
std::string read_whole(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// No SetUp here: each test starts the server itself, because the options it passes are what it is
// about.
class race_server_auto : public race_server_test {};

TEST_F(race_server_auto, TakesAClientThroughTheHandshakeIntoTheRace) {
  std::string digest = "00112233445566778899aabbccddeeff01234567";
  ASSERT_TRUE(start({"--auto", "--track", "rabbithill", "--digest", digest, "--laps", "2"}));
  racer joe(server.port, 4242);
  ASSERT_TRUE(joe.handshake());
  EXPECT_LT(joe.slot, 160u);
  EXPECT_NE(joe.id, 0u);
  EXPECT_EQ(hex(bytes(joe.track.begin() + 17, joe.track.begin() + 37)), digest);
  EXPECT_EQ(std::string(joe.track.begin() + 37, joe.track.end()), "rabbithill");
  EXPECT_EQ(race_server_field(joe.track, 5), 0u);
  EXPECT_EQ(race_server_field(joe.track, 9), 2u);
  EXPECT_TRUE(joe.roster.empty());
  // The start names the client's own slot when it takes part in the race; for one that only
  // watches it is 160, as the relay test shows.
  EXPECT_EQ(joe.grid, joe.slot);
  EXPECT_EQ(std::string(joe.start.begin() + 9, joe.start.end()), descriptor_joe);
  // Loaded: timing every 4th tic, none left out. The clock runs at 128
  // tics a second; the bounds only catch a clock that is far off, not a
  // busy host.
  joe.loaded();
  std::vector<uint32_t> tics;
  // The conditional assignment in the loop sets first on the first timing and last on each later
  // one, so the two span the same stretch as tics.front() and tics.back().
  double first = 0, last = 0;
  double until = race_server_clock() + 1.0;
  while (race_server_clock() < until) {
    bytes d = joe.receive(100);
    if (d.size() == 13 && d[0] == 10) {
      EXPECT_EQ(race_server_field(d, 1), joe.race);
      tics.push_back(race_server_field(d, 5));
      (first ? last : first) = race_server_clock();
    }
  }
  ASSERT_GT(tics.size(), 4u);
  // Counts the places where a timing is not exactly 4 above the one before; the first has none
  // before it and is skipped.
  int gaps = 0;
  for (size_t i = 0; i < tics.size(); i++) {
    EXPECT_EQ(tics[i] % 4, 0u);
    if (i)
      gaps += tics[i] != tics[i - 1] + 4;
  }
  EXPECT_EQ(gaps, 0);
  // The bounds are a quarter and four times the nominal 128 tics a second.
  double rate = (tics.back() - tics.front()) / (last - first);
  EXPECT_GT(rate, 32);
  EXPECT_LT(rate, 512);
  // A repeated step is answered again, not refused.
  joe.send(ids_datagram(5, joe.slot, joe.id, {joe.race}));
  EXPECT_EQ(joe.receive_kind(8).size(), joe.start.size());
  // Leaving: answered by "disconnected".
  joe.send(ids_datagram(15, joe.slot, joe.id, {}));
  EXPECT_EQ(joe.receive_kind(15), bytes({15}));
}

TEST_F(race_server_auto, RelaysEachClientsNewestStateToTheOthers) {
  ASSERT_TRUE(start({"--auto", "--watch"}));
  racer a(server.port, 1), b(server.port, 2);
  ASSERT_TRUE(a.handshake("m1\n1\nAnne"));
  EXPECT_EQ(a.grid, 160u);
  ASSERT_TRUE(b.handshake("m2\n2\nBob"));
  // Bob's roster holds Anne, acknowledged before the start.
  ASSERT_EQ(b.roster.size(), 1u);
  EXPECT_EQ(race_server_field(b.roster[0], 1), b.race);
  EXPECT_EQ(race_server_field(b.roster[0], 5), a.slot);
  EXPECT_EQ(std::string(b.roster[0].begin() + 9, b.roster[0].end()), "m1\n1\nAnne");
  // Both states go out before Bob reports loaded, so the server can already hold Anne's when his
  // first states datagram is due. The 0x11 fill belongs to tic 500 and 0x22 to 499, which shows
  // below which of the two was kept.
  a.state(0, 500, 0x11);
  a.state(0, 499, 0x22);  // older: not the newest
  b.loaded();
  bytes states;
  for (int i = 0; i < 20 && states.empty(); i++) {
    bytes d = b.receive(200);
    if (d.size() >= 17 && d[0] == 11)
      states = d;
  }
  // One entry only, Anne's. Her frame covers 25 to 63, so the two bytes compared are its first and
  // its last.
  ASSERT_EQ(states.size(), 17u + 47u);
  EXPECT_EQ(race_server_field(states, 13), 1u);
  EXPECT_EQ(states[17], a.slot);
  EXPECT_EQ(race_server_field(states, 21), 500u);
  EXPECT_EQ(states[25], 0x11);
  EXPECT_EQ(states[63], 0x11);
  // Bob's own state is echoed back to him, never sent as an entry.
  b.state(0, 123, 0x33);
  // The word at 9 in the head is the newest tic the server has from the receiver. Datagrams sent
  // before it read Bob's state still carry an older value, hence the search through several.
  for (int i = 0; i < 20; i++) {
    bytes d = b.receive(200);
    if (d.size() >= 17 && d[0] == 11 && race_server_field(d, 9) == 123) {
      EXPECT_EQ(race_server_field(d, 13), 1u);
      EXPECT_EQ(d[17], a.slot);
      return;
    }
  }
  FAIL() << "no echo of the client's tic";
}

TEST_F(race_server_auto, ReplaysBotsFromAFramesFileAndSilencesOnRequest) {
  std::string folder = scratch_folder("race_server_bots");
  std::string frames = folder + "/frames";
  {
    std::ofstream out(frames, std::ios::binary);
    out << "torvale frames 1\ntrack rabbithill riders 2 step 4 gate_drop 0 records 3\n";
    // Every frame gets a fill byte of its own, record by record and rider by rider: 0x40 and 0x41
    // for the first record, 0x42 and 0x43 for the second. A frame that reaches the client thus
    // tells its record and rider.
    for (int record = 0; record < 3; record++)
      for (int rider = 0; rider < 2; rider++)
        out << std::string(39, (char)(0x40 + record * 2 + rider));
  }
  ASSERT_TRUE(start({"--auto", "--bots", "2", "--frames", frames}));
  racer joe(server.port, 9);
  ASSERT_TRUE(joe.handshake());
  EXPECT_EQ(joe.slot, 2u);  // the bots ride in slots 0 and 1
  ASSERT_EQ(joe.roster.size(), 2u);
  EXPECT_EQ(race_server_field(joe.roster[0], 5), 0u);
  EXPECT_EQ(race_server_field(joe.roster[1], 5), 1u);
  EXPECT_EQ(std::string(joe.roster[1].begin() + 9, joe.roster[1].end()), "yz250f(2017)||||\n2\nBot 2");
  joe.loaded();
  bytes d = joe.receive_kind(11);
  ASSERT_EQ(d.size(), 17u + 2 * 47u);
  // Before the gate drop the bots stand in their first recorded frame.
  EXPECT_EQ(d[17], 0);
  EXPECT_EQ(d[17 + 8], 0x40);
  EXPECT_EQ(d[17 + 47], 1);
  EXPECT_EQ(d[17 + 47 + 8], 0x41);
  // A bot's entry carries the server's own tic, not one from the recording.
  EXPECT_EQ(race_server_field(d, 17 + 4), race_server_field(d, 5));
  ASSERT_EQ(command("silence 1 5"), "ok");
  // Drain what was sent before the command; the next states lack slot 1.
  for (int i = 0; i < 3; i++)
    joe.receive_kind(11, 100);
  d = joe.receive_kind(11);
  ASSERT_EQ(d.size(), 17u + 47u);
  EXPECT_EQ(d[17], 0);
  EXPECT_EQ(command("silence 999 1").substr(0, 5), "error");
}

TEST_F(race_server_auto, SendsTheBotsCheckpointTimesOnTheRacesClock) {
  std::string folder = scratch_folder("race_server_passes");
  std::string frames = folder + "/frames";
  {
    // Recorded gate drop at 2000; the server's falls 1280 tics after the
    // first contact, so a pass at recorded tic 0 is due before the client
    // races (it comes when the client starts) and one at 784 about 0.5 s
    // after the contact. Rider 2 is not replayed: its pass is left out.
    std::ofstream out(frames, std::ios::binary);
    out << "torvale frames 1\ntrack rabbithill riders 3 step 4 gate_drop 2000 records 1 checkpoints 3\n"
        << std::string(3 * 39, 'f');
    bytes passes;
    // Three words for each pass: rider, a word that is 0 throughout, and the recorded tic. They
    // follow the frames directly, and their number must match the "checkpoints 3" in the header.
    for (uint32_t v : {0u, 0u, 0u, 2u, 0u, 10u, 1u, 0u, 784u})
      put32(passes, v);
    out.write((const char *)passes.data(), (std::streamsize)passes.size());
  }
  ASSERT_TRUE(start({"--auto", "--bots", "2", "--frames", frames}));
  racer joe(server.port, 9);
  ASSERT_TRUE(joe.handshake());
  // The track information gives the tic of the gate drop, which is 1280 after the first contact.
  uint32_t contact = race_server_field(joe.track, 13) - 1280;
  joe.loaded();
  std::vector<bytes> passes;
  double until = race_server_clock() + 3;
  while (passes.size() < 2 && race_server_clock() < until) {
    // Each reliable packet is acknowledged, whatever its kind, and only those of kind 21 are kept.
    // Bytes 6 on are the payload: race, number of passes, then 12 bytes for each.
    bytes d = joe.take_reliable(500);
    if (d.size() > 6 && d[5] == 21)
      passes.push_back(bytes(d.begin() + 6, d.end()));
  }
  ASSERT_EQ(passes.size(), 2u);
  ASSERT_EQ(passes[0].size(), 8u + 12u);
  EXPECT_EQ(race_server_field(passes[0], 0), joe.race);
  EXPECT_EQ(race_server_field(passes[0], 4), 1u);
  EXPECT_EQ(race_server_field(passes[0], 8), 0u);
  EXPECT_EQ(race_server_field(passes[0], 12), 0u);
  // A recorded tic is moved by the distance between the two gate drops. The sum is unsigned and
  // may wrap: a contact at 100 gives 100 + 1280 - 2000, that is 4294966676, the same value the
  // wire carries.
  EXPECT_EQ(race_server_field(passes[0], 16), contact + 1280 - 2000);
  ASSERT_EQ(passes[1].size(), 8u + 12u);
  EXPECT_EQ(race_server_field(passes[1], 8), 1u);
  // 784 - 720 is 64 tics after the contact, half a second at 128 tics a second.
  EXPECT_EQ(race_server_field(passes[1], 16), contact + 1280 - 2000 + 784);
}

TEST_F(race_server_auto, RefusesAFramesFileOfAnotherTrack) {
  std::string folder = scratch_folder("race_server_frames_track");
  std::string frames = folder + "/frames";
  {
    std::ofstream out(frames, std::ios::binary);
    out << "torvale frames 1\ntrack practice riders 1 step 4 gate_drop 0 records 1\n" << std::string(39, 'x');
  }
  // No track is named on the command line, and in that case the other tests get recordings of
  // rabbithill accepted, so "practice" does not match. The stop is still called after the failed
  // start, to have the exit status filled in.
  EXPECT_FALSE(start({"--auto", "--bots", "1", "--frames", frames}));
  race_server_stop(&server);
  EXPECT_EQ(server.exit_status, 1);
}

TEST_F(race_server_auto, AcknowledgesRelaysAndResendsReliableMessages) {
  ASSERT_TRUE(start({"--auto"}));
  racer joe(server.port, 3);
  ASSERT_TRUE(joe.handshake());
  joe.loaded();
  joe.state(0, 10, 0);
  joe.message(19, "hello");
  EXPECT_EQ(joe.receive_kind(18), ids_datagram(18, 0, 0, {}).size() == 9 ? bytes({18, 0, 0, 0, 0}) : bytes());
  // Chat comes back to every racing client with the rider's name; not
  // acknowledged, it is sent again half a second later.
  bytes relayed = joe.receive_kind(17);
  EXPECT_EQ(payload_text(relayed), "Joe Motocross: hello");
  EXPECT_EQ(relayed[5], 19);
  // The first copy was read with receive_kind, which does not acknowledge, and that is what brings
  // this one. take_reliable acknowledges it and so ends the repeats, which keeps the resend
  // counter at 1.
  bytes again = joe.take_reliable(1500);
  EXPECT_EQ(again, relayed);
  // A repeat of a delivered packet is acknowledged again, not delivered.
  joe.send(reliable(joe.slot, joe.id, 0, 19, "hello"));
  EXPECT_EQ(joe.receive_kind(18), bytes({18, 0, 0, 0, 0}));
  // 700 ms is longer than the half second between resends, so a second delivery or a resend that
  // should have stopped would both show up.
  EXPECT_TRUE(joe.receive_kind(17, 700).empty());
  std::string counters = race_server_stop(&server);
  EXPECT_EQ(server.exit_status, 0);
  EXPECT_NE(counters.find("deliveries 1\n"), std::string::npos) << counters;
  EXPECT_NE(counters.find("duplicates 1\n"), std::string::npos) << counters;
  EXPECT_NE(counters.find("resends 1\n"), std::string::npos) << counters;
  EXPECT_NE(counters.find("slot " + std::to_string(joe.slot) + ": sent "), std::string::npos) << counters;
}

// Erosion goes back to every racing client, the sender too; a command
// typed on the server's input reaches the client as a reliable message.
TEST_F(race_server_auto, RelaysErosionToEveryoneAndCommandsFromItsInput) {
  ASSERT_TRUE(start({"--auto"}));
  racer a(server.port, 1), b(server.port, 2);
  ASSERT_TRUE(a.handshake());
  ASSERT_TRUE(b.handshake());
  a.loaded();
  b.loaded();
  // Typed as slot, kind and text; the server adds the sequence number itself.
  ASSERT_EQ(command("reliable " + std::to_string(a.slot) + " 24 erode " + std::to_string(a.race) + " 512"), "ok");
  bytes erode = a.take_reliable();
  ASSERT_GE(erode.size(), 6u);
  EXPECT_EQ(erode[5], 24);
  EXPECT_EQ(payload_text(erode), "erode " + std::to_string(a.race) + " 512");
  EXPECT_EQ(command("reliable 999 24 x").substr(0, 5), "error");
  std::string batch;
  // The batch opens with the race number, low byte first, which the server compares with the
  // current race before it relays anything.
  for (uint32_t v : {a.race})
    for (int i = 0; i < 4; i++)
      batch += (char)(v >> (8 * i));
  batch += std::string(1, '\x01') + std::string(16, '\x05');  // type 1 and one 17-byte sample head
  a.message(27, batch);
  EXPECT_EQ(a.receive_kind(18).size(), 5u);
  for (racer *r : {&a, &b}) {
    bytes relayed = r->take_reliable();
    ASSERT_GE(relayed.size(), 6u);
    EXPECT_EQ(relayed[5], 27);
    EXPECT_EQ(payload_text(relayed), batch);
  }
  // Another race's batch goes nowhere.
  std::string other = batch;
  // Flipping the lowest bit turns the race number into a neighbouring one and leaves the rest of
  // the batch as it was. Since b has acknowledged the first batch, a resend of that should not
  // break the silence expected below.
  other[0] ^= 1;
  a.message(27, other);
  EXPECT_TRUE(b.receive_kind(17, 600).empty());
}

TEST_F(race_server_auto, HoldsEarlyPacketsAndDeliversInOrder) {
  ASSERT_TRUE(start({"--auto"}));
  racer joe(server.port, 3);
  ASSERT_TRUE(joe.handshake());
  joe.loaded();
  // 1 before 0: kept and acknowledged; 1024 ahead: neither.
  joe.send(reliable(joe.slot, joe.id, 1, 19, "b"));
  EXPECT_EQ(race_server_field(joe.receive_kind(18), 1), 1u);
  joe.send(reliable(joe.slot, joe.id, 1024, 19, "z"));
  EXPECT_TRUE(joe.receive_kind(18, 300).empty());
  // Answered again although it is already held, and counted as the one duplicate. The answer also
  // shows that the server was still responding when it left 1024 without one.
  joe.send(reliable(joe.slot, joe.id, 1, 19, "b"));
  EXPECT_EQ(race_server_field(joe.receive_kind(18), 1), 1u);
  // Number 0 closes the gap, so both lines come out now, a before b, although b arrived first.
  joe.send(reliable(joe.slot, joe.id, 0, 19, "a"));
  EXPECT_EQ(race_server_field(joe.receive_kind(18), 1), 0u);
  EXPECT_EQ(payload_text(joe.take_reliable()), "Joe Motocross: a");
  EXPECT_EQ(payload_text(joe.take_reliable()), "Joe Motocross: b");
  std::string counters = race_server_stop(&server);
  EXPECT_NE(counters.find("deliveries 2\n"), std::string::npos) << counters;
  EXPECT_NE(counters.find("duplicates 1\n"), std::string::npos) << counters;
}

TEST_F(race_server_auto, SendsNumberedChatLinesInOrder) {
  ASSERT_TRUE(start({"--auto", "--chat", "8"}));
  racer joe(server.port, 3);
  ASSERT_TRUE(joe.handshake());
  joe.loaded();
  for (int line = 1; line <= 4; line++) {
    bytes d = joe.take_reliable();
    ASSERT_FALSE(d.empty());
    // Lines are numbered from 1 and packets from 0. They stay in step because nothing else is sent
    // to this client on the reliable channel.
    EXPECT_EQ(race_server_field(d, 1), (uint32_t)line - 1);
    EXPECT_EQ(payload_text(d), "Server line " + std::to_string(line));
  }
}

TEST_F(race_server_auto, KeepsUploadsUnderTheLastComponentOfTheirName) {
  std::string folder = scratch_folder("race_server_uploads");
  ASSERT_TRUE(start({"--auto", "--upload-dir", folder}));
  racer joe(server.port, 3);
  ASSERT_TRUE(joe.handshake());
  joe.loaded();
  std::string content;
  // Multiplying by 7 runs through all 256 byte values, zero and newline included, so the upload
  // must be carried as raw bytes. The 600 bytes go out in parts of 256, 256 and 88.
  for (int i = 0; i < 600; i++)
    content += (char)(i * 7);
  auto upload = [&](const std::string &name) {
    joe.message(24, "sendfile");
    bytes answer = joe.take_reliable();
    EXPECT_EQ(payload_text(answer), "sendready");
    for (size_t at = 0; at < content.size(); at += 256)
      joe.message(24, "sendpart -" + content.substr(at, 256));
    joe.message(24, "namefile " + name);
    // The last acknowledgement says the server has taken the name.
    for (uint32_t want = joe.next_sequence - 1;;) {
      bytes ack = joe.receive_kind(18);
      ASSERT_FALSE(ack.empty());
      if (race_server_field(ack, 1) == want)
        break;
    }
  };
  // Only the last component counts, so the file ends up directly in the folder. The three names
  // after it have "..", "." and nothing as their last component, and none of them may leave a
  // file.
  upload("../../outgoing/x.bin");
  EXPECT_EQ(read_whole(folder + "/x.bin"), content);
  upload("..");
  upload("a/.");
  upload("trailing/");
  struct stat st;
  EXPECT_NE(stat((folder + "/..bin").c_str(), &st), 0);
  // ".." and "." always exist as directories, so existence alone proves nothing and only regular
  // files are counted; x.bin is the single one expected.
  int files = 0;
  for (const char *name : {"x.bin", "..", ".", "trailing"})
    files += stat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  EXPECT_EQ(files, 1);
}

TEST_F(race_server_auto, DeniesUploadsWithoutAnUploadFolder) {
  ASSERT_TRUE(start({"--auto"}));
  racer joe(server.port, 3);
  ASSERT_TRUE(joe.handshake());
  joe.loaded();
  joe.message(24, "sendfile");
  EXPECT_EQ(payload_text(joe.take_reliable()), "senddenied");
}

TEST_F(race_server_auto, RefusesAWrongPasswordProofWithAMessage) {
  ASSERT_TRUE(start({"--auto", "--password", "secret"}));
  racer joe(server.port, 3);
  joe.send(connect_datagram(3, 1));
  bytes welcome = joe.receive_kind(2);
  ASSERT_EQ(welcome.size(), 13u);
  joe.send(client_info(race_server_field(welcome, 1), race_server_field(welcome, 5), 0, 3, descriptor_joe));
  // Plain receive() on purpose: the refusal has to be the very next datagram. In the literal, \x10
  // is the message kind 16; the escape ends there because W is not a hex digit.
  bytes refusal = joe.receive();
  EXPECT_EQ(std::string(refusal.begin(), refusal.end()), "\x10Wrong password");
}

TEST_F(race_server_auto, AnswersAFullServer) {
  std::string folder = scratch_folder("race_server_full");
  std::string frames = folder + "/frames";
  {
    std::ofstream out(frames, std::ios::binary);
    out << "torvale frames 1\ntrack rabbithill riders 159 step 4 gate_drop 0 records 1\n"
        << std::string(159 * 39, 'x');
  }
  ASSERT_TRUE(start({"--auto", "--bots", "159", "--frames", frames}));
  racer first(server.port, 1), second(server.port, 2);
  first.send(connect_datagram(1));
  // Waiting for this welcome makes sure the last slot is taken before the second client asks: 159
  // bots and one client fill all 160.
  EXPECT_EQ(first.receive_kind(2).size(), 13u);
  second.send(connect_datagram(2));
  EXPECT_EQ(second.receive(), bytes({1}));
}

// ---- faults ---------------------------------------------------------------

// What a conforming client ignores: a kind it does not accept, one cut
// below its fixed part, or race datagrams of another race.
bool ignorable(const bytes &d, uint32_t race) {
  // The length is tested first so that the race number at 1 to 4 is known to be there when it is
  // read. The datagram must not be empty, since its kind is looked up here.
  if (d.size() < fixed_part(d[0]))
    return true;
  return (d[0] == 6 || d[0] == 8 || d[0] == 10 || d[0] == 11) && race_server_field(d, 1) != race;
}

TEST_F(race_server_auto, GarbageIsOnlyWhatAClientIgnores) {
  ASSERT_TRUE(start({"--auto", "--garbage", "100", "--seed", "7"}));
  racer joe(server.port, 3);
  joe.send(connect_datagram(3));
  bytes welcome = joe.receive_kind(2);
  ASSERT_EQ(welcome.size(), 13u);
  joe.slot = race_server_field(welcome, 1);
  joe.id = race_server_field(welcome, 5);
  joe.send(client_info(joe.slot, joe.id, 0, 3, descriptor_joe));
  bytes track = joe.receive_kind(4);
  ASSERT_GE(track.size(), 37u);
  joe.race = race_server_field(track, 1);
  // Ready and loaded go out back to back without waiting for the start, so the start turns up
  // among the datagrams counted below.
  joe.send(ids_datagram(5, joe.slot, joe.id, {joe.race}));
  joe.send(ids_datagram(9, joe.slot, joe.id, {joe.race}));
  int garbage = 0, real = 0;
  double until = race_server_clock() + 1.0;
  while (race_server_clock() < until) {
    bytes d = joe.receive(100);
    if (d.empty())
      continue;
    if (ignorable(d, joe.race))
      garbage++;
    else {
      real++;
      EXPECT_TRUE(d[0] == 2 || d[0] == 4 || d[0] == 8 || (d[0] == 10 && d.size() == 13)) << hex(d);
    }
  }
  // Timings come every 4 tics, about 32 in the second, so more than 10 leaves room for a slow
  // host. The garbage is meant to match the real datagrams one for one; two are allowed to fall
  // outside the counted second.
  EXPECT_GT(real, 10);
  EXPECT_GE(garbage, real - 2);
}

// Whatever arrives, the server neither crashes nor stalls: random kinds,
// lengths and bytes, also from a welcomed client, then a normal handshake.
TEST_F(race_server_auto, OutlivesRandomDatagrams) {
  std::string folder = scratch_folder("race_server_random");
  ASSERT_TRUE(start({"--auto", "--upload-dir", folder}));
  racer noisy(server.port, 11);
  ASSERT_TRUE(noisy.handshake());
  // A fixed start value makes every run send the same datagrams, so a failure can be repeated. The
  // result is taken from the high bits because the low bits of such a generator repeat after short
  // periods.
  uint64_t state = 12345;
  auto next = [&]() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (uint32_t)(state >> 33);
  };
  for (int i = 0; i < 3000; i++) {
    bytes d(1 + next() % 1023);
    for (auto &b : d)
      b = (uint8_t)next();
    // Set after the fill so that the kind stays within 0 to 31, where the kinds in use lie.
    d[0] = (uint8_t)(next() % 32);
    if (d.size() >= 9 && next() % 2) {  // often with the right ids, to get past them
      for (int k = 0; k < 4; k++) {
        d[1 + k] = (uint8_t)(noisy.slot >> (8 * k));
        d[5 + k] = (uint8_t)(noisy.id >> (8 * k));
      }
      if (d.size() >= 13 && next() % 2)
        for (int k = 0; k < 4; k++)
          d[9 + k] = (uint8_t)(noisy.race >> (8 * k));
    }
    noisy.send(d);
    if (i % 50 == 0) {
      // Paced by the server's answers, so its socket buffer never drops
      // what the test means it to read.
      EXPECT_EQ(command("tic").substr(0, 3), "ok ");
      while (!noisy.receive(0).empty()) {
      }
    }
  }
  racer joe(server.port, 12);
  EXPECT_TRUE(joe.handshake());
  unsigned tic = 0, race = 0, drop = 0;
  // The reply gives the current tic, the race number and the tic of the gate drop; the last two
  // must agree with what the new client was told in its track information.
  EXPECT_EQ(sscanf(command("tic").c_str(), "ok %u %u %u", &tic, &race, &drop), 3);
  EXPECT_EQ(race, joe.race);
  EXPECT_EQ(drop, race_server_field(joe.track, 13));
  EXPECT_GT(tic, 0u);
  race_server_stop(&server);
  EXPECT_EQ(server.exit_status, 0);
}

TEST_F(race_server_driven, OutlivesRandomDatagrams) {
  welcome();
  uint64_t state = 99;
  for (int i = 0; i < 3000; i++) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Here all bytes after the kind have one value, unlike the automatic race's test, where each
    // is drawn separately.
    bytes d(1 + (state >> 33) % 1023, (uint8_t)(state >> 40));
    d[0] = (uint8_t)((state >> 20) % 32);
    client->send(d);
    if (i % 200 == 0) {
      EXPECT_EQ(command("sync").substr(0, 2), "ok");
    }
  }
  EXPECT_EQ(command("sync").substr(0, 2), "ok");
  // The stamp from welcome() must still be the valid one: no random datagram of kind 0 may have
  // replaced it or ended the connection.
  EXPECT_EQ(verdict(connect_datagram(1000)).substr(0, 2), "ok");
}

TEST_F(race_server_auto, ABlackoutSilencesBothWaysForItsSpan) {
  // From 1.5 s to 4.5 s after the start nothing passes; probes at about
  // 0, 3 and 5.5 s leave wide margins for a busy host.
  ASSERT_TRUE(start({"--auto", "--blackout", "1.5,3"}));
  double started = race_server_clock();
  racer joe(server.port, 3);
  // Waits until the given moment after the start, then sends a single connect and allows 300 ms
  // for the welcome. The connect at 3 s is the only datagram inside the blackout, hence the
  // counter of exactly 1 below.
  auto answered = [&](double at) {
    while (race_server_clock() < started + at)
      usleep(10000);
    joe.send(connect_datagram(3));
    return !joe.receive_kind(2, 300).empty();
  };
  EXPECT_TRUE(answered(0));
  EXPECT_FALSE(answered(3));
  EXPECT_TRUE(answered(5.5));
  std::string counters = race_server_stop(&server);
  EXPECT_NE(counters.find("faults in: dropped 0, duplicated 0, reordered 0, garbage 0, blackout 1\n"),
            std::string::npos)
      << counters;
}

TEST_F(race_server_auto, LossBlackoutDuplicationAndDelay) {
  struct {
    std::vector<std::string> faults;
    // A delay counts once for the connect and once for the welcome: 2 * 300 ms is 0.6 s, with 0.55
    // asked for. With jitter the bound of 0.35 allows for up to 100 ms less each way, 2 * 200 ms,
    // and again 0.05 s to spare.
    int copies;         // of the welcome, once the faults let it through
    double least_wait;  // seconds before the first copy, at least
  } cases[] = {
      {{"--loss", "100"}, 0, 0},
      {{"--blackout", "0,60"}, 0, 0},
      {{"--dup", "100"}, 4, 0},  // both ways: two connects, each answered twice
      {{"--delay", "300"}, 1, 0.55},  // both ways too
      {{"--delay", "300", "--jitter", "100"}, 1, 0.35},
  };
  for (auto &c : cases) {
    std::vector<std::string> args = {"--auto"};
    args.insert(args.end(), c.faults.begin(), c.faults.end());
    ASSERT_TRUE(start(args));
    racer joe(server.port, 3);
    double sent = race_server_clock();
    joe.send(connect_datagram(3));
    int copies = 0;
    double first = 0;
    // Reads until the line falls silent so that surplus copies are counted too, not just the
    // expected number. The time is noted at the first welcome only.
    for (bytes d; !(d = joe.receive(c.copies ? 1000 : 400)).empty();) {
      if (d[0] == 2 && !copies++)
        first = race_server_clock();
    }
    EXPECT_EQ(copies, c.copies) << c.faults[0];
    if (copies) {
      EXPECT_GE(first - sent, c.least_wait) << c.faults[0];
    }
    race_server_stop(&server);
  }
}

// The server's reliable channel under its own faults both ways: a client
// with one packet in flight sends 20 lines while the server sends its
// numbered lines; each side gets every line once, in order.
TEST_F(race_server_auto, ReliableChannelSurvivesItsOwnFaults) {
  std::string folder = scratch_folder("race_server_faults");
  std::string errors = folder + "/stderr";
  ASSERT_TRUE(start({"--auto", "--chat", "8", "--loss", "10", "--dup", "10", "--reorder", "10", "--delay", "20",
                     "--jitter", "10", "--garbage", "1", "--seed", "3", "--log", folder + "/log"},
                    errors.c_str()));
  racer joe(server.port, 3);
  ASSERT_TRUE(joe.handshake());
  // A single loaded datagram could be lost at this rate, so it is repeated until a timing or
  // states datagram shows that it got through.
  ASSERT_FALSE(joe.exchange(ids_datagram(9, joe.slot, joe.id, {joe.race}), {10, 11}).empty());
  const int lines = 20;
  int sent = 0;  // lines acknowledged
  double next_send = 0;
  uint32_t expected = 0;
  // Packets that arrived ahead of their turn, keyed by sequence number, until the gap before them
  // closes.
  std::map<uint32_t, bytes> held;
  std::vector<std::string> got;
  double until = race_server_clock() + 30;
  auto server_lines = [&]() {
    int n = 0;
    for (auto &g : got)
      n += g.rfind("Server line ", 0) == 0;
    return n;
  };
  while (race_server_clock() < until && (sent < lines || server_lines() < lines || got.size() < 2u * lines)) {
    if (sent < lines && race_server_clock() >= next_send) {
      joe.send(reliable(joe.slot, joe.id, (uint32_t)sent, 19, "client line " + std::to_string(sent + 1)));
      next_send = race_server_clock() + 0.1;
    }
    bytes d = joe.receive(10);
    // Only an acknowledgement of the line in flight counts; late or doubled ones for earlier lines
    // are ignored. Setting next_send to 0 lets the next line go out at once instead of after the
    // 100 ms resend interval.
    if (d.size() == 5 && d[0] == 18 && race_server_field(d, 1) == (uint32_t)sent && sent < lines) {
      sent++;
      next_send = 0;
    } else if (d.size() >= 6 && d[0] == 17) {
      uint32_t s = race_server_field(d, 1);
      // Repeats are acknowledged as well, since the earlier acknowledgement may have been the
      // datagram that was lost; otherwise the server would go on resending.
      joe.send(ids_datagram(18, joe.slot, joe.id, {s}));
      // The signed difference tells old from new even where the numbers wrap. With 5 expected, 3
      // gives -2 and is dropped as already taken, while 7 gives 2 and is held.
      if ((int32_t)(s - expected) >= 0)
        held[s] = d;
      // Takes out everything that is now in sequence. Other kinds than chat are left out of the
      // list but still move expected on, or the channel would stall at them.
      while (held.count(expected)) {
        if (held[expected][5] == 19)
          got.push_back(payload_text(held[expected]));
        held.erase(expected++);
      }
    }
  }
  ASSERT_EQ(sent, lines);
  std::vector<std::string> echoes, numbered;
  for (auto &g : got)
    (g.rfind("Server line ", 0) == 0 ? numbered : echoes).push_back(g);
  // The server keeps sending numbered lines while the client's own are still under way, so there
  // may be more than 20, whereas the echoes must number exactly 20.
  ASSERT_GE(numbered.size(), (size_t)lines);
  for (size_t i = 0; i < numbered.size(); i++)
    EXPECT_EQ(numbered[i], "Server line " + std::to_string(i + 1));
  ASSERT_EQ(echoes.size(), (size_t)lines);
  for (int i = 0; i < lines; i++)
    EXPECT_EQ(echoes[i], "Joe Motocross: client line " + std::to_string(i + 1));
  std::string counters = race_server_stop(&server);
  EXPECT_EQ(server.exit_status, 0);
  std::istringstream log(read_whole(errors));
  std::vector<std::string> chat;
  std::string prefix = "race_server: chat " + std::to_string(joe.slot) + ": ";
  // The server's own record of the chat it took in: each line once and in order, which shows that
  // duplicated and reordered packets were sorted out before delivery.
  for (std::string line; std::getline(log, line);)
    if (line.rfind(prefix, 0) == 0)
      chat.push_back(line.substr(prefix.size()));
  ASSERT_EQ(chat.size(), (size_t)lines);
  for (int i = 0; i < lines; i++)
    EXPECT_EQ(chat[i], "client line " + std::to_string(i + 1));
  // The faults did happen, both ways.
  for (const char *side : {"faults out: dropped ", "faults in: dropped "}) {
    size_t at = counters.find(side);
    ASSERT_NE(at, std::string::npos) << counters;
    EXPECT_GT(atoi(counters.c_str() + at + strlen(side)), 0) << counters;
  }
  // The text must be absent: some resends have to have taken place, or the losses were never put
  // right by the server's side of the channel.
  EXPECT_EQ(counters.find("resends 0\n"), std::string::npos) << counters;
}

}  // namespace
