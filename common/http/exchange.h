// One exchange: the redirect loop that both programs' senders run, one libcurl hop at a time.
//
// first_hop checks what the user gave (method, URL, header list) and makes the first request
// of the exchange; run_exchange sends it and follows redirects by next_hop (redirects.h), at
// most `max_redirects`, all within one total time-out that starts when the first hop is
// prepared: each hop gets what is left. The body is captured up to kMaxCapturedBody.
// HTTP/1.1, http and https only, TLS verified, no cookie engine, no Accept-Encoding.
//
// What differs between the programs is their HopPolicy: where a hop may connect (a proxy
// from the environment, or pinned addresses under an address rule), the TLS roots, and the
// authentication libcurl answers. Every failure is a value with the sentence the user sees.
// Blocking; call it from a worker thread, with a handle of the caller's own.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "http/records.h"
#include "http/redirects.h"
#include "http/response_capture.h"

namespace velmora {

// Why an exchange ended without a usable answer.
struct ExchangeFailure {
  enum class Kind {
    Invalid,          // the method or a header cannot be sent
    BadUrl,           // the URL does not parse, or is not http or https
    Refused,          // the policy refused a hop's target
    RedirectRefused,  // a redirect to a scheme other than http or https
    TimedOut,
    TooManyRedirects,
    Transport,  // name resolution, connection, TLS, or the transfer itself
  };
  Kind kind = Kind::Transport;
  std::string text;      // the sentence the user sees
  std::string location;  // RedirectRefused: the Location that was refused

  // A layer that keeps only what the user reads takes the sentence.
  operator Error() const { return {text}; }
};

// One redirect that was followed.
struct Redirect {
  std::uint16_t status = 0;
  std::string from;  // the URL that answered with the redirect
  std::string to;    // the URL asked next
};

// What each program adds to every hop. Called on the sending thread, in this order per hop:
// check, then configure on the handle that the common settings were put on, then (after
// the transfer) review; followed when the hop was a redirect that is taken.
class HopPolicy {
 public:
  virtual ~HopPolicy() = default;
  // Before anything of the hop connects; `deadline` ends the whole exchange and `redirects`
  // counts those followed so far.
  virtual Result<void, ExchangeFailure> check(const Hop& hop, std::chrono::steady_clock::time_point deadline,
                                              std::size_t redirects) = 0;
  // The program's own options for this hop (proxy, pins, roots, server authentication).
  virtual void configure(CURL* easy, const Hop& hop) = 0;
  // After the hop's transfer, before its answer is judged: a refusal the policy made while
  // the transfer ran.
  virtual Result<void, ExchangeFailure> review(const Hop& hop) = 0;
  // The redirect from `from` to `to` is being followed.
  virtual void followed(const Hop& from, const Hop& to) = 0;
};

// The user's method, URL and header list as the first hop: the method normalised, the URL
// parsed (http and https only), the headers checked, and credentials in the URL turned into
// an Authorization header unless the headers have one.
Result<Hop, ExchangeFailure> first_hop(std::string_view method, std::string_view url, const std::vector<Pair>& headers);

struct ExchangeRequest {
  Hop first;
  std::optional<std::string> body;          // the exact bytes; none sends none
  std::optional<std::string> content_type;  // the type the body brings (form, multipart), if any
  bool replaces_content_type = false;       // multipart: the boundary must be the one sent
  std::string_view user_agent;
  std::uint64_t timeout_ms = 0;  // the whole exchange, already held to the program's range
  std::uint64_t max_redirects = 0;
};

struct ExchangeAnswer {
  HttpResponse http;
  std::vector<RawHeader> headers;  // the final head as received
  std::vector<Redirect> redirects;
};

Result<ExchangeAnswer, ExchangeFailure> run_exchange(CURL* easy, const ExchangeRequest& request, HopPolicy& policy);

}  // namespace velmora
