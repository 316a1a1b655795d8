// API key: a header, or a query parameter when `in` is "query", named `key` with `value`;
// an empty key adds nothing.
#include "outbound/auth/schemes.h"

namespace velmora::backend::auth {

AuthResult api_key(Fields& fields) {
  AuthResult r;
  const std::string key = trim_text(fields.text("key"));
  if (key.empty()) return r;
  Pair pair{key, fields.text("value")};
  if (fields.text("in", "header") == "query") {
    r.query.push_back(std::move(pair));
  } else {
    r.headers.push_back(std::move(pair));
  }
  return r;
}

}  // namespace velmora::backend::auth
