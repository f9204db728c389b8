#pragma once

// Runs a check in a child process that may take at most a few seconds: a call that
// waits forever (on a FIFO, say) fails the check instead of hanging the tests.

#include <sys/wait.h>
#include <unistd.h>

// True when `check` returned true within `seconds`.
template <typename Check>
bool trueWithoutWaiting(Check check, unsigned seconds = 5) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(seconds);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
