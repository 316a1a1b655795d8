// Absolute URLs as the updater reads them: endpoints, request addresses and download addresses.
//
// Parsing is libcurl's URL API with any scheme allowed; a text without a scheme is reported
// as "relative URL without a base", since the updater has no base to resolve it against.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace velmora {

struct AbsoluteUrl {
  std::string text;    // as the parser writes it back
  std::string scheme;  // lower case
};

// The URL, or the parser's description of its fault.
Result<AbsoluteUrl> parse_absolute_url(std::string_view text);

}  // namespace velmora
