// OAuth 1.0 (RFC 5849): the oauth_* parameters, signed on every send, in the Authorization
// header (§3.5.1, with the realm, which is not signed) or in the query (§3.5.3).
#include "outbound/auth/oauth1.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/base64.h"
#include "outbound/auth/codecs.h"
#include "outbound/auth/crypto.h"
#include "outbound/auth/schemes.h"

namespace velmora::backend::auth {
namespace {

// A quoted-string (RFC 9110 §5.6.4) for the realm.
std::string quoted_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Backslash-escapes the two characters that would end or distort the quoted text: a"b comes
    // out as "a\"b".
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::vector<Pair> decode_form(std::string_view text) {
  std::vector<Pair> out;
  // Each round cuts off the text up to the next "&"; without one, the rest is the last piece and
  // the loop ends. Empty pieces are skipped and a name without "=" gets an empty value, so
  // "a=1&&b" gives (a, 1) and (b, empty). Duplicate names are kept in order.
  while (!text.empty()) {
    std::size_t amp = text.find('&');
    std::string_view piece = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
    if (piece.empty()) continue;
    std::size_t eq = piece.find('=');
    out.push_back({percent_decode(piece.substr(0, eq), Plus::Space),
                   eq == std::string_view::npos ? std::string() : percent_decode(piece.substr(eq + 1), Plus::Space)});
  }
  return out;
}

std::string oauth1_normalized_parameters(const std::vector<Pair>& parameters) {
  std::vector<Pair> encoded;
  encoded.reserve(parameters.size());
  // Encoding has to come before the sort, because the order is that of the encoded bytes: "é"
  // becomes "%C3%A9" and sorts before "a", while its raw bytes would sort after it. The server
  // sorts the same way, so another order gives another signature.
  for (const Pair& p : parameters) encoded.push_back({percent_encode(p.key), percent_encode(p.value)});
  std::sort(encoded.begin(), encoded.end(),
            [](const Pair& a, const Pair& b) { return a.key != b.key ? a.key < b.key : a.value < b.value; });
  std::string out;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (i) out += '&';
    out += encoded[i].key + "=" + encoded[i].value;
  }
  return out;
}

std::string oauth1_base_string(std::string_view method, const url::Url& url, const std::vector<Pair>& parameters) {
  // §3.4.1.2: scheme and host in lower case, the port only when it is not the default.
  std::string base_uri = url.scheme + "://" + url.host.value_or("");
  if (url.port) base_uri += ":" + std::to_string(*url.port);
  // An empty path still signs as "/", and the segments "a" and "b" give "/a/b". The query is left
  // out here because its pairs are among the parameters.
  if (url.path.empty()) base_uri += "/";
  for (const std::string& segment : url.path) base_uri += "/" + segment;
  // The parameters are encoded a second time as a whole: a value "a b" is "a%20b" after
  // normalizing and "a%2520b" in the base string.
  return std::string(method) + "&" + percent_encode(base_uri) + "&" +
         percent_encode(oauth1_normalized_parameters(parameters));
}

std::optional<std::string> oauth1_signature(std::string_view method, std::string_view base_string,
                                            std::string_view consumer_secret, std::string_view token_secret) {
  // The "&" stays even without a token secret: the secrets "abc" and "" give the key "abc&".
  const std::string key = percent_encode(consumer_secret) + "&" + percent_encode(token_secret);
  if (method == "PLAINTEXT") return key;
  Digest d;
  if (method == "HMAC-SHA1") {
    d = Digest::Sha1;
  } else if (method == "HMAC-SHA256") {
    d = Digest::Sha256;
  } else if (method == "HMAC-SHA512") {
    d = Digest::Sha512;
  } else {
    return std::nullopt;
  }
  return base64::encode(hmac(d, key, base_string));
}

AuthResult oauth1(Fields& fields, const RequestView& request, const SigningValues& values) {
  AuthResult r;
  r.derived = true;
  const std::string consumer_key = trim_text(fields.text("consumerKey"));
  if (consumer_key.empty()) {
    r.error = "Enter the consumer key for OAuth 1.0.";
    return r;
  }
  auto url = url::parse(request.url);
  if (!url) {
    r.error = "The request cannot be signed with OAuth 1.0: its URL is not valid.";
    return r;
  }
  const std::string method = fields.text("signatureMethod", "HMAC-SHA1");
  std::string timestamp = trim_text(fields.text("timestamp"));
  // A timestamp from the settings wins; otherwise milliseconds are cut to whole seconds,
  // 1700000000123 to 1700000000.
  if (timestamp.empty()) timestamp = std::to_string(values.now_ms / 1000);
  std::string nonce = trim_text(fields.text("nonce"));
  if (nonce.empty()) nonce = values.nonce;
  const std::string token = trim_text(fields.text("token"));

  std::vector<Pair> oauth = {{"oauth_consumer_key", consumer_key}};
  if (!token.empty()) oauth.push_back({"oauth_token", token});
  oauth.push_back({"oauth_signature_method", method});
  oauth.push_back({"oauth_timestamp", timestamp});
  oauth.push_back({"oauth_nonce", nonce});
  oauth.push_back({"oauth_version", "1.0"});

  // §3.4.1.3.1: the query, a form body and the protocol parameters are signed together.
  std::vector<Pair> signed_parameters = decode_form(url->query.value_or(""));
  if (request.form_body) {
    signed_parameters.insert(signed_parameters.end(), request.form_fields.begin(), request.form_fields.end());
  }
  // Copied before oauth_signature is appended to `oauth`, since the signature cannot cover itself.
  // What is sent later must be these same pairs, or the server computes another value.
  signed_parameters.insert(signed_parameters.end(), oauth.begin(), oauth.end());
  const std::string base = oauth1_base_string(request.method, *url, signed_parameters);
  auto signature = oauth1_signature(method, base, fields.text("consumerSecret"), fields.text("tokenSecret"));
  if (!signature) {
    r.error = "The OAuth 1.0 signature method \"" + method +
              "\" is not known; choose HMAC-SHA1, HMAC-SHA256, HMAC-SHA512 or PLAINTEXT.";
    return r;
  }
  // Appended last, so both ways of sending below carry it with the parameters it signs.
  oauth.push_back({"oauth_signature", *signature});
  r.debug = {{"base_string", base},
             {"normalized_parameters", oauth1_normalized_parameters(signed_parameters)},
             {"signature_method", method}};

  // The query form returns raw pairs and leaves out the realm, which is written to the header
  // alone.
  if (fields.text("addTo", "header") == "query") {
    r.query = std::move(oauth);
    return r;
  }
  std::string header = "OAuth ";
  const std::string realm = fields.text("realm");
  if (!realm.empty()) header += "realm=" + quoted_string(realm) + ", ";
  for (std::size_t i = 0; i < oauth.size(); ++i) {
    if (i) header += ", ";
    header += percent_encode(oauth[i].key) + "=\"" + percent_encode(oauth[i].value) + "\"";
  }
  r.headers.push_back({"Authorization", std::move(header)});
  return r;
}

}  // namespace velmora::backend::auth
