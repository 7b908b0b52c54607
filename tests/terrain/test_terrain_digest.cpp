// The digest of the height samples that a load at verbose level 2 writes
// to the log: the same for both sample forms, absent at other levels.
#include "core/ripemd160.h"
#include "load_fixture.h"
#include "platform/velk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace load_fixture;

namespace {

// The log is set up by the first message of the run, so its file is named
// before any test runs.
std::string log_path() {
  static std::string path = "/tmp/torvale-terrain-log-" + std::to_string(getpid()) + ".txt";
  return path;
}
struct log_to_file {
  log_to_file() { setenv("VELK_LOGFILE", log_path().c_str(), 1); }
  ~log_to_file() { remove(log_path().c_str()); }
} log_for_this_program;

size_t count_of(const std::string &text, const std::string &word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    n++;
  return n;
}

TEST(TerrainDigest, VerboseLoadsLogTheSampleDigest) {
  std::vector<uint16_t> s = rough_samples(17, 77);
  std::string body = sample_bytes(s);
  ripemd160_context ctx;
  ripemd160_init(&ctx);
  ripemd160_update(&ctx, body.data(), body.size());
  ripemd160_final(&ctx);
  char hex[2 * RIPEMD160_DIGEST_BYTES + 1];
  ripemd160_to_hex(ctx.digest, hex);
  std::string line = std::string("] ") + hex + "\n";

  track_tree tt;
  tt.basic(3, s);
  // A window test before may have closed the log for good: this run's log
  // opens again at the next message.
  setenv("VELK_LOGFILE", log_path().c_str(), 1);
  velk_log_restart();
  terrain_ptr t = terrain_new();
  t->settings.verbose = 2;
  ASSERT_EQ(terrain_load(t.get(), "@t"), 1);  // from the image
  tt.write("terrain.hf", "3 2 -10 50\n:" + body);
  ASSERT_EQ(terrain_load(t.get(), "@t"), 1);  // inline
  t->settings.verbose = 1;
  ASSERT_EQ(terrain_load(t.get(), "@t"), 1);
  std::string log = fixture::read_file(log_path());
  EXPECT_EQ(count_of(log, line), 2u) << log;
}

}  // namespace
