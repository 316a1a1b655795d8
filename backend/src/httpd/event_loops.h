// The threads a server's connections run on: a few event loops, each an io_context with a
// thread of its own.
//
// A connection lives on one loop, so its request is read, its action run and its reply
// written on one thread, with nothing handed between threads: a hand-over is a wake-up,
// and on a virtual machine a wake-up costs more than a short action. Actions run on their
// connection's loop, and some of them wait (for SQLite's write lock, say). When every
// thread of a loop has been inside an action for kRescueAfter, a spare thread joins that
// loop until one of its own threads is free again, so its other connections are still read,
// timed and refused while an action is slow. Spares are started as they are first needed,
// up to the number given (the server's action slots: enough for every loop to keep a free
// thread however many actions wait).
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::backend::httpd {

class EventLoops {
 public:
  using Clock = std::chrono::steady_clock;
  // How long every thread of a loop may be inside an action before a spare joins it.
  static constexpr std::chrono::milliseconds kRescueAfter{5};

  class Loop;

  // Marks the calling thread, one of `loop`'s, as inside an action while it lives.
  class InAction {
   public:
    explicit InAction(Loop& loop);
    ~InAction();
    InAction(const InAction&) = delete;
    InAction& operator=(const InAction&) = delete;

   private:
    Loop& m_loop;
  };

  class Loop {
   public:
    boost::asio::io_context& io() { return m_io; }

   private:
    friend class EventLoops;
    friend class InAction;
    boost::asio::io_context m_io;  // safe for several threads: spares join it
    std::atomic<int> m_threads{0};
    std::atomic<int> m_in_action{0};
    // Since when every thread of the loop has been inside an action; 0 while one is free.
    std::atomic<Clock::rep> m_full_since{0};
    EventLoops* m_owner = nullptr;
  };

  EventLoops(std::size_t loops, std::size_t spares);
  // Stops the loops and joins every thread.
  ~EventLoops();
  EventLoops(const EventLoops&) = delete;
  EventLoops& operator=(const EventLoops&) = delete;

  // The loop for a new connection, each in turn. Any thread.
  Loop& next();

  // Starts the loops' threads. Call once.
  void start();
  // Lets each loop end once it has no work left (its connections closed). Any thread.
  void finish();
  // Ends every loop now; handlers not yet run are dropped. Any thread.
  void stop();
  // Waits until every thread has ended. Once, and not from a loop's own thread.
  void join();

 private:
  void run_loop(Loop& loop);
  void run_spare(Loop* first);
  // Sends spares to the loops whose threads have all been inside actions too long; sleeps
  // while no action runs anywhere.
  void watch();
  // Wakes the watcher from its sleep: an action has begun.
  void wake_watcher();
  // With the mutex held: a spare for `loop`, an idle one or a new one; false when none is left.
  bool send_spare(Loop& loop);

  std::vector<std::unique_ptr<Loop>> m_loops;
  std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_guards;
  std::atomic<std::size_t> m_next{0};
  const std::size_t m_max_spares;

  std::mutex m_mutex;  // guards what follows
  std::condition_variable m_spare_wanted;
  std::condition_variable m_watcher_wanted;  // ending, or the first action after a quiet spell
  std::atomic<bool> m_watcher_asleep{false};
  std::deque<Loop*> m_rescues;  // loops an idle spare should join
  std::size_t m_idle_spares = 0;
  bool m_ending = false;  // finish() or stop() was called
  std::vector<std::thread> m_threads;
  std::vector<std::thread> m_spares;
};

}  // namespace velmora::backend::httpd
