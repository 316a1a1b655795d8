// The answers of the mock origin: a call to "<mock origin>/<token>/<path>" answered from
// the saved examples of the token's collection (mocks/routing.h says how).
//
// Unknown tokens get 404 and mocks turned off 503, each as a JSON {"error"}; a CORS
// preflight is answered without looking the token up. Every other call counts, and its
// answer is held back by the mock's delay (at most 3 s) on the calling thread, which is
// the mock listener's own, never one of the API's. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "api/action.h"
#include "mocks/routing.h"

namespace velmora::backend {

struct MockCall {
  std::string method;
  std::string token;
  std::string path;                          // after the token, query dropped; "/" at least
  std::optional<std::string> response_name;  // x-mock-response-name
  std::optional<std::string> response_code;  // x-mock-response-code
  std::string preflight_method;              // access-control-request-method of an OPTIONS call
  std::string preflight_headers;             // access-control-request-headers
};

mocks::MockReply serve_mock(Services& services, const MockCall& call);

}  // namespace velmora::backend
