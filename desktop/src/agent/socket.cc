/*
 * Wraps one connection's descriptor so that it has a single owner: a move leaves -1 behind, and
 * each release goes through close(), which does nothing on -1. send_all loops over partial writes
 * and may block up to the send timeout set in the constructor, while send_now makes one attempt.
 * Both sort a failed write's errno through peer_gone.
 */
#include "agent/socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>

#include "limits/limits.h"

namespace velmora::agent {

namespace {

bool peer_gone(int error) {
  return error == EPIPE || error == ECONNRESET || error == ECONNABORTED || error == ECONNREFUSED;
}

}  // namespace

Socket::Socket(int fd) : m_fd(fd) {
  timeval timeout{};
  timeout.tv_sec = kAgentIoTimeoutMs / 1000;
  // tv_usec must stay below one million: 2500 ms would split into 2 s and 500000 us.
  timeout.tv_usec = (kAgentIoTimeoutMs % 1000) * 1000;
  setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

Socket::Socket(Socket&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    close();
    m_fd = other.m_fd;
    other.m_fd = -1;
  }
  return *this;
}

Socket::~Socket() { close(); }

SendResult Socket::send_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      // An expired send timeout arrives as EAGAIN, so a stalled peer gives Failed, not Gone.
      return peer_gone(errno) ? SendResult::Gone : SendResult::Failed;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return SendResult::Sent;
}

SendResult Socket::send_now(std::string_view bytes) {
  const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  // A partial write falls through to Failed, though some bytes may already be out.
  if (sent == static_cast<ssize_t>(bytes.size())) return SendResult::Sent;
  if (sent < 0 && peer_gone(errno)) return SendResult::Gone;
  return SendResult::Failed;
}

void Socket::close_gracefully() {
  if (m_fd < 0) return;
  ::shutdown(m_fd, SHUT_WR);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAgentLingerMs);
  char sink[16384];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Recomputed each round, so a trickle of bytes cannot extend the drain.
    if (left.count() <= 0) break;
    pollfd entry{m_fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t got = ::recv(m_fd, sink, sizeof sink, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
  }
  close();
}

void Socket::close() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
}

}  // namespace velmora::agent
