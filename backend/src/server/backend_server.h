// The stand-in's server: the HTTP routes (server/http_routes.h), the broadcast service and
// the mock servers (server/mock_routes.h), each on its own port.
//
// The API's connections run on event loops (httpd/event_loops.h), `kEventLoopsPerCore` a
// core (core/limits.h): each request is read, answered and written on its loop's thread.
// Actions, channel authorisation and captcha passes, which touch SQLite, hold one of the
// bounded action slots (httpd/server.h), and a loop whose threads are all busy in actions
// is joined by a spare, so reading, timing and refusing go on. What waits longer runs
// elsewhere and holds no slot meanwhile: calls to other hosts on the exchange pool
// (core/exchange_pool.h), password hashes in the password gate (security/password_gate.h).
// The mock servers have event loops and spares of their own, so mocks held back by their
// delay never take a thread from the API; the broadcast service runs on an io_context of
// its own. Each listener's connections are capped within its share of the process's
// descriptors (server/descriptor_budget.h).
//
// open() prepares the data folder (database migrated, secrets read or made);
// bind() takes the three ports; serve() runs the threads, the calling thread among them,
// until stop(), which any other thread may call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"
#include "core/settings.h"
#include "httpd/limits.h"

namespace velmora::backend {

struct BoundPorts {
  std::uint16_t api = 0;
  std::uint16_t broadcast = 0;
  std::uint16_t mocks = 0;
};

class BackendServer {
 public:
  // `http` holds the HTTP layer's deadlines and caps; no flag sets them, tests in the
  // process shorten them.
  static Result<std::unique_ptr<BackendServer>> open(Settings settings, httpd::Limits http = {});
  ~BackendServer();

  Result<BoundPorts> bind();
  void serve();
  void stop();

 private:
  struct Impl;
  explicit BackendServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

}  // namespace velmora::backend
