// The shared runtime of command tasks: every task starts at once on a thread of its own, with
// no queue and no limit, so a slow send never delays another. Nothing awaits or cancels a
// task. The runtime holds no state, so it exists from its first use.
#pragma once

#include <functional>

namespace velmora {

// Starts the task detached; whatever it throws is caught and dropped, so `task` must answer
// its own caller before it can fail. 0 once it runs, else the system's error number (the
// task is then dropped unrun).
int spawn_task(std::function<void()> task);

}  // namespace velmora
