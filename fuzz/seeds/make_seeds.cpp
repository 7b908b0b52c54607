// Writes the seed corpus of every harness from the tests' fixture builders:
//   fuzz_make_seeds DIR    (DIR is normally fuzz/corpus)
// Each seed is small and well formed, or cut just where a reader must
// refuse it; the fuzzer finds the rest. Crash reproducers that were kept in
// the corpus are not touched.
#include "tests/core/core_fixture.h"
#include "tests/render/image_fixtures.h"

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

// ---------------------------------------------------------------- images

// A small picture with some variety: a gradient with a few odd pixels.
std::vector<uint8_t> picture(int w, int h, int ch) {
  std::vector<uint8_t> px((size_t)w * h * ch);
  for (size_t i = 0; i < px.size(); i++)
    px[i] = (uint8_t)(i * 37 + (i % ch) * 80 + (i % 7 == 3 ? 200 : 0));
  return px;
}

std::string bytes_of(const std::vector<uint8_t> &v) { return std::string(v.begin(), v.end()); }

void raster_seeds() {
  // First byte even: colour readers; odd: PGM.
  seed("raster", "z6", byte(0) + fixture_z_bytes(picture(5, 3, 3), 5, 3, 3));
  seed("raster", "z7", byte(0) + fixture_z_bytes(picture(4, 4, 4), 4, 4, 4));
  seed("raster", "z7_short", byte(0) + "Z7 3 2\n" + "\x0c\x22\x38\x4e");
  seed("raster", "p6", byte(0) + "P6\n# made here\n3 2\n255\n" + bytes_of(picture(3, 2, 3)));
  seed("raster", "p6_maxval15", byte(0) + "P6 2 1 15\n" + std::string("\x0f\x07\x00\x10\x0f\x01", 6));
  seed("raster", "p3", byte(0) + "P3\n2 2\n# comment\n255\n1 2 3 4 5 6\n# between\n7 8 9 10 11 x");
  seed("raster", "p5", byte(1) + "P5\n4 2\n255\n" + std::string("\x00\x40\x80\xff\x01\x02\x03\x04", 8));
  seed("raster", "p2", byte(1) + "P2 3 1 # w h\n100\n0 50 100");
}

void png_seeds() {
  // First byte: bit 0 reads 16-bit grey, bit 1 mends chunk checksums.
  png_fixture rgb = fixture_png_rgb(4, 4, 3, picture(4, 4, 3));
  seed("png", "rgb", byte(2) + fixture_png_bytes(rgb));
  png_fixture rgba = fixture_png_rgb(4, 2, 4, picture(4, 2, 4));
  rgba.texts = {"[mip_max_alpha]"};
  rgba.end_texts = {"after the image"};
  seed("png", "rgba_text", byte(2) + fixture_png_bytes(rgba));
  png_fixture atlas = fixture_png_rgb(4, 6, 4, picture(4, 6, 4));
  atlas.texts = {"[mip_custom]"};
  seed("png", "atlas", byte(2) + fixture_png_bytes(atlas));
  png_fixture grey = fixture_png_rgb(5, 3, 3, {});
  grey.colour_type = PNG_COLOR_TYPE_GRAY;
  grey.rows = picture(5, 3, 1);
  seed("png", "grey8", byte(2) + fixture_png_bytes(grey));
  seed("png", "grey8_as16", byte(3) + fixture_png_bytes(grey));
  png_fixture grey16 = grey;
  grey16.bit_depth = 16;
  grey16.rows = picture(5, 3, 2);
  seed("png", "grey16", byte(3) + fixture_png_bytes(grey16));
  png_fixture grey2 = fixture_png_rgb(8, 2, 3, {});
  grey2.colour_type = PNG_COLOR_TYPE_GRAY;
  grey2.bit_depth = 2;
  grey2.rows = {0x1b, 0xe4, 0x55, 0xaa};
  seed("png", "grey2", byte(2) + fixture_png_bytes(grey2));
  png_fixture palette = fixture_png_rgb(3, 2, 3, {});
  palette.colour_type = PNG_COLOR_TYPE_PALETTE;
  palette.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  palette.trns_alpha = {255, 128, 0};
  palette.rows = {0, 1, 2, 2, 1, 0};
  seed("png", "palette_trns", byte(2) + fixture_png_bytes(palette));
  seed("png", "palette_as16", byte(3) + fixture_png_bytes(palette));
  png_fixture grey_alpha = fixture_png_rgb(2, 2, 3, {});
  grey_alpha.colour_type = PNG_COLOR_TYPE_GRAY_ALPHA;
  grey_alpha.rows = picture(2, 2, 2);
  seed("png", "grey_alpha", byte(2) + fixture_png_bytes(grey_alpha));
  png_fixture rgb16 = fixture_png_rgb(3, 3, 3, picture(3, 3, 6));
  rgb16.bit_depth = 16;
  rgb16.interlace = PNG_INTERLACE_ADAM7;
  seed("png", "rgb16_interlaced", byte(2) + fixture_png_bytes(rgb16));
  seed("png", "rgb16_as_grey", byte(3) + fixture_png_bytes(rgb16));
}

void atlas_seeds() {
  // Width - 1, height - 1, flags (bit 0 RGBA, bit 1 max alpha), pixel
  // limit / 64, drop count + 1, then pixels.
  auto head = [](int w, int h, int flags, int limit, int drop) {
    return byte(w - 1) + byte(h - 1) + byte(flags) + byte(limit) + byte(drop + 1);
  };
  seed("mip_atlas", "atlas_64x96", head(64, 96, 1, 255, 0) + bytes_of(picture(16, 4, 4)));
  seed("mip_atlas", "atlas_rgb_8x12", head(8, 12, 0, 0, -1) + bytes_of(picture(8, 12, 3)));
  seed("mip_atlas", "not_atlas_64x100", head(64, 100, 3, 1, 1) + bytes_of(picture(3, 3, 4)));
  seed("mip_atlas", "narrow_1x3", head(1, 3, 1, 0, 0) + "\x10\x20\x30\x40");
  seed("mip_atlas", "reduce_256x192", head(256, 192, 2, 16, 2) + bytes_of(picture(5, 5, 3)));
}

// ---------------------------------------------------------------- textures

void tex_seeds() {
  // First byte: bits 0-2 the name, 3-4 reduction, 5-6 compression, 7 verbose.
  seed("tex_link", "link_ppm", byte(0) + "LINK @a.ppm\n");
  seed("tex_link", "link_spaces", byte(0x80) + "LINK \t  @b.z7 \r\n\n");
  seed("tex_link", "link_missing", byte(1) + "LINK @nothing-here.png");
  seed("tex_link", "link_loop", byte(2) + "LINK @loop");
  seed("tex_link", "link_chain", byte(3) + "LINK @l1");
  seed("tex_link", "link_bang", byte(4) + "LINK !@c.png");
  seed("tex_link", "link_anim", byte(0x28) + "LINK @anim.seq");
  seed("tex_link", "link_white", byte(7) + "LINK @colors/white.png");
  seed("tex_link", "z7", byte(0x08) + fixture_z_bytes(picture(3, 2, 4), 3, 2, 4));
  seed("tex_link", "p3", byte(0x10) + "P3 1 1 255 10 20 30");

  // 16 control bytes, then the file.
  std::string control = "\x01\x03\x05\x07\x09\x0b\x0d\x02\x04\x08\x10\x20\x40\x80\xc0\x33";
  std::string z7 = fixture_z_bytes(picture(4, 4, 4), 4, 4, 4);
  std::string z7b = fixture_z_bytes(picture(4, 4, 4), 4, 4, 4);
  z7b[z7b.size() - 1] ^= 0x5a;
  seed("seq_anim", "two_frames", control + "ANIM1 4 2 8 1\n0 1 1 0\n" + z7 + z7b);
  seed("seq_anim", "png_frame", control + "ANIM1 2 2 1 0\n1 0\nPNG  @c.png  \n" + fixture_z_bytes(picture(2, 2, 4), 2, 2, 4));
  seed("seq_anim", "mismatch", control + "ANIM1 1 2 1 1\n0\n" + z7 + fixture_z_bytes(picture(2, 2, 4), 2, 2, 4));
  seed("seq_anim", "z6_refused", control + "ANIM1 1 1 1 1 0 Z6 1 1\n\x01\x02\x03");
  seed("seq_anim", "bad_index", control + "ANIM1 2 1 1 1 0 3 Z7 1 1\n\x01\x02\x03\x04");
}

// ---------------------------------------------------------------- models

void model_seeds() {
  // First byte: 0 and 1 read from memory, 2 the model file and 3 its
  // "_lod1" companion through the registry.
  std::string tri = "0 0 0 0 1 0 0 0\n1 0 0 0 1 0 1 0.25\n0 0 1 0 1 0 0 1\n";
  std::string zm1 = "ZM1\n32 1 1 0.5 0.25 3 1\n" + tri + "0 1 2\n-1 0.5 1 1 1 3 2\n" + tri + "0 1 2\n2 1 3\n";
  seed("zm_model", "zm1_reflection", byte(0) + zm1);
  std::string weights = "0 0 0 0 1 0 0 0 0.5 0 0.3 0.1 0.05 0.05\n1 0 0 0 1 0 1 0 0 0 0 0 0 0\n"
                        "0 0 1 0 1 0 0 1 1 1 1 1 1 1\n";
  seed("zm_model", "zm2_six_bones", byte(1) + "ZM2 6 rider\n-2 1 1 1 1 3 1\n" + weights + "0 1 2\n");
  seed("zm_model", "older_form", byte(0) + "3 2\n" + tri + "0 1 2 0 0 1\n");
  seed("zm_model", "version3", byte(0) + "ZM3\n32 1 1 1 1 0 0\n");
  seed("zm_model", "registry_model", byte(2) + zm1);
  seed("zm_model", "registry_level", byte(3) + "ZM1\n32 1 1 1 1 3 1\n" + tri + "0 1 -1\n");
}

// ---------------------------------------------------------------- fonts

// A sheet of w x h RGBA pixels on grey, marker colour at (0, 0): rows of
// cells start at the given y; cell edges in each row's top line at xs.
std::string sheet(int w, int h, const std::vector<int> &rows, const std::vector<int> &xs) {
  std::vector<uint8_t> px((size_t)w * h * 4, 128);
  auto mark = [&](int x, int y) {
    uint8_t *p = &px[((size_t)y * w + x) * 4];
    p[0] = 255, p[1] = 0, p[2] = 255, p[3] = 255;
  };
  for (int y : rows) {
    mark(0, y);
    for (int x : xs)
      mark(x, y);
  }
  return bytes_of(px);
}

void font_seeds() {
  // Width - 1, height - 1, choice (bit 0 text characters, bits 2-7 plate
  // size), 8 bytes of plate text, then the pixels.
  seed("font_sheet", "numbers_one_row", byte(39) + byte(7) + byte(0x25) + std::string("42\0\0\0\0\0\0", 8) +
                                            sheet(40, 8, {0}, {4, 8, 12, 16, 20, 24, 28, 32, 36}));
  seed("font_sheet", "spec_example", byte(9) + byte(5) + byte(0x41) + std::string("1 2\0\0\0\0\0", 8) +
                                         sheet(10, 6, {0, 3}, {3, 7}));
  seed("font_sheet", "no_markers", byte(15) + byte(3) + byte(1) + std::string("\x1b[31m7\0\0\0", 8) +
                                       sheet(16, 4, {}, {}));
}

// ---------------------------------------------------------------- demos

std::string le32(uint32_t v) {
  std::string s;
  for (int k = 0; k < 4; k++)
    s += (char)(v >> (8 * k));
  return s;
}

// A 39-byte frame near the middle of the field, upright, its wheels turned
// by the tic.
std::string demo_frame(int32_t tic) {
  std::string f(39, '\0');
  f[1] = (char)(0x40 + tic % 32), f[2] = (char)0x80, f[5] = (char)0x40, f[8] = (char)0x80;
  f[9] = f[10] = (char)0xff;
  for (int k = 11; k < 17; k += 2)
    f[k] = (char)0xff, f[k + 1] = 0x7f;
  f[26] = f[27] = (char)0xff;
  for (int k = 28; k < 34; k += 2)
    f[k] = (char)0xff, f[k + 1] = 0x7f;
  f[34] = (char)(tic * 9), f[35] = (char)(tic * 9);
  return f;
}

struct demo_records {
  std::string bytes;
  uint32_t previous = 0;
  void add(int type, int32_t tic, const std::string &payload) {
    bytes += le32((uint32_t)payload.size() ^ previous) + le32((uint32_t)tic) + (char)type + payload;
    previous = (uint32_t)payload.size();
  }
  // One state batch of riders x frames ending at tic.
  void states(int riders, int32_t tic, int frames) {
    std::string p;
    for (int r = 0; r < riders; r++)
      for (int f = frames - 1; f >= 0; f--)
        p += (char)r + le32((uint32_t)(tic - 4 * f)) + demo_frame(tic - 4 * f);
    add(1, tic, p);
  }
};

// The first byte of a seed is the harness's action: 0 play, 1 rewind, 2
// skip, 3 skip then rewind.
void demo_seeds() {
  const std::string two = "QZ06 2 0 1 1700\nrabbithill\ncr125||||\n7\nOne\n\nkx250f|@a.png|||\n21\nTwo\n\n";
  demo_records race;
  race.states(2, 0, 1);
  for (int32_t t = 16; t <= 320; t += 16) {
    race.states(2, t, 4);
    if (t == 64)
      race.add(2, t, "a chat line");
    if (t == 96)
      race.add(3, t, "erode 2048");
    if (t == 128)
      race.add(5, t, byte(1) + std::string(16, '\x10') + std::string(8, '\x22'));
    if (t == 160)
      race.add(6, t, "script message");
  }
  seed("demo_playback", "race_v6", byte(0) + two + race.bytes);
  seed("demo_playback", "race_v6_rewind", byte(1) + two + race.bytes);
  seed("demo_playback", "race_v6_skip", byte(3) + two + race.bytes);
  seed("demo_playback", "race_v6_cut", byte(1) + two + race.bytes.substr(0, race.bytes.size() / 2 + 7));
  demo_records odd;
  odd.add(1, 16, byte(9) + le32(16) + demo_frame(16));  // rider 9 of 1
  odd.add(1, 20, std::string(43, 'x'));
  odd.add(4, 24, std::string(40, 'y'));
  odd.add(3, 30, "erode 99999999");
  odd.add(2, 40, std::string(1500, 'z'));
  seed("demo_playback", "odd_records", byte(0) + "QZ06 1 0 1\nrabbithill\nyz250f\n5\nX\nmore\n\n" + odd.bytes);
  for (int version : {4, 5}) {
    std::string blocks;
    int size = version == 4 ? 26 : 39;
    for (int32_t t = 0; t < 200; t++)
      for (int r = 0; r < 2; r++)
        blocks += demo_frame(t).substr(0, (size_t)size);
    std::string head = "QZ0" + std::to_string(version) + " 2 0 2\nrabbithill\ncr125|||\n7\nrm125\n12345\n";
    seed("demo_playback", "blocks_v" + std::to_string(version), byte(1) + head + blocks);
  }
  seed("demo_playback", "three_numbers", byte(0) + "QZ06 0 38400\nrabbithill\n");
  seed("demo_playback", "version7", byte(0) + "QZ07 0 0 1 1700\nrabbithill\n");
  seed("demo_playback", "too_many_riders", byte(0) + "QZ06 161 0 1 1700\nrabbithill\n");
  seed("demo_playback", "unknown_track", byte(0) + "QZ06 0 0 1 1700\n../other\n");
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
  raster_seeds();
  png_seeds();
  atlas_seeds();
  tex_seeds();
  model_seeds();
  font_seeds();
  demo_seeds();
  printf("%d seeds written to %s\n", written, out_dir.c_str());
  return 0;
}
