// Moments written as text in UTC, for the forms the protocols ask for.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::backend::outbound {

// strftime's `format` for `unix_seconds` in UTC.
std::string utc_text(std::int64_t unix_seconds, const char* format);

// An HTTP date in the IMF-fixdate form (RFC 9110 §5.6.7): "Sun, 06 Nov 1994 08:49:37 GMT".
std::string http_date(std::int64_t unix_seconds);

}  // namespace velmora::backend::outbound
