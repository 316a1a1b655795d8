// How the backend gives memory back to the system after large sends.
//
// glibc keeps a large buffer in a mapping of its own only above a threshold, and raises that
// threshold (up to 32 MiB) as soon as the first such buffer is freed; after that, the buffers
// of every large send (its captured body, the records made of it, the reply's text) come from
// the worker threads' heaps and stay there when freed, tens of megabytes a thread. Fixed
// thresholds (kMappedBufferBytes, core/limits.h) keep every buffer that large in a mapping of
// its own, returned the moment it is freed, and let each heap keep at most as much free at
// its top; the threads share a few heaps (kHeaps) instead of one each; when a large send
// ends, the free pieces it left inside the heaps go back as well.
#pragma once

#include <cstddef>

namespace velmora::backend {

// Fixes the allocator's thresholds; once, before the server's threads start.
void map_large_buffers();

// Counts the bytes an action handles; when it ends having handled kLargeSendBytes or more,
// every heap's free memory goes back to the system. Declared first in the action, so it
// ends after everything the action made.
class LargeSendRelease {
 public:
  LargeSendRelease() = default;
  ~LargeSendRelease();
  LargeSendRelease(const LargeSendRelease&) = delete;
  LargeSendRelease& operator=(const LargeSendRelease&) = delete;

  void count(std::size_t bytes) { m_bytes += bytes; }

 private:
  std::size_t m_bytes = 0;
};

}  // namespace velmora::backend
