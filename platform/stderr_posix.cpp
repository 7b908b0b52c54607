// Standard error set aside while a noisy system library probes devices.
#include "platform/velk_internal.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

static int saved_stderr = -1;  // the real standard error while set aside

void velk_stderr_silence() {
  if (saved_stderr != -1)
    return;
  fflush(stderr);
  int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0)
    return;
  saved_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_stderr >= 0)
    dup2(null_fd, STDERR_FILENO);
  close(null_fd);
}

void velk_stderr_restore() {
  if (saved_stderr < 0)
    return;
  fflush(stderr);
  dup2(saved_stderr, STDERR_FILENO);
  close(saved_stderr);
  saved_stderr = -1;
}
