// AWS Signature v4 on every send: X-Amz-Date (and X-Amz-Security-Token for temporary
// credentials, X-Amz-Content-Sha256 for S3, which requires it) and the Authorization header.
// Every header of the request is signed except those a proxy or client may rewrite
// (User-Agent, Expect, X-Amzn-Trace-Id), as AWS's own SDKs do.
#include "outbound/auth/aws_sigv4.h"

#include <algorithm>
#include <map>

#include "base/ascii.h"
#include "outbound/auth/codecs.h"
#include "outbound/auth/crypto.h"
#include "outbound/auth/schemes.h"
#include "outbound/utc_time.h"

namespace velmora::backend::auth {
namespace {

// Trimmed, with each run of spaces made one.
std::string canonical_value(std::string_view value) {
  std::string out;
  bool space = false;
  for (char c : trim_text(value)) {
    if (c == ' ') {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

bool looks_like_region(std::string_view label) {
  // "us-east-1", "ap-south-2", "us-gov-west-1": letters, dashes, and a final number.
  std::size_t dash = label.rfind('-');
  if (dash == std::string_view::npos || dash < 2 || dash + 1 >= label.size()) return false;
  for (std::size_t i = dash + 1; i < label.size(); ++i) {
    if (label[i] < '0' || label[i] > '9') return false;
  }
  return std::all_of(label.begin(), label.begin() + static_cast<std::ptrdiff_t>(dash),
                     [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
}

bool unsigned_header(std::string_view name) {
  for (std::string_view skip : {"user-agent", "expect", "x-amzn-trace-id", "authorization", "x-amz-date",
                                "x-amz-security-token", "x-amz-content-sha256"}) {
    if (equals_ignore_case(name, skip)) return true;
  }
  return false;
}

}  // namespace

std::string sigv4_signing_key(std::string_view secret_key, std::string_view date, std::string_view region,
                              std::string_view service) {
  std::string key = hmac(Digest::Sha256, "AWS4" + std::string(secret_key), date);
  key = hmac(Digest::Sha256, key, region);
  key = hmac(Digest::Sha256, key, service);
  return hmac(Digest::Sha256, key, "aws4_request");
}

std::string sigv4_canonical_uri(const url::Url& url, bool s3) {
  std::string out;
  for (const std::string& segment : url.path) {
    // S3 signs its key as written; the other services sign the normalised path, where a
    // run of slashes counts as one (the URL parser has already resolved "." and "..").
    if (!s3 && segment.empty()) continue;
    out += '/';
    out += percent_encode(s3 ? url::percent_decode(segment) : segment);
  }
  if (!s3 && !url.path.empty() && url.path.back().empty() && !out.empty()) out += '/';
  return out.empty() ? "/" : out;
}

std::string sigv4_canonical_query(std::string_view query) {
  std::vector<Pair> pairs;
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (piece.empty()) continue;
    std::size_t eq = piece.find('=');
    std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
    pairs.push_back(
        {percent_encode(url::percent_decode(piece.substr(0, eq))), percent_encode(url::percent_decode(value))});
  }
  std::sort(pairs.begin(), pairs.end(),
            [](const Pair& a, const Pair& b) { return a.key != b.key ? a.key < b.key : a.value < b.value; });
  std::string out;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i) out += '&';
    out += pairs[i].key + "=" + pairs[i].value;
  }
  return out;
}

std::string sigv4_service_from_host(std::string_view host) {
  std::string h = ascii_lower(host);
  if (!h.empty() && h.back() == '.') h.pop_back();
  std::size_t at = std::string::npos;
  for (std::string_view suffix : {".amazonaws.com", ".amazonaws.com.cn"}) {
    if (h.size() > suffix.size() && h.compare(h.size() - suffix.size(), suffix.size(), suffix) == 0) {
      at = h.size() - suffix.size();
    }
  }
  if (at == std::string::npos) return "";
  std::vector<std::string> labels;
  std::string_view rest(h.data(), at);
  while (!rest.empty()) {
    std::size_t dot = rest.find('.');
    labels.emplace_back(rest.substr(0, dot));
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  }
  if (!labels.empty() && looks_like_region(labels.back())) labels.pop_back();
  if (!labels.empty() && labels.back() == "dualstack") labels.pop_back();
  if (labels.empty()) return "";
  const std::string& service = labels.back();
  return service == "s3" || service.rfind("s3-", 0) == 0 ? "s3" : service;
}

SigV4Signature sigv4_sign(const SigV4Request& request, std::string_view access_key, std::string_view secret_key,
                          std::string_view region, std::string_view service, std::string_view date_time) {
  std::map<std::string, std::string> canonical;
  for (const Pair& h : request.headers) {
    std::string& value = canonical[ascii_lower(h.key)];
    if (!value.empty()) value += ',';
    value += canonical_value(h.value);
  }
  SigV4Signature s;
  std::string header_block;
  for (const auto& [name, value] : canonical) {
    header_block += name + ":" + value + "\n";
    if (!s.signed_headers.empty()) s.signed_headers += ';';
    s.signed_headers += name;
  }
  s.canonical_request = request.method + "\n" + request.canonical_uri + "\n" + request.canonical_query + "\n" +
                        header_block + "\n" + s.signed_headers + "\n" + request.payload_hash;
  const std::string_view date = date_time.substr(0, 8);
  s.credential_scope = std::string(date) + "/" + std::string(region) + "/" + std::string(service) + "/aws4_request";
  s.string_to_sign = "AWS4-HMAC-SHA256\n" + std::string(date_time) + "\n" + s.credential_scope + "\n" +
                     hex_encode(digest(Digest::Sha256, s.canonical_request));
  s.signature =
      hex_encode(hmac(Digest::Sha256, sigv4_signing_key(secret_key, date, region, service), s.string_to_sign));
  s.authorization = "AWS4-HMAC-SHA256 Credential=" + std::string(access_key) + "/" + s.credential_scope +
                    ", SignedHeaders=" + s.signed_headers + ", Signature=" + s.signature;
  return s;
}

AuthResult aws_sigv4(Fields& fields, const RequestView& request, const SigningValues& values) {
  AuthResult r;
  r.derived = true;
  const std::string access_key = trim_text(fields.text("accessKey"));
  const std::string secret_key = trim_text(fields.text("secretKey"));
  if (access_key.empty() || secret_key.empty()) {
    r.error = "Enter the access key and the secret key for AWS Signature v4.";
    return r;
  }
  auto url = url::parse(request.url);
  if (!url || !url->host) {
    r.error = "The request cannot be signed with AWS Signature v4: its URL is not valid.";
    return r;
  }
  std::string region = trim_text(fields.text("region", "us-east-1"));
  if (region.empty()) region = "us-east-1";
  std::string service = trim_text(fields.text("service"));
  if (service.empty()) service = sigv4_service_from_host(*url->host);
  if (service.empty()) {
    r.error = "Enter the AWS service name: it cannot be taken from the host \"" + *url->host + "\".";
    return r;
  }
  if (!request.body) {
    r.error =
        "AWS Signature v4 covers the request body, and a form-data or file body is only made from its files "
        "when the request is sent: it is signed then.";
    return r;
  }
  const bool s3 = service == "s3";
  const std::string date_time = outbound::utc_text(values.now_ms / 1000, "%Y%m%dT%H%M%SZ");
  const std::string session_token = trim_text(fields.text("sessionToken"));

  SigV4Request signing;
  signing.method = request.method;
  signing.canonical_uri = sigv4_canonical_uri(*url, s3);
  signing.canonical_query = sigv4_canonical_query(url->query.value_or(""));
  signing.payload_hash = hex_encode(digest(Digest::Sha256, *request.body));
  for (const Pair& h : request.headers) {
    if (!unsigned_header(h.key)) signing.headers.push_back(h);
  }
  if (!header_value(signing.headers, "host")) {
    signing.headers.push_back({"host", *url->host + (url->port ? ":" + std::to_string(*url->port) : "")});
  }
  r.headers.push_back({"X-Amz-Date", date_time});
  if (s3) r.headers.push_back({"X-Amz-Content-Sha256", signing.payload_hash});
  if (!session_token.empty()) r.headers.push_back({"X-Amz-Security-Token", session_token});
  signing.headers.insert(signing.headers.end(), r.headers.begin(), r.headers.end());

  const SigV4Signature s = sigv4_sign(signing, access_key, secret_key, region, service, date_time);
  r.headers.push_back({"Authorization", s.authorization});
  r.debug = {{"canonical_request", s.canonical_request},
             {"credential_scope", s.credential_scope},
             {"signed_headers", s.signed_headers},
             {"string_to_sign", s.string_to_sign}};
  return r;
}

}  // namespace velmora::backend::auth
