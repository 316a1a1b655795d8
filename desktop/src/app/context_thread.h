// The context thread: generated_context() runs once on a named thread with an 8 MiB stack
// while the main thread waits for it.
#pragma once

#include "context/app_context.h"

namespace velmora {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// The context, or the end of the process with exit code 101: "unable to create thread with
// 8MiB stack: <reason>" when the thread cannot start, a fixed line when it fails.
AppContext build_context_on_thread(EmbeddedFiles files);

}  // namespace velmora
