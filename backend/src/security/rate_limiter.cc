#include "security/rate_limiter.h"

namespace velmora::backend {

namespace {

// Keys untouched this long are dropped by the sweep; no window is longer.
constexpr std::chrono::seconds kLongestWindow{3600};
constexpr std::chrono::seconds kSweepInterval{60};

}  // namespace

void RateLimiter::prune(std::deque<Clock::time_point>& events, Clock::time_point now, std::chrono::seconds window) {
  while (!events.empty() && now - events.front() >= window) events.pop_front();
}

void RateLimiter::sweep_if_due(Clock::time_point now) {
  if (now - m_last_sweep < kSweepInterval) return;
  m_last_sweep = now;
  for (auto it = m_events.begin(); it != m_events.end();) {
    if (it->second.empty() || now - it->second.back() >= kLongestWindow) {
      it = m_events.erase(it);
    } else {
      ++it;
    }
  }
}

bool RateLimiter::allow(const std::string& key, std::size_t limit, std::chrono::seconds window) {
  std::lock_guard lock(m_mutex);
  auto now = Clock::now();
  sweep_if_due(now);
  auto& events = m_events[key];
  prune(events, now, window);
  if (events.size() >= limit) return false;
  events.push_back(now);
  return true;
}

void RateLimiter::record(const std::string& key, std::chrono::seconds window) {
  std::lock_guard lock(m_mutex);
  auto now = Clock::now();
  sweep_if_due(now);
  auto& events = m_events[key];
  prune(events, now, window);
  events.push_back(now);
}

std::size_t RateLimiter::count(const std::string& key, std::chrono::seconds window) {
  std::lock_guard lock(m_mutex);
  auto it = m_events.find(key);
  if (it == m_events.end()) return 0;
  prune(it->second, Clock::now(), window);
  return it->second.size();
}

void RateLimiter::forget(const std::string& key) {
  std::lock_guard lock(m_mutex);
  m_events.erase(key);
}

}  // namespace velmora::backend
