/*
 * Splits one Set-Cookie line at its semicolons: the first piece gives the name and value, and a
 * loop matches each later piece against the known attributes, ignoring the rest. A repeated Path,
 * Expires or SameSite overwrites the earlier one. Max-Age is held apart until the loop ends.
 */
#include "outbound/cookies.h"

#include <charconv>

#include "base/ascii.h"
#include "outbound/utc_time.h"

namespace velmora::backend::outbound {

std::optional<Cookie> parse_set_cookie(std::string_view line, std::int64_t now) {
  std::string_view pair = line.substr(0, line.find(';'));
  // Only the first "=" splits, so "id=a=b" gives the name "id" and the value "a=b".
  std::size_t eq = pair.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  Cookie c;
  c.name = std::string(trim_ows(pair.substr(0, eq)));
  if (c.name.empty()) return std::nullopt;
  c.value = std::string(trim_ows(pair.substr(eq + 1)));

  std::optional<std::string> max_age_expiry;
  // A pair shorter than the line means a semicolon was found, and the +1 steps over it: "a=b;
  // Path=/" leaves " Path=/".
  std::string_view rest = pair.size() < line.size() ? line.substr(pair.size() + 1) : std::string_view{};
  while (!rest.empty()) {
    std::size_t semi = rest.find(';');
    std::string_view attribute = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
    std::size_t aeq = attribute.find('=');
    std::string_view name = trim_ows(attribute.substr(0, aeq));
    std::string_view value = aeq == std::string_view::npos ? std::string_view{} : trim_ows(attribute.substr(aeq + 1));
    if (equals_ignore_case(name, "path")) {
      c.path = std::string(value);
    } else if (equals_ignore_case(name, "expires")) {
      c.expires = std::string(value);
    } else if (equals_ignore_case(name, "max-age")) {
      // §5.2.2: digits with an optional leading "-"; zero or less expires at once, and a
      // value too large for a number is as good as never.
      long long seconds = 0;
      const bool negative = !value.empty() && value.front() == '-';
      std::string_view digits = value.substr(negative ? 1 : 0);
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
      // The digits must be used up to the end, so "10x" or an empty value leaves the expiry as it
      // was.
      const bool whole = !digits.empty() && end == digits.data() + digits.size();
      if (whole && ec == std::errc()) {
        // With now at 1000, "60" gives the date of second 1060, while "0" and "-5" give the epoch.
        max_age_expiry = negative || seconds == 0 ? http_date(0) : http_date(now + seconds);
      } else if (whole && ec == std::errc::result_out_of_range && negative) {
        max_age_expiry = http_date(0);
      }
    } else if (equals_ignore_case(name, "secure")) {
      c.secure = true;
    } else if (equals_ignore_case(name, "httponly")) {
      c.http_only = true;
    } else if (equals_ignore_case(name, "samesite")) {
      c.same_site = std::string(value);
    }
  }
  // §5.3 step 3: Max-Age wins over Expires.
  if (max_age_expiry) c.expires = std::move(max_age_expiry);
  return c;
}

}  // namespace velmora::backend::outbound
