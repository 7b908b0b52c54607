// The console's lines online, against the test race server: a chat line
// of the console's full 119 characters arrives as one reliable message of
// kind 19 with exactly its bytes, a second line within 2 s sends nothing,
// and "/sendfile" announces the upload with kind 24 "sendfile".
#include "served_fixture.h"

#include "core/console_globals.h"
#include "frontend/console_line.h"
#include "net/net_commands.h"

#include <fstream>
#include <string>
#include <vector>

using namespace netfix;

namespace {

class console_online : public served_race {
 protected:
  struct message {
    uint32_t kind;
    std::string text;
  };
  std::vector<message> messages;
  // Steps n times, keeping each new chat or command message the client
  // sent (a repeat of one number once).
  void run(int n) {
    for (int i = 0; i < n; i++) {
      step();
      for (const bytes &d : synced()) {
        if (d.size() < 14 || d[0] != 17)
          continue;
        uint32_t s = race_server_field(d, 9);
        if (s < next_new)
          continue;
        next_new = s + 1;
        if (d[13] == 19 || d[13] == 24)  // the console's kinds, not the descriptor's
          messages.push_back({d[13], std::string(d.begin() + 14, d.end())});
      }
    }
  }
  uint32_t next_new = 0;
  void TearDown() override {
    chat_last_time = 0;
    net_upload_reset();
    served_race::TearDown();
  }
};

TEST_F(console_online, ChatAndTheUploadAnnouncementReachTheServer) {
  begin();
  welcome();
  run(8);
  messages.clear();
  chat_last_time = 0;
  game_clock += 3;
  std::string line(119, 'x');
  for (int i = 0; i < 119; i++)
    line[i] = (char)('a' + i % 26);
  ASSERT_EQ(console_line(line.c_str()), 1);
  game_clock += 1;
  EXPECT_EQ(console_line("within two seconds"), 0);
  run(200);
  ASSERT_EQ(messages.size(), 1u) << "the held line sent nothing";
  EXPECT_EQ(messages[0].kind, 19u);
  EXPECT_EQ(messages[0].text, line);

  messages.clear();
  std::filesystem::create_directories(user + "/Torvale/outgoing");
  std::ofstream(user + "/Torvale/outgoing/a.png", std::ios::binary) << "png";
  ASSERT_EQ(console_line("/sendfile a.png"), 1);
  run(100);
  ASSERT_GE(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, 24u);
  EXPECT_EQ(messages[0].text, "sendfile");
}

}  // namespace
