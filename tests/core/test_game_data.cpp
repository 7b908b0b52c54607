// The default game data that the build makes, and the start-up check of it.
#include "core/ripemd160.h"
#include "game_data_digest.h"
#include "core_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Runs the archive builder afresh and compares its output with the installed zzzz.dpk and the
// generated digest header, then parses that installed archive by hand and hashes its start against
// GAME_DATA_DIGEST.
static const std::string build_dir = TORVALE_BUILD_DIR;

static std::string digest_hex(const std::string &bytes) {
  ripemd160_context ctx;
  ripemd160_init(&ctx);
  ripemd160_update(&ctx, bytes.data(), bytes.size());
  ripemd160_final(&ctx);
  // Twenty digest bytes make 40 hex digits, plus the terminating NUL.
  char hex[41];
  ripemd160_to_hex(ctx.digest, hex);
  return hex;
}

TEST(GameData, BuilderIsDeterministic) {
  fixture::tree a, b;
  for (const fixture::tree *t : {&a, &b}) {
    std::string cmd = build_dir + "/tools/databuild " + t->root + " " + t->root + "/digest.h";
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
  }
  std::string archive = fixture::read_file(a.root + "/zzzz.dpk");
  // Without this, archives missing from both folders would compare equal as "<missing>".
  ASSERT_NE(archive, "<missing>");
  EXPECT_EQ(archive, fixture::read_file(b.root + "/zzzz.dpk"));
  EXPECT_EQ(archive, fixture::read_file(std::string(TORVALE_GAME_DIR) + "/zzzz.dpk"));
  EXPECT_EQ(fixture::read_file(a.root + "/digest.h"), fixture::read_file(build_dir + "/generated/game_data_digest.h"));
}

TEST(GameData, ArchiveIsWellFormedAndMatchesItsDigest) {
  std::string archive = fixture::read_file(std::string(TORVALE_GAME_DIR) + "/zzzz.dpk");
  // Header: "size name" lines up to a "-" line; the members follow back
  // to back and end exactly at the end of the file.
  size_t at = 0, total = 0, count = 0;
  bool has_readme = false;
  for (;;) {
    size_t eol = archive.find('\n', at);
    ASSERT_NE(eol, std::string::npos) << "header without its \"-\" line";
    std::string line = archive.substr(at, eol - at);
    at = eol + 1;
    if (line == "-")
      break;
    size_t blank = line.find(' ');
    ASSERT_NE(blank, std::string::npos) << line;
    // An empty size text would make std::stoul throw.
    ASSERT_GT(blank, 0u) << line;
    total += std::stoul(line.substr(0, blank));
    has_readme |= line.substr(blank + 1) == "readme.txt";
    count++;
  }
  EXPECT_GT(count, 0u);
  EXPECT_TRUE(has_readme);
  // For "10 a.txt\n-\n" plus ten data bytes, at ends at 11 and total at 10, so the file must hold
  // 21 bytes.
  EXPECT_EQ(at + total, archive.size());
  // The digest covers at most the first 1048576 bytes; substr clamps, so a shorter archive is
  // hashed whole.
  EXPECT_EQ(digest_hex(archive.substr(0, 1048576)), GAME_DATA_DIGEST);
}
