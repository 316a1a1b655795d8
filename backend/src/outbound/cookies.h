// The cookies a response sets, read from its Set-Cookie headers (RFC 6265 §5.2) into the
// records the response viewer lists. Nothing is stored: the backend keeps no cookie jar.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::backend::outbound {

struct Cookie {
  std::string name;
  std::string value;
  std::optional<std::string> path;
  std::optional<std::string> expires;  // the Expires attribute, or the moment Max-Age gives
  bool http_only = false;
  bool secure = false;
  std::optional<std::string> same_site;
};

// One Set-Cookie value; nothing when it has no "=" in its name-value pair or an empty name
// (RFC 6265 §5.2 ignores such a line). `now` (Unix seconds) turns Max-Age into a date.
std::optional<Cookie> parse_set_cookie(std::string_view line, std::int64_t now);

}  // namespace velmora::backend::outbound
