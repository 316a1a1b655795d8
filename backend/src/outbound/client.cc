/*
 * Sends one HTTP request through libcurl while keeping every connection, redirects included, to
 * addresses the target policy permits. send prepares the first hop and hands run_exchange a
 * CloudHops, whose hooks resolve and check a hop, set up the handle and explain a refused socket.
 * The addresses found by check are the state they share: configure pins libcurl to them and
 * open_socket compares against them, so check must run before the hop's transfer. Failures become
 * a code and a message; success becomes the response with its cookies, timings and redirects.
 */
#include "outbound/client.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "base/curl_handles.h"
#include "base/project_version.h"
#include "http/exchange.h"
#include "http/url.h"
#include "outbound/resolver.h"

namespace velmora::backend::outbound {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUserAgent = "Velmora-Cloud/" VELMORA_VERSION;

// Copies the address out instead of casting the pointer, which avoids alignment and aliasing
// trouble. Anything but AF_INET is read as IPv6, so callers must pass one of those two families;
// the port is in network byte order.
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

// CURLOPT_RESOLVE's "host:port:address,address" for a name; nothing for an address literal.
CurlList pin_list(const std::string& host, std::uint16_t port, const std::vector<IpAddress>& addresses) {
  std::string entry = host + ":" + std::to_string(port) + ":";
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (i) entry += ',';
    const bool v6 = addresses[i].family == IpAddress::Family::V6;
    // IPv6 addresses go in brackets because their own colons would clash with the entry's
    // separators.
    entry += v6 ? "[" + addresses[i].text() + "]" : addresses[i].text();
  }
  // curl_slist_append copies the text, so `entry` may go away; the returned list owns its copy.
  return CurlList(curl_slist_append(nullptr, entry.c_str()));
}

std::uint64_t micros_between(curl_off_t from, curl_off_t to) {
  // The result is unsigned, so a later phase that reads 0 or less than the earlier one must give 0
  // instead of wrapping to a huge number.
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
  // Adds the time of resolve_host to libcurl's own lookup, which is short because the name is
  // pinned. Summing before dividing keeps the fractions: 600 and 500 microseconds make 1 ms, not
  // 0.
  t.dns_ms = (dns_us + static_cast<std::uint64_t>(std::max<curl_off_t>(lookup, 0))) / 1000;
  t.connect_ms = micros_between(lookup, connect) / 1000;
  // libcurl reports 0 here when there was no TLS handshake, as with plain http.
  t.tls_ms = app > 0 ? micros_between(connect, app) / 1000 : 0;
  t.ttfb_ms = micros_between(pre, start) / 1000;
  return t;
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct HopCredentials {
  ServerAuth scheme = ServerAuth::None;
  std::string username;
  std::string password;
};

// The cloud's hops: every address of the hop's host checked before anything connects, libcurl
// pinned to those addresses, any other socket refused, no proxy; Digest and NTLM answered
// by libcurl for the origin the credentials were given for.
class CloudHops final : public HopPolicy {
 public:
  CloudHops(const TargetPolicy& policy, HopCredentials auth) : m_policy(policy), m_auth(std::move(auth)) {}

  // Name resolution of the last hop, in microseconds.
  std::uint64_t dns_us() const { return m_dns_us; }
  // Whether any hop opened a connection to its target.
  bool connected() const { return m_connected; }

  // Starts each hop afresh: the addresses and the refused socket of the previous hop are cleared,
  // so neither can admit a connection or explain a failure of this one.
  Result<void, ExchangeFailure> check(const Hop& hop, Clock::time_point deadline, std::size_t redirects) override {
    m_host = hop.url.host.value_or("");
    m_port = hop.url.effective_port().value_or(0);
    m_literal = IpAddress::parse(m_host).has_value();
    // Tells the user that a redirect, not the URL they typed, led to a refused target.
    m_prefix = redirects == 0 ? std::string() : "The server redirected to \"" + hop.url.href() + "\": ";
    m_addresses.clear();
    m_refused_socket.reset();
    const auto resolve_start = Clock::now();
    if (auto literal = IpAddress::parse(m_host)) {
      m_addresses.push_back(*literal);
    } else {
      // Resolution gets the time left until the deadline, not a fresh allowance, so redirects
      // cannot stretch the total.
      auto resolved =
          resolve_host(m_host, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - resolve_start));
      if (!resolved) {
        // The clock decides the kind of failure: past the deadline it counts as a timeout,
        // otherwise as a failed connection.
        const bool timed_out = Clock::now() >= deadline;
        if (timed_out) return ExchangeFailure{ExchangeFailure::Kind::TimedOut, resolved.error(), {}};
        return ExchangeFailure{ExchangeFailure::Kind::Transport, "Could not connect: " + resolved.error(), {}};
      }
      m_addresses = std::move(*resolved);
    }
    m_dns_us = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - resolve_start).count());
    // One forbidden address refuses the whole hop: if a name resolves to a permitted and a
    // forbidden address, nothing is connected, whichever libcurl would have tried first.
    for (const IpAddress& a : m_addresses) {
      if (!m_policy.permits(a, m_port)) return refused(a);
    }
    m_pins = m_literal ? CurlList() : pin_list(m_host, m_port, m_addresses);
    return {};
  }

  void configure(CURL* h, const Hop&) override {
    // A proxy would resolve and reach the target itself, out of this check's sight.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    // libcurl does not copy this list, which is why m_pins is a member: it must live until the
    // transfer is over. Pinning also keeps libcurl from resolving the name again and getting other
    // addresses than those checked.
    curl_easy_setopt(h, CURLOPT_RESOLVE, m_pins.get());
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, open_socket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, this);
    if (m_auth.scheme != ServerAuth::None) {
      curl_easy_setopt(h, CURLOPT_HTTPAUTH, m_auth.scheme == ServerAuth::Digest ? CURLAUTH_DIGEST : CURLAUTH_NTLM);
      curl_easy_setopt(h, CURLOPT_USERNAME, m_auth.username.c_str());
      curl_easy_setopt(h, CURLOPT_PASSWORD, m_auth.password.c_str());
    }
  }

  Result<void, ExchangeFailure> review(const Hop&) override {
    // To libcurl a refused socket is just a failed connection; the address noted by open_socket
    // turns that into the policy's own explanation.
    if (m_refused_socket) return refused(*m_refused_socket);
    return {};
  }

  void followed(const Hop& from, const Hop& to) override {
    // Digest and NTLM credentials stay with the origin they were given for.
    if (to.url.origin_key() != from.url.origin_key()) m_auth = HopCredentials{};
  }

 private:
  ExchangeFailure refused(const IpAddress& address) const {
    return {ExchangeFailure::Kind::Refused, m_prefix + refusal_text(m_host, m_literal, address), {}};
  }

  // Each connection libcurl opens must go to an address this hop checked.
  static curl_socket_t open_socket(void* user, curlsocktype purpose, curl_sockaddr* address) {
    // The pointer is the `this` that configure set as OPENSOCKETDATA, so the object must outlive
    // the transfer.
    auto* self = static_cast<CloudHops*>(user);
    auto ip = IpAddress::from_sockaddr(&address->addr);
    if (purpose != CURLSOCKTYPE_IPCXN || !ip) return CURL_SOCKET_BAD;
    const auto& checked = self->m_addresses;
    // Tests membership and then the policy again, this time with the port libcurl is really about
    // to use.
    if (std::find(checked.begin(), checked.end(), *ip) == checked.end() ||
        !self->m_policy.permits(*ip, sockaddr_port(&address->addr))) {
      // The callback can answer only with a bad socket, so the reason is kept here for review.
      self->m_refused_socket = ip;
      return CURL_SOCKET_BAD;
    }
    // SOCK_CLOEXEC keeps a child process started meanwhile from inheriting the connection.
    const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    // Set as soon as the socket exists, before libcurl connects it, and not reset between hops.
    if (socket != CURL_SOCKET_BAD) self->m_connected = true;
    return socket;
  }

  // Held by reference, so the policy must outlive this object; send keeps both within one call.
  const TargetPolicy& m_policy;
  HopCredentials m_auth;
  std::string m_host;
  std::uint16_t m_port = 0;
  bool m_literal = false;
  std::string m_prefix;
  std::vector<IpAddress> m_addresses;
  CurlList m_pins;
  std::optional<IpAddress> m_refused_socket;
  std::uint64_t m_dns_us = 0;
  bool m_connected = false;
};

}  // namespace

// Starts from the general code and the failure's own text, and the switch replaces what a kind
// needs. Kinds that reach the default, such as a timeout, stay "send_failed".
Failure::Failure(const ExchangeFailure& failure) : code("send_failed"), message(failure.text) {
  using Kind = ExchangeFailure::Kind;
  switch (failure.kind) {
    case Kind::BadUrl:
      code = "invalid_url";
      break;
    case Kind::Refused:
      code = "blocked_network";
      break;
    case Kind::RedirectRefused:
      code = "blocked_network";
      message =
          "The server redirected to \"" + failure.location + "\"; only http:// and https:// addresses are followed.";
      break;
    default:
      break;
  }
}

Outcome send(const Request& request, const TargetPolicy& policy) {
  auto hop = first_hop(request.method, request.url, request.headers);
  if (!hop) return hop.error();

  init_curl_once();
  CurlEasy easy(curl_easy_init());
  if (!easy) return Failure{"send_failed", curl_easy_strerror(CURLE_FAILED_INIT)};

  ExchangeRequest exchange;
  exchange.first = std::move(*hop);
  exchange.body = request.body;
  exchange.user_agent = kUserAgent;
  // Out-of-range settings are pulled to the nearest limit rather than refused.
  exchange.timeout_ms = std::clamp(request.timeout_ms, kMinTimeoutMs, kMaxTimeoutMs);
  exchange.max_redirects = std::min(request.max_redirects, kMaxRedirects);
  CloudHops hops(policy, HopCredentials{request.server_auth, request.username, request.password});
  auto answer = run_exchange(easy.get(), exchange, hops);
  if (!answer) {
    Failure failure = answer.error();
    // The exchange's failure does not tell whether a socket was opened, so that is taken from the
    // hops.
    failure.connected = hops.connected();
    return failure;
  }

  Response response;
  const std::int64_t now = unix_now();
  for (const RawHeader& h : answer->headers) {
    // The comparison is exact, so it relies on header names arriving in lower case. A cookie that
    // does not parse is skipped without failing the send.
    if (h.name != "set-cookie") continue;
    if (auto cookie = parse_set_cookie(h.value, now)) response.cookies.push_back(std::move(*cookie));
  }
  // Read while the handle is still alive, since libcurl keeps these times in it.
  response.timings = read_timings(easy.get(), hops.dns_us());
  response.redirects = std::move(answer->redirects);
  response.http = std::move(answer->http);
  return response;
}

}  // namespace velmora::backend::outbound
