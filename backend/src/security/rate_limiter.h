// Counting attempts per key within a sliding window, in memory.
//
// Used for sign-in failures (which turn on the captcha and bound the guessing) and
// for the 429 limits of the actions that mail, hash a password or create accounts.
// An event may carry the client address that caused it, so that one key (an
// account) can tell the clients that used up its limit from one that has not been
// there (allow_from). A refusal says how long until the same call would pass.
// Thread-safe; the map is swept of stale keys now and then so it cannot grow without
// bound. The clock is given, so tests move time by hand instead of sleeping.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmora::backend {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // Whether a call passes; when it does not, the whole seconds until it would.
  struct Admission {
    bool admitted = true;
    std::chrono::seconds wait{0};
    explicit operator bool() const { return admitted; }
  };

  explicit RateLimiter(std::function<Clock::time_point()> now = Clock::now);

  // Records one attempt under `key` when fewer than `limit` lie within `window`. A
  // refused attempt is not recorded.
  Admission allow(const std::string& key, std::size_t limit, std::chrono::seconds window);

  // Like allow(), for an attempt by `client`; past `limit`, a client without an event
  // under `key` within `window` is still admitted (and recorded). So many clients can
  // use up a limit, yet never refuse one that has not been there; the clients that
  // did are refused until either the key falls below the limit or their own events
  // leave the window.
  Admission allow_from(const std::string& key, std::string_view client, std::size_t limit, std::chrono::seconds window);

  // Records one event under `key` without a limit (for example a failed sign-in).
  void record(const std::string& key, std::chrono::seconds window);

  // How many events `key` holds within `window`.
  std::size_t count(const std::string& key, std::chrono::seconds window);

  // Takes back the newest event of `client` under `key` (an attempt that was not
  // made after all).
  void take_back(const std::string& key, std::string_view client);

  // Drops every event of `client` under `key`.
  void forget_from(const std::string& key, std::string_view client);

 private:
  struct Event {
    Clock::time_point at;
    std::string client;  // empty for events without one
  };

  void prune(std::deque<Event>& events, Clock::time_point now, std::chrono::seconds window);
  void sweep_if_due(Clock::time_point now);
  // Prunes `key`'s events and returns them (recording starts here).
  std::deque<Event>& events_of(const std::string& key, Clock::time_point now, std::chrono::seconds window);

  std::function<Clock::time_point()> m_now;
  std::mutex m_mutex;
  std::unordered_map<std::string, std::deque<Event>> m_events;
  Clock::time_point m_last_sweep;
};

}  // namespace velmora::backend
