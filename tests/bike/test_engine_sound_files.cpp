// The engine-sound files: "SOUNDTABLE" grids with their cells, remap lists
// and sample files (read once), the table faults refused as read errors,
// ".braap" lines and their refusals, names that may not leave the search
// folders, the texture-named file and the class defaults of the built data.
#include "bike/engine_sound_files.h"
#include "core/file_index.h"
#include "core/stream.h"
#include "sound_fixture.h"

using sound_fixture::console_line_back;
using sound_fixture::s16le;
using sound_fixture::SoundTest;

namespace {

// Both helpers feed the parsers from memory, so a test can vary a table or ".braap" text freely.
// The sample and table names inside that text are still looked up in the search folders, which is
// why the tests write those files first.
class SoundFiles : public SoundTest {
 protected:
  // The stream is closed before the table is handed back, so a test looks at the table when its
  // source is already gone. The name is the key for soundtable_find and the text quoted in error
  // messages.
  const soundtable *read_table(const std::string &text, const char *name) {
    stream *s = stream_open_memory(text.data(), text.size());
    const soundtable *t = soundtable_read(s, name);
    stream_close(s);
    return t;
  }

  // The description is changed in place, so the caller fills it with a starting point first, and
  // keywords absent from the text keep those values. The result is nonzero on success and 0 on
  // refusal.
  int read_braap(engine_sound_desc *d, const std::string &text, const char *name) {
    stream *s = stream_open_memory(text.data(), text.size());
    int ok = engine_sound_read_braap(d, s, name);
    stream_close(s);
    return ok;
  }
};

TEST_F(SoundFiles, TableReadWithCellsRemapsAndCachedSamples) {
  write_data("s/a.raw", s16le({0, 16384, -32768, 32767, -1}) + "x");  // an odd last byte is dropped
  write_data("s/b.raw", s16le({-16384, 8192}));
  // The cache count is compared as a difference, so the test does not depend on the cache being
  // empty when it starts.
  int cached = engine_samples_cached();
  // After the header come two row values, two column values and four cells in row order. A cell is
  // a remap list ended by -1, then a period, then a sample name. The first cell thus has remap 0 3
  // -2 7 and period 2, and the last has remap 5 and period 3.
  const soundtable *t = read_table(
      "SOUNDTABLE 2 2\n"
      "1500 9000\n0 1\n"
      "0 3 -2 7 -1 2 @s/a.raw\n"
      "-1 1 @s/b.raw\n"
      "-1 1.9 @s/a.raw\n"
      "5 -1 3 @s/b.raw\n",
      "@grid");
  // This must stop the test, because the lines below read through the pointer.
  ASSERT_NE(t, nullptr) << console_line_back(0);
  EXPECT_EQ(soundtable_find("@grid"), t);
  EXPECT_STREQ(t->name, "@grid");
  EXPECT_EQ(t->rows, 2);
  EXPECT_EQ(t->columns, 2);
  EXPECT_EQ(t->cells[0].row_value, 1500);
  // Cells are stored row by row, at row * columns + column. Index 2 is therefore row 1, column 0,
  // with row value 9000, and index 1 is row 0, column 1.
  EXPECT_EQ(t->cells[2].row_value, 9000);
  EXPECT_EQ(t->cells[1].column_value, 1);
  // Two files read once each although named twice.
  EXPECT_EQ(engine_samples_cached(), cached + 2);
  // The pointers are compared, not the contents: two cells naming the same file share one buffer.
  EXPECT_EQ(t->cells[0].samples, t->cells[2].samples);
  ASSERT_EQ(t->cells[0].count, 5);
  // A sample is its 16-bit value divided by 32768, so 16384 gives 0.5 and -32768 gives -1, while
  // 32767 stays just below 1. These quotients fit a float exactly, which is why the comparison
  // needs no tolerance.
  const float a[5] = {0, 0.5f, -1, 32767 / 32768.0f, -1 / 32768.0f};
  for (int i = 0; i < 5; i++)
    EXPECT_EQ(t->cells[0].samples[i], a[i]) << i;
  EXPECT_EQ(t->cells[1].count, 2);
  EXPECT_EQ(t->cells[1].samples[0], -0.5f);
  // Periods truncate; remap entries are cycles within the period, a
  // negative one taken as unsigned.
  EXPECT_EQ(t->cells[0].period, 2);
  EXPECT_EQ(t->cells[2].period, 1);
  ASSERT_EQ(t->cells[0].remap_length, 4);
  // Only -1 ends the list, so -2 is an ordinary entry. With period 2 the entries 0, 3 and 7 become
  // 0, 1 and 1, and -2 read as 0xfffffffe becomes 0.
  const int remap[4] = {0, 1, (int)(0xfffffffeu % 2u), 1};
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(t->cells[0].remap[i], remap[i]) << i;
  // A list that begins with its -1 is empty and leaves a null pointer, so code using remap has to
  // allow for null.
  EXPECT_EQ(t->cells[1].remap, nullptr);
  ASSERT_EQ(t->cells[3].remap_length, 1);
  // Entry 5 in a period of 3 cycles is 5 % 3 = 2.
  EXPECT_EQ(t->cells[3].remap[0], 2);
  // The newest table of a name is found first; load takes it without a read.
  EXPECT_EQ(soundtable_load("@grid"), t);
}

// One malformed table, with a label for the failure output and the message expected for the cell
// that stopped the reading. A null message means that the fault lies in the header or in the row
// and column values, before a cell is reached.
struct table_fault {
  const char *what;
  const char *text;
  const char *cell_message;  // printed before the table's, or null
};

TEST_F(SoundFiles, TableFaultsAreReadErrors) {
  write_data("s/ok.raw", s16le({100, 200, 300}));
  // Neither this file nor the one-byte file holds a whole 16-bit sample, so both must be refused
  // like a missing file.
  write_data("s/empty.raw", "");
  write_data("s/one-byte.raw", "z");
  // Cell messages give row and column counted from 0. A table of 100 by 100 is refused for its
  // 10000 cells, though neither side is as long as those refused alone, and the product of the two
  // huge sizes does not fit in 32 bits. When the text ends before a cell starts, the remap list is
  // what fails, hence "Bad remap entry" for the missing second cell.
  const table_fault faults[] = {
      {"no header", "TABLE 1 1\n0\n0\n-1 1 @s/ok.raw\n", nullptr},
      {"header cut short", "SOUNDTABLE 1\n", nullptr},
      {"no rows", "SOUNDTABLE 0 2\n", nullptr},
      {"negative rows", "SOUNDTABLE -3 2\n", nullptr},
      {"no columns", "SOUNDTABLE 2 0\n", nullptr},
      {"more rows than any engine", "SOUNDTABLE 257 1\n", nullptr},
      {"more columns than any engine", "SOUNDTABLE 1 300\n", nullptr},
      {"too many cells", "SOUNDTABLE 100 100\n", nullptr},
      {"huge both ways", "SOUNDTABLE 2147483647 2147483647\n", nullptr},
      {"row values cut short", "SOUNDTABLE 2 1\n1000\n", nullptr},
      {"row value not a number", "SOUNDTABLE 1 1\nnan\n0\n-1 1 @s/ok.raw\n", nullptr},
      {"column value infinite", "SOUNDTABLE 1 1\n0\ninf\n-1 1 @s/ok.raw\n", nullptr},
      {"period 0", "SOUNDTABLE 1 1\n0\n0\n-1 0 @s/ok.raw\n", "(0, 0) Error reading '@s/ok.raw'"},
      {"period below one cycle", "SOUNDTABLE 1 1\n0\n0\n-1 0.5 @s/ok.raw\n", "(0, 0) Error reading '@s/ok.raw'"},
      {"negative period", "SOUNDTABLE 1 1\n0\n0\n-1 -2 @s/ok.raw\n", "(0, 0) Error reading '@s/ok.raw'"},
      // The pattern reader takes no "nan": the cell has no period.
      {"period not a number", "SOUNDTABLE 1 1\n0\n0\n-1 nan @s/ok.raw\n", "(0, 0) Error reading ''"},
      {"period beyond any engine", "SOUNDTABLE 1 1\n0\n0\n-1 5000 @s/ok.raw\n", "(0, 0) Error reading '@s/ok.raw'"},
      {"cell without a name", "SOUNDTABLE 1 1\n0\n0\n-1 1\n", "(0, 0) Error reading ''"},
      {"second cell missing", "SOUNDTABLE 1 2\n0\n0 1\n-1 1 @s/ok.raw\n", "(0, 1) Bad remap entry"},
      {"bad remap entry", "SOUNDTABLE 2 1\n0 1\n0\n-1 1 @s/ok.raw\n1 x -1 1 @s/ok.raw\n", "(1, 0) Bad remap entry"},
      {"missing sample file", "SOUNDTABLE 1 1\n0\n0\n-1 1 @s/none.raw\n", "(0, 0) Error reading '@s/none.raw'"},
      {"empty sample file", "SOUNDTABLE 1 1\n0\n0\n-1 1 @s/empty.raw\n", "(0, 0) Error reading '@s/empty.raw'"},
      {"sample file of one byte", "SOUNDTABLE 1 1\n0\n0\n-1 1 @s/one-byte.raw\n",
       "(0, 0) Error reading '@s/one-byte.raw'"},
      {"plain path", "SOUNDTABLE 1 1\n0\n0\n-1 1 /etc/passwd\n", "(0, 0) Error reading '/etc/passwd'"},
      {"leading slash", "SOUNDTABLE 1 1\n0\n0\n-1 1 @/etc/passwd\n", "(0, 0) Error reading '@/etc/passwd'"},
      {"up a folder", "SOUNDTABLE 1 1\n0\n0\n-1 1 @s/../s/ok.raw\n", "(0, 0) Error reading '@s/../s/ok.raw'"},
      {"two dots in a name", "SOUNDTABLE 1 1\n0\n0\n-1 1 @s/..ok.raw\n", "(0, 0) Error reading '@s/..ok.raw'"},
      {"a colon", "SOUNDTABLE 1 1\n0\n0\n-1 1 @c:ok.raw\n", "(0, 0) Error reading '@c:ok.raw'"},
  };
  for (const table_fault &f : faults) {
    // Clearing first ties the lines read back to this fault. It also makes the line before the
    // table's message empty when no cell message is expected.
    console_clear();
    EXPECT_EQ(read_table(f.text, "@bad.table"), nullptr) << f.what;
    // The cell's message is printed first and the table's after it, so the table's is the newest
    // line.
    EXPECT_EQ(console_line_back(0), "Error reading '@bad.table'") << f.what;
    EXPECT_EQ(console_line_back(1), f.cell_message ? f.cell_message : "") << f.what;
    // A refused table must not be registered, or a later lookup by name would find a half-read
    // one.
    EXPECT_EQ(soundtable_find("@bad.table"), nullptr) << f.what;
  }
  // The good sample file read on the way stays cached.
  int cached = engine_samples_cached();
  int32_t count = 0;
  EXPECT_NE(engine_samples_load("@s/ok.raw", &count), nullptr);
  EXPECT_EQ(count, 3);
  // Some of the refused tables had a good first cell, such as the one whose cell (1, 0) has a bad
  // remap entry. Their sample file was already loaded, so asking for it again must not raise the
  // count.
  EXPECT_EQ(engine_samples_cached(), cached);
  // A table file that cannot be opened, or may not be.
  for (const char *name : {"@no-such.table", "/tmp/x.table", "@../x.table"}) {
    console_clear();
    EXPECT_EQ(soundtable_load(name), nullptr) << name;
    EXPECT_EQ(console_line_back(0), std::string("Error reading '") + name + "'") << name;
  }
}

// A good name is "@" followed by a relative path. Single dots are fine, as in "@a.b.c", but two
// dots in a row are refused anywhere, even inside a name like "@a..b". A leading slash or
// backslash, a colon, an empty rest and null are refused too.
TEST_F(SoundFiles, SafeNames) {
  const struct {
    const char *name;
    int ok;
  } cases[] = {
      {"@default250f.braap", 1}, {"@bikes/cr125-red.braap", 1}, {"@a.b.c", 1},  {"default.braap", 0},
      {"/etc/passwd", 0},        {"@/etc/passwd", 0},           {"@\\x", 0},     {"@a/../b", 0},
      {"@..", 0},                {"@a..b", 0},                  {"@c:/x", 0},    {"@", 0},
      {"", 0},                   {nullptr, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(engine_sound_name_ok(c.name), c.ok) << (c.name ? c.name : "(null)");
}

// ---------------------------------------------------------------- .braap

TEST_F(SoundFiles, BraapLinesSetTheDescription) {
  write_data("s/ok.raw", s16le({1000, -1000}));
  write_data("s/t", "SOUNDTABLE 1 1\n0\n0\n-1 1 @s/ok.raw\n");
  // Starting from a copy of the built-in description shows which values the text changes and which
  // it leaves alone.
  engine_sound_desc d = *engine_sound_builtin(ENGINE_SOUND_TWO_STROKE);
  // The text mixes in leading blanks, repeated spaces and comments after values, none of which may
  // disturb the parsing. Keywords match whole: were "pipes" taken for "pipe", its nines would
  // replace the values set two lines earlier.
  ASSERT_TRUE(read_braap(&d,
                         "# a test bike\n"
                         "  minrpm 1800   # idle\n"
                         "lowtorque -4\n"
                         "hightorque 16\n"
                         "bias 10 -20 30.5 x 40\n"
                         "scale 1.02 0.98\n"
                         "pipe 2 0.5\n"
                         "soundtable   @s/t  \n"
                         "pipes 9 9 9 9 9\n"  // not a keyword: ignored
                         "firing 2\n",
                         "@test.braap"));
  EXPECT_EQ(d.minrpm, 1800);
  EXPECT_EQ(d.lowtorque, -4);
  EXPECT_EQ(d.hightorque, 16);
  ASSERT_EQ(d.bias_count, 3);  // up to the first that is no number
  EXPECT_EQ(d.bias[2], 30.5f);
  ASSERT_EQ(d.scale_count, 2);
  EXPECT_EQ(d.scale[1], 0.98f);
  // This is still the two-stroke's own value, because "firing 2" is not a keyword.
  EXPECT_EQ(d.firing, 1.0f);
  ASSERT_NE(d.table, nullptr);
  EXPECT_STREQ(d.table->name, "@s/t");
  // Missing pipe values take 0.91820717 -0.85 0 15 after the given ones.
  engine_sound_desc p = {};
  // The text gave 2 and 0.5, so just the last three defaults are filled in. The expected taps come
  // from the same function, so this checks which values reach it and not how taps are computed.
  engine_sound_set_pipe(&p, 2, 0.5f, -0.85f, 0, 15);
  for (int t = 0; t < ENGINE_SOUND_TAPS; t++) {
    EXPECT_EQ(d.tap_lags[t], p.tap_lags[t]) << t;
    EXPECT_EQ(d.tap_gains[t], p.tap_gains[t]) << t;
  }
  // Empty lists become one neutral value; an unreadable table keeps the
  // previous one and is no refusal.
  const soundtable *before = d.table;
  console_clear();
  // The description still holds the lists of the first text, so this also shows that a new "bias"
  // line replaces the three old values instead of adding to them.
  ASSERT_TRUE(read_braap(&d, "bias\nscale x\nsoundtable @s/missing\n", "@test2.braap"));
  EXPECT_EQ(d.bias_count, 1);
  EXPECT_EQ(d.bias[0], 0);
  EXPECT_EQ(d.scale_count, 1);
  EXPECT_EQ(d.scale[0], 1);
  EXPECT_EQ(d.table, before);
  EXPECT_EQ(console_line_back(0), "Error reading '@s/missing'");
}

TEST_F(SoundFiles, BraapFaultsAreReadErrors) {
  // A word such as "x" merely ends a list, but nan and inf count as numbers and make the text a
  // fault. The torque check runs on the merged description, so one line can clash with an
  // inherited value. In the last entry both torques fit a float, but their difference of 6e38 does
  // not.
  const char *faults[] = {
      "lowtorque 3\nhightorque 3\n",
      "hightorque -3.5\n",  // equal to the two-stroke's lowtorque it starts from
      "bias 0 nan 5\n",
      "bias inf\n",
      "scale 1 -inf\n",
      "scale NaN\n",
      "minrpm nan\n",
      "minrpm inf\n",
      "lowtorque -inf\n",
      "hightorque nan\n",
      "lowtorque 1e39\n",  // beyond a float
      "lowtorque -3e38\nhightorque 3e38\n",  // their difference is no number
  };
  for (const char *text : faults) {
    engine_sound_desc d = *engine_sound_builtin(ENGINE_SOUND_TWO_STROKE);
    engine_sound_desc before = d;
    console_clear();
    // The valid "minrpm 1200" in front is the trap: a reader that wrote straight into the
    // description would leave 1200 behind, and the byte comparison below would catch it.
    EXPECT_EQ(read_braap(&d, std::string("minrpm 1200\n") + text, "@bad.braap"), 0) << text;
    EXPECT_EQ(memcmp(&d, &before, sizeof d), 0) << text << ": description changed";
    EXPECT_EQ(console_line_back(0), "Error reading '@bad.braap'") << text;
  }
}

TEST_F(SoundFiles, SetupFollowsTheTextureName) {
  write_data("s/ok.raw", s16le({1000, -1000, 500}));
  write_data("s/t", "SOUNDTABLE 1 1\n0\n0\n-1 1 @s/ok.raw\n");
  // This file has a table but no "pipe" line, and the red one has the reverse, so the results show
  // which of the two was used.
  write_data("bikes/base.braap", "minrpm 1234\nsoundtable @s/t\n");
  write_data("bikes/base-red.braap", "minrpm 2345\npipe 3 1 -0.5\n");
  // The texture's name is cut back at its dashes until a file fits: "base-red-stripes" ends at
  // base-red.braap and "base-blue" at base.braap. A name without an extension, without "@" or with
  // ".." finds no file.
  const struct {
    const char *texture;
    float minrpm;  // 1000: a built-in description
    int quiet_pipe;
  } cases[] = {
      {"@bikes/base-red.png", 2345, 0},       {"@bikes/base-red-stripes.png", 2345, 0},
      {"@bikes/base-blue.png", 1234, 1},      {"@bikes/base.png", 1234, 1},
      {"@bikes/other-red.png", 1000, 0},      {"@bikes/base", 1000, 0},
      {"@bikes/../bikes/base.png", 1000, 0},  {"bikes/base.png", 1000, 0},
      {nullptr, 1000, 0},
  };
  for (const auto &c : cases) {
    // One slot serves all the cases, so each setup must fully replace what the case before it left
    // there.
    engine_sound &es = engine_sounds[1];
    engine_sound_setup(&es, "250f", c.texture);
    const char *what = c.texture ? c.texture : "(none)";
    EXPECT_EQ(es.desc.minrpm, c.minrpm) << what;
    // The class decides the firing value whichever file is found, since a ".braap" file cannot set
    // it.
    EXPECT_EQ(es.desc.firing, 0.5f) << what;
    if (c.minrpm == 1234) {
      EXPECT_STREQ(es.desc.table->name, "@s/t") << what;
      EXPECT_EQ(es.osc[0].samples, es.desc.table->cells[0].samples) << what;
    }
    // A file without a "pipe" line has no resonance.
    float gains = 0;
    // Absolute values are summed so that positive and negative gains cannot cancel to 0.
    for (float g : es.desc.tap_gains)
      gains += std::fabs(g);
    EXPECT_EQ(gains == 0, c.quiet_pipe == 1) << what;
  }
}

TEST_F(SoundFiles, ClassDefaultFileAndItsRefusal) {
  write_data("default450f.braap", "minrpm 999\n");
  // Equal torques make this file a fault, which the second half of the test relies on.
  write_data("default125.braap", "lowtorque 2\nhightorque 2\n");
  EXPECT_STREQ(engine_sound_default_name("450f"), "@default450f.braap");
  EXPECT_EQ(engine_sound_default_name("450"), nullptr);
  engine_sound &es = engine_sounds[2];
  // A texture whose own files are missing falls back to the class default.
  engine_sound_setup(&es, "450f", "@bikes/none-blue.png");
  EXPECT_EQ(es.desc.minrpm, 999);
  EXPECT_EQ(es.desc.firing, 0.5f);
  // A refused default leaves the built-in two-stroke whole.
  console_clear();
  engine_sound_setup(&es, "125", nullptr);
  EXPECT_EQ(console_line_back(0), "Error reading '@default125.braap'");
  // The slot held the 450f description with minrpm 999 until now, so equality also shows that
  // nothing of it remains.
  EXPECT_EQ(memcmp(&es.desc, engine_sound_builtin(ENGINE_SOUND_TWO_STROKE), sizeof es.desc), 0);
  // Class "50" has its own built-in, with less torque to reach full load.
  engine_sound_setup(&es, "50", nullptr);
  EXPECT_EQ(memcmp(&es.desc, engine_sound_builtin(ENGINE_SOUND_CLASS_50), sizeof es.desc), 0);
}

// ---------------------------------------------------------------- the built data

class DefaultSounds : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
    // The folders already worked out name another tree. They must be dropped after QZ_HOME changes
    // and before the index is built, or the index would not cover the built data.
    search_folders_free();
    ASSERT_NE(file_index_build(), nullptr);
  }
  void TearDown() override {
    SoundTest::TearDown();
    file_index_free();
  }
};

// The firing value is in firings per turn of the engine: 0.5 at 6000 rpm gives 0.5 * 6000 / 60 =
// 50 per second, the pitch the test looks for.
struct default_case {
  const char *engine_class;
  float firing;
  float rpm;
};

TEST_F(DefaultSounds, EachClassIsHeardFromItsDefaultFile) {
  const default_case cases[] = {
      {"50", 1, 9000}, {"125", 1, 7000}, {"250", 1, 5000}, {"250f", 0.5f, 6000}, {"450f", 0.5f, 5000},
  };
  open_audio(88320);
  for (const default_case &c : cases) {
    // The file is opened directly because setup falls back to a built-in description when it finds
    // none, which would hide a missing file.
    stream *s = engine_sound_open_default(c.engine_class);
    EXPECT_NE(s, nullptr) << c.engine_class;
    stream_close(s);
    console_clear();
    engine_sound &es = engine_sounds[0];
    engine_sound_setup(&es, c.engine_class, nullptr);
    EXPECT_EQ(console_line_back(0), "") << c.engine_class << ": " << console_line_back(0);
    ASSERT_NE(es.desc.table, nullptr);
    EXPECT_EQ(std::string(es.desc.table->name).substr(0, 8), "@sounds/") << c.engine_class;
    EXPECT_GE(es.desc.table->rows, 3) << c.engine_class;
    EXPECT_GE(es.desc.table->columns, 2) << c.engine_class;
    EXPECT_EQ(es.desc.firing, c.firing) << c.engine_class;
    engine_sound_slot_input &in = engine_sound_inputs[0];
    in = {};
    in.present = 1;
    in.rpm = c.rpm;
    // Halfway between the class's own torque limits, so all classes are heard at the same part
    // load.
    in.torque = 0.5f * (es.desc.lowtorque + es.desc.hightorque);
    in.position[2] = -5;
    std::vector<double> left = run_frames(1.5, 0.5);
    double power = 0;
    for (double v : left)
      power += v * v;
    EXPECT_GT(std::sqrt(power / (double)left.size()), 0.03) << c.engine_class << " is too quiet";
    double hz = c.firing * c.rpm / 60;
    // Lags run from a third of the expected period to three times it. For class "50", expected at
    // 150 Hz, that covers 450 down to 50 Hz, so a pitch an octave off is found and then fails the
    // 5 percent check.
    double period = sound_fixture::autocorrelation_period(left, (int)(rate / (3 * hz)), (int)(rate * 3 / hz));
    ASSERT_GT(period, 0) << c.engine_class;
    EXPECT_NEAR(rate / period, hz, 0.05 * hz) << c.engine_class;
  }
  EXPECT_EQ(engine_sound_open_default("500"), nullptr);
  // Class names are matched with their case, so "250F" is not "250f".
  EXPECT_EQ(engine_sound_open_default("250F"), nullptr);
  EXPECT_EQ(engine_sound_open_default(nullptr), nullptr);
}

// RMS of the signal and of its first difference over its RMS (a measure of
// brightness: the share of its energy high in the spectrum).
void loudness_and_brightness(const std::vector<double> &x, double *rms, double *brightness) {
  // Samples 1, -1, 1, -1 give e = 4 and d = 12, so an RMS of 1 and a brightness of about 1.73,
  // while a constant signal gives 0. Scaling the signal changes both sums alike, so brightness
  // does not depend on loudness. Silence gives 0 instead of a division by zero.
  double e = 0, d = 0;
  for (size_t i = 0; i < x.size(); i++) {
    e += x[i] * x[i];
    if (i)
      d += (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
  }
  *rms = std::sqrt(e / (double)x.size());
  *brightness = e > 0 ? std::sqrt(d / e) : 0;
}

TEST_F(DefaultSounds, OpenThrottleIsLouderAndBrighter) {
  open_audio(44100);
  for (const char *engine_class : {"50", "125", "250", "250f", "450f"}) {
    engine_sound &es = engine_sounds[0];
    engine_sound_setup(&es, engine_class, nullptr);
    double rms[2], bright[2];
    // The two passes differ in torque alone, with speed and place fixed, so a difference in sound
    // comes from the load.
    for (int open = 0; open < 2; open++) {
      engine_sound_slot_input &in = engine_sound_inputs[0];
      in = {};
      in.present = 1;
      in.rpm = 6500;
      in.torque = open ? es.desc.hightorque : es.desc.lowtorque;
      in.position[2] = -5;
      loudness_and_brightness(run_frames(1.5, 0.75), &rms[open], &bright[open]);
    }
    EXPECT_GT(rms[1], 1.5 * rms[0]) << engine_class;
    // Being louder is not enough to pass here, since the measure is independent of level: the
    // spectrum itself has to shift upwards.
    EXPECT_GT(bright[1], 1.2 * bright[0]) << engine_class;
  }
}

}  // namespace
