#include "app/task_runtime.h"

#include <thread>

namespace velmora {

void spawn_task(std::function<void()> task) {
  std::thread([task = std::move(task)] {
    try {
      task();
    } catch (...) {
      // The task's own catch already answered its caller; one failed task never ends the program.
    }
  }).detach();
}

}  // namespace velmora
