// The mock listener's routes, on a port of its own beside the API, so mock content
// (whatever its type) never runs on an origin that holds anyone's session:
//
//   ANY /<token>/<path>   the saved example that answers it (actions/mock_serving.h)
//
// Tokens are 64 hex characters; any other first segment is answered 404 without a
// lookup. Every reply, refusals of the HTTP layer included, carries nosniff, a
// sandboxing Content-Security-Policy and Access-Control-Allow-Origin "*", and never
// Set-Cookie. Bodies are capped at kMaxActionBody.
#pragma once

#include "api/action.h"
#include "httpd/server.h"

namespace velmora::backend {

class MockRoutes final : public httpd::Application {
 public:
  explicit MockRoutes(Services& services) : m_services(services) {}

  std::size_t body_limit(const httpd::RequestHead& head) const override;
  httpd::Response respond(const httpd::Request& request) override;
  httpd::Response refusal(httpd::Refusal why, const httpd::RequestHead* head) const override;

 private:
  Services& m_services;
};

}  // namespace velmora::backend
