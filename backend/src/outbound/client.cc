#include "outbound/client.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "base/curl_handles.h"
#include "base/project_version.h"
#include "http/curl_hop.h"
#include "http/redirects.h"
#include "http/request_head.h"
#include "http/response_capture.h"
#include "http/transport_error.h"
#include "http/url.h"
#include "outbound/resolver.h"

namespace velmora::backend::outbound {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUserAgent = "Velmora-Cloud/" VELMORA_VERSION;

Outcome fail(std::string code, std::string message) {
  Outcome o;
  o.failure = Failure{std::move(code), std::move(message)};
  return o;
}

bool has_header(const std::vector<Pair>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const Pair& p) { return p.key == name; });
}

std::uint16_t sockaddr_port(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    sockaddr_in in;
    std::memcpy(&in, address, sizeof in);
    return ntohs(in.sin_port);
  }
  sockaddr_in6 in6;
  std::memcpy(&in6, address, sizeof in6);
  return ntohs(in6.sin6_port);
}

// The state of one hop, shared with libcurl's callbacks.
struct Transfer {
  const Hop* hop = nullptr;
  const TargetPolicy* policy = nullptr;
  const std::vector<IpAddress>* checked = nullptr;
  bool follow_redirects = false;
  ResponseCapture capture;
  RedirectDecision decision;
  std::optional<std::string> location;
  std::optional<IpAddress> refused_socket;
};

// Each connection libcurl opens must go to an address this hop checked.
curl_socket_t open_socket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  auto* t = static_cast<Transfer*>(user);
  auto ip = IpAddress::from_sockaddr(&address->addr);
  if (purpose != CURLSOCKTYPE_IPCXN || !ip) return CURL_SOCKET_BAD;
  const bool checked = std::find(t->checked->begin(), t->checked->end(), *ip) != t->checked->end();
  if (!checked || !t->policy->permits(*ip, sockaddr_port(&address->addr))) {
    t->refused_socket = ip;
    return CURL_SOCKET_BAD;
  }
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const bool was_complete = t->capture.head_complete();
  t->capture.on_header_line(std::string_view(data, length));
  // A head of its own follows every challenge answered for Digest or NTLM; each is judged.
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
  return t->capture.on_body(std::string_view(data, length)) ? length : 0;
}

struct HopCredentials {
  ServerAuth scheme = ServerAuth::None;
  std::string username;
  std::string password;
};

void configure(CURL* h, const Hop& hop, const std::string* body, const HopCredentials& auth, Transfer& transfer,
               curl_slist* headers, curl_slist* pins, const std::string& target, long timeout_ms, char* error_buffer) {
  set_hop_options(h, target, timeout_ms, kConnectTimeoutMs);
  // A proxy would resolve and reach the target itself, out of this check's sight.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_RESOLVE, pins);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, open_socket);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &transfer);

  set_hop_io(h, headers, error_buffer, on_header, on_body, &transfer);

  if (auth.scheme != ServerAuth::None) {
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, auth.scheme == ServerAuth::Digest ? CURLAUTH_DIGEST : CURLAUTH_NTLM);
    curl_easy_setopt(h, CURLOPT_USERNAME, auth.username.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, auth.password.c_str());
  }

  set_method_and_body(h, hop.method, body);
}

// CURLOPT_RESOLVE's "host:port:address,address" for a name; nothing for an address literal.
CurlList pin_list(const std::string& host, std::uint16_t port, const std::vector<IpAddress>& addresses) {
  std::string entry = host + ":" + std::to_string(port) + ":";
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (i) entry += ',';
    const bool v6 = addresses[i].family == IpAddress::Family::V6;
    entry += v6 ? "[" + addresses[i].text() + "]" : addresses[i].text();
  }
  return CurlList(curl_slist_append(nullptr, entry.c_str()));
}

std::uint64_t micros_between(curl_off_t from, curl_off_t to) {
  return to > from ? static_cast<std::uint64_t>(to - from) : 0;
}

Timings read_timings(CURL* h, std::uint64_t dns_us) {
  curl_off_t lookup = 0, connect = 0, app = 0, pre = 0, start = 0;
  curl_easy_getinfo(h, CURLINFO_NAMELOOKUP_TIME_T, &lookup);
  curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connect);
  curl_easy_getinfo(h, CURLINFO_APPCONNECT_TIME_T, &app);
  curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &pre);
  curl_easy_getinfo(h, CURLINFO_STARTTRANSFER_TIME_T, &start);
  Timings t;
  t.dns_ms = (dns_us + static_cast<std::uint64_t>(std::max<curl_off_t>(lookup, 0))) / 1000;
  t.connect_ms = micros_between(lookup, connect) / 1000;
  t.tls_ms = app > 0 ? micros_between(connect, app) / 1000 : 0;
  t.ttfb_ms = micros_between(pre, start) / 1000;
  return t;
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

Outcome send(const Request& request, const TargetPolicy& policy) {
  auto method = normalize_method(request.method);
  if (!method) return fail("send_failed", method.error());
  auto parsed = url::parse(trim_unicode_space(request.url));
  if (!parsed) {
    return fail("invalid_url", "\"" + request.url + "\" is not a valid URL. Start it with http:// or https://.");
  }
  if (parsed->scheme != "http" && parsed->scheme != "https") {
    return fail("invalid_url", "Only http:// and https:// URLs can be sent.");
  }
  auto headers = build_header_map(request.headers);
  if (!headers) return fail("send_failed", headers.error());

  Hop hop;
  hop.url = std::move(*parsed);
  hop.method = std::move(*method);
  hop.headers = std::move(*headers);
  if (auto credentials = take_credentials(hop.url); credentials && !has_header(hop.headers, "authorization")) {
    hop.headers.insert(hop.headers.begin(), Pair{"authorization", std::move(*credentials)});
  }
  HopCredentials auth{request.server_auth, request.username, request.password};
  // Methods that carry a body by nature say so with Content-Length: 0.
  std::optional<std::string> body = request.body;
  if (!body && (hop.method == "POST" || hop.method == "PUT" || hop.method == "PATCH")) body.emplace();

  init_curl_once();
  CurlEasy easy(curl_easy_init());
  if (!easy) return fail("send_failed", curl_easy_strerror(CURLE_FAILED_INIT));

  const std::uint64_t max_redirects = std::min(request.max_redirects, kMaxRedirects);
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::milliseconds(std::clamp(request.timeout_ms, kMinTimeoutMs, kMaxTimeoutMs));
  std::vector<Redirect> redirects;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return fail("send_failed", "The server did not answer in time.");

    // Check every address of this hop's host before anything connects.
    const std::string host = hop.url.host.value_or("");
    const std::uint16_t port = hop.url.effective_port().value_or(0);
    const auto literal = IpAddress::parse(host);
    std::vector<IpAddress> addresses;
    const auto resolve_start = Clock::now();
    if (literal) {
      addresses.push_back(*literal);
    } else {
      auto resolved = resolve_host(host, left);
      if (!resolved) {
        const bool timed_out = Clock::now() >= deadline;
        return fail("send_failed", timed_out ? resolved.error() : "Could not connect: " + resolved.error());
      }
      addresses = std::move(*resolved);
    }
    const auto dns_us = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - resolve_start).count());
    const std::string prefix =
        redirects.empty() ? std::string() : "The server redirected to \"" + hop.url.href() + "\": ";
    for (const IpAddress& a : addresses) {
      if (!policy.permits(a, port)) return fail("blocked_network", prefix + refusal_text(host, literal.has_value(), a));
    }

    Transfer transfer;
    transfer.hop = &hop;
    transfer.policy = &policy;
    transfer.checked = &addresses;
    transfer.follow_redirects = max_redirects > 0;
    char error_buffer[CURL_ERROR_SIZE] = {0};
    const std::string target = hop.url.href();
    // A 301, 302 or 303 drops the body for the hops after it.
    const std::string* hop_body = hop.with_body && body ? &*body : nullptr;
    CurlList list(hop_header_lines(hop.headers, kUserAgent, hop_body && hop.method != "HEAD"));
    CurlList pins = literal ? CurlList() : pin_list(host, port, addresses);
    const auto hop_left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    configure(easy.get(), hop, hop_body, auth, transfer, list.get(), pins.get(), target,
              static_cast<long>(std::max<long long>(hop_left.count(), 1)), error_buffer);
    const CURLcode rc = curl_easy_perform(easy.get());

    if (transfer.refused_socket) {
      return fail("blocked_network", prefix + refusal_text(host, literal.has_value(), *transfer.refused_socket));
    }
    if (transfer.decision.kind == RedirectDecision::Kind::Refuse) {
      return fail("blocked_network", "The server redirected to \"" + transfer.location.value_or("") +
                                         "\"; only http:// and https:// addresses are followed.");
    }
    if (transfer.decision.kind == RedirectDecision::Kind::Follow) {
      if (redirects.size() >= max_redirects) return fail("send_failed", "Too many redirects.");
      Hop next = std::move(transfer.decision.next);
      // Digest and NTLM credentials stay with the origin they were given for.
      if (next.url.origin_key() != hop.url.origin_key()) auth = HopCredentials{};
      redirects.push_back({transfer.capture.status(), target, next.url.href()});
      hop = std::move(next);
      continue;
    }
    // Stopping at the cap makes libcurl report a write error: that is a success.
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && transfer.capture.truncated())) {
      return fail("send_failed", transfer_error_text(easy.get(), rc, error_buffer));
    }

    Response response;
    const std::int64_t now = unix_now();
    for (const RawHeader& h : transfer.capture.headers()) {
      if (h.name != "set-cookie") continue;
      if (auto cookie = parse_set_cookie(h.value, now)) response.cookies.push_back(std::move(*cookie));
    }
    response.timings = read_timings(easy.get(), dns_us);
    response.redirects = std::move(redirects);
    char* ip = nullptr;
    curl_easy_getinfo(easy.get(), CURLINFO_PRIMARY_IP, &ip);
    std::optional<std::string> remote_ip;
    if (ip && *ip) remote_ip = ip;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    response.http = transfer.capture.finish(static_cast<std::uint64_t>(elapsed), target, std::move(remote_ip));
    Outcome o;
    o.response = std::move(response);
    return o;
  }
}

}  // namespace velmora::backend::outbound
