// Counting attempts per key within a sliding window, in memory.
//
// Used for sign-in failures (which turn on the captcha) and for 429 limits on the
// actions that send mail or create accounts. Thread-safe; the map is swept of
// stale keys now and then so it cannot grow without bound.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace velmora::backend {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // Records one attempt under `key` and answers whether it stays within `limit`
  // attempts per `window`. A refused attempt is not recorded.
  bool allow(const std::string& key, std::size_t limit, std::chrono::seconds window);

  // Records one event under `key` without a limit (for example a failed sign-in).
  void record(const std::string& key, std::chrono::seconds window);

  // How many events `key` holds within `window`.
  std::size_t count(const std::string& key, std::chrono::seconds window);

  void forget(const std::string& key);

 private:
  void prune(std::deque<Clock::time_point>& events, Clock::time_point now, std::chrono::seconds window);
  void sweep_if_due(Clock::time_point now);

  std::mutex m_mutex;
  std::unordered_map<std::string, std::deque<Clock::time_point>> m_events;
  Clock::time_point m_last_sweep = Clock::now();
};

}  // namespace velmora::backend
