// The stand-in's HTTP server: the action API, channel authorisation, the captcha
// stand-in and the plain site pages, plus the broadcast service on its own port.
//
//   POST /api/<action>            the actions (api/router.h)
//   POST /api/broadcasting/auth   channel authorisation (realtime/channel_auth.h)
//   GET  /captcha/api.js          the captcha widget's page script
//   POST /captcha/token           a captcha pass for the widget
//   GET  /terms, /privacy, /help  plain pages
//
// open() prepares the data folder (database migrated, secrets read or made);
// bind() takes both ports; serve() blocks on the calling thread until stop(),
// which any thread may call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"
#include "core/settings.h"

namespace velmora::backend {

struct BoundPorts {
  std::uint16_t api = 0;
  std::uint16_t broadcast = 0;
};

class BackendServer {
 public:
  static Result<std::unique_ptr<BackendServer>> open(Settings settings);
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
