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
  sockaddr_in last_sender{};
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
    if (!race_server_wait_readable(fd, timeout_ms))
      return {};
    uint8_t b[2048];
    socklen_t length = sizeof last_sender;
    ssize_t n = recvfrom(fd, b, sizeof b, 0, (sockaddr *)&last_sender, &length);
    return n > 0 ? bytes(b, b + n) : bytes();
  }
  // The next datagram of the kind, skipping others, within timeout_ms.
  bytes receive_kind(uint8_t kind, int timeout_ms = 2000) {
    double until = race_server_clock() + timeout_ms * 0.001;
    while (race_server_clock() < until) {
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

void put32(bytes &b, uint32_t v) {
  for (int i = 0; i < 4; i++)
    b.push_back((uint8_t)(v >> (8 * i)));
}

bytes connect_datagram(uint32_t stamp, uint8_t password_flag = 0) {
  bytes b = {0, password_flag, 0, 0, 0, 0, 0, 0, 0};
  put32(b, 43);
  put32(b, stamp);
  put32(b, 0);
  return b;
}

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

bytes ids_datagram(uint8_t kind, uint32_t slot, uint32_t id, const std::vector<uint32_t> &fields) {
  bytes b = {kind};
  put32(b, slot);
  put32(b, id);
  for (uint32_t f : fields)
    put32(b, f);
  return b;
}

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

class race_server_driven : public race_server_test {
protected:
  std::unique_ptr<raw_client> client;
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
    EXPECT_EQ(race_server_reply_datagram(reply), *c.datagram);
  }
}

TEST_F(race_server_driven, ChecksThePasswordProofOfTheClientInfo) {
  ASSERT_EQ(command("password secret"), "ok");
  client->send(connect_datagram(1000, 1));
  ASSERT_EQ(command("expect 0").substr(0, 2), "ok");
  ASSERT_TRUE(race_server_deliver(&server, "welcome 3 0x12345678 6", client->fd));
  client->receive();
  std::string descriptor = "yz250f(2017)||||\n999\nJoe Motocross";
  // The digest of "secret" and the id begins dc 6f 87 5c: 5c 87 6f dc at 9..12.
  bytes good = client_info(3, 0x12345678, 0xdc6f875c, 1000, descriptor);
  EXPECT_EQ(verdict(good).substr(0, 2), "ok");
  EXPECT_EQ(verdict(client_info(3, 0x12345678, 0, 1000, descriptor)).substr(0, 9), "bad proof");
  EXPECT_EQ(verdict(client_info(3, 0x12345679, 0xdc6f875c, 1000, descriptor)).substr(0, 13), "bad client id");
  EXPECT_EQ(verdict(client_info(3, 0x12345678, 0xdc6f875c, 1001, descriptor)).substr(0, 9), "bad stamp");
  bytes reserved = good;
  reserved[30] = 7;
  EXPECT_EQ(verdict(reserved).substr(0, 12), "bad reserved");
  EXPECT_EQ(verdict(client_info(3, 0x12345678, 0xdc6f875c, 1000, "")).substr(0, 8), "bad size");
}

TEST_F(race_server_driven, BuildsEveryServerKindByteForByte) {
  welcome();
  std::string digest = "00112233445566778899aabbccddeeff01234567";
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
  ASSERT_EQ(command("acks withhold"), "ok");
  EXPECT_EQ(verdict(reliable(3, 0x12345678, 1, 19, "x")).substr(0, 2), "ok");
  EXPECT_TRUE(client->receive(0).empty());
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
  ASSERT_TRUE(race_server_deliver(&server, "track 7 0 3 0 - rabbithill", client->fd));
  client->receive();
  ASSERT_EQ(command("acks withhold"), "ok");
  std::string version = "version 0 43 ";
  std::string offset;
  for (char c : version)
    offset += (char)(c - 128);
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
  uint32_t sequence = 0;
  for (auto &c : cases) {
    std::string reply = verdict(reliable(3, 0x12345678, sequence, c.kind, c.payload));
    EXPECT_EQ(reply.substr(0, strlen(c.reply)), c.reply) << (int)c.kind << " " << reply;
    if (reply.rfind("ok", 0) == 0)
      sequence++;
  }
}

TEST_F(race_server_driven, SyncReportsWhatCameSinceTheLastSync) {
  client->send(connect_datagram(5));
  client->send(connect_datagram(5));
  std::string reply = command("sync");
  auto datagrams = race_server_reply_datagrams(reply);
  ASSERT_EQ(datagrams.size(), 2u);
  EXPECT_EQ(datagrams[0], connect_datagram(5));
  EXPECT_EQ(command("sync"), "ok");
}

TEST_F(race_server_driven, ADisconnectedClientStartsAFreshConnection) {
  welcome(1000);
  ASSERT_TRUE(race_server_deliver(&server, "disconnected", client->fd));
  client->receive();
  // A new stamp, no welcome yet: the disconnect carries no slot.
  EXPECT_EQ(verdict(connect_datagram(2000)).substr(0, 2), "ok");
  EXPECT_EQ(verdict(ids_datagram(15, 160, 0, {})).substr(0, 2), "ok");
  EXPECT_EQ(verdict(ids_datagram(15, 3, 0x12345678, {})).substr(0, 3), "bad");
}

TEST_F(race_server_driven, StopsOnSigtermWithItsCounters) {
  client->send(connect_datagram(5));
  ASSERT_EQ(command("expect 0").substr(0, 2), "ok");
  ASSERT_TRUE(race_server_deliver(&server, "welcome 3 4 6", client->fd));
  std::string counters = race_server_stop(&server);
  EXPECT_EQ(server.exit_status, 0);
  EXPECT_NE(counters.find("received kind 0: 1 datagrams, 21 bytes"), std::string::npos) << counters;
  EXPECT_NE(counters.find("sent kind 2: 1 datagrams, 13 bytes"), std::string::npos) << counters;
}

}  // namespace
