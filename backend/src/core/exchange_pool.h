// Threads for the calls the backend makes to other hosts (a cloud send, an OAuth 2.0
// token fetch), so that a slow target holds one of these, never an action slot.
//
// A call first reserves a place: at most max_total calls are in flight in the process
// and max_per_user for one user; beyond either reserve() says which cap is full. run()
// then gives the call a thread of its own (there are never more threads than places),
// and when its work is over, its place is given back and `done` is called on that
// thread. stop() makes sure no `done` is called any more: the ones pending are dropped
// there, on the stopping thread; work under way goes on to its end, alone. So work
// must own what it touches, while `done` may reach into the server until stop().
// Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <variant>

namespace velmora::backend {

class ExchangePool {
 public:
  struct Core;
  // One reserved place; given back when the last copy is let go.
  struct Place;
  using Ticket = std::shared_ptr<Place>;
  enum class Full { User, Pool };

  ExchangePool(std::size_t max_total, std::size_t max_per_user);
  // Stops, and waits a little while for the work under way; what is still running
  // after that ends on its own.
  ~ExchangePool();
  ExchangePool(const ExchangePool&) = delete;
  ExchangePool& operator=(const ExchangePool&) = delete;

  std::variant<Ticket, Full> reserve(std::int64_t user);

  // Runs `work` on a thread of its own, then gives the place back and calls `done`
  // (unless stop() came first). When no thread can be started, `done` is called here.
  void run(Ticket ticket, std::function<void()> work, std::function<void()> done);

  void stop();

  std::size_t in_flight() const;
  std::size_t max_per_user() const { return m_max_per_user; }

 private:
  std::shared_ptr<Core> m_core;
  std::size_t m_max_per_user;
};

}  // namespace velmora::backend
