/*
 * Decides from a status and a Location whether the exchange ends, is refused, or goes on with a
 * changed copy of the current hop. The copy is edited in a fixed order: method and body headers by
 * status, then the headers bound to the old origin, then the credentials the new URL brings.
 * Header names are compared exactly, so they must already be lower case.
 */
#include "http/redirects.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/base64.h"

namespace velmora {
namespace {

bool is_redirect(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void remove_headers(std::vector<Pair>& headers, std::initializer_list<std::string_view> names) {
  headers.erase(
      std::remove_if(headers.begin(), headers.end(),
                     [&](const Pair& p) { return std::find(names.begin(), names.end(), p.key) != names.end(); }),
      headers.end());
}

}  // namespace

std::optional<std::string> take_credentials(url::Url& url) {
  if (url.username.empty() && url.password.empty()) return std::nullopt;
  // The colon is written even when one side is empty: user name u alone encodes "u:", giving
  // "Basic dTo=".
  std::string pair = percent_decode(url.username) + ":" + percent_decode(url.password);
  url.username.clear();
  url.password.clear();
  return "Basic " + base64::encode(pair);
}

RedirectDecision next_hop(const Hop& current, std::uint16_t status, std::optional<std::string_view> location) {
  RedirectDecision d;
  if (!is_redirect(status) || !location) return d;
  // The current URL is the base, so a relative Location such as "/login" resolves against it.
  auto target = url::parse(*location, &current.url);
  // A Location that does not parse leaves the redirect itself as the answer.
  if (!target) return d;
  if (target->scheme != "http" && target->scheme != "https") {
    d.kind = RedirectDecision::Kind::Refuse;
    d.error = "URL scheme is not allowed";
    return d;
  }
  // RFC 9110 §10.2.2: a Location without a fragment keeps the request's fragment.
  if (!target->fragment) target->fragment = current.url.fragment;

  Hop next = current;
  auto credentials = take_credentials(*target);
  next.url = std::move(*target);
  if (status == 301 || status == 302 || status == 303) {
    next.with_body = false;
    if (next.method != "GET" && next.method != "HEAD") next.method = "GET";
    remove_headers(next.headers, {"content-type", "content-length", "transfer-encoding", "content-encoding"});
  }
  // Each hop is compared with the one before it, and what is removed does not come back: going
  // from one origin to another and back again leaves these headers gone.
  if (next.url.origin_key() != current.url.origin_key()) {
    remove_headers(next.headers, {"authorization", "cookie", "proxy-authorization"});
  }
  // Added after the origin check, which would otherwise strip them. The old authorization goes
  // first, so that the header is not sent twice.
  if (credentials) {
    remove_headers(next.headers, {"authorization"});
    next.headers.push_back({"authorization", *credentials});
  }
  d.kind = RedirectDecision::Kind::Follow;
  d.next = std::move(next);
  return d;
}

}  // namespace velmora
