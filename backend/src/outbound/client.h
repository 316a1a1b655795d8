// send: the backend's one HTTP client for its own outbound requests (the cloud send, the
// OAuth 2.0 token fetch, the mock servers' calls).
//
// The redirect loop is the floor's (http/exchange.h); this client's hops add the target
// rule (target_policy.h) to every hop: the client resolves the host itself, refuses the
// request when any address of the host is not allowed, and pins libcurl to the checked
// addresses (CURLOPT_RESOLVE), while the socket callback refuses any other address libcurl
// might still try, so a name cannot resolve one way for the check and another way for the
// connection. Redirects are followed one hop at a time, each one checked again, at most
// max_redirects. No proxy is used (it would resolve the target itself); http and https
// only; HTTP/1.1; TLS always verified; no cookie engine, no Accept-Encoding and no
// decompression. Time is capped for the whole exchange, the body at kMaxCapturedBody with
// `truncated` set.
//
// Blocking; call it from a worker thread. Each call has its own libcurl handle; calls may
// run in parallel. Every failure is a value: a refusal, a target that cannot be reached or
// a time-out is a Failure with a code and the sentence to show, never an exception.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "http/exchange.h"
#include "http/records.h"
#include "outbound/cookies.h"
#include "outbound/limits.h"
#include "outbound/target_policy.h"

namespace velmora::backend::outbound {

// Authentication that needs the server's challenge, answered by libcurl.
enum class ServerAuth { None, Digest, Ntlm };

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Pair> headers;        // checked like every sender's headers; sent in this order
  std::optional<std::string> body;  // the exact bytes; none sends no body
  ServerAuth server_auth = ServerAuth::None;
  std::string username;  // for Digest and NTLM; NTLM takes "DOMAIN\user" too
  std::string password;
  std::uint64_t timeout_ms = kSendTimeoutMs;        // clamped to kMinTimeoutMs..kMaxTimeoutMs
  std::uint64_t max_redirects = kDefaultRedirects;  // clamped to kMaxRedirects
};

// One redirect that was followed.
using velmora::Redirect;

// Milliseconds of the last hop: name resolution, TCP connect, TLS handshake, and the wait
// from the request's last byte to the answer's first.
struct Timings {
  std::uint64_t dns_ms = 0;
  std::uint64_t connect_ms = 0;
  std::uint64_t tls_ms = 0;
  std::uint64_t ttfb_ms = 0;
};

struct Response {
  HttpResponse http;  // status, headers, body or body_base64, size, truncated, time_ms, final_url, remote_ip
  std::vector<Cookie> cookies;
  Timings timings;
  std::vector<Redirect> redirects;
};

// Why nothing (or nothing usable) came back.
struct Failure {
  Failure(std::string code, std::string message, bool connected = false)
      : code(std::move(code)), message(std::move(message)), connected(connected) {}
  // An exchange that ended without an answer, by the code the send outcome carries: a
  // refused target is "blocked_network", a URL that cannot be sent "invalid_url", anything
  // else "send_failed".
  Failure(const ExchangeFailure& failure);

  std::string code;        // "invalid_url", "blocked_network" or "send_failed"
  std::string message;     // the sentence shown under "Could not send the request"
  bool connected = false;  // a connection to a target was opened first: the send went out
};

using Outcome = Result<Response, Failure>;

Outcome send(const Request& request, const TargetPolicy& policy);

}  // namespace velmora::backend::outbound
