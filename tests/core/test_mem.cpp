// Allocation tracking (QZ_CHECK_ALLOC), its reports, and the out-of-memory
// exit.
#include "core/app.h"
#include "core/mem.h"
#include "platform/velk_audio.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Huge requests must come back as null under AddressSanitizer too, as they
// do from the system allocator.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

// Builds the line a leak report is expected to print for one block: its address as %p writes it, a
// colon, then its serial, so serial 2 ends the line with ":2".
static std::string pointer_line(void *p, int serial) {
  char buf[64];
  snprintf(buf, sizeof buf, "%p:%d\n", p, serial);
  return buf;
}

TEST(Mem, SwitchIsReadFromTheEnvironmentOnce) {
  struct {
    const char *value;  // null: unset
    int on;
  } cases[] = {{nullptr, 0}, {"0", 0}, {"-3", 0}, {"abc", 0}, {"1", 1}, {"17", 1}, {" 2x", 1}};
  for (auto &c : cases) {
    // The switch is decided once per process: each case in a child.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (c.value)
        setenv("QZ_CHECK_ALLOC", c.value, 1);
      else
        unsetenv("QZ_CHECK_ALLOC");
      // The first call fixes the answer, so the variable is then flipped to its opposite and asked
      // again. The exit code carries the result: 0 or 1 when both answers agree, 9 when the second
      // call read the environment anew. _exit keeps the child from running the parent's exit
      // handlers or flushing its copied buffers.
      int first = mem_tracking();
      setenv("QZ_CHECK_ALLOC", first ? "0" : "1", 1);
      _exit(first == mem_tracking() ? first : 9);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.on) << (c.value ? c.value : "(unset)");
  }
}

// Serials count from 0 in order of allocation: a gets 0, b 1, c 2. Freeing b leaves a gap and does
// not renumber c. The exact numbers need a process in which nothing was tracked earlier.
TEST(Mem, ReportListsLiveBlocksOldestFirstWithSerials) {
  setenv("QZ_CHECK_ALLOC", "1", 1);
  void *a = mem_alloc(10), *b = mem_alloc(20), *c = mem_calloc(3, 4);
  ASSERT_TRUE(mem_tracking());
  mem_free(b);
  testing::internal::CaptureStderr();
  mem_report_leaks();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), pointer_line(a, 0) + pointer_line(c, 2));
  mem_free(a);
  mem_free(c);
  testing::internal::CaptureStderr();
  mem_report_leaks();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The block comes from plain malloc, so the table has no entry for it. The one expected line also
// shows that freeing null prints nothing. Since mem_free leaves the block alone, reading it and
// calling free afterwards are valid.
TEST(Mem, UnrecordedFreeIsReportedAndTheBlockKept) {
  setenv("QZ_CHECK_ALLOC", "1", 1);
  char *stranger = (char *)malloc(16);
  snprintf(stranger, 16, "still here");
  testing::internal::CaptureStderr();
  mem_free(stranger);
  mem_free(nullptr);
  char expected[64];
  snprintf(expected, sizeof expected, "Allocation not found for %p!\n", (void *)stranger);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
  EXPECT_STREQ(stranger, "still here");
  free(stranger);
}

TEST(Mem, ReallocKeepsOneEntryWithANewSerial) {
  setenv("QZ_CHECK_ALLOC", "1", 1);
  char *p = (char *)mem_alloc(8);
  memcpy(p, "abcdefg", 8);
  // The first allocation took serial 0 and the resize takes 1, while the count stays at one entry.
  p = (char *)mem_realloc(p, 1 << 20);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "abcdefg");
  EXPECT_EQ(mem_tracked_count(), 1);
  testing::internal::CaptureStderr();
  mem_report_leaks();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), pointer_line(p, 1));
  // A failed resize leaves the old block recorded and live.
  EXPECT_EQ(mem_realloc(p, SIZE_MAX / 2), nullptr);
  EXPECT_EQ(mem_tracked_count(), 1);
  mem_free(p);
  EXPECT_EQ(mem_tracked_count(), 0);
}

TEST(Mem, FullTableSwitchesTrackingOffOnce) {
  setenv("QZ_CHECK_ALLOC", "1", 1);
  const int table = 1048576;
  std::vector<void *> blocks;
  blocks.reserve(table + 2);
  for (int i = 0; i < table; i++)
    blocks.push_back(mem_alloc(1));
  EXPECT_EQ(mem_tracked_count(), table);
  testing::internal::CaptureStderr();
  // The table is full here. The first extra block prints the message and ends tracking, the second
  // passes silently, and neither raises the count.
  blocks.push_back(mem_alloc(1));
  blocks.push_back(mem_alloc(1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Too many allocations to check!\n");
  EXPECT_FALSE(mem_tracking());
  EXPECT_EQ(mem_tracked_count(), table);
  // Untracked now: frees go straight to the system, without messages.
  testing::internal::CaptureStderr();
  for (void *b : blocks)
    mem_free(b);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// With a 64-bit size_t, SIZE_MAX / 2 + 1 is 2^63, and doubling it wraps to 0. In the calloc case
// (2^61 + 1) * 8 wraps to 8, which malloc would gladly grant.
TEST(Mem, SizesThatOverflowAreRefused) {
  size_t out;
  EXPECT_TRUE(mem_size_mul(1u << 20, 1u << 20, &out));
  EXPECT_EQ(out, (size_t)1 << 40);
  EXPECT_FALSE(mem_size_mul(SIZE_MAX / 2 + 1, 2, &out));
  EXPECT_FALSE(mem_size_add(SIZE_MAX, 1, &out));
  // A count x size that wraps to a small number must not give a small block.
  EXPECT_EQ(mem_calloc(SIZE_MAX / 8 + 2, 8), nullptr);
}

TEST(Mem, KeptAudioIsClosedOnce) {
  velk_audio *audio = velk_audio_open_readback(nullptr, 88320, 690);
  ASSERT_NE(audio, nullptr);
  app_set_audio(audio);
  EXPECT_STREQ(velk_audio_driver_name(), "readback");
  app_close_audio();
  EXPECT_EQ(velk_audio_driver_name(), nullptr);
  EXPECT_EQ(app_audio(), nullptr);
  // The kept pointer is already null, so a second close must do nothing.
  app_close_audio();
}

TEST(MemDeathTest, OutOfMemoryShowsTheMessageAndExits) {
  velk_audio *audio = velk_audio_open_readback(nullptr, 88320, 690);
  ASSERT_NE(audio, nullptr);
  app_set_audio(audio);
  // EXPECT_EXIT runs its statement in a child process, so the exit there leaves this process's
  // audio open for the next check and for the close at the end.
  EXPECT_EXIT(mem_alloc_or_die(SIZE_MAX / 2), testing::ExitedWithCode(1), "Error: Out of virtual memory");
  EXPECT_EXIT(fatal_out_of_memory(), testing::ExitedWithCode(1), "Out of virtual memory");
  app_close_audio();
}
