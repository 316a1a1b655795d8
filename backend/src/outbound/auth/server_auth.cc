// Digest (RFC 7616) and NTLM need the server's challenge, so they are not built here:
// the request is marked for libcurl, which answers the challenge when the backend sends
// it (CURLAUTH_DIGEST, CURLAUTH_NTLM). Routes that send from this computer refuse them.
// NTLM's credentials are handed over in Latin-1 (ntlm_text.h), so a character outside it
// is refused here, before anything is sent, rather than arriving as other letters.
#include "outbound/auth/ntlm_text.h"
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
  const auto username = ntlm_latin1(fields.text("username"), NtlmField::UserName);
  const auto domain = ntlm_latin1(trim_text(fields.text("domain")), NtlmField::Domain);
  const auto password = ntlm_latin1(fields.text("password"), NtlmField::Password);
  const char* field = !username ? "user name" : !domain ? "domain" : !password ? "password" : nullptr;
  if (field) {
    r.error = std::string("The NTLM ") + field +
              " has a character that cannot be sent: only Latin-1 letters and signs (such as é, ö and ß) can be used.";
    return r;
  }
  r.username = domain->empty() ? *username : *domain + "\\" + *username;
  r.password = *password;
  return r;
}

}  // namespace velmora::backend::auth
