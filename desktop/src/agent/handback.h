// Handback: how a request's thread returns its connection to the server's accept thread,
// which reads a kept-alive connection's next request and drains a closing one until the peer
// has read the reply, so no thread of the agent waits on that.
//
// Shared by the server and every request it handed out, so a request stays answerable after
// the server is gone; connections are then left with the caller.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "agent/socket.h"
#include "base/result.h"

namespace velmora::agent {

struct ReturnedConnection {
  Socket socket;
  std::string pending;   // bytes already read past the previous request
  bool closing = false;  // the reply was the last on this connection
};

class Handback {
 public:
  // Needs an eventfd to wake the accept thread; the error is the system's description.
  static Result<std::shared_ptr<Handback>> create();
  explicit Handback(int wake_fd);
  ~Handback();

  // Called by request threads; wakes the accept thread. false when the server is gone:
  // `socket` is then left as it was.
  bool give_back(Socket& socket, std::string pending, bool closing);
  // Called by the accept thread: everything given back since the last call.
  std::vector<ReturnedConnection> take();
  int wake_fd() const { return m_wake_fd; }
  // The server is released: queued connections are closed, later ones refused.
  void close();

 private:
  std::mutex m_mutex;
  bool m_closed = false;
  int m_wake_fd;
  std::vector<ReturnedConnection> m_returned;
};

}  // namespace velmora::agent
