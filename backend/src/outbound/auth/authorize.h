// Authorisation of one request: what each scheme adds to it, built anew for every send
// from the request as it will go out.
//
// A scheme reads its settings (one sub-object of the request's `auth`) through Fields,
// which fills in variables, and returns an AuthResult: headers to set, query parameters to
// append, or, for Digest and NTLM, the mark that libcurl answers the server's challenge when
// sending. A setting that cannot be used is an `error` sentence, never an exception.
// `debug` names intermediate values for the signing preview and never holds a password,
// secret, key or signing-key chain. "inherit" is resolved by the caller; "none" adds nothing.
// Pure apart from the values the caller hands in; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "http/records.h"

namespace velmora::backend::auth {

// Names filled before the variables inside the signature builder's texts ("method", "body",
// ..., and "signature" in its outputs).
using Placeholders = std::map<std::string, std::string, std::less<>>;

// One scheme's settings with variables filled in.
class Fields {
 public:
  virtual ~Fields() = default;
  // The text of `field`, filled; `fallback` when the field is absent or not a text.
  virtual std::string text(std::string_view field, std::string_view fallback = {}) = 0;
  // A boolean field; `fallback` when absent or not a boolean.
  virtual bool flag(std::string_view field, bool fallback) = 0;
  // `raw` (a text taken from the settings) filled with `placeholders` first, then the variables.
  virtual std::string fill(std::string_view raw, const Placeholders& placeholders) = 0;
  // The names `raw` refers to, in order (the {{name}} syntax of the variables).
  virtual std::vector<std::string> names_in(std::string_view raw) = 0;
  // The settings as stored, for list fields read entry by entry.
  virtual const nlohmann::json& settings() const = 0;
};

// The request as it will go out, before the scheme adds anything.
struct RequestView {
  std::string method;         // upper case
  std::string url;            // filled in
  std::vector<Pair> headers;  // enabled, filled in, checked; names as written
  // The body's bytes ("" for none); nothing when they are made only as the request goes out
  // (a form-data or file body prepared for this computer).
  std::optional<std::string> body;
  std::vector<Pair> form_fields;  // the fields of an x-www-form-urlencoded body
  bool form_body = false;         // the body is x-www-form-urlencoded
};

// One send's moment and random values, shared by every signer and by the signature
// builder's text and outputs.
struct SigningValues {
  std::int64_t now_ms = 0;
  std::string nonce;  // 32 lower-case hex digits
  std::string uuid;   // a UUID v4
};

struct AuthResult {
  std::vector<Pair> headers;  // set on the request, each replacing the same-named ones (any case)
  std::vector<Pair> query;    // appended to the URL's query in this order
  std::string curl_auth;      // "digest" or "ntlm": answered by libcurl when sent from the cloud
  std::string username;       // with curl_auth; for NTLM in Latin-1 (ntlm_text.h)
  std::string password;
  nlohmann::ordered_json debug;  // an object of named values, or null
  std::optional<std::string> error;
  // The added values are computed from the settings and the request (a signature, a
  // token, an encoded pair), so none of them is shown to a caller who may not see a value
  // that went into them.
  bool derived = false;
};

// The scheme named by `type`; an unknown type adds nothing and says so in `error`.
AuthResult authorize(std::string_view type, Fields& fields, const RequestView& request, const SigningValues& values);

// The URL with `query` appended (RFC 3986 percent-encoded) before any fragment.
std::string append_query(std::string_view url, const std::vector<Pair>& query);

// The headers with each of `set` replacing every same-named header (ASCII case-insensitive)
// and added after the others.
std::vector<Pair> set_headers(std::vector<Pair> headers, const std::vector<Pair>& set);

// The value of the first header named `name` (any case), if any.
std::optional<std::string> header_value(const std::vector<Pair>& headers, std::string_view name);

}  // namespace velmora::backend::auth
