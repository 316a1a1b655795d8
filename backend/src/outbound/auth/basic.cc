// HTTP Basic (RFC 7617): "Authorization: Basic " and base64 of the UTF-8 "user:password";
// with neither a user name nor a password nothing is added.
#include "base/base64.h"
#include "outbound/auth/schemes.h"

namespace velmora::backend::auth {

AuthResult basic(Fields& fields) {
  AuthResult r;
  const std::string username = fields.text("username");
  const std::string password = fields.text("password");
  if (username.empty() && password.empty()) return r;
  r.headers.push_back({"Authorization", "Basic " + base64::encode(username + ":" + password)});
  r.derived = true;
  return r;
}

}  // namespace velmora::backend::auth
