// An io_context run on a thread of its own, as the backend runs its I/O thread,
// for tests of the parts that live on it.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <functional>
#include <future>
#include <optional>
#include <thread>

namespace velmora::backend::testing {

class LoopThread {
 public:
  LoopThread() = default;
  ~LoopThread() { finish(); }
  LoopThread(const LoopThread&) = delete;
  LoopThread& operator=(const LoopThread&) = delete;

  boost::asio::io_context& context() { return m_io; }

  // Starts running the context; it keeps running while idle until finish().
  void start() {
    m_work.emplace(m_io.get_executor());
    m_thread = std::thread([this] { m_io.run(); });
  }

  // Runs `task` on the loop's thread and waits for it.
  void run_on(const std::function<void()>& task) {
    std::promise<void> done;
    boost::asio::post(m_io, [&] {
      task();
      done.set_value();
    });
    done.get_future().wait();
  }

  // Stops the loop and joins its thread; safe to call twice.
  void finish() {
    if (!m_thread.joinable()) return;
    m_work.reset();
    m_io.stop();
    m_thread.join();
  }

 private:
  boost::asio::io_context m_io{1};
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_work;
  std::thread m_thread;
};

}  // namespace velmora::backend::testing
