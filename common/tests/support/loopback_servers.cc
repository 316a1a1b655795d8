#include "support/loopback_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "base/ascii.h"

namespace velmora::testing {
namespace {

bool read_more(int fd, std::string& buf) {
  char chunk[65536];
  ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
  if (n <= 0) return false;
  buf.append(chunk, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

std::string WireRequest::request_line() const { return head.substr(0, head.find("\r\n")); }

std::vector<std::string> WireRequest::header_lines() const {
  std::vector<std::string> lines;
  std::size_t pos = head.find("\r\n");
  while (pos != std::string::npos) {
    std::size_t next = head.find("\r\n", pos + 2);
    if (next == std::string::npos || next == pos + 2) break;
    lines.push_back(head.substr(pos + 2, next - pos - 2));
    pos = next;
  }
  return lines;
}

std::string WireRequest::header(std::string_view name) const {
  for (const auto& line : header_lines()) {
    auto colon = line.find(':');
    if (colon != std::string::npos && equals_ignore_case(line.substr(0, colon), name)) {
      std::string v = line.substr(colon + 1);
      while (!v.empty() && v.front() == ' ') v.erase(0, 1);
      return v;
    }
  }
  return {};
}

bool WireRequest::has_header(std::string_view name) const {
  for (const auto& line : header_lines()) {
    auto colon = line.find(':');
    if (colon != std::string::npos && equals_ignore_case(line.substr(0, colon), name)) return true;
  }
  return false;
}

bool read_request(int fd, WireRequest& out) {
  std::string buf;
  std::size_t end;
  while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
    if (!read_more(fd, buf)) return false;
  }
  out.head = buf.substr(0, end + 4);
  std::string rest = buf.substr(end + 4);
  std::string length = out.header("content-length");
  if (!length.empty()) {
    std::size_t want = std::stoul(length);
    while (rest.size() < want) {
      if (!read_more(fd, rest)) break;
    }
    out.body = rest.substr(0, want);
  } else if (equals_ignore_case(out.header("transfer-encoding"), "chunked")) {
    for (;;) {
      std::size_t line_end;
      while ((line_end = rest.find("\r\n")) == std::string::npos) {
        if (!read_more(fd, rest)) return true;
      }
      std::size_t size = std::stoul(rest.substr(0, line_end), nullptr, 16);
      while (rest.size() < line_end + 2 + size + 2) {
        if (!read_more(fd, rest)) return true;
      }
      out.body += rest.substr(line_end + 2, size);
      rest.erase(0, line_end + 2 + size + 2);
      if (size == 0) break;
    }
  }
  return true;
}

void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

RawServer::RawServer(Handler handler) : m_handler(std::move(handler)) {
  m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 64) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  socklen_t len = sizeof addr;
  ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  m_acceptor = std::thread([this] { accept_loop(); });
}

RawServer::~RawServer() {
  m_stop = true;
  m_acceptor.join();
  ::close(m_listen);
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(m_mutex);
    workers.swap(m_workers);
  }
  for (auto& t : workers) t.join();
}

std::string RawServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void RawServer::wait(int ms) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!m_stop && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void RawServer::record(WireRequest request) {
  std::lock_guard lock(m_mutex);
  m_requests.push_back(std::move(request));
}

RecordedRequests RawServer::requests() const {
  std::lock_guard lock(m_mutex);
  return RecordedRequests(m_requests);
}

void RawServer::accept_loop() {
  while (!m_stop) {
    pollfd p{m_listen, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept(m_listen, nullptr, nullptr);
    if (fd < 0) continue;
    ++m_connections;
    std::lock_guard lock(m_mutex);
    m_workers.emplace_back([this, fd] {
      try {
        m_handler(fd, *this);
      } catch (...) {
      }
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
    });
  }
}

RawServer::Handler reply_with(std::string response) {
  return [response](int fd, RawServer& server) {
    WireRequest req;
    while (read_request(fd, req)) {
      server.record(req);
      send_all(fd, response);
      req = {};
    }
  };
}

RawServer::Handler reply_once(std::string response) {
  return [response](int fd, RawServer& server) {
    WireRequest req;
    if (!read_request(fd, req)) return;
    server.record(req);
    send_all(fd, response);
  };
}

namespace {
constexpr const char* kProxyVariables[] = {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy",
                                           "ALL_PROXY",  "all_proxy",  "NO_PROXY",    "no_proxy"};
}

ProxyVariablesCleared::ProxyVariablesCleared() {
  for (const char* name : kProxyVariables) {
    if (const char* v = std::getenv(name)) m_saved.emplace_back(name, v);
    ::unsetenv(name);
  }
}

ProxyVariablesCleared::~ProxyVariablesCleared() {
  for (const char* name : kProxyVariables) ::unsetenv(name);
  for (const auto& [name, value] : m_saved) ::setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace velmora::testing
