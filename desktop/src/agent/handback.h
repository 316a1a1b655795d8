// Handback: how a request thread returns a kept-alive connection to the server's accept
// thread, which reads the connection's next request.
//
// Shared by the server and every request it handed out, so a request stays answerable after
// the server is gone; connections given back after that are closed instead.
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
  std::string pending;  // bytes already read past the previous request
};

class Handback {
 public:
  // Needs an eventfd to wake the accept thread; the error is the system's description.
  static Result<std::shared_ptr<Handback>> create();
  explicit Handback(int wake_fd);
  ~Handback();

  // Called by request threads; wakes the accept thread.
  void give_back(Socket socket, std::string pending);
  // Called by the accept thread: everything given back since the last call.
  std::vector<ReturnedConnection> take();
  int wake_fd() const { return m_wake_fd; }
  // The server is released: queued and later connections are closed.
  void close();

 private:
  std::mutex m_mutex;
  bool m_closed = false;
  int m_wake_fd;
  std::vector<ReturnedConnection> m_returned;
};

}  // namespace velmora::agent
