// A fair waiting room for expensive work: the password hashes and checks (argon2id,
// 64 MiB each, security/passwords.h).
//
// At most `running` jobs run at once, each on one of the gate's own threads, so
// hashing memory stays within running x 64 MiB and no action slot is ever held by a
// hash or by a caller waiting for one. Up to `waiting` more wait in the order they
// came, each for `wait` at most; a job whose wait ran out is not run (it is told so
// within one job's time), and when the room is full the newcomer is told at once.
// Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::backend {

class PasswordGate {
 public:
  PasswordGate(std::size_t running, std::size_t waiting, std::chrono::milliseconds wait);
  // Stops, and joins its threads once their jobs under way are done.
  ~PasswordGate();
  PasswordGate(const PasswordGate&) = delete;
  PasswordGate& operator=(const PasswordGate&) = delete;

  // Queues `work`. `done(true)` is called on a gate thread after it ran; `done(false)`
  // when it cannot run: here and now when the room is full, or on a gate thread once
  // its wait ran out. After stop(), nothing runs and no `done` is called.
  void run(std::function<void()> work, std::function<void(bool ran)> done);

  // Drops the waiting jobs and their dones; jobs under way end, their dones dropped.
  void stop();

  // Jobs running or waiting now.
  std::size_t inside() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Job {
    std::function<void()> work;
    std::function<void(bool)> done;
    Clock::time_point deadline;
  };

  void serve();

  std::size_t m_running_cap;
  std::size_t m_waiting_cap;
  std::chrono::milliseconds m_wait;

  mutable std::mutex m_mutex;  // guards what follows
  std::condition_variable m_ready;
  std::deque<Job> m_waiting;
  std::size_t m_running = 0;
  bool m_stopped = false;

  std::vector<std::thread> m_threads;
};

}  // namespace velmora::backend
