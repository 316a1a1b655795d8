// A watchdog for work that hostile input could make slow: the work runs in a child process,
// which is killed at the bound, so a slow case fails at the bound instead of holding the test
// run. Header-only; call it from a test's own thread.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace velmora::backend::testing {

// Whether `work` returns within `bound`, having called no _exit of its own with a status
// other than 0.
template <class Work>
bool ends_within(std::chrono::seconds bound, Work work) {
  pid_t child = fork();
  if (child == 0) {
    work();
    _exit(0);
  }
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return false;
}

}  // namespace velmora::backend::testing
