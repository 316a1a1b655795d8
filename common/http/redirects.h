// The redirect rules of the one hop loop (exchange.h) that both programs' senders run.
//
// One Hop is one request of the exchange. After a response, next_hop decides whether it
// is final or names the next request, by RFC 9110 §15.4: 301, 302 and 303 turn any method
// but GET and HEAD into GET and drop the body; 307 and 308 repeat the method and body.
// On a hop to another origin the credentials (authorization, cookie,
// proxy-authorization) are dropped, so they never reach a host the user did not name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/records.h"
#include "http/url.h"

namespace velmora {

struct Hop {
  url::Url url;  // without credentials
  std::string method;
  std::vector<Pair> headers;  // the checked list of build_header_map, lower-case names
  bool with_body = true;      // false once a 301, 302 or 303 has dropped the body
};

struct RedirectDecision {
  enum class Kind { Final, Follow, Refuse } kind = Kind::Final;
  Hop next;           // when Follow
  std::string error;  // when Refuse
};

// `location` is the response's first Location value, if it had one.
RedirectDecision next_hop(const Hop& current, std::uint16_t status, std::optional<std::string_view> location);

// Takes the user name and password out of `url` and returns them as a Basic
// Authorization value (RFC 7617, percent-decoded), or nothing when the URL has neither.
std::optional<std::string> take_credentials(url::Url& url);

}  // namespace velmora
