// Streams: the pattern reader against the C library's sscanf, line and block
// reads, gzip members, writing and whole-file reads.
#include "core/file_index.h"
#include "core/mem.h"
#include "core/stream.h"
#include "core_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <sys/stat.h>

using fixture::gzip;
using fixture::gzip_options;

namespace {

// One conversion target of any type the reader stores.
union scan_slot {
  int i;
  short h;
  signed char b;
  long l;
  long long q;
  float f;
  double d;
  long double ld;
  char s[64];
};

struct scan_case {
  const char *pattern;
  const char *input;
  const char *types;  // one letter per target: i h b l q f d L s c (c: raw bytes)
  int differs;        // the reader's own result where it departs from sscanf, else SAME
  const char *rest;   // what the stream holds afterwards, or null
};

const int SAME = 99;

const scan_case scan_cases[] = {
    {"%d", "42", "i", SAME, ""},
    {"%d", "  -17 x", "i", SAME, " x"},
    {"%d", "+5", "i", SAME, ""},
    {"%d", "-", "i", SAME, nullptr},
    {"%d", "4294967295", "i", SAME, ""},  // wraps in 32 bits as the C library's does
    {"%d %d", "12 x", "ii", SAME, "x"},
    {"%d%d", "1 2", "ii", SAME, ""},
    {"%3d", "12345", "i", SAME, "45"},
    {"%d,%d", "3,4", "ii", SAME, ""},
    {"%d,%d", "3;4", "ii", -1, ";4"},  // a literal mismatch is -1, whatever was assigned
    {"x%d", "y5", "i", -1, "y5"},
    {"%d a", "5", "i", -1, ""},        // input ending at a literal is -1 too
    {"a", "", "", SAME, ""},
    {"a", "b", "", -1, "b"},
    {"%d", "", "i", SAME, ""},
    {"%d", "   ", "i", SAME, ""},
    {"%d %d", "7", "ii", SAME, ""},
    {"%s %d", "word", "si", SAME, ""},
    {"%i", "0x1f", "i", SAME, ""},
    {"%i", "017", "i", SAME, ""},
    {"%i", "-0x10 ", "i", SAME, " "},
    {"%i", "09", "i", SAME, "9"},
    {"%x", "1f", "i", SAME, ""},
    {"%X", "FFg", "i", SAME, "g"},
    {"%o", "755", "i", SAME, ""},
    {"%hd", "-300", "h", SAME, ""},
    {"%hx", "ffff", "h", SAME, ""},
    {"%d", "12345678901", "i", SAME, ""},  // 32-bit wrap, beyond the 32-bit overflow too
    {"%ld", "77", "l", SAME, ""},
    {"%ld", "12345678901", "l", SAME, ""},  // "l" and "ll" fill 64-bit targets
    {"%ld", "-9223372036854775807", "l", SAME, ""},
    {"%lld", "-12345678901 x", "q", SAME, " x"},
    {"%lx", "123456789abcdef", "l", SAME, ""},
    {"%llx", "ffffffff00000001", "q", SAME, ""},
    {"%lo", "1777777777777", "l", SAME, ""},
    {"%li", "0x7fffffffffffffff", "l", SAME, ""},
    {"%li", "-0100000000000", "l", SAME, ""},
    {"%5ld", "12345678901", "l", SAME, "678901"},
    {"%ld %d", "4294967296 4294967296", "li", SAME, ""},
    {"%hhd", "-129", "b", SAME, ""},  // a char target gets one byte
    {"%hhx", "1ff", "b", SAME, ""},
    {"%d%ln", "123 ", "il", SAME, " "},
    {"%d%lln", "123456 ", "iq", SAME, " "},
    {"%d%hhn", "12 ", "ib", SAME, " "},
    {"%f", "-1.5e2", "f", SAME, ""},
    {"%f", "3.14159", "f", SAME, ""},
    {"%f", "abc", "f", SAME, "abc"},
    {"%f", ".5", "f", SAME, ""},
    {"%f", "5.", "f", SAME, ""},
    {"%f", "1e", "f", SAME, ""},
    {"%f", "2.5E+3x", "f", SAME, "x"},
    {"%f", "1.17549435e-38", "f", SAME, ""},
    {"%4f", "1.2345", "f", SAME, "45"},
    {"%lf", "0.1", "d", SAME, ""},
    {"%lf", "123456.789e-3", "d", SAME, ""},
    {"%lf", "-2.5E+3", "d", SAME, ""},
    {"%lf", "1e400", "d", SAME, ""},
    {"%lf", "123456789012345678", "d", SAME, ""},
    {"%lf", "0.000001", "d", SAME, ""},
    {"%Lf", "1.25", "L", SAME, ""},
    {"%f %f %f", "1.0 -2.0 0.5\n", "fff", SAME, "\n"},
    {"%s", "  hello world", "s", SAME, " world"},
    {"%5s", "abcdefgh", "s", SAME, "fgh"},
    {"%c", " x", "c", SAME, "x"},
    {"%3c", "abcd", "c", SAME, "d"},
    {"%3c", "ab", "c", -1, ""},  // short of the count: nothing assigned
    {" %c", "  x", "c", SAME, ""},
    {"%c", "", "c", SAME, ""},
    {"%[abc]", "abcabd", "s", SAME, "d"},
    {"%[^\n]", "line one\nnext", "s", SAME, "\nnext"},
    {"%[]x]", "]x]y", "s", SAME, "y"},
    {"%[^]x]", "ab]c", "s", SAME, "]c"},
    {"%[a-c]", "abcd", "s", SAME, "d"},
    {"%[^-]", "ab-c", "s", SAME, "-c"},
    {"%[a-]", "a-b", "s", SAME, "b"},
    {"%2[a-z]", "abc", "s", SAME, "c"},
    {"%[a]", "", "s", SAME, ""},
    {"%[a]", "b", "s", SAME, "b"},
    {"%*d %d", "1 2", "i", SAME, ""},
    {"%*s %s", "skip keep", "s", SAME, ""},
    {"%d%n", "123 ", "ii", SAME, " "},
    {"%d %n", "5   x", "ii", SAME, "x"},
    {"%%%d", "%5", "i", SAME, ""},
    {"%d %%", "5 %", "i", SAME, ""},
    {" %1[#]%*[^\n]", "# comment\n12", "s", SAME, "\n12"},
    {" %1[#]%*[^\n]", "12", "s", SAME, "12"},
    {"%f %d %s", "0.25 -3 name rest", "fis", SAME, " rest"},
    {"ct03 %d", "ct03 4\n", "i", SAME, "\n"},
    {"%d %d %d %d", "1 2 3 4", "iiii", SAME, ""},
};

typedef std::function<stream *(const std::string &)> stream_maker;

// Runs one case through the reader on a stream from make and through
// sscanf, and compares results, targets and what is left.
void check_case(const scan_case &c, const stream_maker &make, const char *back_end) {
  scan_slot ours[4], theirs[4];
  memset(ours, 0x55, sizeof ours);
  memset(theirs, 0x55, sizeof theirs);
  std::string input = c.input;
  stream *s = make(input);
  ASSERT_NE(s, nullptr);
  int r = stream_scanf(s, c.pattern, &ours[0], &ours[1], &ours[2], &ours[3]);
  int expected = sscanf(c.input, c.pattern, &theirs[0], &theirs[1], &theirs[2], &theirs[3]);
  SCOPED_TRACE(std::string(back_end) + " pattern '" + c.pattern + "' input '" + c.input + "'");
  EXPECT_EQ(r, c.differs == SAME ? expected : c.differs);
  for (int k = 0; c.types[k]; k++) {
    switch (c.types[k]) {
    case 'i':
      EXPECT_EQ(ours[k].i, theirs[k].i) << "target " << k;
      break;
    case 'h':
      EXPECT_EQ(ours[k].h, theirs[k].h) << "target " << k;
      break;
    case 'b':
      // The bytes past the char stay as they were.
      EXPECT_EQ(memcmp(ours[k].s, theirs[k].s, sizeof(long long)), 0) << "target " << k << " " << (int)ours[k].b;
      break;
    case 'l':
      EXPECT_EQ(ours[k].l, theirs[k].l) << "target " << k;
      break;
    case 'q':
      EXPECT_EQ(ours[k].q, theirs[k].q) << "target " << k;
      break;
    case 'f':
      EXPECT_EQ(ours[k].f, theirs[k].f) << "target " << k;
      break;
    case 'd':
      EXPECT_DOUBLE_EQ(ours[k].d, theirs[k].d) << "target " << k;
      break;
    case 'L':
      EXPECT_EQ((double)ours[k].ld, (double)theirs[k].ld) << "target " << k;
      break;
    default:  // strings and raw characters: every byte of the slot
      EXPECT_EQ(memcmp(ours[k].s, theirs[k].s, sizeof ours[k].s), 0) << "target " << k << " '" << ours[k].s << "'";
    }
  }
  if (c.rest) {
    std::string rest;
    for (int ch; (ch = stream_getc(s)) >= 0;)
      rest += (char)ch;
    EXPECT_EQ(rest, c.rest);
  }
  stream_close(s);
}

struct temp_file {
  std::string dir = fixture::make_temp_dir();
  ~temp_file() { fixture::remove_tree(dir); }
};

}  // namespace

TEST(StreamScan, MatchesSscanfOnEveryBackEnd) {
  temp_file tmp;
  int n = 0;
  // Memory, a plain file and gzip data each deliver bytes their own way;
  // the reader must not care.
  std::vector<std::pair<const char *, stream_maker>> makers = {
      {"memory", [](const std::string &in) { return stream_open_memory(in.data(), in.size()); }},
      {"file",
       [&](const std::string &in) {
         std::string path = tmp.dir + "/case" + std::to_string(n++);
         fixture::write_file(path, in);
         return stream_open(path.c_str(), "rb");
       }},
      {"gzip", [](const std::string &in) {
         static std::string packed;
         packed = gzip(in);
         return stream_open_memory_gzip(packed.data(), packed.size());
       }}};
  for (auto &m : makers)
    for (const scan_case &c : scan_cases)
      check_case(c, m.second, m.first);
}

TEST(StreamScan, DeparturesFromTheCLibrary) {
  struct {
    const char *text;
    int result, value;
    const char *rest;
  } hex[] = {{"1f", 1, 31, ""}, {"0x1f", 1, 0, "x1f"}};
  for (auto &c : hex) {
    stream *s = stream_open_memory(c.text, strlen(c.text));
    int v = -5;
    EXPECT_EQ(stream_scanf(s, "%x", &v), c.result) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(stream_getc(s), c.rest[0] ? c.rest[0] : -1) << c.text;
    stream_close(s);
  }
  // A lone point reads as 0 and counts.
  stream *s = stream_open_memory(".", 1);
  float f = 9;
  EXPECT_EQ(stream_scanf(s, "%f", &f), 1);
  EXPECT_EQ(f, 0.0f);
  stream_close(s);
  // Conversions the reader does not know end the call.
  s = stream_open_memory("5 6", 3);
  int a = -1, b = -1;
  EXPECT_EQ(stream_scanf(s, "%d %u", &a, &b), 1);
  EXPECT_EQ(b, -1);
  stream_close(s);
  // Empty pattern.
  s = stream_open_memory("", 0);
  const char *empty = "";
  EXPECT_EQ(stream_scanf(s, empty), 0);
  stream_close(s);
}

TEST(StreamScan, PushbackAndCountingAcrossCalls) {
  const char text[] = "12x 34\n#c\n  # more\n\n 56";
  stream *s = stream_open_memory(text, sizeof text - 1);
  int v = 0, n = -1;
  EXPECT_EQ(stream_scanf(s, "%d", &v), 1);
  EXPECT_EQ(v, 12);
  // The x stays pushed back: it is the next byte, and %n counts it.
  EXPECT_EQ(stream_peekc(s), 'x');
  EXPECT_EQ(stream_scanf(s, "%*c%d%n", &v, &n), 1);
  EXPECT_EQ(v, 34);
  EXPECT_EQ(n, 4);  // x, the blank, 3 and 4
  EXPECT_EQ(stream_tell(s), 6);
  stream_skip_comments(s);
  EXPECT_EQ(stream_read_int(s), 56);
  EXPECT_EQ(stream_read_int(s), INT32_MIN);
  EXPECT_EQ(stream_getc(s), -1);
  stream_close(s);
}

TEST(Stream, ReadLineInPieces) {
  struct {
    const char *data;
    int room;
    std::vector<const char *> lines;  // then null
  } cases[] = {
      {"ab\ncd", 10, {"ab\n", "cd"}},
      {"abcde\n", 3, {"ab", "cd", "e\n"}},
      {"\r\n\n", 10, {"\r\n", "\n"}},
      {"", 10, {}},
      {"abc", 1, {}},  // no room for even one byte: null, never an endless empty line
  };
  for (auto &c : cases) {
    stream *s = stream_open_memory(c.data, strlen(c.data));
    char buf[16];
    for (const char *want : c.lines) {
      ASSERT_NE(stream_read_line(s, buf, c.room), nullptr) << c.data;
      EXPECT_STREQ(buf, want);
    }
    EXPECT_EQ(stream_read_line(s, buf, c.room), nullptr) << c.data;
    stream_close(s);
  }
  // Sizes too small for a byte: 1 still terminates the buffer, 0 and below
  // touch nothing; none of them takes a byte from the stream.
  struct {
    int size;
    char first;  // buffer[0] afterwards
  } small[] = {{1, 0}, {0, 'z'}, {-3, 'z'}};
  for (auto &c : small) {
    stream *s = stream_open_memory("abc", 3);
    char buf[4] = {'z', 'z', 'z', 'z'};
    EXPECT_EQ(stream_read_line(s, buf, c.size), nullptr) << c.size;
    EXPECT_EQ(buf[0], c.first) << c.size;
    EXPECT_EQ(buf[1], 'z') << c.size;
    EXPECT_EQ(stream_getc(s), 'a') << c.size;
    stream_close(s);
  }
}

TEST(Stream, BlockReadsAndSeekOnMemory) {
  const char text[] = "0123456789";
  stream *s = stream_open_memory(text, 10);
  char buf[32];
  EXPECT_EQ(stream_getc(s), '0');
  EXPECT_EQ(stream_peekc(s), '1');
  EXPECT_EQ(stream_read(s, buf, 4), 4u);  // the pushed-back byte comes first
  EXPECT_EQ(std::string(buf, 4), "1234");
  EXPECT_EQ(stream_read(s, buf, 100), 5u);
  EXPECT_EQ(stream_getc(s), -1);
  EXPECT_TRUE(stream_seek(s, 3));
  EXPECT_EQ(stream_getc(s), '3');
  EXPECT_FALSE(stream_seek(s, 10));
  EXPECT_FALSE(stream_seek(s, -1));
  // Memory streams are read-only.
  EXPECT_FALSE(stream_putc(s, 'x'));
  EXPECT_EQ(stream_write(s, "x", 1), 0u);
  stream_close(s);
}

TEST(Gzip, HeaderFieldsAreSkipped) {
  std::string text = fixture::sample_text(3000);
  gzip_options with_all;
  with_all.name = "terrain.hf";
  with_all.comment = "made here";
  with_all.extra = std::string("AB\x04\x00wxyz", 8);
  with_all.header_crc = true;
  gzip_options fname_only;
  fname_only.name = "a";
  gzip_options text_flag;
  text_flag.extra_flags = 1;  // FTEXT is allowed
  for (const gzip_options &o : {gzip_options(), with_all, fname_only, text_flag}) {
    std::string packed = gzip(text, o);
    stream *s = stream_open_memory_gzip(packed.data(), packed.size());
    ASSERT_NE(s, nullptr) << o.name;
    std::string out(text.size() + 10, '\0');
    EXPECT_EQ(stream_read(s, &out[0], out.size()), text.size());
    out.resize(text.size());
    EXPECT_EQ(out, text);
    EXPECT_FALSE(stream_seek(s, 0));  // compressed data cannot seek
    stream_close(s);
  }
}

TEST(Gzip, BadHeadersFail) {
  std::string text = "some text";
  gzip_options reserved;
  reserved.extra_flags = 0x20;
  gzip_options method;
  method.method = 7;
  std::string good = gzip(text);
  std::string cases[] = {
      gzip(text, reserved), gzip(text, method), std::string(), good.substr(0, 3),
      "PK\x03\x04 not gzip at all",
  };
  for (const std::string &bad : cases)
    EXPECT_EQ(stream_open_memory_gzip(bad.data(), bad.size()), nullptr);
}

TEST(Gzip, HeaderParserOnBytes) {
  // Header bytes after the ten fixed ones, and where the header ends.
  struct {
    int flags;
    std::string tail;
    int ok;
    size_t length;
  } cases[] = {
      {0, "", 1, 10},
      {8, std::string("name\0data", 9), 1, 15},
      {8, "name-to-the-end", 1, 25},      // a name filling the block ends the header there
      {8 | 2, "name-to-the-end", 0, 0},   // ... but not when a header CRC must follow
      {16 | 8, std::string("n\0c\0", 4), 1, 14},
      {4, std::string("\x03\x00" "abc", 5), 1, 15},
      {4, std::string("\x09\x00" "abc", 5), 0, 0},  // extra field cut short
      {4, std::string("\x03", 1), 0, 0},
      {2, "", 0, 0},                       // header CRC missing
      {2, "cc", 1, 12},
  };
  for (auto &c : cases) {
    std::string block = std::string("\x1f\x8b\x08", 3) + (char)c.flags + std::string(6, '\0') + c.tail;
    size_t length = 0;
    EXPECT_EQ(gzip_parse_header((const uint8_t *)block.data(), block.size(), &length), c.ok) << c.flags << " " << c.tail;
    if (c.ok) {
      EXPECT_EQ(length, c.length) << c.flags << " " << c.tail;
    }
  }
  // A block that ends inside the fixed fields: fine unless FEXTRA is set.
  size_t length = 0;
  const uint8_t cut[] = {0x1f, 0x8b, 8, 0, 1, 2};
  EXPECT_TRUE(gzip_parse_header(cut, sizeof cut, &length));
  EXPECT_EQ(length, 6u);
  const uint8_t cut_extra[] = {0x1f, 0x8b, 8, 4, 1, 2};
  EXPECT_FALSE(gzip_parse_header(cut_extra, sizeof cut_extra, &length));
}

TEST(Gzip, TruncatedDataEndsWithoutBlocking) {
  std::string text = fixture::sample_text(20000);
  std::string packed = gzip(text);
  std::string cut = packed.substr(0, packed.size() / 2);
  stream *s = stream_open_memory_gzip(cut.data(), cut.size());
  ASSERT_NE(s, nullptr);
  std::string out;
  char buf[700];
  size_t n;
  while ((n = stream_read(s, buf, sizeof buf)) > 0)
    out.append(buf, n);
  EXPECT_GT(out.size(), 0u);
  EXPECT_LT(out.size(), text.size());
  EXPECT_EQ(out, text.substr(0, out.size()));
  EXPECT_EQ(stream_getc(s), -1);
  stream_close(s);
  // Corrupt deflate data: whatever came before the damage, then the end.
  std::string damaged = packed;
  for (size_t i = packed.size() / 3; i < packed.size() / 3 + 64; i++)
    damaged[i] = (char)0xff;
  s = stream_open_memory_gzip(damaged.data(), damaged.size());
  ASSERT_NE(s, nullptr);
  out.clear();
  while ((n = stream_read(s, buf, sizeof buf)) > 0)
    out.append(buf, n);
  EXPECT_LT(out.size(), text.size());
  stream_close(s);
}

TEST(Gzip, MixedReadSizesDeliverEveryByte) {
  std::string text = fixture::sample_text(40000);
  std::string packed = gzip(text);
  stream *s = stream_open_memory_gzip(packed.data(), packed.size());
  ASSERT_NE(s, nullptr);
  std::string out;
  const size_t sizes[] = {1, 7, 1023, 1024, 1025, 5000, 3, 65536};
  char buf[65536];
  char line[100];
  for (int i = 0; out.size() < text.size(); i++) {
    if (i % 5 == 4) {
      int c = stream_getc(s);
      if (c < 0)
        break;
      out += (char)c;
      continue;
    }
    if (i % 7 == 6) {
      if (!stream_read_line(s, line, sizeof line))
        break;
      out += line;
      continue;
    }
    size_t n = stream_read(s, buf, sizes[i % 8]);
    if (!n)
      break;
    out.append(buf, n);
  }
  EXPECT_EQ(out.size(), text.size());
  EXPECT_TRUE(out == text);
  EXPECT_EQ(stream_getc(s), -1);
  EXPECT_EQ(stream_tell(s), (int64_t)text.size());
  stream_close(s);
}

TEST(Stream, WritesAndReadsAPlainFile) {
  temp_file tmp;
  std::string path = tmp.dir + "/sub/dir/out.txt";
  stream *w = stream_open(path.c_str(), "wb");  // parent folders are made
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(stream_putc(w, 'A'));
  EXPECT_GE(stream_puts(w, "bc\n"), 0);
  EXPECT_EQ(stream_write(w, "xyz", 3), 3u);
  // An empty array's data may be a null pointer: nothing is written.
  EXPECT_EQ(stream_write(w, nullptr, 0), 0u);
  EXPECT_EQ(stream_printf(w, " %d %.2f\n", 7, 0.5), 8);
  EXPECT_TRUE(stream_flush(w));
  stream_close(w);
  // Buffered writes "succeed" until the buffer meets the full disk: the
  // flush is where a saver learns that its file was not written.
  stream *full = stream_open("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(stream_write(full, "data", 4), 4u);
  EXPECT_FALSE(stream_flush(full));
  stream_close(full);
  EXPECT_EQ(fixture::read_file(path), "Abc\nxyz 7 0.50\n");
  stream *r = stream_open(path.c_str(), "rb");
  ASSERT_NE(r, nullptr);
  char word[8];
  int v;
  float f;
  EXPECT_EQ(stream_scanf(r, "%7s %7s %d %f", word, word, &v, &f), 4);
  EXPECT_EQ(v, 7);
  EXPECT_TRUE(stream_seek(r, 1));
  EXPECT_EQ(stream_getc(r), 'b');
  stream_close(r);
  // A folder is not a file to read, nor is a folder named like the ".gz"
  // variant. The record starts as garbage, as one from mem_alloc may: the
  // refusal must not end a decompressor that never started.
  EXPECT_EQ(stream_open(tmp.dir.c_str(), "rb"), nullptr);
  fixture::make_dirs(tmp.dir + "/folder.gz");
  stream *garbage = (stream *)malloc(sizeof(stream));
  memset(garbage, 0x5a, sizeof(stream));
  EXPECT_EQ(stream_open_path(garbage, (tmp.dir + "/folder").c_str(), "rb"), 0);
  free(garbage);
  EXPECT_EQ(stream_open((tmp.dir + "/folder").c_str(), "rb"), nullptr);
  // The ".gz" variant of a missing path is read decompressed.
  fixture::write_file(tmp.dir + "/packed.txt.gz", gzip("inside\n"));
  char *whole = file_to_string((tmp.dir + "/packed.txt").c_str());
  ASSERT_NE(whole, nullptr);
  EXPECT_STREQ(whole, "inside\n");
  mem_free(whole);
}

TEST(Stream, ReadsRefusePipesAndDevices) {
  // Names come from data (alias targets, frame lines): a pipe named by one
  // must not block the game in its open, nor a device feed it for ever.
  temp_file tmp;
  std::string fifo = tmp.dir + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(stream_open(fifo.c_str(), "rb"), nullptr);
  EXPECT_EQ(stream_open("/dev/zero", "rb"), nullptr);
  EXPECT_EQ(stream_open("/dev/null", "r"), nullptr);
  // A pipe or device named like the ".gz" variant is refused too.
  std::string other = tmp.dir + "/other";
  ASSERT_EQ(mkfifo((other + ".gz").c_str(), 0600), 0);
  EXPECT_EQ(stream_open(other.c_str(), "rb"), nullptr);
  // A regular file still reads, and writing to a device still works.
  fixture::write_file(tmp.dir + "/plain", "x");
  stream *r = stream_open((tmp.dir + "/plain").c_str(), "rb");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(stream_getc(r), 'x');
  stream_close(r);
  stream *w = stream_open("/dev/null", "wb");
  ASSERT_NE(w, nullptr);
  stream_close(w);
}

TEST(Stream, FileToStringRefusesSixteenMegabytes) {
  temp_file tmp;
  std::string log = tmp.dir + "/log.txt";
  setenv("VELK_LOGFILE", log.c_str(), 1);
  std::string big(16777215, 'q');
  fixture::write_file(tmp.dir + "/fits", big);
  char *text = file_to_string((tmp.dir + "/fits").c_str());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(strlen(text), big.size());
  mem_free(text);
  big += 'q';
  std::string name = tmp.dir + "/too-long";
  fixture::write_file(name, big);
  EXPECT_EQ(file_to_string(name.c_str()), nullptr);
  EXPECT_NE(fixture::read_file(log).find("File " + name + " too long for file_to_string\n"), std::string::npos);
  EXPECT_EQ(file_to_string((tmp.dir + "/absent").c_str()), nullptr);
}

namespace {

// A gzip file of the text (at most 65,535 bytes) in one stored deflate
// block, so where its trailer lies follows from the text's length.
std::string gzip_stored(const std::string &text) {
  std::string g("\x1f\x8b\x08\x00\0\0\0\0\0\x03\x01", 11);
  uint16_t n = (uint16_t)text.size();
  for (uint16_t v : {n, (uint16_t)~n}) {
    g += (char)(v & 255);
    g += (char)(v >> 8);
  }
  g += text;
  uint32_t crc = (uint32_t)crc32(0, (const Bytef *)text.data(), (uInt)text.size());
  for (uint32_t v : {crc, (uint32_t)n})
    for (int i = 0; i < 4; i++)
      g += (char)((v >> (8 * i)) & 255);
  return g;
}

// Everything a stream delivers, in blocks of step bytes (1: byte by byte).
std::string drain(stream *s, size_t step) {
  std::string out;
  std::vector<char> buf(step);
  for (;;) {
    if (step == 1) {
      int c = stream_getc(s);
      if (c < 0)
        break;
      out += (char)c;
      continue;
    }
    size_t n = stream_read(s, buf.data(), step);
    out.append(buf.data(), n);
    if (n < step)
      break;
  }
  return out;
}

}  // namespace

TEST(Gzip, TrailerIsChecked) {
  fixture::tree t;
  std::string log = t.root + "/log.txt";
  setenv("VELK_LOGFILE", log.c_str(), 1);
  const std::string text = fixture::sample_text(20000);
  // 10 header bytes, 5 of the stored block's own and the text: the trailer
  // starts 4 bytes before the end of the first 16 KiB input block.
  const std::string short_text = text.substr(0, 16384 - 15 - 4);
  struct {
    const char *what;
    const std::string *plain;
    std::string packed;
  } sources[] = {{"deflated", &text, gzip(text)}, {"stored", &short_text, gzip_stored(short_text)}};
  struct {
    const char *what;
    int ok;
    std::function<void(std::string &)> damage;
  } damages[] = {
      {"intact", 1, [](std::string &) {}},
      {"CRC byte", 0, [](std::string &g) { g[g.size() - 8] ^= 1; }},
      {"CRC top byte", 0, [](std::string &g) { g[g.size() - 5] ^= 0x80; }},
      {"length byte", 0, [](std::string &g) { g[g.size() - 4] ^= 1; }},
      {"length top byte", 0, [](std::string &g) { g[g.size() - 1] ^= 0x40; }},
      {"trailer cut to 5 bytes", 0, [](std::string &g) { g.resize(g.size() - 3); }},
      {"no trailer", 0, [](std::string &g) { g.resize(g.size() - 8); }},
      {"bytes after the trailer", 1, [](std::string &g) { g += "trailing junk"; }},
  };
  std::vector<std::pair<std::string, std::string>> members;
  int k = 0;
  for (auto &src : sources) {
    for (auto &d : damages) {
      std::string packed = src.packed;
      d.damage(packed);
      std::string name = "case" + std::to_string(k++);
      SCOPED_TRACE(std::string(src.what) + ", " + d.what + " (" + name + ")");
      fixture::write_file(t.data + name + ".gz", packed);
      members.push_back({"member" + name + ".gz", packed});
      // The ".gz" variant of a path, in blocks and byte by byte, and in
      // memory; the damage shows as an early end and the damaged flag.
      for (size_t step : {(size_t)1, (size_t)700, (size_t)65536}) {
        stream *s = stream_open((t.data + name).c_str(), "rb");
        ASSERT_NE(s, nullptr);
        std::string got = drain(s, step);
        EXPECT_EQ(stream_damaged(s), !d.ok) << step;
        if (d.ok) {
          EXPECT_TRUE(got == *src.plain) << step << ": " << got.size() << " bytes";
        } else {
          EXPECT_LT(got.size(), src.plain->size()) << step;
          EXPECT_TRUE(got == src.plain->substr(0, got.size())) << step;
        }
        EXPECT_EQ(stream_getc(s), -1);
        char byte;
        EXPECT_EQ(stream_read(s, &byte, 1), 0u);
        stream_close(s);
      }
      stream *m = stream_open_memory_gzip(packed.data(), packed.size());
      ASSERT_NE(m, nullptr);
      std::string got = drain(m, 1000);
      EXPECT_EQ(stream_damaged(m), !d.ok);
      EXPECT_EQ(got.size() == src.plain->size(), (bool)d.ok);
      stream_close(m);
      char *whole = file_to_string(("@" + name).c_str());
      if (d.ok) {
        ASSERT_NE(whole, nullptr);
        EXPECT_TRUE(whole == *src.plain);
      } else {
        EXPECT_EQ(whole, nullptr);
      }
      mem_free(whole);
      std::string message = "Compressed file " + t.data + name + ".gz is damaged";
      EXPECT_EQ(fixture::read_file(log).find(message) != std::string::npos, !d.ok) << message;
    }
  }
  // The same members inside an archive: the budget of a member ends where
  // its bytes do, so a cut trailer is not made whole from the next member.
  members.push_back({"zz-last.txt", "12345678"});
  fixture::write_file(t.data + "packed.dpk", fixture::dpk(members));
  ASSERT_NE(file_index_build(), nullptr);
  for (int i = 0; i < k; i++) {
    const auto &d = damages[i % (sizeof damages / sizeof damages[0])];
    std::string name = "@membercase" + std::to_string(i);
    SCOPED_TRACE(name + ", " + d.what);
    stream *s = stream_open(name.c_str(), "rb");
    ASSERT_NE(s, nullptr);
    std::string got = drain(s, 4096);
    EXPECT_EQ(stream_damaged(s), !d.ok);
    stream_close(s);
    std::string message = "Compressed file membercase" + std::to_string(i) + ".gz in " + t.data + "packed.dpk is damaged";
    EXPECT_EQ(fixture::read_file(log).find(message) != std::string::npos, !d.ok) << message;
  }
  file_index_free();
}
