// Socket: one owned TCP connection of the agent's server, with the few blocking operations
// its threads need. Writes never raise SIGPIPE (MSG_NOSIGNAL); reads and writes give up after
// kAgentIoTimeoutMs, so a stalled peer cannot hold a request thread forever.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <string_view>

namespace velmora::agent {

enum class SendResult {
  Sent,
  Gone,    // the peer went away (reset, aborted, broken pipe): counts as success
  Failed,  // any other error
};

class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd);
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  int fd() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }

  SendResult send_all(std::string_view bytes);
  // One read of at most `size` bytes, retried on EINTR: >0 bytes, 0 at end, <0 on error.
  ssize_t receive_some(char* buffer, std::size_t size);
  // One write that must not block (for the short replies the accept thread writes itself).
  SendResult send_now(std::string_view bytes);
  // Ends our side of the connection and drains what the peer still sends for up to
  // kAgentLingerMs, so closing never resets the connection before the reply is read.
  void close_gracefully();
  void close();

 private:
  int m_fd = -1;
};

}  // namespace velmora::agent
