// The window and its OpenGL context under Xvfb, and the full-screen mode
// choice rule.
#include "platform/velk.h"
#include "window_fixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

// Checks how display modes are chosen and listed, then opens real windows to check their OpenGL
// context, events, sizes and failing swaps. A frame test creates a window, begins a frame, draws
// in it or spoils it, and judges the result of the swap before destroying the window. The options
// are process state: a changed VELK_OPTIONS is followed by velk_options_reset, and it goes on
// affecting later windows until it is changed and reset again. Mode lists passed in or returned
// end with an entry of zeros.
TEST(Modes, SmallestModeAtLeastTheRequest) {
  const velk_display_mode modes[] = {{1280, 720, 32}, {1024, 768, 32}, {1280, 1024, 32}, {0, 0, 0}};
  // The sums in the rows are width plus height, the measure by which the smallest fitting mode
  // wins: 1024 + 768 is 1792. A request of 0x0 takes the desktop size, although every mode would
  // be large enough.
  struct { int w, h, ew, eh; } cases[] = {
      {1000, 700, 1024, 768},   // 1792 beats 2000 and 2304
      {1100, 700, 1280, 720},   // only the wide ones are wide enough
      {1280, 1000, 1280, 1024},
      {2000, 2000, 1920, 1080}, // nothing fits: the desktop size
      {0, 0, 1920, 1080},
  };
  for (auto &c : cases) {
    int w, h;
    velk_choose_mode(modes, 1920, 1080, c.w, c.h, &w, &h);
    EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
  }
  // Ties go to the earlier entry.
  const velk_display_mode ties[] = {{1200, 800, 32}, {1000, 1000, 32}, {0, 0, 0}};
  // Both modes hold 900x700 and both add up to 2000, so only their order decides.
  int w, h;
  velk_choose_mode(ties, 640, 480, 900, 700, &w, &h);
  EXPECT_EQ(w, 1200);
}

TEST(Modes, ListedMeansAnEarlierEntryOfTheSameSizeAndDepth) {
  const velk_display_mode list[] = {{800, 600, 32}, {800, 600, 16}, {640, 480, 32},
                                    {800, 600, 32}, {600, 800, 32}, {640, 480, 32}};
  // Entry 3 repeats entry 0 and entry 5 repeats entry 2. Entry 0 gives 0 because its twin comes
  // later, entry 1 differs in depth, and entry 4 has its sides exchanged.
  const int want[] = {0, 0, 0, 1, 0, 1};
  for (int i = 0; i < 6; i++)
    EXPECT_EQ(velk_mode_listed(list, i), want[i]) << i;
}

TEST(Modes, ListEndsWithZeroAndHasNoRepeats) {
  const velk_display_mode *m = velk_display_modes();
  ASSERT_NE(m, nullptr);
  int n = 0;
  // Each entry is compared with those before it, and n ends as the number of modes without the
  // closing zero entry.
  for (; m[n].width; n++)
    for (int j = 0; j < n; j++)
      EXPECT_FALSE(m[j].width == m[n].width && m[j].height == m[n].height && m[j].depth == m[n].depth);
  EXPECT_GE(n, 1);  // Xvfb's one mode at least
}

// The GL functions are looked up by name at run time and cast to these types. The compiler cannot
// check such a cast, so the parameters must agree with GL's own.
typedef const unsigned char *(*get_string_fn)(unsigned);
typedef void (*clear_color_fn)(float, float, float, float);
typedef void (*clear_fn)(unsigned);
typedef void (*read_pixels_fn)(int, int, int, int, unsigned, unsigned, void *);
typedef void (*get_integer_fn)(unsigned, int *);

struct context_case {
  const char *options;
  const char *version_prefix;  // what GL_VERSION must start with
  int min_major, min_minor;
  // GL_CONTEXT_PROFILE_MASK: 1 core, 2 compatibility; 0 not checked (ES).
  // "3.1 core" must be core too, though profiles begin at 3.2.
  int profile_mask;
};

// Picks the name by position, so the array must keep the order of the Values list below, and a new
// case needs a name here too. GoogleTest wants these names unique and without spaces.
static std::string context_name(const ::testing::TestParamInfo<context_case> &info) {
  static const char *const names[] = {"Core31", "ES30", "Core45", "Compat45"};
  return names[info.index];
}

class GLWindow : public ::testing::TestWithParam<context_case> {};

TEST_P(GLWindow, OpensAtSizeAndDrawsFrames) {
  const context_case &c = GetParam();
  setenv("VELK_OPTIONS", c.options, 1);
  velk_options_reset();
  // This is the program's own request. The options of a case can replace its version and profile,
  // and the case with empty options shows the request by itself.
  velk_set_gl_version(3, 1, VELK_GL_CORE);
  velk_context *ctx = velk_create_gl_window("Torvale test", 320, 240, 32, 0, 24, 0, 0);
  ASSERT_NE(ctx, nullptr) << velk_last_error();
  auto get_string = (get_string_fn)velk_get_proc(ctx, "glGetString");
  ASSERT_NE(get_string, nullptr);
  const char *version = (const char *)get_string(0x1F02);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(strncmp(version, c.version_prefix, strlen(c.version_prefix)), 0) << version;
  int major = 0, minor = 0;
  // The number follows the prefix: in "OpenGL ES 3.2" the scan starts at the 3.
  const char *digits = version + strlen(c.version_prefix);
  ASSERT_EQ(sscanf(digits, "%d.%d", &major, &minor), 2) << version;
  // A driver may give a newer version than was asked for. As one number, 4.6 becomes 46 and
  // satisfies 4.5, which is 45.
  EXPECT_GE(major * 10 + minor, c.min_major * 10 + c.min_minor) << version;
  if (c.profile_mask) {
    auto get_integer = (get_integer_fn)velk_get_proc(ctx, "glGetIntegerv");
    ASSERT_NE(get_integer, nullptr);
    // Starting at -1 makes a call that writes nothing fail the comparison.
    int mask = -1;
    get_integer(0x9126, &mask);  // GL_CONTEXT_PROFILE_MASK
    EXPECT_EQ(mask, c.profile_mask) << version;
  }

  velk_frame_info *frame = first_frame(ctx);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width, 320);
  EXPECT_EQ(frame->height, 240);
  // A GL window hands out no pixel memory; drawing goes through the context.
  EXPECT_EQ(frame->pixels, nullptr);
  auto clear_color = (clear_color_fn)velk_get_proc(ctx, "glClearColor");
  auto clear = (clear_fn)velk_get_proc(ctx, "glClear");
  auto read_pixels = (read_pixels_fn)velk_get_proc(ctx, "glReadPixels");
  clear_color(1.0f, 0.5f, 0.0f, 1.0f);
  clear(0x4000);
  // The pixel is read before the swap, because the back buffer's contents are undefined after it.
  unsigned char px[4] = {0, 0, 0, 0};
  read_pixels(10, 10, 1, 1, 0x1908, 0x1401, px);  // GL_RGBA, GL_UNSIGNED_BYTE
  EXPECT_EQ(px[0], 255);
  // 0.5 of 255 is 127.5, which may be rounded either way.
  EXPECT_NEAR(px[1], 128, 1);
  EXPECT_EQ(px[2], 0);
  EXPECT_NE(velk_swap(ctx), 0);
  // A second frame after the swap: the frame mutex was released.
  ASSERT_NE(velk_begin_frame(ctx), nullptr);
  EXPECT_NE(velk_swap(ctx), 0);
  velk_destroy_gl_window(ctx);
}

INSTANTIATE_TEST_SUITE_P(Contexts, GLWindow,
                         ::testing::Values(context_case{"", "", 3, 1, 1},
                                           context_case{"[gles:yes][glmajor:3][glminor:0]", "OpenGL ES ", 3, 0, 0},
                                           context_case{"[glmajor:4][glminor:5]", "", 4, 5, 1},
                                           context_case{"[glmajor:4][glminor:5][glcore:no]", "", 4, 5, 2}),
                         context_name);

TEST(Window, CloseEventArrivesAndDoesNotCloseTheWindow) {
  velk_context *ctx = velk_create_gl_window("close", 200, 150, 32, 0, 24, 0, 0);
  ASSERT_NE(ctx, nullptr);
  uint32_t code;
  int pressed;
  // Empties the queue of what opening the window caused, so that a close seen later comes from the
  // signal.
  while (velk_next_event(ctx, &code, &pressed)) {
  }
  // What SIGTERM and the close box both give.
  raise(SIGTERM);
  int got = 0;
  // The close may take a while to arrive, so the queue is polled up to 100 times with a short
  // sleep after each empty-handed round.
  for (int i = 0; i < 100 && !got; i++) {
    while (velk_next_event(ctx, &code, &pressed))
      if (code == VELK_CLOSE && pressed)
        got = 1;
    if (!got)
      velk_sleep(0, 10000);
  }
  EXPECT_TRUE(got);
  EXPECT_NE(velk_begin_frame(ctx), nullptr);
  velk_swap(ctx);
  velk_destroy_gl_window(ctx);
}

TEST(Window, EventsPostedFromDevicesComeBackInOrder) {
  velk_context *ctx = velk_create_window("ring", 100, 100, 32);
  ASSERT_NE(ctx, nullptr);
  uint32_t code;
  int pressed;
  while (velk_next_event(ctx, &code, &pressed)) {
  }
  // The stamps are posted out of order, 100 before 99, and reading must go by stamp rather than by
  // posting.
  velk_event_post(ctx, 0x10001, 1, 100, 0);
  velk_event_post(ctx, 0x10002, 1, 99, 0);
  int32_t s, u;
  // The limit lies just before 99 seconds, so neither event is due and both must stay queued.
  EXPECT_FALSE(velk_next_event_before(ctx, &code, &pressed, 98, 999000));
  ASSERT_TRUE(velk_next_event_timed(ctx, &code, &pressed, &s, &u));
  EXPECT_EQ(code, 0x10002u);
  EXPECT_EQ(s, 99);
  // The limit equals the stamp of the remaining event, so an event exactly at the limit counts as
  // due.
  ASSERT_TRUE(velk_next_event_before(ctx, &code, &pressed, 100, 0));
  EXPECT_EQ(code, 0x10001u);
  velk_close_window(ctx);
}

TEST(Window, WindowedZeroByZeroTakesTheDesktopSize) {
  velk_context *ctx = velk_create_window("desk", 0, 0, 32);
  ASSERT_NE(ctx, nullptr);
  const velk_display_mode *m = velk_display_modes();
  int w, h;
  velk_window_size(ctx, &w, &h);
  // The first entry of the mode list stands for the desktop size here.
  EXPECT_EQ(w, m[0].width);
  EXPECT_EQ(h, m[0].height);
  velk_close_window(ctx);
}

TEST(GLRequest, RequestsAreHeldToOneDigitEach) {
  // Each part is clamped separately, major to 1 to 9 and minor to 0 to 9: 3.10 becomes 3.9 and 0.5
  // becomes 1.5. The lowest int is written as a subtraction because 2147483648 does not fit an
  // int.
  struct { int major, minor, want_major, want_minor; } cases[] = {
      {3, 1, 3, 1},   {4, 6, 4, 6},   {1, 0, 1, 0},   {9, 9, 9, 9},
      {10, 0, 9, 0},  {0, 5, 1, 5},   {3, 10, 3, 9},  {3, -1, 3, 0},
      {2147483647, 2147483647, 9, 9}, {-2147483647 - 1, -2147483647 - 1, 1, 0},
  };
  for (auto &c : cases) {
    int major = c.major, minor = c.minor;
    velk_clamp_gl_version(&major, &minor);
    EXPECT_EQ(major, c.want_major) << c.major << "." << c.minor;
    EXPECT_EQ(minor, c.want_minor) << c.major << "." << c.minor;
  }
}

// Garbage version options: no overflow (the sanitizer tree traps it), a
// logged clamp, and a failure whose last error names SDL's reason rather
// than only the step, or "Unknown".
TEST(GLRequest, GarbageOptionsFailWithTheCause) {
  char dir[] = "/tmp/torvale-glver-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string log_path = std::string(dir) + "/log.txt";
  setenv("VELK_LOGFILE", log_path.c_str(), 1);
  velk_log_restart();
  // Reading the options already holds the first number at 2147483647, which is why the log line
  // expected below shows that value twice.
  setenv("VELK_OPTIONS", "[glmajor:99999999999][glminor:2147483647]", 1);
  velk_options_reset();
  velk_set_gl_version(3, 1, VELK_GL_CORE);
  velk_context *ctx = velk_create_gl_window("Torvale test", 320, 240, 32, 0, 24, 0, 0);
  EXPECT_EQ(ctx, nullptr);
  // With the failure expected here this passes null, so destroying must accept it.
  velk_destroy_gl_window(ctx);
  const std::string step = "Couldn't create OpenGL context with attributes: ";
  std::string error = velk_last_error();
  EXPECT_EQ(error.rfind(step, 0), 0u) << error;
  // Text beyond the step's own words means that a cause follows them.
  EXPECT_GT(error.size(), step.size()) << error;
  velk_log_close();
  std::ifstream f(log_path);
  std::stringstream text;
  text << f.rdbuf();
  EXPECT_NE(text.str().find("OpenGL version 2147483647.2147483647 out of range: asking for 9.9\n"), std::string::npos)
      << text.str();
  EXPECT_NE(text.str().find("Error: " + error + "\n"), std::string::npos) << text.str();
  // rmdir removes only an empty directory, so the log file has to go first.
  remove(log_path.c_str());
  rmdir(dir);
  // Later windows of this process ask for what they choose again.
  unsetenv("VELK_OPTIONS");
  velk_options_reset();
}

// A frame that cannot be presented must fail its swap, or the frame loop
// never leaves. Each case spoils a held frame in one way.
struct swap_case {
  const char *name;
  void (*spoil)(SDL_Window *own, SDL_Window *other, SDL_GLContext other_gl);
  int window_survives;
};

static const swap_case swap_cases[] = {
    {"no context current", [](SDL_Window *own, SDL_Window *, SDL_GLContext) { SDL_GL_MakeCurrent(own, nullptr); }, 1},
    {"another window's context current",
     [](SDL_Window *, SDL_Window *other, SDL_GLContext other_gl) { SDL_GL_MakeCurrent(other, other_gl); }, 1},
    {"window destroyed", [](SDL_Window *own, SDL_Window *, SDL_GLContext) { SDL_DestroyWindow(own); }, 0},
};

TEST(Swap, FailsWhenTheFrameCannotBePresented) {
  for (const swap_case &c : swap_cases) {
    SCOPED_TRACE(c.name);
    velk_context *ctx = velk_create_gl_window("swap", 160, 120, 32, 0, 24, 0, 0);
    ASSERT_NE(ctx, nullptr) << velk_last_error();
    SDL_Window *window = (SDL_Window *)velk_window_handle(ctx);
    // Creating a GL window leaves its context current, so each context is picked up right after
    // its window is made, before the next creation replaces it.
    SDL_GLContext own = SDL_GL_GetCurrentContext();
    velk_context *other = velk_create_gl_window("other", 160, 120, 32, 0, 24, 0, 0);
    ASSERT_NE(other, nullptr) << velk_last_error();
    SDL_GLContext other_gl = SDL_GL_GetCurrentContext();
    // The second window took over as current, so the first one's context must return before a
    // frame can succeed.
    SDL_GL_MakeCurrent(window, own);
    ASSERT_NE(first_frame(ctx), nullptr);
    EXPECT_NE(velk_swap(ctx), 0);  // a sound frame first
    // The frame has to be held before it is spoiled, since the test is about the swap and not
    // about beginning a frame.
    ASSERT_NE(velk_begin_frame(ctx), nullptr);
    c.spoil(window, (SDL_Window *)velk_window_handle(other), other_gl);
    EXPECT_EQ(velk_swap(ctx), 0);
    if (c.window_survives) {
      // The failed swap released the frame: with the context current
      // again the next frame goes through.
      SDL_GL_MakeCurrent(window, own);
      ASSERT_NE(velk_begin_frame(ctx), nullptr);
      EXPECT_NE(velk_swap(ctx), 0);
    } else {
      // Once its window is gone, the velk context gives a null handle and refuses new frames, yet
      // it must still be destroyed below.
      EXPECT_EQ(velk_window_handle(ctx), nullptr);
      EXPECT_EQ(velk_begin_frame(ctx), nullptr);
    }
    velk_destroy_gl_window(other);
    velk_destroy_gl_window(ctx);
  }
}
