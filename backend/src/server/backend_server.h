// The stand-in's server: the HTTP routes (server/http_routes.h) and the broadcast
// service, each on its own port, sharing one I/O context; and the mock servers
// (server/mock_routes.h) on a third port with an I/O context and threads of their
// own, so mocks held back by their delay never take a thread from the API.
//
// One io_context serves both listeners on `action slots + kSpareIoThreads`
// threads (core/limits.h): they accept, read, write and run the broadcast
// protocol. Actions, channel authorisation and captcha passes, which touch SQLite,
// hold one of the bounded action slots (httpd/server.h), so the spare threads
// always keep reading, timing and refusing. What waits longer runs elsewhere and
// holds no slot meanwhile: calls to other hosts on the exchange pool
// (core/exchange_pool.h), password hashes in the password gate
// (security/password_gate.h). Each listener's connections are capped within its
// share of the process's descriptors (server/descriptor_budget.h).
//
// open() prepares the data folder (database migrated, secrets read or made);
// bind() takes the three ports; serve() runs the I/O threads, the calling thread
// among them, until stop(), which any other thread may call.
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
