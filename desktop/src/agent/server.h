// Server: the agent's small blocking HTTP/1.1 server on one IPv4 address.
//
// listen() binds and listens before it returns, so connections made from then on wait until
// received. receive() is called from one thread only (the accept thread): it accepts
// connections, reads request heads and the bodies it is asked to read as bytes arrive on any
// of them, writes the replies the server gives by itself (400, 417, 505, the interim 100) and
// hands out each request once its body has been read, cut or given up on, so a slow peer holds
// a connection here and never the thread the request is handed to. Answered connections come
// back to it through the Handback, kept alive for their next request or drained until they
// close. Releasing the server ends its listening.
//
// ServerLimits bound what one peer can hold: deadlines that no trickle of bytes moves, a cap
// on connections (a silent one gives way to a newcomer; otherwise accepting waits), and a
// budget for the bodies being read, beyond which a body is given up as NoRoom.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "agent/incoming_request.h"
#include "base/result.h"
#include "limits/limits.h"

namespace velmora::agent {

struct ServerLimits {
  std::chrono::milliseconds idle{kAgentIdleTimeoutMs};    // silence before a request's first byte
  std::chrono::milliseconds head{kAgentHeadTimeoutMs};    // a whole head, from its first byte
  std::chrono::milliseconds body{kAgentBodyTimeoutMs};    // a whole body, from the end of its head
  std::chrono::milliseconds body_step{kAgentBodyStepMs};  // in every such time a body brings
  std::size_t body_step_bytes = kAgentBodyStepBytes;      // at least this many bytes, or its rest
  std::size_t body_cap = kMaxAgentBody + 1;               // bytes of one body kept; the rest is cut
  std::size_t bodies_held = kAgentMaxBodyBytesHeld;       // bytes of all bodies being read
  std::size_t connections = kAgentMaxConnections;         // connections read or drained at once
};

// Whether the server reads the body of a request with this head before handing it out; the
// others are handed out with their body unread (BodyStatus::Failed), for the handler to refuse.
using BodyScreen = std::function<bool(const RequestHead&)>;

class Server {
 public:
  // Binds a literal IPv4 `host` and `port` (0: any free port). Errors read
  // "{description} (os error {code})". A null `takes_body` reads every body.
  static Result<Server> listen(const std::string& host, std::uint16_t port, ServerLimits limits = {},
                               BodyScreen takes_body = nullptr);

  Server(Server&&) noexcept;
  Server& operator=(Server&&) noexcept;
  ~Server();

  std::uint16_t port() const;
  // Blocks until the next request is ready; fails only when accepting fails for good.
  Result<IncomingRequest> receive();

 private:
  struct State;
  explicit Server(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

}  // namespace velmora::agent
