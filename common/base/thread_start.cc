/*
 * Runs a function on a new detached thread: start_thread hands a heap-allocated Start to run_body,
 * which owns it from then on.
 */
#include "base/thread_start.h"

#include <pthread.h>

#include <memory>

namespace velmora {
namespace {

struct Start {
  std::function<void()> body;
  // Not copied, so the text must stay valid until the new thread has read it.
  const char* name;
};

void* run_body(void* raw) {
  std::unique_ptr<Start> start(static_cast<Start*>(raw));
  if (start->name) pthread_setname_np(pthread_self(), start->name);
  try {
    start->body();
  } catch (...) {
    // A thread of the program never ends the program.
  }
  return nullptr;
}

}  // namespace

int start_thread(std::function<void()> body, ThreadSpec spec) {
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes)) return error;
  int error = spec.stack_size ? pthread_attr_setstacksize(&attributes, spec.stack_size) : 0;
  if (error == 0) error = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (error == 0) {
    auto start = std::make_unique<Start>(Start{std::move(body), spec.name});
    pthread_t thread;
    error = pthread_create(&thread, &attributes, run_body, start.get());
    // The thread may already have deleted the Start; release only forgets the pointer. On failure
    // the unique_ptr frees it.
    if (error == 0) start.release();
  }
  pthread_attr_destroy(&attributes);
  return error;
}

}  // namespace velmora
