/*
 * Keeps a queue of timed events for each key, oldest first, and decides admissions by how many are
 * still inside the window. Each public method takes the mutex for its whole run; the private
 * helpers take no lock and rely on the caller holding it. Recording goes through events_of(),
 * which also triggers the sweep of stale keys.
 */
#include "security/rate_limiter.h"

#include <algorithm>

namespace velmora::backend {

namespace {

// Keys untouched this long are dropped by the sweep; no window is longer.
constexpr std::chrono::seconds kLongestWindow{3600};
constexpr std::chrono::seconds kSweepInterval{60};

// Whole seconds from `now` until `at`, rounded up: a client told to wait that long
// finds the event gone.
std::chrono::seconds until(RateLimiter::Clock::time_point at, RateLimiter::Clock::time_point now) {
  // 1.2 s left becomes 2 s. The floor of one second keeps a refusal from ever telling the client
  // to wait zero.
  auto left = std::chrono::ceil<std::chrono::seconds>(at - now);
  return std::max(left, std::chrono::seconds(1));
}

}  // namespace

// m_last_sweep is initialised by calling m_now, so m_now must stay declared before it in the
// class.
RateLimiter::RateLimiter(std::function<Clock::time_point()> now) : m_now(std::move(now)), m_last_sweep(m_now()) {}

// An event exactly `window` old is already out. Pruned events are gone for good, so a key should
// be used with the same window each time: a shorter one would drop events a longer one still
// counts.
void RateLimiter::prune(std::deque<Event>& events, Clock::time_point now, std::chrono::seconds window) {
  while (!events.empty() && now - events.front().at >= window) events.pop_front();
}

void RateLimiter::sweep_if_due(Clock::time_point now) {
  if (now - m_last_sweep < kSweepInterval) return;
  m_last_sweep = now;
  for (auto it = m_events.begin(); it != m_events.end();) {
    // The back is the newest event, so if it is stale the whole queue is. Queues emptied by
    // pruning or forgetting go here too.
    if (it->second.empty() || now - it->second.back().at >= kLongestWindow) {
      it = m_events.erase(it);
    } else {
      ++it;
    }
  }
}

std::deque<RateLimiter::Event>& RateLimiter::events_of(const std::string& key, Clock::time_point now,
                                                       std::chrono::seconds window) {
  // Must come before the lookup: the sweep may erase this very key, which would leave a reference
  // taken earlier dangling.
  sweep_if_due(now);
  auto& events = m_events[key];
  prune(events, now, window);
  return events;
}

RateLimiter::Admission RateLimiter::allow(const std::string& key, std::size_t limit, std::chrono::seconds window) {
  std::lock_guard lock(m_mutex);
  auto now = m_now();
  auto& events = events_of(key, now, window);
  // A key can hold more than `limit`, through record() or allow_from(). With limit 3 and 5 events,
  // the wait is for events[2]: once it leaves, two remain.
  if (events.size() >= limit) {
    // The key falls below the limit when the event `limit` places from the newest leaves.
    return {false, until(events[events.size() - limit].at + window, now)};
  }
  events.push_back({now, {}});
  return {};
}

RateLimiter::Admission RateLimiter::allow_from(const std::string& key, std::string_view client, std::size_t limit,
                                               std::chrono::seconds window) {
  std::lock_guard lock(m_mutex);
  auto now = m_now();
  auto& events = events_of(key, now, window);
  // Searched from the newest, since the client counts as absent only when its last event has left.
  auto own = std::find_if(events.rbegin(), events.rend(), [&](const Event& e) { return e.client == client; });
  if (events.size() >= limit && own != events.rend()) {
    auto below_limit = events[events.size() - limit].at + window;
    // Whichever comes first. With limit 2, a 60 s window and events of A, B and C at 0, 10 and 20
    // s, A asking at 30 s could pass at 70 s by the limit, but at 60 s by its own event, so it
    // waits 30 s.
    return {false, until(std::min(below_limit, own->at + window), now)};
  }
  events.push_back({now, std::string(client)});
  return {};
}

void RateLimiter::record(const std::string& key, std::chrono::seconds window) {
  std::lock_guard lock(m_mutex);
  auto now = m_now();
  events_of(key, now, window).push_back({now, {}});
}

std::size_t RateLimiter::count(const std::string& key, std::chrono::seconds window) {
  std::lock_guard lock(m_mutex);
  // find() rather than [], so that asking about an unknown key does not create it.
  auto it = m_events.find(key);
  if (it == m_events.end()) return 0;
  prune(it->second, m_now(), window);
  return it->second.size();
}

void RateLimiter::take_back(const std::string& key, std::string_view client) {
  std::lock_guard lock(m_mutex);
  auto it = m_events.find(key);
  if (it == m_events.end()) return;
  auto& events = it->second;
  auto own = std::find_if(events.rbegin(), events.rend(), [&](const Event& e) { return e.client == client; });
  // A reverse iterator's base() points one past its element, so next(own).base() is the element
  // itself.
  if (own != events.rend()) events.erase(std::next(own).base());
}

void RateLimiter::forget_from(const std::string& key, std::string_view client) {
  std::lock_guard lock(m_mutex);
  auto it = m_events.find(key);
  if (it == m_events.end()) return;
  std::erase_if(it->second, [&](const Event& e) { return e.client == client; });
}

}  // namespace velmora::backend
