#include "agent/worker_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "base/thread_start.h"
#include "limits/limits.h"

namespace velmora::agent {

struct WorkerPool::State {
  explicit State(PoolSize size) : size(size) {}

  const PoolSize size;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> jobs;     // handed to idle workers, not yet taken
  std::size_t workers = 0;  // started and not yet ended
  std::size_t idle = 0;     // waiting for a job
  bool closed = false;
};

namespace {

void run(WorkerPool::Job& job) {
  try {
    WorkerPool::Job own = std::move(job);
    own();
  } catch (...) {
    // A failed job has released its request, which answers itself; the worker goes on.
  }
}

}  // namespace

// A worker's life: its first job, then whatever it is handed, until the pool is dropped or,
// above the resident count, until it has waited the idle time for nothing.
void WorkerPool::work(const std::shared_ptr<State>& state, Job job) {
  State& s = *state;
  for (;;) {
    run(job);
    std::unique_lock lock(s.mutex);
    ++s.idle;
    const auto ready = [&s] { return !s.jobs.empty() || s.closed; };
    for (;;) {
      bool woke = true;
      if (s.workers > s.size.resident) {
        woke = s.wake.wait_for(lock, s.size.idle, ready);
      } else {
        s.wake.wait(lock, ready);
      }
      if (!s.jobs.empty()) break;
      if (s.closed || (!woke && s.workers > s.size.resident)) {
        --s.idle;
        --s.workers;
        return;
      }
    }
    --s.idle;
    job = std::move(s.jobs.front());
    s.jobs.pop_front();
  }
}

PoolSize machine_pool_size() {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return {std::min(cores, kAgentMaxWorkers), kAgentMaxWorkers, std::chrono::milliseconds(kAgentWorkerIdleMs)};
}

WorkerPool::WorkerPool(PoolSize size) : m_state(std::make_shared<State>(size)) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(m_state->mutex);
    m_state->closed = true;
  }
  m_state->wake.notify_all();
}

bool WorkerPool::submit(Job job) {
  State& s = *m_state;
  std::unique_lock lock(s.mutex);
  if (s.idle > s.jobs.size()) {
    s.jobs.push_back(std::move(job));
    lock.unlock();
    s.wake.notify_one();
    return true;
  }
  if (s.workers >= s.size.cap) return false;
  ++s.workers;
  lock.unlock();
  const int error = start_thread([state = m_state, job = std::move(job)]() mutable { work(state, std::move(job)); },
                                 {kAgentThreadStack});
  if (error == 0) return true;
  lock.lock();
  --s.workers;
  return false;
}

}  // namespace velmora::agent
