/*
 * Keeps returned connections in a mutex-guarded queue, with an eventfd that signals when there is
 * something to take.
 */
#include "agent/handback.h"

#include <sys/eventfd.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <utility>

#include "base/os_error.h"

namespace velmora::agent {

Result<std::shared_ptr<Handback>> Handback::create() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return Error{os_error_text(errno)};
  return std::make_shared<Handback>(fd);
}

Handback::Handback(int wake_fd) : m_wake_fd(wake_fd) {}

Handback::~Handback() { ::close(m_wake_fd); }

bool Handback::give_back(Socket& socket, std::string pending, bool closing) {
  std::lock_guard lock(m_mutex);
  // Checked before the move, so a refused socket stays with the caller.
  if (m_closed) return false;
  m_returned.push_back(ReturnedConnection{std::move(socket), std::move(pending), closing});
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(m_wake_fd, &one, sizeof one);
  return true;
}

std::vector<ReturnedConnection> Handback::take() {
  std::uint64_t count = 0;
  // The counter is reset before the queue is emptied: a connection added in between costs one
  // spare wake-up, whereas the reverse order could lose its signal.
  [[maybe_unused]] const ssize_t got = ::read(m_wake_fd, &count, sizeof count);
  std::lock_guard lock(m_mutex);
  return std::exchange(m_returned, {});
}

void Handback::close() {
  // Declared before the lock, so the dropped connections are destroyed after the mutex is
  // released.
  std::vector<ReturnedConnection> dropped;
  std::lock_guard lock(m_mutex);
  m_closed = true;
  dropped = std::exchange(m_returned, {});
}

}  // namespace velmora::agent
