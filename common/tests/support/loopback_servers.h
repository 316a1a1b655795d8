// Raw loopback servers for the sender tests and benchmark, on 127.0.0.1 with a port the
// system picks.
//
// RawServer hands each accepted connection to a handler that writes whatever bytes the
// case needs (malformed, slow, cut short, chunked, redirecting). Ordinary HTTP and TLS
// servers are in test_server.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::testing {

// One request as it arrived on the wire.
struct WireRequest {
  std::string head;  // request line and header lines, CRLFs included, up to the blank line
  std::string body;  // Content-Length bytes, or the decoded chunks
  std::string request_line() const;
  // Header lines after the request line, as sent ("name: value").
  std::vector<std::string> header_lines() const;
  // The first value of a header, case-insensitive name; empty when absent.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
};

// The requests a server has recorded, copied when they are asked for. An element taken from
// the copy while it is a temporary (server.requests()[0], .at(0), .back()) comes out by
// value, so a reference bound to it, or to one of its members, lives as long as the
// reference: nothing can point into a copy that is already gone.
class RecordedRequests {
 public:
  explicit RecordedRequests(std::vector<WireRequest> requests) : m_requests(std::move(requests)) {}

  std::size_t size() const { return m_requests.size(); }
  bool empty() const { return m_requests.empty(); }
  const WireRequest& at(std::size_t i) const& { return m_requests.at(i); }
  WireRequest at(std::size_t i) && { return std::move(m_requests.at(i)); }
  const WireRequest& operator[](std::size_t i) const& { return m_requests.at(i); }
  WireRequest operator[](std::size_t i) && { return std::move(m_requests.at(i)); }
  const WireRequest& back() const& { return m_requests.back(); }
  WireRequest back() && { return std::move(m_requests.back()); }
  // Iterating needs the copy to have a name (a range-for gives it one).
  std::vector<WireRequest>::const_iterator begin() const& { return m_requests.begin(); }
  std::vector<WireRequest>::const_iterator end() const& { return m_requests.end(); }
  void begin() && = delete;
  void end() && = delete;

 private:
  std::vector<WireRequest> m_requests;
};

// Reads one request from `fd`; false when the peer closed first.
bool read_request(int fd, WireRequest& out);
void send_all(int fd, std::string_view bytes);

class RawServer {
 public:
  // Called on its own thread per connection; the connection is closed when it returns.
  using Handler = std::function<void(int fd, RawServer& server)>;

  explicit RawServer(Handler handler);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int port() const { return m_port; }
  std::string url(std::string_view path = "/") const;
  bool stopping() const { return m_stop.load(); }
  // Waits up to `ms` unless the server stops first.
  void wait(int ms) const;
  // Requests the handlers have recorded with record().
  void record(WireRequest request);
  RecordedRequests requests() const;
  int connections() const { return m_connections.load(); }

 private:
  void accept_loop();

  Handler m_handler;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  std::thread m_acceptor;
  mutable std::mutex m_mutex;
  std::vector<std::thread> m_workers;
  std::vector<WireRequest> m_requests;
};

// A handler that answers every request with `response` and records it.
RawServer::Handler reply_with(std::string response);
// The same for one request, after which the connection is closed.
RawServer::Handler reply_once(std::string response);

// Removes the proxy variables for the life of the object and puts them back after.
class ProxyVariablesCleared {
 public:
  ProxyVariablesCleared();
  ~ProxyVariablesCleared();

 private:
  std::vector<std::pair<std::string, std::string>> m_saved;
};

}  // namespace velmora::testing
