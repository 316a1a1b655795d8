/*
 * Turns Unix seconds into UTC calendar fields and formats them in a 64-byte buffer; a text that
 * does not fit, terminator included, comes back empty.
 */
#include "outbound/utc_time.h"

#include <ctime>

namespace velmora::backend::outbound {

std::string utc_text(std::int64_t unix_seconds, const char* format) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

std::string http_date(std::int64_t unix_seconds) { return utc_text(unix_seconds, "%a, %d %b %Y %H:%M:%S GMT"); }

}  // namespace velmora::backend::outbound
