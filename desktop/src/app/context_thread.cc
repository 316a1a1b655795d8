/*
 * Runs the context build on a thread of its own and blocks the caller until it ends. Both sides
 * hold one ContextJob: the inputs are set before the thread starts, and the result is read after
 * the promise is fulfilled. An empty result stands for a build that threw.
 */
#include "app/context_thread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <optional>

#include "base/thread_start.h"

namespace velmora {
namespace {

// Shared by the waiting main thread and the context thread, so neither outlives what it uses.
struct ContextJob {
  EmbeddedFiles files;
  std::function<void()> before_build;
  std::optional<AppContext> context;
  std::promise<void> done;
};

[[noreturn]] void fatal(const char* message, const char* reason) {
  std::fprintf(stderr, "%s: %s\n", message, reason);
  std::exit(101);
}

}  // namespace

AppContext build_context_on_thread(EmbeddedFiles files, const ContextThreadOverrides& overrides) {
  auto job = std::make_shared<ContextJob>();
  job->files = files;
  job->before_build = overrides.before_build;
  std::future<void> done = job->done.get_future();
  // Linux keeps thread names to 15 characters.
  const int rc = start_thread(
      [job] {
        try {
          if (job->before_build) job->before_build();
          job->context = generated_context(job->files);
        } catch (...) {
          // The exception itself is dropped; the empty context alone tells the waiting thread.
          job->context.reset();
        }
        // Reached after success and failure alike, as the caller would otherwise wait forever.
        job->done.set_value();
      },
      {overrides.stack_size, "gen-app-context"});
  if (rc != 0) fatal("unable to create thread with 8MiB stack", std::strerror(rc));
  done.wait();
  if (!job->context) {
    std::fputs("creating the generated application context panicked\n", stderr);
    std::exit(101);
  }
  return std::move(*job->context);
}

}  // namespace velmora
