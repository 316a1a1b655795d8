#include "outbound/auth/authorize.h"

#include <algorithm>

#include "base/ascii.h"
#include "outbound/auth/codecs.h"
#include "outbound/auth/schemes.h"

namespace velmora::backend::auth {

AuthResult authorize(std::string_view type, Fields& fields, const RequestView& request, const SigningValues& values) {
  if (type == "none" || type == "inherit") return {};
  if (type == "bearer") return bearer(fields);
  if (type == "basic") return basic(fields);
  if (type == "apikey") return api_key(fields);
  if (type == "digest") return digest(fields);
  if (type == "ntlm") return ntlm(fields);
  if (type == "oauth1") return oauth1(fields, request, values);
  if (type == "oauth2") return oauth2(fields);
  if (type == "jwt") return jwt(fields);
  if (type == "awsv4") return aws_sigv4(fields, request, values);
  if (type == "signature") return signature_builder(fields, request, values);
  AuthResult unknown;
  unknown.error = "The authorization type \"" + std::string(type) + "\" is not known, so no authorization was added.";
  return unknown;
}

std::string trim_text(std::string_view text) { return std::string(trim_ascii_space(text)); }

std::optional<std::string> header_value(const std::vector<Pair>& headers, std::string_view name) {
  for (const Pair& h : headers) {
    if (equals_ignore_case(h.key, name)) return h.value;
  }
  return std::nullopt;
}

std::string append_query(std::string_view url, const std::vector<Pair>& query) {
  if (query.empty()) return std::string(url);
  const std::size_t hash = url.find('#');
  std::string out(url.substr(0, hash));
  const std::size_t question = out.find('?');
  if (question == std::string::npos) {
    out += '?';
  } else if (out.back() != '?' && out.back() != '&') {
    out += '&';
  }
  for (std::size_t i = 0; i < query.size(); ++i) {
    if (i) out += '&';
    out += percent_encode(query[i].key);
    out += '=';
    out += percent_encode(query[i].value);
  }
  if (hash != std::string_view::npos) out += url.substr(hash);
  return out;
}

std::vector<Pair> set_headers(std::vector<Pair> headers, const std::vector<Pair>& set) {
  for (const Pair& h : set) {
    std::erase_if(headers, [&](const Pair& p) { return equals_ignore_case(p.key, h.key); });
  }
  headers.insert(headers.end(), set.begin(), set.end());
  return headers;
}

}  // namespace velmora::backend::auth
