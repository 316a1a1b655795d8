#include "core/memory.h"

#include <malloc.h>

#include "core/limits.h"

namespace velmora::backend {

void map_large_buffers() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedBufferBytes));
  // Fixing one threshold stops glibc moving the other. A heap keeps free memory at its top
  // up to one mapped buffer, so the replies of a busy read (a 650 KB list each) reuse theirs
  // instead of mapping and faulting it in again for every reply.
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kMappedBufferBytes));
  // Otherwise glibc makes a heap per thread, up to eight a core, and every event loop's
  // thread would keep its own free top.
  mallopt(M_ARENA_MAX, kHeaps);
#endif
}

LargeSendRelease::~LargeSendRelease() {
#ifdef __GLIBC__
  if (m_bytes >= kLargeSendBytes) malloc_trim(0);
#endif
}

}  // namespace velmora::backend
