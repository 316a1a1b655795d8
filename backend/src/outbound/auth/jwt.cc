// JWT bearer: a token signed on every send from the payload and the extra header fields,
// with "alg" and "typ" written last so that no header field can change the algorithm
// (an "alg": "none" among the extra fields is replaced). Sent as "<prefix> <token>" in the
// Authorization header or in the query parameter `queryParam`.
#include "outbound/auth/jwt.h"

#include <nlohmann/json.hpp>

#include "base/json_stop.h"
#include "base/ordered_json.h"
#include "outbound/auth/codecs.h"
#include "outbound/auth/crypto.h"
#include "outbound/auth/schemes.h"

namespace velmora::backend::auth {
namespace {

constexpr std::string_view kDefaultPayload = "{\n  \"iat\": {{$timestamp}}\n}";

std::optional<Digest> hash_of(std::string_view algorithm) {
  if (algorithm.size() != 5 || (algorithm.substr(0, 2) != "HS" && algorithm.substr(0, 2) != "RS")) {
    return std::nullopt;
  }
  std::string_view bits = algorithm.substr(2);
  if (bits == "256") return Digest::Sha256;
  if (bits == "384") return Digest::Sha384;
  if (bits == "512") return Digest::Sha512;
  return std::nullopt;
}

// A JSON object from the settings' text, or the sentence that says why not.
Result<nlohmann::ordered_json> json_object(const std::string& text, const std::string& what) {
  nlohmann::ordered_json value = parse_ordered_json(text);
  // A number past the largest double counts as a syntax error: the text is no more JSON.
  if (value.is_discarded()) {
    return Error{"The " + what + " is not valid JSON (at character " +
                 std::to_string(json_stop<nlohmann::ordered_json>(text)) + ")."};
  }
  if (!value.is_object()) return Error{"The " + what + " must be a JSON object."};
  return value;
}

}  // namespace

Result<std::string> jws_signature(std::string_view algorithm, std::string_view signing_input, std::string_view key) {
  auto d = hash_of(algorithm);
  if (!d) return Error{"The JWT algorithm \"" + std::string(algorithm) + "\" is not known."};
  if (algorithm[0] == 'H') return base64url(hmac(*d, key, signing_input));
  auto signature = rsa_sign(*d, key, signing_input);
  if (!signature) return Error{signature.error()};
  return base64url(*signature);
}

AuthResult jwt(Fields& fields) {
  AuthResult r;
  r.derived = true;
  const std::string algorithm = fields.text("algorithm", "HS256");
  if (!hash_of(algorithm)) {
    r.error =
        "The JWT algorithm \"" + algorithm + "\" is not known; choose HS256, HS384, HS512, RS256, RS384 or RS512.";
    return r;
  }
  std::string header_text = trim_text(fields.text("header", "{}"));
  auto header = json_object(header_text.empty() ? "{}" : header_text, "extra JWT header");
  if (!header) {
    r.error = header.error();
    return r;
  }
  auto payload = json_object(fields.text("payload", kDefaultPayload), "JWT payload");
  if (!payload) {
    r.error = payload.error();
    return r;
  }
  header->erase("alg");
  header->erase("typ");
  (*header)["alg"] = algorithm;
  (*header)["typ"] = "JWT";

  std::string key = fields.text("secret");
  if (algorithm[0] == 'H') {
    if (fields.flag("secretBase64", false)) {
      auto decoded = decode_base64_key(key);
      if (!decoded) {
        r.error = "The JWT secret is marked as base64 but is not valid base64.";
        return r;
      }
      key = std::move(*decoded);
    }
    if (key.empty()) {
      r.error = "Enter the secret for the JWT signature.";
      return r;
    }
  } else if (trim_text(key).empty()) {
    r.error = "Enter the private key (PEM) for the JWT signature.";
    return r;
  }

  const std::string header_json = header->dump();
  const std::string payload_json = payload->dump();
  const std::string signing_input = base64url(header_json) + "." + base64url(payload_json);
  auto signature = jws_signature(algorithm, signing_input, key);
  if (!signature) {
    r.error = signature.error();
    return r;
  }
  const std::string token = signing_input + "." + *signature;
  r.debug = {{"algorithm", algorithm}, {"header", header_json}, {"payload", payload_json}};
  if (fields.text("addTo", "header") == "query") {
    std::string name = trim_text(fields.text("queryParam", "token"));
    r.query.push_back({name.empty() ? "token" : name, token});
    return r;
  }
  const std::string prefix = trim_text(fields.text("prefix", "Bearer"));
  r.headers.push_back({"Authorization", prefix.empty() ? token : prefix + " " + token});
  return r;
}

}  // namespace velmora::backend::auth
