// Writes the seed corpus of every harness from the tests' fixture builders:
//   fuzz_make_seeds DIR    (DIR is normally fuzz/corpus)
// Each seed is small and well formed, or cut just where a reader must
// refuse it; the fuzzer finds the rest. Crash reproducers that were kept in
// the corpus are not touched.
#include "tests/core/core_fixture.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::string out_dir;
int written;

void seed(const std::string &harness, const std::string &name, const std::string &bytes) {
  std::string dir = out_dir + "/" + harness;
  fixture::make_dirs(dir);
  fixture::write_file(dir + "/" + name, bytes);
  written++;
}

std::string byte(int b) { return std::string(1, (char)b); }

// ---------------------------------------------------------------- patterns

// In the order of the harness's table (fuzz/stream_scanf.cpp): the first
// byte picks the pattern.
const char *const scan_inputs[] = {
    "12 -5 +7 4294967296 x",                          // %d
    "1 2 3\n4\t5 ",                                   // "%d "
    "  12345 -99 7",                                  // " %4d"
    "640 480\n-1 2",                                  // %d %d
    "0 1 2\n2 3 0\n9 9",                              // %d %d %d
    "64 4 3 1\n",                                     // %d %d %d %d
    "ct03 5\nct03 x",                                 // ct03 %d
    "SOUNDTABLE 4 8\n",                               // SOUNDTABLE %d %d
    "P6 ANIM1 LINK a-very-long-token-here",           // %15s
    "2 bone.left 3 bone.right",                       // %d %1023s
    "1.5 gear 2e3 idle",                              // %f %1023s
    "# comment line\n# another\n12",                  // " %1[#]%*[^\n]"
    "  # note\n\n# more\n5",                          // " #%*[^\n]%n"
    "-1.5e2 .5 5. 1e 3.14159 1e-4000 1e4000",         // %f
    "0.1 123456.789e-3 -2.5E+3",                      // %lf
    "1.18973149535723176502e+4932",                   // %Lf
    "1 2\n3.5 -4",                                    // %f %f
    "0 0 1\n1 0 0",                                   // %f %f %f
    "1.0,2.5,-3\n",                                   // %f,%f,%f
    "1 2 3 \n4 5 6",                                  // %f %f %f %n
    "0.5 0.5 0.5 1",                                  // %f %f %f %f
    "1 2 3 40 -0.5\n",                                // %f %f %f %f %f
    "0 1 0 0 0 1 0.5 0.5\n1 1 1 0 1 0 1 1",           // 8 floats
    "1 2 3 4 5",                                      // %f %f %f %d %d
    "1 0.8 1 0.5 0.25 3 1",                           // %f x5 %d %d
    "3 1.5 2.5 -0.5 ",                                // %d %f %f %f
    "1f ff 0x1f",                                     // %x
    "ffa0b",                                          // %2x
    "0x1f 017 -0X10 09",                              // %i %ho
    "Joy.key[3]",                                     // %63[^.].key[%d]
    "XInputGamepad axis 2",                           // %63s axis %d
    "RIFFdata",                                       // %4c
    "-2147483648 2147483647",                         // read_int
    "# a\n  # b\n12",                                 // comments
};
const int scan_count = sizeof scan_inputs / sizeof scan_inputs[0];

void stream_scanf_seeds() {
  for (int i = 0; i < scan_count; i++) {
    char name[32];
    snprintf(name, sizeof name, "pattern%02d", i);
    seed("stream_scanf", name, byte(i) + scan_inputs[i]);
  }
  // The free-pattern entry: a pattern, a NUL, then the input.
  seed("stream_scanf", "free_sets", byte(scan_count) + std::string("%[]a-z^-]%[^\n-]%5c%%%n %s") + '\0' + "ab-]z\n%x y");
  seed("stream_scanf", "free_mods", byte(scan_count) + std::string("%hd%lld%Lf%qf%3i%lu%0s") + '\0' + "1 2 3.5 4e2 077");
}

// ---------------------------------------------------------------- gzip

void gzip_seeds() {
  using fixture::gzip;
  using fixture::gzip_options;
  std::string text = fixture::sample_text(40);
  seed("gzip_stream", "plain", byte(1) + gzip(text));
  gzip_options all;
  all.name = "track.txt";
  all.comment = "made here";
  all.extra = "XYZ";
  all.header_crc = true;
  seed("gzip_stream", "all_fields", byte(2) + gzip(text, all));
  gzip_options named;
  named.name = "name-only";
  seed("gzip_stream", "fname", byte(3) + gzip("a\nbb\n\nccc\n", named));
  seed("gzip_stream", "empty", byte(4) + gzip(""));
  // Expands a thousand times: large reads and many windows.
  seed("gzip_stream", "expands", byte(5) + gzip(std::string(90000, 'a') + "\nend\n"));
  std::string cut = gzip(text);
  seed("gzip_stream", "truncated", byte(6) + cut.substr(0, cut.size() / 2));
  std::string damaged = gzip(text);
  damaged[damaged.size() / 2] ^= 0x55;
  seed("gzip_stream", "damaged", byte(7) + damaged);
  // Stored (uncompressed) deflate blocks.
  std::string stored = std::string("\x1f\x8b\x08\x00\0\0\0\0\0\x03", 10);
  stored += std::string("\x01\x05\x00\xfa\xff", 5) + "hello" + std::string(8, '\0');
  seed("gzip_stream", "stored", byte(8) + stored);
}

// ---------------------------------------------------------------- archives

void dpk_seeds() {
  using fixture::dpk;
  seed("dpk_header", "two", dpk({{"a.txt", "0123456789"}, {"sub//b.txt", "hello"}}));
  seed("dpk_header", "gzip_member", dpk({{"tracks/x/desc.gz", fixture::gzip("A track\n")}, {"empty", ""}}));
  seed("dpk_header", "signs", std::string("  +3 x\n-0 y\n\t2\tz\n-\nabcde"));
  seed("dpk_header", "no_end", std::string("3 a\n4 b\n"));
  seed("dpk_header", "past_end", std::string("30 a\n-\nshort"));
  seed("dpk_header", "no_newline", std::string("3 a\n-"));
}

// ---------------------------------------------------------------- "@" names

void name_seeds() {
  const char *const names[] = {
      "settings",  "demos/a.dmo",         "tracks/x/desc",        "tracks/y/desc", "PACKED.TXT",
      "a//b",      "../elsewhere/secret", "demos/../../../x",     "new/dir/file",  "demos|a.dmo",
      "settings|moved",                   "a\\..\\..\\elsewhere", "./settings",    "demos/./a.dmo|x/y",
  };
  int i = 0;
  for (const char *n : names) {
    char file[32];
    snprintf(file, sizeof file, "name%02d", i);
    seed("at_names", file, byte(i * 37 + 1) + n);
    i++;
  }
  seed("at_names", "whole_file", byte(0xe1) + "settings");
  seed("at_names", "long", byte(0xe1) + std::string(520, 'n') + "/x");
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  out_dir = argv[1];
  stream_scanf_seeds();
  gzip_seeds();
  dpk_seeds();
  name_seeds();
  printf("%d seeds written to %s\n", written, out_dir.c_str());
  return 0;
}
