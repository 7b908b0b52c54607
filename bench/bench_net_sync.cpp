// Time sync online: the client, paced like the frame loop (wall-clock
// frame steps scaled toward the server's tic, one network step and one
// race tic per tic), races the test race server's automatic race on the
// default track for 20 s over a link of 30 +- 15 ms delay and 10 % loss
// each way. Counter: the largest |estimate - 1 - current_tic| after the
// first 2 s of racing, in tics (the goal is at most 8), and the mean.
#include "core/file_index.h"
#include "core/paths.h"
#include "core/ripemd160.h"
#include "core/text.h"
#include "game/frame_loop.h"
#include "game/net_hooks.h"
#include "game/race_tic.h"
#include "game/track_list.h"
#include "game/track_load.h"
#include "game/world.h"
#include "net/net_client.h"
#include "platform/velk.h"
#include "state/game_state.h"
#include "state/run_options.h"
#include "state/settings.h"
#include "terrain/terrain.h"

#include "bench_race_setup.h"
#include "tests/net/paced_client.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Built only beside the tests, where the race server is made.
#ifdef TORVALE_RACE_SERVER
namespace {

terrain_record sync_terrain;

double wall() { return velk_time_ms() * 0.001; }

// The game data and the default track loaded offline once (its digest is
// what the server offers); 0 when the track is not there.
int sync_setup(char digest[41]) {
  if (!bench_race_setup(&sync_terrain, "sync"))
    return 0;
  int32_t grid[MAX_SLOTS] = {2};
  track_load(grid, 0, 0, 0, 3, 2);
  if (!game_state.track_folder)
    return 0;
  ripemd160_to_hex(game_state.track_hash, digest);
  return 1;
}

// Starts the server with its standard input and output on pipes; its
// port, or 0.
int start_server(const char *digest, pid_t *pid, int *to_server) {
  int in[2], out[2];
  if (pipe(in) < 0 || pipe(out) < 0)
    return 0;
  *pid = fork();
  if (*pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    for (int fd = 3; fd < 1024; fd++)
      close(fd);
    execl(TORVALE_RACE_SERVER, TORVALE_RACE_SERVER, "--auto", "--track", "rabbithill", "--digest", digest, "--delay",
          "30", "--jitter", "15", "--loss", "10", "--seed", "7", (char *)nullptr);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  *to_server = in[1];
  char line[64] = {};
  size_t used = 0;
  double until = wall() + 10;
  while (used < sizeof line - 1 && !strchr(line, '\n') && wall() < until) {
    pollfd p = {out[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0)
      continue;
    ssize_t n = read(out[0], line + used, sizeof line - 1 - used);
    if (n <= 0)
      break;
    used += (size_t)n;
  }
  close(out[0]);
  int port = 0;
  return sscanf(line, "port %d", &port) == 1 ? port : 0;
}

void BM_NetTimeSync(benchmark::State &state) {
  char digest[41];
  if (!sync_setup(digest)) {
    state.SkipWithError("no default track");
    return;
  }
  pid_t pid = -1;
  int to_server = -1;
  int port = start_server(digest, &pid, &to_server);
  if (!port) {
    state.SkipWithError("race_server did not start");
    return;
  }
  net_install_hooks();
  std::string host = "127.0.0.1:" + std::to_string(port);
  double largest = 0, sum = 0;
  int64_t samples = 0;
  for (auto _ : state) {
    connect_host = host.c_str();
    double racing_since = -1;
    paced_client pacing;
    double end = wall() + 60;
    while (wall() < end && (racing_since < 0 || wall() - racing_since < 20)) {
      paced_client_pass(&pacing, [&] {
        if (connection_state == NET_STATE_RACING) {
          if (racing_since < 0)
            racing_since = wall();
          if (wall() - racing_since >= 2) {
            double off = std::fabs((double)server_tic_estimate - 1 - game_state.current_tic);
            largest = off > largest ? off : largest;
            sum += off;
            samples++;
          }
        }
      });
    }
    if (racing_since < 0)
      state.SkipWithError("the race never started");
  }
  net_leave();
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(to_server);
  state.counters["max_offset_tics"] = largest;
  state.counters["mean_offset_tics"] = samples ? sum / (double)samples : 0;
  state.counters["samples"] = (double)samples;
  if (game_state.track_folder)
    track_free();
  track_free_bikes();
  world_destroy();
}

}  // namespace

BENCHMARK(BM_NetTimeSync)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
#endif
