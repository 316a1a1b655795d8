// A gate for expensive work: at most `running` callers inside at once, at most
// `waiters` more waiting, each for `wait` at most; everyone else is turned away at
// once. The password hashes use one (security/passwords.h). Thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <semaphore>

namespace velmora::backend {

class PasswordGate {
 public:
  PasswordGate(std::ptrdiff_t running, std::size_t waiters, std::chrono::milliseconds wait)
      : m_room(static_cast<std::size_t>(running) + waiters), m_wait(wait), m_running(running) {}

  // work() inside the gate, or nullopt when it is full or the wait ran out.
  template <class F>
  auto run(F&& work) -> std::optional<decltype(work())> {
    if (m_inside.fetch_add(1) >= m_room) {
      m_inside.fetch_sub(1);
      return std::nullopt;
    }
    Leave leave{m_inside};
    if (!m_running.try_acquire_for(m_wait)) return std::nullopt;
    Release release{m_running};
    return work();
  }

  // Callers running or waiting now.
  std::size_t inside() const { return m_inside.load(); }

 private:
  struct Leave {
    std::atomic<std::size_t>& inside;
    ~Leave() { inside.fetch_sub(1); }
  };
  struct Release {
    std::counting_semaphore<>& running;
    ~Release() { running.release(); }
  };

  std::size_t m_room;
  std::chrono::milliseconds m_wait;
  std::counting_semaphore<> m_running;
  std::atomic<std::size_t> m_inside{0};
};

}  // namespace velmora::backend
