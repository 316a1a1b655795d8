// Socket: one owned TCP connection of the agent's server, with the few blocking operations
// its threads need. Requests are read by the accept thread, which never blocks on a peer;
// writes never raise SIGPIPE (MSG_NOSIGNAL) and give up after kAgentIoTimeoutMs, so a stalled
// peer cannot hold a worker forever.
#pragma once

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
