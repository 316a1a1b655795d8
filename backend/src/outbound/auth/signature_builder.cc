// Signature builder: the text to sign and the outputs are filled with the request's
// placeholders before the variables (a variable cannot stand in for "body" or "timestamp");
// "signature" is filled in the outputs only. One timestamp and one nonce serve the text
// and the outputs. Disabled outputs are not sent.
#include "outbound/auth/signature_builder.h"
#include "base/ascii.h"

#include <cstdio>

#include "base/base64.h"
#include "http/url.h"
#include "outbound/auth/codecs.h"
#include "outbound/auth/crypto.h"
#include "outbound/auth/schemes.h"
#include "outbound/utc_time.h"

namespace velmora::backend::auth {
namespace {

// Used when the settings hold no string under stringToSign; an empty string given there stays
// empty.
constexpr std::string_view kDefaultText = "{{method}}\n{{path}}\n{{timestamp}}\n{{body}}";

struct Algorithm {
  std::string_view name;
  Digest digest;
  bool keyed;
};
// Names match exactly, so "HMAC-SHA256" is not found. `keyed` decides between an HMAC with the
// secret and a plain digest, for which no secret is asked.
constexpr Algorithm kAlgorithms[] = {
    {"hmac-sha256", Digest::Sha256, true}, {"hmac-sha512", Digest::Sha512, true}, {"hmac-sha384", Digest::Sha384, true},
    {"hmac-sha1", Digest::Sha1, true},     {"hmac-md5", Digest::Md5, true},       {"sha256", Digest::Sha256, false},
    {"sha512", Digest::Sha512, false},     {"sha1", Digest::Sha1, false},         {"md5", Digest::Md5, false},
};

const Algorithm* find_algorithm(std::string_view name) {
  for (const Algorithm& a : kAlgorithms) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

// The names listed here must match those signature_placeholders sets only for a known body.
// contentType is among them, so it counts as covering the body too.
bool mentions_body(Fields& fields, std::string_view text) {
  for (const std::string& name : fields.names_in(text)) {
    for (std::string_view body : {"body", "bodySha256", "bodySha512", "bodyMd5", "bodyBase64", "contentType"}) {
      if (name == body) return true;
    }
  }
  return false;
}

std::string implied_content_type(const RequestView& request) {
  // A Content-Type header already on the request wins; without one, a form body implies its own
  // type and any other body gives an empty text.
  if (auto given = header_value(request.headers, "content-type")) return *given;
  return request.form_body ? "application/x-www-form-urlencoded" : "";
}

}  // namespace

std::string iso_time(std::int64_t unix_ms) {
  char millis[8];
  // The milliseconds are padded to three digits, so 1700000000005 ends in ".005Z" and the whole
  // reads "2023-11-14T22:13:20.005Z".
  std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(unix_ms % 1000));
  return outbound::utc_text(unix_ms / 1000, "%Y-%m-%dT%H:%M:%S") + millis;
}

Placeholders signature_placeholders(const RequestView& request, const SigningValues& values) {
  Placeholders p;
  p["method"] = request.method;
  p["url"] = request.url;
  if (auto u = url::parse(request.url)) {
    std::string path;
    for (const std::string& segment : u->path) path += "/" + segment;
    p["path"] = path.empty() ? "/" : path;
    p["query"] = u->query.value_or("");
    p["host"] = u->host.value_or("") + (u->port ? ":" + std::to_string(*u->port) : "");
  } else {
    // A URL that does not parse still defines the three names, as empty texts, so signing goes on.
    p["path"] = p["query"] = p["host"] = "";
  }
  // Without a known body these names stay undefined rather than empty; signature_builder returns
  // an error before filling a text that uses them.
  if (request.body) {
    p["body"] = *request.body;
    p["bodySha256"] = hex_encode(digest(Digest::Sha256, *request.body));
    p["bodySha512"] = hex_encode(digest(Digest::Sha512, *request.body));
    p["bodyMd5"] = hex_encode(digest(Digest::Md5, *request.body));
    p["bodyBase64"] = base64::encode(*request.body);
    p["contentType"] = implied_content_type(request);
  }
  p["timestamp"] = std::to_string(values.now_ms / 1000);
  p["timestampMs"] = std::to_string(values.now_ms);
  p["isoTimestamp"] = iso_time(values.now_ms);
  p["date"] = outbound::http_date(values.now_ms / 1000);
  p["nonce"] = values.nonce;
  p["uuid"] = values.uuid;
  return p;
}

std::optional<std::string> sign_text(std::string_view algorithm, std::string_view encoding, std::string_view key,
                                     std::string_view text) {
  const Algorithm* a = find_algorithm(algorithm);
  if (!a) return std::nullopt;
  // `raw` holds the digest's bytes, not text, so it must pass through one of the encodings below
  // before it can be sent.
  const std::string raw = a->keyed ? hmac(a->digest, key, text) : digest(a->digest, text);
  if (encoding == "hex") return hex_encode(raw);
  if (encoding == "hex-upper") return hex_encode(raw, HexCase::Upper);
  if (encoding == "base64") return base64::encode(raw);
  if (encoding == "base64url") return base64url(raw);
  return std::nullopt;
}

// The settings are checked first, then the text is filled and signed, and last the outputs are
// filled with the result. An error returns early, before any header or query parameter has been
// added.
AuthResult signature_builder(Fields& fields, const RequestView& request, const SigningValues& values) {
  AuthResult r;
  r.derived = true;
  const std::string algorithm = fields.text("algorithm", "hmac-sha256");
  const Algorithm* a = find_algorithm(algorithm);
  if (!a) {
    r.error = "The signature algorithm \"" + algorithm + "\" is not known.";
    return r;
  }
  const std::string encoding = fields.text("encoding", "hex");
  std::string key;
  if (a->keyed) {
    key = fields.text("secret");
    // Decoding runs before the empty check, so a secret that decodes to nothing is refused like a
    // missing one.
    if (fields.flag("secretBase64", false)) {
      auto decoded = decode_base64_key(key);
      if (!decoded) {
        r.error = "The secret key is marked as base64 but is not valid base64.";
        return r;
      }
      key = std::move(*decoded);
    }
    if (key.empty()) {
      r.error = "Enter the secret key for the " + algorithm + " signature.";
      return r;
    }
  }

  const nlohmann::json& settings = fields.settings();
  const auto text_it = settings.find("stringToSign");
  const std::string raw_text =
      text_it != settings.end() && text_it->is_string() ? text_it->get<std::string>() : std::string(kDefaultText);
  struct Output {
    std::string key, value;
  };
  std::vector<Output> outputs;
  // A missing or malformed list falls back to two default outputs, but an empty array is kept as
  // it is and sends nothing.
  if (auto it = settings.find("outputs"); it == settings.end() || !it->is_array()) {
    outputs = {{"X-Signature", "{{signature}}"}, {"X-Timestamp", "{{timestamp}}"}};
  } else {
    for (const auto& o : *it) {
      // An entry without "enabled" counts as on.
      if (!o.is_object() || !o.value("enabled", true)) continue;
      auto text_of = [&](const char* name) {
        auto f = o.find(name);
        return f != o.end() && f->is_string() ? f->get<std::string>() : std::string();
      };
      outputs.push_back({text_of("key"), text_of("value")});
    }
  }
  if (!request.body) {
    // The outputs are searched as well as the text, because "{{bodySha256}}" in a header value
    // needs the body just as much.
    bool covers_body = mentions_body(fields, raw_text);
    for (const Output& o : outputs) {
      covers_body = covers_body || mentions_body(fields, o.key) || mentions_body(fields, o.value);
    }
    if (covers_body) {
      r.error =
          "This signature covers the request body, and a form-data or file body is only made from its files "
          "when the request is sent: it is signed then.";
      return r;
    }
  }

  Placeholders placeholders = signature_placeholders(request, values);
  const std::string text = fields.fill(raw_text, placeholders);
  auto signature = sign_text(algorithm, encoding, key, text);
  // The algorithm was found above, so an empty result here can only mean an unknown encoding.
  if (!signature) {
    r.error = "The output encoding \"" + encoding + "\" is not known; choose hex, hex-upper, base64 or base64url.";
    return r;
  }
  // Added after signing, since the text cannot contain its own signature; the outputs below reuse
  // the same map and so the same time and nonce.
  placeholders["signature"] = *signature;
  const bool in_query = fields.text("addTo", "header") == "query";
  for (const Output& o : outputs) {
    std::string name = trim_text(fields.fill(o.key, placeholders));
    // An output whose name fills to nothing is dropped. Names are trimmed, values are sent as
    // filled.
    if (name.empty()) continue;
    Pair pair{std::move(name), fields.fill(o.value, placeholders)};
    (in_query ? r.query : r.headers).push_back(std::move(pair));
  }
  // Keeps the text after filling, the exact bytes that were signed, to compare with what a server
  // expects.
  r.debug = {{"algorithm", algorithm}, {"encoding", encoding}, {"string_to_sign", text}};
  return r;
}

}  // namespace velmora::backend::auth
