// OAuth 2.0 access token (RFC 6750): "Authorization: <prefix> <token>" (prefix "Bearer"
// when empty), or the query parameter access_token (§2.3); an empty token adds nothing.
// Fetching a token is token_request.h.
#include "outbound/auth/schemes.h"

namespace velmora::backend::auth {

AuthResult oauth2(Fields& fields) {
  AuthResult r;
  const std::string token = trim_text(fields.text("accessToken"));
  if (token.empty()) return r;
  if (fields.text("addTo", "header") == "query") {
    r.query.push_back({"access_token", token});
    return r;
  }
  std::string prefix = trim_text(fields.text("headerPrefix", "Bearer"));
  if (prefix.empty()) prefix = "Bearer";
  r.headers.push_back({"Authorization", prefix + " " + token});
  return r;
}

}  // namespace velmora::backend::auth
