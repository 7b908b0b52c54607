// Start-up of the whole game to its first race frame (goal: under 2 s
// with the default data): the built game runs with "--track rabbithill
// --nosound --record-video" in a user folder of its own, and the time from
// the start of the process to the first P6 header on its standard output
// (the first frame drawn of the race, written once the track has loaded)
// is measured. The game is then sent SIGTERM and left to shut down outside
// the timing. Needs the test's display (Xvfb); skipped without one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A scratch user folder with a windowed 640x480 config, removed at exit.
struct scratch_home {
  char path[64] = "/tmp/torvale-bench-startup-XXXXXX";
  bool made = false;
  scratch_home() {
    if (!mkdtemp(path))
      return;
    std::string dir = std::string(path) + "/Torvale";
    if (mkdir(dir.c_str(), 0700))
      return;
    FILE *f = fopen((dir + "/config").c_str(), "w");
    if (!f)
      return;
    fputs("video_mode=Windowed\nxres=640\nyres=480\n", f);
    fclose(f);
    made = true;
  }
  ~scratch_home() {
    nftw(
        path, [](const char *p, const struct stat *, int, struct FTW *) { return remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
};

// Starts the game with its standard output on a pipe; the child's pid, or
// -1. *out is the pipe's read end.
pid_t start_game(const char *home, int *out) {
  int fds[2];
  if (pipe(fds))
    return -1;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    dup2(fds[1], 1);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0)
      dup2(null, 2);
    close(fds[0]);
    close(fds[1]);
    setenv("XDG_DATA_HOME", home, 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("TORVALE_NO_MESSAGE_BOX", "1", 1);
    unsetenv("QZ_HOME");
    unsetenv("VELK_LOGFILE");
    unsetenv("VELK_LOGFILE_FLAGS");
    execl(TORVALE_EXE, TORVALE_EXE, "--track", "rabbithill", "--nosound", "--record-video", (char *)nullptr);
    _exit(127);
  }
  close(fds[1]);
  *out = fds[0];
  return pid;
}

// Waits up to 60 s for the first bytes of a P6 header on fd; 1 when they
// came.
int wait_first_frame(int fd) {
  char got[3];
  size_t have = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (have < sizeof got) {
    int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0)
      return 0;
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0)
      return 0;
    ssize_t n = read(fd, got + have, sizeof got - have);
    if (n <= 0)
      return 0;
    have += (size_t)n;
  }
  return memcmp(got, "P6\n", 3) == 0;
}

void BM_StartUpToFirstRaceFrame(benchmark::State &state) {
  if (!getenv("DISPLAY")) {
    state.SkipWithError("no display (run under Xvfb)");
    return;
  }
  scratch_home home;
  if (!home.made) {
    state.SkipWithError("no scratch user folder");
    return;
  }
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    int fd = -1;
    pid_t pid = start_game(home.path, &fd);
    if (pid < 0) {
      state.SkipWithError("can't start the game");
      return;
    }
    int ok = wait_first_frame(fd);
    auto t1 = std::chrono::steady_clock::now();
    // The reader goes away (the game stops recording) and the game leaves.
    close(fd);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!ok) {
      state.SkipWithError("no race frame from the game");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
}
BENCHMARK(BM_StartUpToFirstRaceFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
