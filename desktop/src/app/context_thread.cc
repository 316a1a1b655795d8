#include "app/context_thread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>

#include "base/thread_start.h"

namespace velmora {
namespace {

// Shared by the waiting main thread and the context thread, so neither outlives what it uses.
struct ContextJob {
  EmbeddedFiles files;
  std::optional<AppContext> context;
  std::promise<void> done;
};

[[noreturn]] void fatal(const char* message, const char* reason) {
  std::fprintf(stderr, "%s: %s\n", message, reason);
  std::exit(101);
}

}  // namespace

AppContext build_context_on_thread(EmbeddedFiles files) {
  auto job = std::make_shared<ContextJob>();
  job->files = files;
  std::future<void> done = job->done.get_future();
  std::size_t stack = kContextThreadStack;
#ifdef VELMORA_AUTOMATION
  // A stack no machine can map makes the thread start fail for real.
  if (const char* fault = std::getenv("VELMORA_TEST_FAULT"); fault && std::strcmp(fault, "thread") == 0) {
    stack = std::size_t{1} << 46;
  }
#endif
  // Linux keeps thread names to 15 characters.
  const int rc = start_thread(
      [job] {
        try {
#ifdef VELMORA_AUTOMATION
          if (const char* fault = std::getenv("VELMORA_TEST_FAULT"); fault && std::strcmp(fault, "context") == 0) {
            throw std::runtime_error("test fault");
          }
#endif
          job->context = generated_context(job->files);
        } catch (...) {
          job->context.reset();
        }
        job->done.set_value();
      },
      {stack, "gen-app-context"});
  if (rc != 0) fatal("unable to create thread with 8MiB stack", std::strerror(rc));
  done.wait();
  if (!job->context) {
    std::fputs("creating the generated application context panicked\n", stderr);
    std::exit(101);
  }
  return std::move(*job->context);
}

}  // namespace velmora
