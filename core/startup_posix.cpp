// The system side of process tuning on Linux. There is no working-set
// limit to request here; the priority is the process's nice value.
#include "core/startup.h"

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
