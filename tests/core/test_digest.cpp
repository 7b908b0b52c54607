// RIPEMD-160 against the published vectors and the padding boundaries;
// MT19937 against the standard library's reference engine.
#include "core/mt19937.h"
#include "core/ripemd160.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

static std::string digest_whole(const std::string &m) {
  ripemd160_context ctx;
  ripemd160_init(&ctx);
  ripemd160_update(&ctx, m.data(), m.size());
  ripemd160_final(&ctx);
  char hex[41];
  ripemd160_to_hex(ctx.digest, hex);
  return hex;
}

static std::string digest_bytewise(const std::string &m) {
  ripemd160_context ctx;
  ripemd160_init(&ctx);
  for (char c : m)
    ripemd160_update(&ctx, &c, 1);
  ripemd160_final(&ctx);
  char hex[41];
  ripemd160_to_hex(ctx.digest, hex);
  return hex;
}

struct digest_case {
  std::string message;
  const char *hex;
};

// The published vectors, then runs of "x" around the padding boundaries
// (55: length fits the block; 56: needs one more block; 64: a whole block),
// their digests from an independent implementation.
static const digest_case digest_cases[] = {
    {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
    {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
    {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
    {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
    {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "b0e20b6e3116640286ed3a87a5713079b21f5189"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
    {std::string(55, 'x'), "c35538a4ab9792cab98479aa3ae2cc435c699b64"},
    {std::string(56, 'x'), "af13b5ead9b74a9a6b97c4a612ddfd0baf61ff11"},
    {std::string(63, 'x'), "9a195cb1828886c55c6dfe9e042399833dfbcd00"},
    {std::string(64, 'x'), "bab3f04cc25d952a882718636600f5b22307ac41"},
    {std::string(119, 'x'), "96e1ae9b6b79fa79e7eb3097e35b64399176d7e0"},
    {std::string(120, 'x'), "78dbb5007c86a1da8bdeb77419000efbdf277e9c"},
};

TEST(Ripemd160, VectorsWholeAndBytewise) {
  for (const digest_case &c : digest_cases) {
    SCOPED_TRACE("length " + std::to_string(c.message.size()));
    EXPECT_EQ(digest_whole(c.message), c.hex);
    EXPECT_EQ(digest_bytewise(c.message), c.hex);
  }
}

TEST(Ripemd160, MillionA) {
  std::string m(1000000, 'a');
  EXPECT_EQ(digest_whole(m), "52783243c1697bdbe16d37f97f68f08325dc1528");
  // Uneven pieces that straddle block boundaries in every phase.
  ripemd160_context ctx;
  ripemd160_init(&ctx);
  size_t at = 0, piece = 1;
  while (at < m.size()) {
    size_t n = std::min(piece, m.size() - at);
    ripemd160_update(&ctx, m.data() + at, n);
    at += n;
    piece = piece % 131 + 7;
  }
  ripemd160_final(&ctx);
  char hex[41];
  ripemd160_to_hex(ctx.digest, hex);
  EXPECT_STREQ(hex, "52783243c1697bdbe16d37f97f68f08325dc1528");
}

TEST(Ripemd160, HexEquals) {
  ripemd160_context ctx;
  ripemd160_init(&ctx);
  ripemd160_update(&ctx, "abc", 3);
  ripemd160_final(&ctx);
  EXPECT_EQ(ripemd160_hex_equals("8eb208f7e05d987a9b044a8e98c6b087f15a0bfc", ctx.digest), 1);
  EXPECT_EQ(ripemd160_hex_equals("8EB208F7E05D987A9B044A8E98C6B087F15A0BFC", ctx.digest), 1);
  EXPECT_EQ(ripemd160_hex_equals("8eb208f7e05d987a9b044a8e98c6b087f15a0bfd", ctx.digest), 0);
  EXPECT_EQ(ripemd160_hex_equals("9eb208f7e05d987a9b044a8e98c6b087f15a0bfc", ctx.digest), 0);
  // Short texts end the comparison at their NUL instead of reading on.
  EXPECT_EQ(ripemd160_hex_equals("8eb208f7e05d987a9b044a8e98c6b087f15a0bf", ctx.digest), 0);
  EXPECT_EQ(ripemd160_hex_equals("", ctx.digest), 0);
  EXPECT_EQ(ripemd160_hex_equals(nullptr, ctx.digest), 0);
  // "%2x" would take these; a digest text is digits only.
  EXPECT_EQ(ripemd160_hex_equals(" eb208f7e05d987a9b044a8e98c6b087f15a0bfc", ctx.digest), 0);
  EXPECT_EQ(ripemd160_hex_equals("+8eb208f7e05d987a9b044a8e98c6b087f15a0bf", ctx.digest), 0);
}

TEST(Mt19937, PublishedFirstValues) {
  mt_seed(5489);
  EXPECT_EQ(mt_next(), 3499211612u);
  EXPECT_EQ(mt_next(), 581869302u);
}

TEST(Mt19937, UnseededGivesZero) {
  for (int i = 0; i < 2000; i++)
    ASSERT_EQ(mt_next(), 0u) << "draw " << i;
}

TEST(Mt19937, MatchesReferenceEngine) {
  // Past several passes over the 624-word table, where a one-word-at-a-time
  // update would first go wrong.
  for (uint32_t seed : {0u, 1u, 5489u, 19650218u, 0x7fffffffu, 0xffffffffu}) {
    SCOPED_TRACE(seed);
    std::mt19937 reference(seed);
    mt_seed(seed);
    for (int i = 0; i < 5000; i++)
      ASSERT_EQ(mt_next(), (uint32_t)reference()) << "draw " << i;
  }
}

TEST(Mt19937, ReseedRestarts) {
  mt_seed(42);
  uint32_t first[700];
  for (uint32_t &v : first)
    v = mt_next();
  mt_seed(42);
  for (int i = 0; i < 700; i++)
    ASSERT_EQ(mt_next(), first[i]) << "draw " << i;
}
