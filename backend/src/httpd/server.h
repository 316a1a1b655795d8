// The backend's HTTP/1.1 server: event-driven, so a slow or silent client costs a
// socket and a few buffers, never a thread.
//
// Connections are spread over event loops (httpd/event_loops.h), each on a strand of its
// own: it reads a head within its deadline, asks the application for the request's body
// limit, reads the body within its own deadline (the limit holds for Content-Length and
// chunked bodies alike), and then runs the application's respond() for it on its loop's
// thread. At most Limits::action_slots replies are built at once; requests beyond wait
// their turn. A loop whose threads are all inside actions for a few milliseconds is
// joined by a spare thread, so its other connections are still read, timed and refused,
// however slow the actions are. A reply that must wait on something outside
// (Response::later: another host, say) gives its slot back for the wait and queues for
// one again when the wait is over, so a slow target holds a connection, never a slot.
// While a connection's action runs or waits it reads nothing more; every other
// connection goes on.
//
// Refused before the application sees them, each answered and then closed:
//   400 broken HTTP, two lengths, a length beside Transfer-Encoding,
//       Transfer-Encoding in an HTTP/1.0 request
//   408 a head or body that missed its deadline (a connection silent before any
//       byte of a request is closed without a word)
//   413 a body over the limit      414/431 a request line/head over the head cap
//   501 transfer codings other than chunked
//   503 too many connections from the address, or in all (a full server first
//       closes its longest-idle connection, between requests, to admit a new one)
// The application words these replies (Application::refusal).
//
// A request with neither Content-Length nor Transfer-Encoding has an empty body.
// Expect: 100-continue is answered before the body is read, so a client whose
// body is refused never sends it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"
#include "httpd/event_loops.h"
#include "httpd/limits.h"
#include "httpd/message.h"

namespace velmora::backend::httpd {

// What the server asks of the application it serves.
class Application {
 public:
  virtual ~Application() = default;
  // The largest body this request may carry. On the I/O thread: answer at once.
  virtual std::size_t body_limit(const RequestHead& head) const = 0;
  // The reply to a whole request, or how it waits (Response::later). On a loop's
  // thread holding an action slot; may block, briefly: a long wait belongs outside.
  // The request stays alive, at the same address, until its reply is written.
  virtual Response respond(const Request& request) = 0;
  // The reply to a refused request; `head` is null when no complete head was read.
  // On an I/O thread: answer at once, never block.
  virtual Response refusal(Refusal why, const RequestHead* head) const = 0;
};

class Server {
 public:
  // `loops` run the connections and must outlive them (stop() ends them); their owner
  // gives them as many spares as limits.action_slots.
  Server(EventLoops& loops, Application& application, Limits limits = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds host:port (0 picks a free port) and starts accepting; returns the bound
  // port. Call once, before the io_context runs.
  Result<std::uint16_t> listen(const std::string& host, std::uint16_t port);

  // Stops accepting and closes every connection; requests waiting for a slot are
  // dropped. Any thread; the closing happens on the connections' strands.
  void stop();

  // What the server and its connections share; opaque outside the source file.
  struct State;

 private:
  std::shared_ptr<State> m_state;
};

}  // namespace velmora::backend::httpd
