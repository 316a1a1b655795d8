// The backend's routes, served by the HTTP layer (httpd/server.h):
//
//   POST /api/<action>            the actions (actions/router.h); body limit per action
//   POST /api/broadcasting/auth   channel authorisation (realtime/channel_auth.h)
//   GET  /captcha/api.js          the captcha widget's page script
//   POST /captcha/token           a captcha pass for the widget
//   GET  /terms, /privacy, /help  plain pages
//   OPTIONS any                   CORS preflight (server/cors.h)
//
// JSON replies carry Cache-Control: no-store and the CORS headers of an allowed
// origin; refusals of the HTTP layer are worded from the error catalogue in the
// same envelope, so the client can read them. Other paths answer 404: in the
// envelope under /api/, empty elsewhere.
#pragma once

#include <memory>
#include <string>

#include "api/action.h"
#include "httpd/server.h"
#include "server/cors.h"

namespace velmora::backend {

class HttpRoutes final : public httpd::Application {
 public:
  HttpRoutes(Services& services, const CorsPolicy& cors, std::string broadcast_key, std::string broadcast_secret)
      : m_services(services),
        m_cors(cors),
        m_broadcast_key(std::move(broadcast_key)),
        m_broadcast_secret(std::move(broadcast_secret)) {}

  std::size_t body_limit(const httpd::RequestHead& head) const override;
  httpd::Response respond(const httpd::Request& request) override;
  httpd::Response refusal(httpd::Refusal why, const httpd::RequestHead* head) const override;

 private:
  // The answer as a JSON reply, or as a reply that waits for it (ActionAnswer::later);
  // `held` is kept alive until the waiting is over.
  httpd::Response json(const httpd::RequestHead* head, const ActionAnswer& answer,
                       std::shared_ptr<const void> held = nullptr) const;
  httpd::Response preflight(const httpd::Request& request) const;
  httpd::Response channel_auth(const httpd::Request& request);
  httpd::Response captcha_pass(const httpd::Request& request);

  Services& m_services;
  const CorsPolicy& m_cors;
  std::string m_broadcast_key;
  std::string m_broadcast_secret;
};

}  // namespace velmora::backend
