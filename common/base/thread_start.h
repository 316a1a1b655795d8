// start_thread: the one way the programs start a thread of their own.
//
// The thread is detached: nothing keeps a handle or joins it, so a caller that must wait for
// the body's result arranges that itself. Whatever the body throws is caught and dropped,
// so a thread never takes the program down; bodies answer their own callers first. Any thread.
#pragma once

#include <cstddef>
#include <functional>

namespace velmora {

struct ThreadSpec {
  std::size_t stack_size = 0;  // 0: the system's default
  const char* name = nullptr;  // shown by the system's tools; at most 15 characters on Linux
};

// 0 once the thread runs `body`, else the system's error number (`body` is then dropped unrun).
int start_thread(std::function<void()> body, ThreadSpec spec = {});

}  // namespace velmora
