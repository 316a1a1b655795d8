/*
 * Starts a function on a detached pthread, handing it over as a heap object that the new thread
 * deletes.
 */
#include "agent/detached_thread.h"

#include <memory>
#include <pthread.h>

namespace velmora::agent {

namespace {

void* run_body(void* raw) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
  try {
    (*body)();
  } catch (...) {
    // A thread of the agent never takes the program down with it.
  }
  return nullptr;
}

}  // namespace

int start_detached_thread(std::function<void()> body) {
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes)) return error;
  int error = pthread_attr_setstacksize(&attributes, kAgentThreadStack);
  if (error == 0) error = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (error == 0) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread;
    error = pthread_create(&thread, &attributes, run_body, owned.get());
    // Ownership passes only once the thread exists; after a failure `owned` still deletes the
    // function. The thread may already have finished here, and release() does not touch the
    // object.
    if (error == 0) owned.release();
  }
  pthread_attr_destroy(&attributes);
  return error;
}

}  // namespace velmora::agent
