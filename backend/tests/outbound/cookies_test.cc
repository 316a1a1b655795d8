// Set-Cookie lines read into the viewer's cookie records (RFC 6265 §5.2).
#include <gtest/gtest.h>

#include "outbound/cookies.h"

namespace velmora::backend::outbound {
namespace {

// The tests pass this as the current time, so the dates worked out from Max-Age are the same on
// every run.
constexpr std::int64_t kNow = 1700000000;  // Tue, 14 Nov 2023 22:13:20 GMT

TEST(SetCookie, ReadsNameValueAndAttributes) {
  // An empty want means that the line must yield no cookie at all.
  struct Case {
    std::string_view name, line;
    std::optional<Cookie> want;
  };
  // The expected cookies are filled by position, and what is left out keeps its default.
  // Max-Age=60 gives 1700000000 + 60 seconds, which is 22:14:20, and replaces the Expires date.
  // Zero and negative ages both become the epoch, a date already past. Domain is accepted in the
  // line but has no counterpart in the compared fields.
  const Case cases[] = {
      {"plain", "a=b", Cookie{"a", "b"}},
      {"trimmed", "  a = b c ; ", Cookie{"a", "b c"}},
      {"empty value", "a=", Cookie{"a", ""}},
      {"value with =", "token=x=y==", Cookie{"token", "x=y=="}},
      {"attributes any case", "sid=1; path=/api; HTTPONLY; secure; SameSite=Strict; Domain=example.com",
       Cookie{"sid", "1", "/api", std::nullopt, true, true, "Strict"}},
      {"expires kept as written", "a=b; Expires=Wed, 21 Oct 2015 07:28:00 GMT",
       Cookie{"a", "b", std::nullopt, "Wed, 21 Oct 2015 07:28:00 GMT"}},
      {"max-age wins over expires", "a=b; Expires=Wed, 21 Oct 2015 07:28:00 GMT; Max-Age=60",
       Cookie{"a", "b", std::nullopt, "Tue, 14 Nov 2023 22:14:20 GMT"}},
      {"max-age zero expires at once", "a=b; Max-Age=0",
       Cookie{"a", "b", std::nullopt, "Thu, 01 Jan 1970 00:00:00 GMT"}},
      {"negative max-age", "a=b; Max-Age=-5", Cookie{"a", "b", std::nullopt, "Thu, 01 Jan 1970 00:00:00 GMT"}},
      {"malformed max-age ignored", "a=b; Max-Age=soon", Cookie{"a", "b"}},
      {"no equals sign", "justaname", std::nullopt},
      {"empty name", "=value", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    auto got = parse_set_cookie(c.line, kNow);
    // After this check both sides are present or both are empty, so the skip below also guards the
    // reads of c.want.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    // The fields are compared one by one, so a failure names the one that differs.
    EXPECT_EQ(got->name, c.want->name);
    EXPECT_EQ(got->value, c.want->value);
    EXPECT_EQ(got->path, c.want->path);
    EXPECT_EQ(got->expires, c.want->expires);
    EXPECT_EQ(got->http_only, c.want->http_only);
    EXPECT_EQ(got->secure, c.want->secure);
    EXPECT_EQ(got->same_site, c.want->same_site);
  }
}

}  // namespace
}  // namespace velmora::backend::outbound
