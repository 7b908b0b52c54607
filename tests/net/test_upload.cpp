// A file upload from the user folder's "outgoing/" to the test race
// server: parts of at most 256 bytes a quarter second or more apart, each
// after the previous one's acknowledgement, then the name.
#include "served_fixture.h"

#include "net/net_commands.h"
#include "net/net_reliable.h"

#include <fstream>
#include <string>
#include <vector>

using namespace netfix;

namespace {

// A reliable message as the server received it: the step count of run when it was seen, its
// sequence number and the text after the 14 header bytes.
struct sent_message {
  int step;
  uint32_t sequence;
  std::string text;
};

class upload : public served_race {
 protected:
  std::string content;
  // Counts only the steps made by run, not those inside deliver_and_step, so distances between
  // messages hold only within run.
  int at = 0;
  std::vector<sent_message> messages;

  void SetUp() override {
    served_race::SetUp();
    std::filesystem::create_directories(user + "/Torvale/outgoing");
    // The 600 bytes split into 256, 256 and 88. Multiplying by 7 reaches every byte value, zero (i
    // = 219) and newline (i = 1) among them, so a part treated as text would come out wrong.
    for (int i = 0; i < 600; i++)
      content.push_back((char)(i * 7 + 3));
    std::ofstream(user + "/Torvale/outgoing/x.bin", std::ios::binary) << content;
    std::ofstream(user + "/Torvale/outgoing/y.bin", std::ios::binary) << "tiny";
  }
  // Steps n times, keeping every new reliable message the client sent
  // (repeats of one number once) with the step it left in.
  void run(int n) {
    for (int i = 0; i < n; i++) {
      step();
      at++;
      for (const bytes &d : synced()) {
        if (d.size() < 14 || d[0] != 17)
          continue;
        uint32_t s = race_server_field(d, 9);
        // Sequence numbers grow, so one not above the last kept is a resend. After
        // messages.clear() the first message is taken whatever its number, so earlier ones must be
        // acknowledged by then.
        if (!messages.empty() && messages.back().sequence >= s)
          continue;
        messages.push_back({at, s, std::string(d.begin() + 14, d.end())});
      }
    }
  }
  std::vector<sent_message> parts() const {
    std::vector<sent_message> out;
    for (const auto &m : messages)
      if (m.text.rfind("sendpart -", 0) == 0)
        out.push_back(m);
    return out;
  }
};

TEST_F(upload, AFileGoesOutInPartsThenItsName) {
  begin();
  welcome();
  ASSERT_EQ(net_upload_announce("x.bin"), 1);
  run(3);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "sendfile");
  run(64);
  EXPECT_EQ(messages.size(), 1u) << "no part before the server is ready";
  // Delivered without a step of its own, so that every step from here on goes through run and is
  // counted for the spacing check.
  ASSERT_TRUE(race_server_deliver(&server, "reliable 0 24 sendready", server_socket));
  run(200);
  std::vector<sent_message> p = parts();
  ASSERT_EQ(p.size(), 3u);
  // "sendpart -" is 10 characters long; the rest is file content.
  EXPECT_EQ(p[0].text.size(), 10u + 256);
  EXPECT_EQ(p[1].text.size(), 10u + 256);
  EXPECT_EQ(p[2].text.size(), 10u + 88);
  std::string joined;
  for (size_t i = 0; i < p.size(); i++) {
    joined += p[i].text.substr(10);
    if (i) {
      // 32 steps are a quarter second. Waiting for the acknowledgement can only lengthen the gap,
      // hence "at least".
      EXPECT_GE(p[i].step - p[i - 1].step, 32) << "part " << i;
    }
  }
  EXPECT_EQ(joined, content);
  EXPECT_EQ(messages.back().text, "namefile x.bin");
  EXPECT_EQ(net_upload_active(), 0);
  // A second file streams without another "sendready".
  messages.clear();
  ASSERT_EQ(net_upload_announce("y.bin"), 1);
  run(200);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].text, "sendfile");
  EXPECT_EQ(messages[1].text, "sendpart -tiny");
  EXPECT_EQ(messages[2].text, "namefile y.bin");
}

TEST_F(upload, SendDeniedMidwayStopsIt) {
  begin();
  welcome();
  ASSERT_EQ(net_upload_announce("x.bin"), 1);
  run(3);
  deliver_and_step("reliable 0 24 sendready");
  // Fewer than the 32 steps between parts, so exactly one of the three is out when the denial
  // comes. The 200 steps after it would be ample for the others and the name.
  run(20);
  ASSERT_EQ(parts().size(), 1u);
  deliver_and_step("reliable 1 24 senddenied");
  run(200);
  EXPECT_EQ(parts().size(), 1u);
  for (const auto &m : messages)
    EXPECT_NE(m.text.rfind("namefile", 0), 0u);
  EXPECT_EQ(count_console("Send file denied"), 1);
  EXPECT_EQ(net_upload_active(), 0);
  EXPECT_EQ(upload_accepted, 0);
}

TEST_F(upload, AMissingFileIsRefusedAndAResetEndsAnUpload) {
  begin();
  welcome();
  EXPECT_EQ(net_upload_announce("none.bin"), 0);
  EXPECT_STREQ(upload_name_text, "");
  ASSERT_EQ(net_upload_announce("x.bin"), 1);
  // Handed straight to the client, with no server involved, so that the reset meets an upload
  // already accepted. It must also empty the queue, where "sendfile" was waiting.
  net_server_command("sendready");
  net_reset();
  EXPECT_EQ(net_upload_active(), 0);
  EXPECT_EQ(upload_accepted, 0);
  EXPECT_STREQ(upload_name_text, "");
  EXPECT_EQ(net_outgoing_count(), 0);
}

}  // namespace
