/*
 * Runs a cpp-httplib server, plain or TLS, on a thread of its own. Routes come first, then
 * start(), and url() is complete only after that, because start() appends the port to the base
 * address.
 */
#include "support/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace velmora::testing {

TestServer::TestServer(Scheme scheme, TestCertificate certificate) : m_certificate(std::move(certificate)) {
  if (scheme == Scheme::Https) {
    m_server = std::make_unique<httplib::SSLServer>(m_certificate.certificate, m_certificate.key);
  } else {
    m_server = std::make_unique<httplib::Server>();
  }
  m_base = scheme == Scheme::Https ? "https://127.0.0.1:" : "http://127.0.0.1:";
}

void TestServer::start() {
  int port = m_server->bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("bind");
  m_base += std::to_string(port);
  m_thread = std::thread([this] { m_server->listen_after_bind(); });
  // Polls for about one second at most (500 times 2 ms), then goes on either way.
  for (int i = 0; i < 500 && !m_server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TestServer::~TestServer() {
  m_server->stop();
  // The thread is not joinable when start() was never called.
  if (m_thread.joinable()) m_thread.join();
}

std::string TestServer::url(const std::string& path) const { return m_base + path; }

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // The port was left at 0, so the system picked one; getsockname reads it back.
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace velmora::testing
