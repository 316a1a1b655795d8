/*
 * Turns the user's method, URL and header list into a first hop, then sends hops one after another
 * on one libcurl handle until an answer is final or something fails. During a transfer libcurl
 * calls back into a Transfer on the loop's stack: header lines go to its capture, and when
 * redirects are wanted next_hop judges each completed head, before its body is delivered. The loop
 * reads that decision before libcurl's own result code, because a redirect is stopped by making
 * the callback fail. One deadline, fixed before the first hop, bounds them all.
 */
#include "http/exchange.h"

#include <algorithm>

#include "base/curl_handles.h"
#include "base/limits.h"
#include "http/curl_hop.h"
#include "http/request_head.h"
#include "http/transport_error.h"
#include "http/url.h"

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;

ExchangeFailure failure(ExchangeFailure::Kind kind, std::string text) { return {kind, std::move(text), {}}; }

// Compares names exactly, so `name` must be lower case and `headers` must have been through
// build_header_map, which lower-cases them.
bool has_header(const std::vector<Pair>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const Pair& p) { return p.key == name; });
}

// The state of one hop, shared with libcurl's callbacks.
struct Transfer {
  // The loop's current hop, which must stay in place until the transfer ends: on_header resolves a
  // relative Location against its URL.
  const Hop* hop = nullptr;
  bool follow_redirects = false;
  ResponseCapture capture;
  RedirectDecision decision;
  std::optional<std::string> location;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // Read before the line is fed in, so that the code below acts only on the line that completes a
  // head and not on trailers after it.
  const bool was_complete = t->capture.head_complete();
  t->capture.on_header_line(std::string_view(data, length));
  // A head of its own follows every challenge libcurl answers (Digest, NTLM); each is judged.
  if (was_complete || !t->capture.head_complete() || !t->follow_redirects) return length;
  auto location = t->capture.header("location");
  t->decision = next_hop(*t->hop, t->capture.status(), location);
  if (t->decision.kind == RedirectDecision::Kind::Final) return length;
  t->location = std::string(location.value_or(""));
  return 0;  // the redirect's own body is not wanted: stop this hop here
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // A piece that crosses the cap is kept in part but reported as 0 bytes taken, which makes
  // libcurl stop with a write error.
  return t->capture.on_body(std::string_view(data, length)) ? length : 0;
}

// Rounds toward zero, so less than a millisecond left counts as 0; a deadline well past comes out
// negative.
std::chrono::milliseconds until(Clock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
}

}  // namespace

Result<Hop, ExchangeFailure> first_hop(std::string_view method, std::string_view url,
                                       const std::vector<Pair>& headers) {
  auto normalized = normalize_method(method);
  if (!normalized) return failure(ExchangeFailure::Kind::Invalid, normalized.error());
  auto parsed = url::parse(trim_unicode_space(url));
  if (!parsed) {
    return failure(ExchangeFailure::Kind::BadUrl,
                   "\"" + std::string(url) + "\" is not a valid URL. Start it with http:// or https://.");
  }
  if (parsed->scheme != "http" && parsed->scheme != "https") {
    return failure(ExchangeFailure::Kind::BadUrl, "Only http:// and https:// URLs can be sent.");
  }
  auto checked = build_header_map(headers);
  if (!checked) return failure(ExchangeFailure::Kind::Invalid, checked.error());

  Hop hop;
  hop.url = std::move(*parsed);
  hop.method = std::move(*normalized);
  hop.headers = std::move(*checked);
  // take_credentials stands first in the condition because it also clears the user name and
  // password from the URL, which must happen even when the headers bring their own authorization
  // and that one wins. User name u with password p gives "Basic dTpw".
  if (auto credentials = take_credentials(hop.url); credentials && !has_header(hop.headers, "authorization")) {
    hop.headers.insert(hop.headers.begin(), Pair{"authorization", std::move(*credentials)});
  }
  return hop;
}

Result<ExchangeAnswer, ExchangeFailure> run_exchange(CURL* easy, const ExchangeRequest& request, HopPolicy& policy) {
  // Methods that carry a body by nature say so with Content-Length: 0.
  std::optional<std::string> empty;
  const std::string& method = request.first.method;
  // An engaged but empty string makes hop_body below a non-null pointer to zero bytes; with
  // nullopt it would be null, which means no body at all.
  if (!request.body && (method == "POST" || method == "PUT" || method == "PATCH")) empty.emplace();
  const std::optional<std::string>& body = request.body ? request.body : empty;

  Hop hop = request.first;
  std::vector<Redirect> redirects;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::milliseconds(request.timeout_ms);
  for (;;) {
    if (until(deadline).count() <= 0)
      return failure(ExchangeFailure::Kind::TimedOut, "The server did not answer in time.");
    if (auto checked = policy.check(hop, deadline, redirects.size()); !checked) return checked.error();

    // Fresh for each hop, so that the headers and decision of a redirect cannot mix into the next
    // answer.
    Transfer transfer;
    transfer.hop = &hop;
    transfer.follow_redirects = request.max_redirects > 0;
    char error_buffer[CURL_ERROR_SIZE] = {0};
    const std::string target = hop.url.href();
    // A 301, 302 or 303 drops the body for the hops after it; HEAD never sends one.
    const std::string* hop_body = hop.with_body && body ? &*body : nullptr;
    CurlList headers(hop_header_lines(hop.headers, request.user_agent, hop_body && hop.method != "HEAD",
                                      request.content_type, request.replaces_content_type));
    // policy.check may have used up the rest of the time. libcurl reads a time-out of 0 as no
    // limit, so at least 1 ms is passed.
    const auto hop_left = std::max<long long>(until(deadline).count(), 1);
    set_hop_options(easy, target, static_cast<long>(hop_left), kConnectTimeoutMs);
    set_hop_io(easy, headers.get(), error_buffer, on_header, on_body, &transfer);
    set_method_and_body(easy, hop.method, hop_body);
    // Must follow set_hop_options, whose reset would wipe the policy's options.
    policy.configure(easy, hop);
    const CURLcode rc = curl_easy_perform(easy);

    if (auto reviewed = policy.review(hop); !reviewed) return reviewed.error();
    if (transfer.decision.kind == RedirectDecision::Kind::Refuse) {
      return ExchangeFailure{ExchangeFailure::Kind::RedirectRefused, transfer.decision.error,
                             transfer.location.value_or("")};
    }
    if (transfer.decision.kind == RedirectDecision::Kind::Follow) {
      // With max_redirects 5, five redirects are followed and a sixth fails here. With 0 this is
      // never reached: on_header then makes no decision, and the redirect itself becomes the
      // answer.
      if (redirects.size() >= request.max_redirects) {
        return failure(ExchangeFailure::Kind::TooManyRedirects, "Too many redirects.");
      }
      Hop next = std::move(transfer.decision.next);
      policy.followed(hop, next);
      redirects.push_back({transfer.capture.status(), target, next.url.href()});
      // Replaced last, because policy.followed needs the old hop beside the new one.
      hop = std::move(next);
      continue;
    }
    // Stopping at the cap makes libcurl report a write error: that is a success.
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && transfer.capture.truncated())) {
      return failure(ExchangeFailure::Kind::Transport, transfer_error_text(easy, rc, error_buffer));
    }

    char* ip = nullptr;
    // The string belongs to libcurl and lasts only as long as the handle is left alone, so it is
    // copied below.
    curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &ip);
    std::optional<std::string> remote_ip;
    if (ip && *ip) remote_ip = ip;
    // Counted from the start of the exchange, so the time includes the redirects before this hop.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    ExchangeAnswer answer;
    answer.headers = transfer.capture.headers();
    answer.http = transfer.capture.finish(static_cast<std::uint64_t>(elapsed), target, std::move(remote_ip));
    answer.redirects = std::move(redirects);
    return answer;
  }
}

}  // namespace velmora
