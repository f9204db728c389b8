#pragma once

// Another program that holds LPT1: a child that claims it, says so, and keeps it
// until it is killed. Returns its pid, or -1 when it could not take the port.

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ports.h"

namespace support {

inline pid_t holdPortInAnotherProcess() {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t holder = fork();
  if (holder == 0) {
    close(ready[0]);
    platform::PrinterPortLock lock;
    const char held = lock.claim("LPT1") == platform::PortClaim::Held;
    if (write(ready[1], &held, 1) != 1) _exit(2);
    for (;;) pause();
  }
  close(ready[1]);
  char held = 0;
  const bool answered = read(ready[0], &held, 1) == 1;
  close(ready[0]);
  if (answered && held) return holder;
  if (holder > 0) {
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
  }
  return -1;
}

}  // namespace support
