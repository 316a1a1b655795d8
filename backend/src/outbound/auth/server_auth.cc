// Digest (RFC 7616) and NTLM need the server's challenge, so they are not built here:
// the request is marked for libcurl, which answers the challenge when the backend sends
// it (CURLAUTH_DIGEST, CURLAUTH_NTLM). Routes that send from this computer refuse them.
#include "outbound/auth/schemes.h"

namespace velmora::backend::auth {

AuthResult digest(Fields& fields) {
  AuthResult r;
  r.curl_auth = "digest";
  r.username = fields.text("username");
  r.password = fields.text("password");
  return r;
}

AuthResult ntlm(Fields& fields) {
  AuthResult r;
  r.curl_auth = "ntlm";
  const std::string domain = trim_text(fields.text("domain"));
  const std::string username = fields.text("username");
  r.username = domain.empty() ? username : domain + "\\" + username;
  r.password = fields.text("password");
  return r;
}

}  // namespace velmora::backend::auth
