// The frame loop's rules without a window: the frame-time histogram, the
// offline frame step with its cap, "--lock-fps" and "--warp", the online
// scaling toward the server's tic, the terrain upload budget, the view
// choice, the leader's lap of the warp's restart, and the P6 frames of the
// video recording (with a reader that goes away).
#include "game/frame_loop.h"
#include "game/net_hooks.h"
#include "game/race_results.h"

#include "state/game_state.h"
#include "state/setup_records.h"
#include "core/console.h"
#include "core/console_globals.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const double TIC = 1.0 / 128;

TEST(FrameLoop, HistogramBucketsDoubleFromOneTic) {
  struct bucket_case {
    double e;
    int bucket;
  } cases[] = {
      {0, 0},           {TIC * 0.999, 0}, {TIC, 1},        {2 * TIC * 0.999, 1}, {2 * TIC, 2},
      {4 * TIC, 3},     {8 * TIC, 4},     {16 * TIC, 5},   {32 * TIC * 0.999, 5}, {32 * TIC, 6},
      {64 * TIC * 0.999, 6}, {64 * TIC, 7}, {10.0, 7},
  };
  for (const bucket_case &c : cases)
    EXPECT_EQ(frame_histogram_bucket(c.e), c.bucket) << c.e / TIC << " tics";
}

// Tics a step covers, as the loop counts them: while stepped > ticked.
int tics_of(double step) {
  double ticked = 0;
  int n = 0;
  while (step > ticked) {
    ticked += TIC;
    n++;
  }
  return n;
}

TEST(FrameLoop, OfflineStepIsCappedLockedOrWarped) {
  struct step_case {
    const char *what;
    double e;
    float lock_fps;
    int warp;
    double step;
    int tics;
  } cases[] = {
      {"a frame of 0.5 s runs 16 tics, not 64", 0.5, 0, 0, 0.125, 16},
      {"a frame of exactly the cap", 0.125, 0, 0, 0.125, 16},
      {"a short frame steps its own time", 3 * TIC, 0, 0, 3 * TIC, 3},
      {"lock 32 after a long frame: 4 tics", 0.5, 32, 0, 1.0 / 32, 4},
      {"lock 32 after a short frame: 4 tics", 0.001, 32, 0, 1.0 / 32, 4},
      {"lock 128: one tic", 0.3, 128, 0, TIC, 1},
      {"lock wins over warp", 0.3, 64, 1, 1.0 / 64, 2},
      {"warp: 100 tics at once", 0.001, 0, 1, 0.78125, 100},
      {"warp after a long frame", 2.0, 0, 1, 0.78125, 100},
  };
  for (const step_case &c : cases) {
    double step = frame_step_offline(c.e, c.lock_fps, c.warp);
    EXPECT_DOUBLE_EQ(step, c.step) << c.what;
    EXPECT_EQ(tics_of(step), c.tics) << c.what;
  }
}

TEST(FrameLoop, OnlineScalingKeepsOneTicBehindTheServer) {
  struct scale_case {
    const char *what;
    int32_t server, current, drop;
    float factor;
  } cases[] = {
      {"10 tics behind before the drop", 110, 100, 2000, 1 + 3 * 0.0703125f},
      {"2 tics ahead", 98, 100, 2000, (1 - 3.0f / 128 + 1) / 2},
      {"one tic behind is on time", 101, 100, 2000, 1.0f},
      {"far behind before the drop: up to 4", 1000, 100, 2000, 4.0f},
      {"far ahead: down to a half", 0, 1000, 2000, 0.5f},
      {"10 behind after the drop: gently", 110, 100, 50, 1 + 0.125f * (8 * 9 / 128.0f)},
      {"far behind after the drop: at most 1.125", 1000, 100, 50, 1.125f},
      {"ahead after the drop", 98, 100, 50, (1 - 3.0f / 128 + 1) / 2},
  };
  for (const scale_case &c : cases)
    EXPECT_FLOAT_EQ(frame_step_online_scale(c.server, c.current, c.drop), c.factor) << c.what;
}

TEST(FrameLoop, UploadBudgetIsTwoToTheSyncRate) {
  struct budget_case {
    double rate;
    int editor;
    int32_t budget;
  } cases[] = {
      // The power comes from exp(rate ln 2), truncated: at 3 it lands just
      // under 8.
      {0, 0, 1}, {1, 0, 2}, {2, 0, 4}, {3, 0, 7}, {10, 0, 1024}, {0.5, 0, 1}, {2.9, 0, 7}, {0, 1, INT_MAX}, {10, 1, INT_MAX},
  };
  for (const budget_case &c : cases)
    EXPECT_EQ(frame_upload_budget(c.rate, c.editor), c.budget) << c.rate << " " << c.editor;
}

namespace {
// The setup-change report falls due 5 s after the last one on a clock that
// in the game only moves forward. Each report test starts its clock well
// past every report an earlier test made, in whatever order they run.
double later_report_clock() {
  static double clock = 0;
  return clock += 1000;
}
}  // namespace

TEST(FrameLoop, SetupChangeReportEveryFiveSeconds) {
  auto newest = [] {
    return std::string(console_lines.lines[(console_lines.write_index + CONSOLE_LINE_COUNT - 1) % CONSOLE_LINE_COUNT]);
  };
  // The report is spam: shown only while the filter is off ("togglespam").
  int32_t filter = console_spam_filter;
  console_spam_filter = 0;
  setup_watch_snapshot();
  double start = later_report_clock();
  game_clock = start;
  setup_change_report();  // due: nothing changed, nothing said
  int before = console_lines.write_index;
  setup_leveling.value = 33;
  setup_watch_mark_changes();
  game_clock = start + 4.9;
  setup_change_report();
  EXPECT_EQ(console_lines.write_index, before) << "not before 5 s";
  game_clock = start + 5;
  setup_change_report();
  EXPECT_EQ(newest(), "[SPAM] Setup change l---------------------------------------\n");
  // Taken again: the next period has nothing to say.
  before = console_lines.write_index;
  game_clock = start + 10;
  setup_change_report();
  EXPECT_EQ(console_lines.write_index, before);
  setup_leveling.value = 20;
  setup_watch_snapshot();
  game_clock = 0;
  console_spam_filter = filter;
}

namespace {
std::string queued_chat;
int queued_kind = -1;
}  // namespace

TEST(FrameLoop, ConnectedTheSetupChangeReportGoesToTheServer) {
  net_hooks_table saved = net_hooks;
  net_hooks.socket_open = [] { return 1; };
  net_hooks.queue_message = [](int kind, const void *data, int32_t length) {
    queued_kind = kind;
    queued_chat.assign((const char *)data, (size_t)length);
  };
  setup_watch_snapshot();
  game_clock = later_report_clock();
  int before = console_lines.write_index;
  setup_leveling.value = 33;
  setup_watch_mark_changes();
  setup_change_report();
  EXPECT_EQ(queued_kind, 19);
  EXPECT_EQ(queued_chat, "[SPAM] Setup change l---------------------------------------\n");
  EXPECT_EQ(queued_chat.size(), 61u);
  EXPECT_EQ(console_lines.write_index, before) << "sent, not printed";
  net_hooks = saved;
  setup_leveling.value = 20;
  setup_watch_snapshot();
  game_clock = 0;
}

TEST(FrameLoop, ViewChoice) {
  struct view_case {
    const char *what;
    int view, track, bike, local, spy, chosen;
  } cases[] = {
      {"title, no track", VIEW_TITLE, 0, 0, 0, 0, VIEW_TITLE},
      {"title, track loaded, viewed bike", VIEW_TITLE, 1, 1, 0, 0, VIEW_RIDER},
      {"title, track loaded, no bike", VIEW_TITLE, 1, 0, 0, 0, VIEW_TRACKSIDE},
      {"trackside over a local rider", VIEW_TRACKSIDE, 1, 1, 1, 0, VIEW_RIDER},
      {"trackside over a local rider with spy", VIEW_TRACKSIDE, 1, 1, 1, 1, VIEW_TRACKSIDE},
      {"chase over a local rider stays", VIEW_CHASE, 1, 1, 1, 0, VIEW_CHASE},
      {"editor over a local rider stays", VIEW_EDITOR, 1, 1, 1, 0, VIEW_EDITOR},
      {"trackside over a computer rider stays", VIEW_TRACKSIDE, 1, 1, 0, 0, VIEW_TRACKSIDE},
      {"rider camera without a bike", VIEW_RIDER, 1, 0, 0, 0, VIEW_TRACKSIDE},
      {"chase camera without a track", VIEW_CHASE, 0, 0, 0, 0, VIEW_TITLE},
  };
  for (const view_case &c : cases)
    EXPECT_EQ(frame_choose_view(c.view, c.track, c.bike, c.local, c.spy), c.chosen) << c.what;
}

TEST(FrameLoop, LeaderLapOfTheAutomaticRestart) {
  struct lap_case {
    int32_t first, normal, passed, lap;
  } cases[] = {
      {5, 0, 50, 0},   // no lap list
      {5, 10, 0, 0},   {5, 10, 4, 0},  // still on the first lap's list
      {5, 10, 5, 1},   {5, 10, 14, 1}, {5, 10, 15, 2}, {5, 10, 105, 11},
      {0, 3, 0, 1},
  };
  for (const lap_case &c : cases) {
    game_state.first_lap_length = c.first;
    game_state.normal_lap_length = c.normal;
    game_state.running_order[0].passed = c.passed;
    EXPECT_EQ(frame_leader_lap(), c.lap) << c.first << " " << c.normal << " " << c.passed;
  }
  game_state.first_lap_length = game_state.normal_lap_length = 0;
  game_state.running_order[0].passed = 0;
}

TEST(FrameLoop, WarpRestartsOnceTheLeaderIsDoneAndTheResultsAreFinal) {
  game_state.first_lap_length = 5;
  game_state.normal_lap_length = 10;
  game_state.final_lap = 2;
  struct restart_case {
    int32_t passed, final_results, due;
  } cases[] = {{14, 0, 0}, {14, 1, 0}, {15, 0, 0}, {15, 1, 1}, {40, 1, 1}};
  for (const restart_case &c : cases) {
    game_state.running_order[0].passed = c.passed;
    results_final = c.final_results;
    EXPECT_EQ(frame_warp_restart_due(), c.due) << c.passed << " " << c.final_results;
  }
  results_final = 0;
  game_state.first_lap_length = game_state.normal_lap_length = game_state.final_lap = 0;
  game_state.running_order[0].passed = 0;
}

TEST(FrameLoop, VideoFramesArePpmTopRowFirst) {
  // 3 x 2 pixels as read back: the bottom row first.
  const uint8_t rows[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(video_write_frame(f, 3, 2, rows), 1);
  ASSERT_EQ(video_write_frame(f, 3, 2, rows), 1);
  std::string bytes(200, 0);
  rewind(f);
  bytes.resize(fread(&bytes[0], 1, bytes.size(), f));
  fclose(f);
  std::string header = "P6\n3 2\n255\n";
  std::string top(reinterpret_cast<const char *>(rows + 9), 9), bottom(reinterpret_cast<const char *>(rows), 9);
  std::string one = header + top + bottom;
  EXPECT_EQ(bytes, one + one);
}

TEST(FrameLoop, VideoWriteFailsWithEpipeWhenTheReaderIsGone) {
  // The game ignores SIGPIPE so that the write reports the closed pipe.
  void (*old)(int) = signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  FILE *out = fdopen(fds[1], "w");
  ASSERT_NE(out, nullptr);
  std::vector<uint8_t> rows(64 * 64 * 3, 200);
  errno = 0;
  EXPECT_EQ(video_write_frame(out, 64, 64, rows.data()), 0);
  EXPECT_EQ(errno, EPIPE);
  fclose(out);
  signal(SIGPIPE, old);
}

}  // namespace
