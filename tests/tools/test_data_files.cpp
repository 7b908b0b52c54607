// The data builder's gzip encoder: what it writes unpacks to its input,
// carries no time or name (the same bytes every run) and refuses nothing
// it is given, empty input included.
#include "tools/data_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace {

std::string gunzip(const std::string &packed) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  std::string out(1 << 20, '\0');
  z.next_in = (Bytef *)packed.data();
  z.avail_in = (uInt)packed.size();
  z.next_out = (Bytef *)&out[0];
  z.avail_out = (uInt)out.size();
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  EXPECT_EQ(z.avail_in, 0u) << "nothing after the gzip member";
  inflateEnd(&z);
  return out;
}

TEST(DataGzip, UnpacksToItsInputWithTheSameBytesEveryTime) {
  std::string model = "ZM1\n16 1 0.3 0.3 0.3 3 1\n";
  for (int i = 0; i < 3000; i++)
    model += std::to_string(i % 17) + " 0.5 -1 0 1 0 0.25 0.75\n";
  for (const std::string &input : {std::string(), std::string("x"), model}) {
    std::string a, b;
    ASSERT_EQ(data_gzip(&a, input), 1);
    ASSERT_EQ(data_gzip(&b, input), 1);
    EXPECT_EQ(a, b);
    ASSERT_GE(a.size(), 18u);
    // Magic, deflate, no flags, a time of 0.
    EXPECT_EQ(a.substr(0, 8), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8));
    EXPECT_EQ(gunzip(a), input);
  }
  std::string packed;
  ASSERT_EQ(data_gzip(&packed, model), 1);
  EXPECT_LT(packed.size(), model.size() / 4) << "model text packs well";
}

}  // namespace
