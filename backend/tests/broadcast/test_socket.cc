/*
 * Runs a websocketpp client on a background thread and lets the test thread wait for what it
 * receives. The constructor installs the handlers, connects, and blocks until the connection has
 * opened or failed. The handlers run on the background thread, where they record messages and the
 * close under one mutex and signal one condition variable. next(), closed() and the destructor
 * wait on that same pair.
 */
#include "test_socket.h"

#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

#include <stdexcept>
#include <thread>

namespace velmora::backend::testing {

namespace {

using Client = websocketpp::client<websocketpp::config::asio_client>;

constexpr std::chrono::seconds kOpenTimeout{5};

}  // namespace

// The handlers keep a reference to this object, so it must stay at one address and outlive the
// loop thread.
struct TestSocket::Impl {
  Client client;
  websocketpp::connection_hdl handle;
  std::thread loop;

  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  bool failed = false;
  std::optional<CloseNotice> close_notice;
  std::deque<std::string> messages;

  void finish(CloseNotice notice) {
    std::lock_guard<std::mutex> lock(mutex);
    close_notice = std::move(notice);
    changed.notify_all();
  }
};

TestSocket::TestSocket(std::uint16_t port, const std::string& target) : m_impl(std::make_unique<Impl>()) {
  Impl& impl = *m_impl;
  impl.client.clear_access_channels(websocketpp::log::alevel::all);
  impl.client.clear_error_channels(websocketpp::log::elevel::all);
  impl.client.init_asio();
  impl.client.set_open_handler([&impl](websocketpp::connection_hdl) {
    std::lock_guard<std::mutex> lock(impl.mutex);
    impl.open = true;
    impl.changed.notify_all();
  });
  impl.client.set_message_handler([&impl](websocketpp::connection_hdl, Client::message_ptr message) {
    std::lock_guard<std::mutex> lock(impl.mutex);
    impl.messages.push_back(message->get_payload());
    impl.changed.notify_all();
  });
  impl.client.set_close_handler([&impl](websocketpp::connection_hdl h) {
    const auto con = impl.client.get_con_from_hdl(h);
    impl.finish({con->get_remote_close_code(), con->get_remote_close_reason()});
  });
  impl.client.set_fail_handler([&impl](websocketpp::connection_hdl) {
    {
      // The inner scope releases the mutex before finish() locks it again. It isn't recursive, so
      // holding it would deadlock.
      std::lock_guard<std::mutex> lock(impl.mutex);
      impl.failed = true;
    }
    impl.finish({0, "connection failed"});
  });

  std::error_code error;
  const std::string uri = "ws://127.0.0.1:" + std::to_string(port) + target;
  const auto con = impl.client.get_connection(uri, error);
  if (error) throw std::runtime_error("Bad test address " + uri + ": " + error.message());
  impl.handle = con->get_handle();
  impl.client.connect(con);
  impl.loop = std::thread([&impl] { impl.client.run(); });

  std::unique_lock<std::mutex> lock(impl.mutex);
  // A close also ends the wait: a server that accepts and closes at once still gives a usable
  // object, whose closed() returns the code.
  const bool settled =
      impl.changed.wait_for(lock, kOpenTimeout, [&impl] { return impl.open || impl.failed || impl.close_notice; });
  // A constructor that throws gets no destructor call, so the thread is joined here. The lock goes
  // first, since a handler may need it before the loop can end.
  if (!settled || impl.failed) {
    lock.unlock();
    impl.client.stop();
    impl.loop.join();
    throw std::runtime_error("Could not open " + uri);
  }
}

TestSocket::~TestSocket() {
  std::error_code ignored;
  m_impl->client.close(m_impl->handle, websocketpp::close::status::normal, "", ignored);
  {
    std::unique_lock<std::mutex> lock(m_impl->mutex);
    // Gives the close handshake up to two seconds, and returns at once if the connection had
    // already closed.
    m_impl->changed.wait_for(lock, std::chrono::seconds(2), [this] { return m_impl->close_notice.has_value(); });
  }
  m_impl->client.stop();
  m_impl->loop.join();
}

void TestSocket::send_text(const std::string& text) {
  std::error_code ignored;
  m_impl->client.send(m_impl->handle, text, websocketpp::frame::opcode::text, ignored);
}

void TestSocket::send_binary(const std::string& bytes) {
  std::error_code ignored;
  m_impl->client.send(m_impl->handle, bytes, websocketpp::frame::opcode::binary, ignored);
}

std::optional<std::string> TestSocket::next(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_impl->mutex);
  // Only a message ends this wait early, not a close. Messages that arrived before a close can
  // still be read after it.
  if (!m_impl->changed.wait_for(lock, timeout, [this] { return !m_impl->messages.empty(); })) {
    return std::nullopt;
  }
  std::string message = std::move(m_impl->messages.front());
  m_impl->messages.pop_front();
  return message;
}

std::optional<CloseNotice> TestSocket::closed(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_impl->mutex);
  // The result of the wait isn't needed, because close_notice is still empty after a timeout. It
  // is copied out, so closed() can be called again.
  m_impl->changed.wait_for(lock, timeout, [this] { return m_impl->close_notice.has_value(); });
  return m_impl->close_notice;
}

}  // namespace velmora::backend::testing
