// The action router: POST /api/<action> with a JSON body -> one handler -> envelope.
//
// Order of checks: the action's name (404 for unknown and not yet built ones), the
// body (400 for bad JSON or a non-object), the session for actions that need one
// (401 only here), then the handler, which checks fields (422) and rights (403/404).
// Anything a handler throws becomes a 500 with a fixed sentence; its text goes to
// stderr, never to the client.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "api/action.h"

namespace velmora::backend {

struct ActionCall {
  std::string action;
  std::string_view body;
  std::string authorization;  // the Authorization header, or empty
  std::string socket_id;           // the X-Socket-ID header, or empty
  std::string client_ip;
};

ActionAnswer dispatch(Services& services, const ActionCall& call);

}  // namespace velmora::backend
