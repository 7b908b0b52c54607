// The start-up check of the game data, the process tuning and the freeing
// of the file layer. Every test works in scratch folders: XDG_DATA_HOME and
// QZ_HOME point there, so the real home is never touched.
#include "core/file_index.h"
#include "core/paths.h"
#include "core/ripemd160.h"
#include "core/startup.h"
#include "core/stream.h"
#include "core_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

struct GameDataCheck : ::testing::Test {
  fixture::tree dirs;  // user folder dirs.user, game-data folder dirs.data
  std::string good_archive;
  void SetUp() override {
    unsetenv("VELK_LOGFILE");
    unsetenv("VELK_LOGFILE_FLAGS");
    good_archive = fixture::read_file(std::string(TORVALE_GAME_DIR) + "/zzzz.dpk");
    ASSERT_NE(good_archive, "<missing>");
  }
  static std::string altered(std::string bytes, size_t at) {
    bytes[at] ^= 1;
    return bytes;
  }
};

TEST_F(GameDataCheck, GoodArchiveInDataFolderAndLogInUserFolder) {
  fixture::write_file(dirs.data + "zzzz.dpk", good_archive);
  EXPECT_EQ(check_game_data(), 1);
  EXPECT_TRUE(fixture::exists(dirs.user));
  EXPECT_NE(fixture::read_file(dirs.user + "lastlog.txt").find("VELK 0.31\n"), std::string::npos);
}

TEST_F(GameDataCheck, AlteredUserArchiveDoesNotHideGoodOne) {
  fixture::write_file(dirs.user + "zzzz.dpk", altered(good_archive, good_archive.size() - 1));
  fixture::write_file(dirs.data + "zzzz.dpk", good_archive);
  EXPECT_EQ(check_game_data(), 1);
}

TEST_F(GameDataCheck, AlteredArchiveFails) {
  fixture::write_file(dirs.data + "zzzz.dpk", altered(good_archive, 0));
  EXPECT_EQ(check_game_data(), 0);
  // The user folder and the log are set up all the same.
  EXPECT_TRUE(fixture::exists(dirs.user + "lastlog.txt"));
}

TEST_F(GameDataCheck, MissingArchiveFails) {
  EXPECT_EQ(check_game_data(), 0);
  fixture::make_dirs(dirs.data + "zzzz.dpk");  // a folder is no archive
  EXPECT_EQ(check_game_data(), 0);
}

TEST_F(GameDataCheck, EnvironmentLogWins) {
  std::string log = dirs.root + "/env.log";
  setenv("VELK_LOGFILE", log.c_str(), 1);
  fixture::write_file(dirs.data + "zzzz.dpk", good_archive);
  EXPECT_EQ(check_game_data(), 1);
  EXPECT_FALSE(fixture::exists(dirs.user + "lastlog.txt"));
  EXPECT_NE(fixture::read_file(log).find("VELK 0.31\n"), std::string::npos);
}

// A pipe named like the archive is no archive, even one that would deliver
// the right bytes: an open that waits for a writer would block start-up
// for good when nobody writes. The feeder writes the good archive to any
// reader that opens the pipe, so a check that took pipes would pass it
// instead of hanging the test.
TEST_F(GameDataCheck, PipeNamedLikeTheArchiveIsRefused) {
  std::string fifo = dirs.data + "zzzz.dpk";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  signal(SIGPIPE, SIG_IGN);  // the reader may leave before the feeder is done
  std::atomic<int> stop{0};
  std::thread feeder([&] {
    // A non-blocking open for writing fails until a reader is there, so the
    // feeder can be stopped whether one ever comes or not.
    int fd = -1;
    while (!stop && (fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0)
      usleep(1000);
    if (fd < 0)
      return;
    fcntl(fd, F_SETFL, 0);
    for (size_t at = 0; at < good_archive.size();) {
      ssize_t n = write(fd, good_archive.data() + at, good_archive.size() - at);
      if (n <= 0)
        break;
      at += (size_t)n;
    }
    close(fd);
  });
  int result = check_game_data();
  stop = 1;
  feeder.join();
  ASSERT_EQ(result, 0);  // a check that took the pipe would block below
  // A pipe in the user folder does not hide the real archive either.
  remove(fifo.c_str());
  ASSERT_EQ(mkfifo((dirs.user + "zzzz.dpk").c_str(), 0600), 0);
  fixture::write_file(dirs.data + "zzzz.dpk", good_archive);
  EXPECT_EQ(check_game_data(), 1);
}

// The archive the build made reads through the real file layer, and
// files_shutdown leaves nothing of that layer behind.
TEST_F(GameDataCheck, BuiltArchiveIndexesAndShutsDown) {
  fixture::write_file(dirs.data + "zzzz.dpk", good_archive);
  ASSERT_EQ(check_game_data(), 1);
  ASSERT_NE(file_index_build(), nullptr);
  ASSERT_TRUE(file_index_has("readme.txt"));
  stream *s = stream_open("@readme.txt", "rb");
  ASSERT_NE(s, nullptr);
  char line[64];
  EXPECT_STREQ(stream_read_line(s, line, sizeof line), "Torvale default game data\n");
  stream_close(s);
  files_shutdown();
  EXPECT_EQ(file_index_built(), 0);
  EXPECT_EQ(file_index_count(), 0);
  EXPECT_EQ(file_index_find("readme.txt"), -1);
}

TEST(GameDataDigest, CoversFirstMebibyteOnly) {
  fixture::tree dir;
  std::string bytes(1048576 + 300000, 0);
  for (size_t i = 0; i < bytes.size(); i++)
    bytes[i] = (char)(i * 2654435761u >> 13);
  ripemd160_context ctx;
  ripemd160_init(&ctx);
  ripemd160_update(&ctx, bytes.data(), 1048576);
  ripemd160_final(&ctx);
  char hex[41];
  ripemd160_to_hex(ctx.digest, hex);
  std::string path = dir.root + "/a.dpk";

  fixture::write_file(path, bytes);
  EXPECT_EQ(game_data_digest_matches(path.c_str(), hex), 1);
  bytes[1048576 + 5] ^= 0x40;  // past the checked part
  fixture::write_file(path, bytes);
  EXPECT_EQ(game_data_digest_matches(path.c_str(), hex), 1);
  bytes[1048575] ^= 0x40;  // the last checked byte
  fixture::write_file(path, bytes);
  EXPECT_EQ(game_data_digest_matches(path.c_str(), hex), 0);
  // A short file is digested whole.
  fixture::write_file(path, "abc");
  EXPECT_EQ(game_data_digest_matches(path.c_str(), "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"), 1);
  EXPECT_EQ(game_data_digest_matches((dir.root + "/none").c_str(), hex), 0);
}

TEST(GameDataDigest, ExpectedDigestIsTheBuiltArchives) {
  std::string archive = fixture::read_file(std::string(TORVALE_GAME_DIR) + "/zzzz.dpk");
  ripemd160_context ctx;
  ripemd160_init(&ctx);
  ripemd160_update(&ctx, archive.data(), archive.size() < 1048576 ? archive.size() : 1048576);
  ripemd160_final(&ctx);
  EXPECT_EQ(ripemd160_hex_equals(game_data_expected_digest(), ctx.digest), 1);
}

TEST(TuneProcess, WorkingSetRange) {
  const uint64_t mib = 1048576;
  struct {
    uint64_t total;
    int ok;
    uint32_t low, high;
  } cases[] = {
      {0, 0, 0, 0},
      {64 * mib - 1, 0, 0, 0},
      {64 * mib, 1, 33554432, 33554432},
      {100 * mib, 1, 71303168, 71303168},
      {1536 * mib, 1, 1073741824, 1577058304},
      {4096 * mib + 1, 1, 1073741824, 2113929216},
      {64 * 1024 * mib, 1, 1073741824, 2113929216},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.total);
    uint32_t low = 7, high = 7;
    ASSERT_EQ(tune_working_set_range(c.total, &low, &high), c.ok);
    if (c.ok) {
      EXPECT_EQ(low, c.low);
      EXPECT_EQ(high, c.high);
    }
  }
}

TEST(TuneProcess, LogsRangeAndPriority) {
  fixture::tree dir;
  std::string log = dir.root + "/log.txt";
  setenv("VELK_LOGFILE", log.c_str(), 1);
  ASSERT_GE(startup_physical_memory(), (uint64_t)64 * 1048576);
  tune_process_memory();
  std::string text = fixture::read_file(log);
  EXPECT_NE(text.find("Setting working set range to "), std::string::npos) << text;
  bool raised = text.find("Priority successfully set to high\n") != std::string::npos;
  bool failed = text.find("Priority set failed\n") != std::string::npos;
  EXPECT_TRUE(raised != failed) << text;
}
