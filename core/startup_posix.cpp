// The system side of process tuning on Linux. There is no working-set
// limit to request here; the priority is the process's nice value.
#include "core/startup.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/sysinfo.h>

uint64_t startup_physical_memory() {
  struct sysinfo info;
  if (sysinfo(&info) != 0)
    return 0;
  return (uint64_t)info.totalram * (info.mem_unit ? info.mem_unit : 1);
}

// -10 is well above normal and well short of what starves the desktop;
// lowering the nice value needs the privilege to do so, so without it
// this fails and the game runs on at normal priority.
int startup_raise_priority() { return setpriority(PRIO_PROCESS, 0, -10) == 0; }

static volatile sig_atomic_t quit_signal;

static void on_quit_signal(int) { quit_signal = 1; }

void startup_catch_signals() {
  struct sigaction action = {};
  action.sa_handler = on_quit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A reader that closes the video pipe must not kill the game before its
  // shutdown: the write fails with EPIPE instead.
  signal(SIGPIPE, SIG_IGN);
}

int startup_quit_signalled() { return quit_signal; }
