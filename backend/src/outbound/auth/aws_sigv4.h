// AWS Signature Version 4 (the "Create a signed AWS API request" steps of AWS's General
// Reference), the parts the scheme is made of.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "http/records.h"
#include "http/url.h"

namespace velmora::backend::auth {

struct SigV4Request {
  std::string method;
  std::string canonical_uri;    // sigv4_canonical_uri
  std::string canonical_query;  // sigv4_canonical_query
  std::vector<Pair> headers;    // the headers to sign, names in any case
  std::string payload_hash;     // lower-case hex SHA-256 of the body, or "UNSIGNED-PAYLOAD"
};

struct SigV4Signature {
  std::string canonical_request;
  std::string string_to_sign;
  std::string credential_scope;  // <date>/<region>/<service>/aws4_request
  std::string signed_headers;
  std::string signature;      // lower-case hex
  std::string authorization;  // the Authorization header's value
};

// `amz_date` is the X-Amz-Date value, YYYYMMDD'T'HHMMSS'Z'.
SigV4Signature sigv4_sign(const SigV4Request& request, std::string_view access_key, std::string_view secret_key,
                          std::string_view region, std::string_view service, std::string_view amz_date);

// HMAC-SHA256 chain "AWS4"+secret → date → region → service → "aws4_request" (raw bytes).
std::string sigv4_signing_key(std::string_view secret_key, std::string_view date, std::string_view region,
                              std::string_view service);

// The path as sent, normalised (a run of slashes is one; "." and ".." are resolved by the
// URL parser) and each segment URI-encoded again (every service but S3 signs the encoded
// path encoded once more), or for S3 as written, decoded and encoded once.
std::string sigv4_canonical_uri(const url::Url& url, bool s3);

// Each name and value decoded, then URI-encoded, sorted by name and then value.
std::string sigv4_canonical_query(std::string_view query);

// The service of an AWS host: "execute-api" for abc.execute-api.eu-west-1.amazonaws.com,
// "iam" for iam.amazonaws.com, "s3" for bucket.s3.amazonaws.com; empty for other hosts.
std::string sigv4_service_from_host(std::string_view host);

}  // namespace velmora::backend::auth
