// Bearer token (RFC 6750 §2.1): "Authorization: Bearer <token>"; an empty token adds nothing.
#include "outbound/auth/schemes.h"

namespace velmora::backend::auth {

AuthResult bearer(Fields& fields) {
  AuthResult r;
  const std::string token = trim_text(fields.text("token"));
  if (!token.empty()) r.headers.push_back({"Authorization", "Bearer " + token});
  return r;
}

}  // namespace velmora::backend::auth
