// The "edinfo" reader and writer: a round trip byte for byte, the lines it
// ignores, the bad numbers it drops, and a write that cannot finish.
#include "editor_fixture.h"

#include "core/core_fixture.h"
#include "core/startup.h"
#include "core/stream.h"

#include <string>

namespace {

// The text goes through the same edinfo_read as a real file, by way of a memory stream. An ASSERT
// returns from this helper alone, so after a failed open the calling test runs on and fails at its
// own count checks.
void read_text(const std::string &text) {
  stream *s = stream_open_memory(text.data(), text.size());
  ASSERT_NE(s, nullptr);
  edinfo_read(s);
  stream_close(s);
}

editor_gradient *gradient(int i) { return (editor_gradient *)arr_at(&editor_state.gradients, i); }
// The points and the types are parallel arrays: entry i of one belongs to entry i of the other.
// Neither accessor checks its index, so tests assert the count before they read.
profile_point point(int g, int i) { return ((profile_point *)gradient(g)->points.data)[i]; }
int type(int g, int i) { return ((uint8_t *)gradient(g)->types.data)[i]; }

// The file is read back after the stream is closed, so buffered output has reached it. A failure
// comes back as a text in brackets, which no expected edinfo text equals, so one comparison covers
// both the result code and the content.
std::string written() {
  std::string dir = fixture::make_temp_dir(), path = dir + "/edinfo";
  stream *s = stream_open(path.c_str(), "wb");
  if (!s)
    return "(no file)";
  int ok = edinfo_write(s);
  stream_close(s);
  std::string text = fixture::read_file(path);
  fixture::remove_tree(dir);
  return ok ? text : "(write failed)";
}

// The text is already in the writer's form, six decimals and single blanks, or it could not come
// back byte for byte. A value such as 7.333 has no exact float, but its error is below half of the
// sixth decimal, so it prints as 7.333000 again.
const char *const seeded = "add_gradient 10.000000 12.500000 60.000000 12.500000\n"
                           "add_point 0 0.000000 0.000000\n"
                           "add_point 1 12.250000 3.500000\n"
                           "add_point 1 30.000000 -1.750000\n"
                           "add_point 0 50.000000 0.000000\n"
                           "add_gradient -4.500000 100.000000 20.000000 80.125000\n"
                           "add_point 1 0.000000 2.000000\n"
                           "add_point 1 7.333000 4.666000\n"
                           "add_point 1 31.000000 0.062500\n";

}  // namespace

TEST(EditorEdinfo, SeededFileRoundTripsByteForByte) {
  editor_fixture f;
  read_text(seeded);
  ASSERT_EQ(editor_state.gradients.count, 2);
  // The last gradient read becomes the current one.
  EXPECT_EQ(editor_state.current_gradient, 1);
  EXPECT_EQ(gradient(1)->points.count, 3);
  EXPECT_EQ(type(0, 1), GRADIENT_CURVE);
  EXPECT_EQ(written(), seeded);
}

TEST(EditorEdinfo, AProfileAlongTheLongestAxisReadsBack) {
  editor_fixture f;
  // Ends at opposite corners of the limit: the axis is 2^21 sqrt 2 long and
  // its flat profile ends there, past the 2^20 that bounds the ends.
  const char *corner = "add_gradient -1048576.000000 -1048576.000000 1048576.000000 1048576.000000\n"
                       "add_point 0 0.000000 0.000000\n"
                       "add_point 0 2965820.000000 0.000000\n";
  // 2^21 sqrt 2 is about 2965820.8, so a point at 2965820 still lies on the axis. These whole
  // numbers are below 2^24, so a float holds them exactly and the written text can match.
  read_text(corner);
  ASSERT_EQ(editor_state.gradients.count, 1);
  EXPECT_EQ(gradient(0)->points.count, 2);
  EXPECT_EQ(written(), corner);
  // Heights keep their bound, and distances theirs.
  gradient_free_all();
  // 1048577 is 2^20 + 1 as a height and 4194305 is 2^22 + 1 as a distance. Both points are dropped
  // and the one at 0 stays. The list was emptied first so that gradient(0) is the one read here.
  read_text("add_gradient 0 0 10 0\nadd_point 0 0 0\nadd_point 0 5 1048577\nadd_point 0 4194305 0\n");
  EXPECT_EQ(gradient(0)->points.count, 1);
}

TEST(EditorEdinfo, IgnoredLines) {
  editor_fixture f;
  read_text("add_point 1 0 5\n"                 // before any gradient
            "add_gradient 1 2 3\n"              // three numbers
            "add_gradient1 2 3 4 5\n"           // no blank after the keyword
            "  add_gradient\t0 0 10 0 extra\n"  // leading blanks, a tab
            "add_point 2 0 1\n"                 // type 2: Line
            "add_point 1 4 1\n"                 // type 1: Curve
            "add_point1 5 1\n"
            "add_point 1 6\n"
            "# add_point 0 7 1\n"
            "add_point 0 8 2\n");
  ASSERT_EQ(editor_state.gradients.count, 1);
  // The points kept are those at 0, 4 and 8. An unknown type does not drop its point: type 2 is
  // stored as a Line.
  ASSERT_EQ(gradient(0)->points.count, 3);
  EXPECT_EQ(type(0, 0), GRADIENT_LINE);
  EXPECT_EQ(type(0, 1), GRADIENT_CURVE);
  EXPECT_EQ(point(0, 2).distance, 8.0f);
  // The end is still 10, so the word after the fourth number does not spoil the line.
  EXPECT_EQ(gradient(0)->x2, 10.0f);
}

TEST(EditorEdinfo, BadNumbersAreDroppedAndEveryHeightStaysFinite) {
  editor_fixture f;
  read_text("add_gradient 0 0 20 0\n"
            "add_point 1 0 0\n"
            "add_point 1 5 1\n"
            "add_point 1 5 9\n"          // equal distance
            "add_point 1 3 9\n"          // descending
            "add_point 1 nan 2\n"
            "add_point 1 8 nan\n"
            "add_point 1 9 1e30\n"
            "add_point 1 1e30 1\n"
            "add_point 1 10 inf\n"
            "add_point 1 20 0\n"
            "add_gradient 0 nan 20 0\n"  // dropped with its points
            "add_point 1 0 1\n"
            "add_point 1 30 1\n"
            "add_gradient 1e30 0 20 0\n"
            "add_point 1 0 1\n"
            "add_gradient 4 4 4 4\n"  // no axis
            "add_point 1 0 3\n"
            "add_point 1 2 3\n"
            "add_gradient 4 4 4.000001 4\n"
            "add_point 1 0 3\n"
            "add_point 1 1e-7 3\n"
            "add_point 1 2e-7 -3\n");
  ASSERT_EQ(editor_state.gradients.count, 3);
  // The points kept are at 0, 5 and 20. A dropped point does not raise the distance that the next
  // one must pass, or 1e30 would have shut out 20. The point at 30 under the nan gradient would be
  // a fourth here if the bad header were skipped without its points.
  ASSERT_EQ(gradient(0)->points.count, 3);
  EXPECT_EQ(point(0, 1).distance, 5.0f);
  EXPECT_EQ(point(0, 1).height, 1.0f);
  EXPECT_EQ(point(0, 2).distance, 20.0f);
  // A gradient without an axis has valid numbers, so it is kept with both points. It is the height
  // functions that must cope with it.
  EXPECT_EQ(gradient(1)->points.count, 2);
  EXPECT_EQ(editor_state.current_gradient, 2);
  for (int g = 0; g < 3; g++) {
    // The height functions work on the current gradient, so each one is selected in turn.
    editor_state.current_gradient = g;
    for (float x = -10; x <= 40; x += 0.5f)
      for (float z = -10; z <= 10; z += 2.5f) {
        ASSERT_TRUE(std::isfinite(gradient_linear_height(x, z))) << g << " " << x << "," << z;
        ASSERT_TRUE(std::isfinite(gradient_radial_height(x, z))) << g << " " << x << "," << z;
      }
  }
  editor_state.current_gradient = 1;
  // The grid above has no z of 4, so this probes the end itself, where the offset from end 1 is
  // zero as well as the axis.
  EXPECT_EQ(gradient_linear_height(4, 4), 0.0f);  // ends 4, 4 and 4, 4
  // Chords shorter than the slope's span limit count as flat.
  editor_state.current_gradient = 2;
  // The last two points are 1e-7 apart with heights 3 and -3, so a plain rise over run would be
  // about -6e7.
  for (int i = 0; i < 3; i++)
    EXPECT_TRUE(std::isfinite(gradient_slope_at(i)));
  EXPECT_TRUE(std::isfinite(gradient_curve_value(0, 0.5f)));
}

TEST(EditorEdinfo, LongLinesAndEmptyInput) {
  editor_fixture f;
  // An empty text must still give a stream, because read_text asserts that it is not null.
  read_text("");
  EXPECT_EQ(editor_state.gradients.count, 0);
  // The tail of an overlong line has to be passed over up to its newline. Otherwise the add_point
  // after it would not be seen as a line of its own.
  std::string line = "add_gradient 0 0 10 0 " + std::string(3000, 'x') + "\nadd_point 0 0 1\n";
  read_text(line);
  ASSERT_EQ(editor_state.gradients.count, 1);
  EXPECT_EQ(gradient(0)->points.count, 1);
}

TEST(EditorEdinfo, TrackFileIsReadAtStartAndSavedThroughATemporaryFile) {
  fixture::tree dir;
  fixture::write_file(dir.user + "hill/edinfo", seeded);
  editor_fixture f;
  char folder[] = "hill";
  game_state.track_folder = folder;
  // The edinfo file is read by editor_start, so the editor is stopped and started again now that
  // the folder is set.
  editor_free();
  editor_start(f.t);
  EXPECT_EQ(editor_state.gradients.count, 2);
  gradient(0)->x1 = 11.0f;
  ASSERT_EQ(editor_save_edinfo(), 1);
  std::string saved = fixture::read_file(dir.user + "hill/edinfo");
  // The 24 characters end with the first digit of 12.500000, so this checks the changed x1 and the
  // start of the untouched z1.
  EXPECT_EQ(saved.substr(0, 24), "add_gradient 11.000000 1");
  EXPECT_FALSE(fixture::exists(dir.user + "hill/edinfo.tmp"));
  // A folder at the temporary name blocks the write: failure, old file kept.
  fixture::make_dirs(dir.user + "hill/edinfo.tmp");
  // The new value makes the text differ from the saved one, so a write that reached the old file
  // would show in the comparison below.
  gradient(0)->x1 = 99.0f;
  EXPECT_EQ(editor_save_edinfo(), 0);
  EXPECT_EQ(fixture::read_file(dir.user + "hill/edinfo"), saved);
  // The pointer refers to a local array that goes before the fixture does, so it is cleared first.
  game_state.track_folder = nullptr;
  files_shutdown();
}
