// The context thread: generated_context() runs once on a thread named "gen-app-context" with
// a stack of kContextThreadStack (8 MiB) while the main thread waits for it.
#pragma once

#include <cstddef>
#include <functional>

#include "context/app_context.h"
#include "limits/limits.h"

namespace velmora {

// What only the test-only automation program changes; the shipped program keeps the defaults.
struct ContextThreadOverrides {
  std::size_t stack_size = kContextThreadStack;
  std::function<void()> before_build;  // runs on the context thread first; what it throws fails the build
};

// The context, or the end of the process with exit code 101: "unable to create thread with
// 8MiB stack: <reason>" when the thread cannot start, a fixed line when it fails.
AppContext build_context_on_thread(EmbeddedFiles files, const ContextThreadOverrides& overrides = {});

}  // namespace velmora
