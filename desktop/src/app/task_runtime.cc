/*
 * Forwards the task to start_thread and returns its result code unchanged.
 */
#include "app/task_runtime.h"

#include "base/thread_start.h"

namespace velmora {

int spawn_task(std::function<void()> task) { return start_thread(std::move(task)); }

}  // namespace velmora
