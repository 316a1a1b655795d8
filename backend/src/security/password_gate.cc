#include "security/password_gate.h"

#include <iostream>

namespace velmora::backend {

PasswordGate::PasswordGate(std::size_t running, std::size_t waiting, std::chrono::milliseconds wait)
    : m_running_cap(running), m_waiting_cap(waiting), m_wait(wait) {
  for (std::size_t i = 0; i < running; ++i) m_threads.emplace_back([this] { serve(); });
}

PasswordGate::~PasswordGate() {
  stop();
  for (auto& thread : m_threads) thread.join();
}

void PasswordGate::run(std::function<void()> work, std::function<void(bool)> done) {
  {
    std::lock_guard lock(m_mutex);
    if (m_stopped) return;
    if (m_waiting.size() < m_waiting_cap) {
      m_waiting.push_back(Job{std::move(work), std::move(done), Clock::now() + m_wait});
      m_ready.notify_one();
      return;
    }
  }
  done(false);
}

void PasswordGate::stop() {
  std::deque<Job> dropped;
  {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    dropped.swap(m_waiting);
  }
  m_ready.notify_all();
}

std::size_t PasswordGate::inside() const {
  std::lock_guard lock(m_mutex);
  return m_running + m_waiting.size();
}

// One of the gate's threads: the oldest job next; jobs whose wait ran out are told so
// on the way.
void PasswordGate::serve() {
  for (;;) {
    Job job;
    bool late = false;
    {
      std::unique_lock lock(m_mutex);
      m_ready.wait(lock, [&] { return m_stopped || !m_waiting.empty(); });
      if (m_stopped) return;
      job = std::move(m_waiting.front());
      m_waiting.pop_front();
      late = Clock::now() > job.deadline;
      if (!late) ++m_running;
    }
    bool ran = false;
    if (!late) {
      try {
        job.work();
        ran = true;
      } catch (const std::exception& e) {
        std::cerr << "velmora-backend: password work failed: " << e.what() << "\n";
      } catch (...) {
        std::cerr << "velmora-backend: password work failed\n";
      }
    }
    std::lock_guard lock(m_mutex);
    if (!late) --m_running;
    // Under the lock, so stop() cannot come between the check and the call; done only hands on.
    if (!m_stopped) job.done(ran);
  }
}

}  // namespace velmora::backend
