// Server: the agent's small blocking HTTP/1.1 server on one IPv4 address.
//
// listen() binds and listens before it returns, so connections made from then on wait until
// received. receive() is called from one thread only (the accept thread): it accepts
// connections, reads request heads as bytes arrive on any of them, writes the replies the
// server gives by itself (400, 417, 505) and hands out each complete request. Answered
// connections come back to it through the Handback, kept alive for their next request or
// drained until they close. Releasing the server ends its listening.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "agent/incoming_request.h"
#include "base/result.h"

namespace velmora::agent {

class Server {
 public:
  // Binds a literal IPv4 `host` and `port` (0: any free port). Errors read
  // "{description} (os error {code})".
  static Result<Server> listen(const std::string& host, std::uint16_t port);

  Server(Server&&) noexcept;
  Server& operator=(Server&&) noexcept;
  ~Server();

  std::uint16_t port() const;
  // Blocks until the next complete request; fails only when accepting fails for good.
  Result<IncomingRequest> receive();

 private:
  struct State;
  explicit Server(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

}  // namespace velmora::agent
