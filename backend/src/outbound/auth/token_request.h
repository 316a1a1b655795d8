// The OAuth 2.0 token fetch behind "Get new access token": the request to the token
// endpoint (RFC 6749 §4.4 client credentials, §4.3 password) built from the `oauth2`
// settings, and the reading of the endpoint's answer. The request goes out through the
// outbound client, under its address rule, like any cloud send.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "outbound/auth/authorize.h"
#include "outbound/client.h"

namespace velmora::backend::auth {

// POST to accessTokenUrl, form-encoded, asking for JSON; the client authenticates with a
// Basic header (§2.3.1) or in the body, by `clientAuth`. Fails with the sentence to show.
Result<outbound::Request> token_request(Fields& oauth2);

struct TokenReply {
  bool ok = false;
  std::string message;  // why there is no token; empty on success
  std::string access_token;
  std::optional<std::int64_t> expires_in;  // seconds
};

// The token from a JSON answer (§5.1), or from a form-encoded one, which some endpoints
// still send; the endpoint's own error text (§5.2) when it refuses.
TokenReply read_token_reply(const outbound::Outcome& outcome);

}  // namespace velmora::backend::auth
