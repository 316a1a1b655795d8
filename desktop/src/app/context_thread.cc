#include "app/context_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace velmora {
namespace {

struct ContextJob {
  EmbeddedFiles files;
  std::optional<AppContext> context;
};

void* make_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  // Linux keeps thread names to 15 characters.
  pthread_setname_np(pthread_self(), "gen-app-context");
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
  return nullptr;
}

[[noreturn]] void fatal(const char* message, const char* reason) {
  std::fprintf(stderr, "%s: %s\n", message, reason);
  std::exit(101);
}

}  // namespace

AppContext build_context_on_thread(EmbeddedFiles files) {
  ContextJob job{files, std::nullopt};
  std::size_t stack = kContextThreadStack;
#ifdef VELMORA_AUTOMATION
  // A stack no machine can map makes the thread start fail for real.
  if (const char* fault = std::getenv("VELMORA_TEST_FAULT"); fault && std::strcmp(fault, "thread") == 0) {
    stack = std::size_t{1} << 46;
  }
#endif
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int rc = pthread_attr_setstacksize(&attributes, stack);
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attributes, make_context, &job);
  pthread_attr_destroy(&attributes);
  if (rc != 0) fatal("unable to create thread with 8MiB stack", std::strerror(rc));
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fputs("creating the generated application context panicked\n", stderr);
    std::exit(101);
  }
  return std::move(*job.context);
}

}  // namespace velmora
