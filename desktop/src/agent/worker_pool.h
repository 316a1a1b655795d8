// WorkerPool: the threads that answer the agent's slow requests, kept from one request to the
// next (a fresh thread for every request cost more than the send it carried).
//
// Workers start on demand, each on a kAgentThreadStack stack; `resident` of them stay when
// idle, so a burst of slow sends grows the pool up to `cap` and it shrinks back afterwards.
// A job that throws ends neither its worker nor the program. submit() may be called from any
// thread (the agent calls it from its accepting thread only). Dropping the pool lets idle
// workers end; a busy one ends after its job.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace velmora::agent {

struct PoolSize {
  std::size_t resident = 1;           // workers kept when idle
  std::size_t cap = 1;                // workers at most
  std::chrono::milliseconds idle{0};  // how long a worker above `resident` waits for a job
};

// The machine's size: one resident worker per core, kAgentMaxWorkers at most.
PoolSize machine_pool_size();

class WorkerPool {
 public:
  using Job = std::function<void()>;

  explicit WorkerPool(PoolSize size);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Gives `job` to an idle worker, or to a new one while fewer than `cap` run. false: every
  // worker is busy and the cap is reached, or no thread could be started; `job` is dropped
  // unrun, so the caller keeps what it must still answer outside it.
  bool submit(Job job);

 private:
  struct State;
  static void work(const std::shared_ptr<State>& state, Job job);
  std::shared_ptr<State> m_state;
};

}  // namespace velmora::agent
