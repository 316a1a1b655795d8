// The checked request line and header list of one send: the method rule, the header
// rules of build_header_map, and the form encoding of `form` bodies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "http/records.h"

namespace velmora {

// The method with a..z upper-cased, when the result is a non-empty token; else
// "Unknown HTTP method.".
Result<std::string> normalize_method(std::string_view method);

// Header pairs in list order with trimmed, lower-case names; blank names are skipped.
// Fails with the exact user text on a name that is not a token or a value with a control
// character.
Result<std::vector<Pair>> build_header_map(const std::vector<Pair>& headers);

// application/x-www-form-urlencoded by the WHATWG URL Standard's serializer (§5.2).
std::string form_urlencode(const std::vector<Pair>& fields);

// Unicode White_Space removed from both ends of UTF-8 text.
std::string_view trim_unicode_space(std::string_view s);

}  // namespace velmora
