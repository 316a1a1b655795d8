// start_detached_thread: runs `body` on a new unnamed, detached thread with a 2 MiB stack.
//
// Nothing keeps a handle or waits for it. `body` must catch everything itself.
#pragma once

#include <cstddef>
#include <functional>

namespace velmora::agent {

inline constexpr std::size_t kAgentThreadStack = 2 * 1024 * 1024;

// 0 when the thread started, else the system error code (body is then dropped unrun).
int start_detached_thread(std::function<void()> body);

}  // namespace velmora::agent
