// The WHATWG URL parser, held against a table of cases whose expected serialisations come
// from a conforming implementation (an empty expectation means the parser must fail). Nearly
// all of them are beyond the standard's own vectors (url_vectors_test.cc): international
// names, IPv4 and IPv6 forms, percent escapes in hosts, dot segments.
#include <gtest/gtest.h>

#include <string_view>

#include "http/url.h"

namespace velmora::url {
namespace {

struct Case {
  std::string_view input, href;
};

const Case kAbsolute[] = {
    {"http://a/^|{}`", "http://a/^|%7B%7D%60"},
    {"http://a/?q=^|`{}'", "http://a/?q=^|`{}%27"},
    {"http://u:p^@a/", "http://u:p%5E@a/"},
    {"HTTP://EXAMPLE.com:80/a/../b/./c", "http://example.com/b/c"},
    {"http://[::1]:8080/", "http://[::1]:8080/"},
    {"http://0x7f.1/", "http://127.0.0.1/"},
    {"http://m\xC3\xBC"
     "nchen.de/",
     "http://xn--mnchen-3ya.de/"},
    {"http://a/%2e%2E/b", "http://a/b"},
    {"localhost:8080/path", "localhost:8080/path"},
    {"example.com/path", ""},
    {"http://ab--c.com/", "http://ab--c.com/"},
    {"http://xn--a.com/", ""},
    {"http://a b/", ""},
    {"http://a/#x y`", "http://a/#x%20y%60"},
    {"  http://a/  ", "http://a/"},
    {"http://1.2.3.4.5/", ""},
    {"http://1.2.3.999/", ""},
    {"http://%41.com/", "http://a.com/"},
    {"http://a.com./", "http://a.com./"},
    {"http://\xC3\x9F"
     ".de/",
     "http://xn--zca.de/"},
    {"http://EXAMPLE.com#frag", "http://example.com/#frag"},
    {"http:/a/b", "http://a/b"},
    {"http:a", "http://a/"},
    {"https://:443/", ""},
    {"http://a:65536/", ""},
    {"http://[1:0:0:0:0:0:0:1]/", "http://[1::1]/"},
    {"https://example.com:443/x", "https://example.com/x"},
    {"https://example.com:0443/x", "https://example.com/x"},
    {"http://example.com:/x", "http://example.com/x"},
    {"http://user@example.com/", "http://user@example.com/"},
    {"http://user:@example.com/", "http://user@example.com/"},
    {"http://:pass@example.com/", "http://:pass@example.com/"},
    {"http://a@b@c/", "http://a%40b@c/"},
    {"http://a:b:c@d/", "http://a:b%3Ac@d/"},
    {"ftp://example.com/", "ftp://example.com/"},
    {"ftp://exa mple.com/", ""},
    {"mailto:x@y", "mailto:x@y"},
    {"javascript:alert(1)", "javascript:alert(1)"},
    {"file:///etc/passwd", "file:///etc/passwd"},
    {"file://localhost/etc", "file:///etc"},
    {"file:///C:/x/../y", "file:///C:/y"},
    {"file://host/share", "file://host/share"},
    {"http://example.com/a b", "http://example.com/a%20b"},
    {"http://example.com/?a b#c d", "http://example.com/?a%20b#c%20d"},
    {"http://example.com/%zz", "http://example.com/%zz"},
    {"http://example.com/%", "http://example.com/%"},
    {"http://EXAMPLE.COM/\xC3\x84"
     "\xC3\x96",
     "http://example.com/%C3%84%C3%96"},
    {"http://example.com/\\x\\y", "http://example.com//x/y"},
    {"http://example.com\\x", "http://example.com/x"},
    {"http://0/", "http://0.0.0.0/"},
    {"http://4294967295/", "http://255.255.255.255/"},
    {"http://4294967296/", ""},
    {"http://0xffffffff/", "http://255.255.255.255/"},
    {"http://1.2.3/", "http://1.2.0.3/"},
    {"http://1.2/", "http://1.0.0.2/"},
    {"http://0300.0250.0.1/", "http://192.168.0.1/"},
    {"http://[::ffff:1.2.3.4]/", "http://[::ffff:102:304]/"},
    {"http://[1::]/", "http://[1::]/"},
    {"http://[::]/", "http://[::]/"},
    {"http://[1:2:3:4:5:6:7:8]/", "http://[1:2:3:4:5:6:7:8]/"},
    {"http://[1:2:3:4:5:6:7:8:9]/", ""},
    {"http://[1::2::3]/", ""},
    {"http://[0:0:1:0:0:0:1:0]/", "http://[0:0:1::1:0]/"},
    {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
    {"http://[gg::]/", ""},
    {"http://example.com:8080", "http://example.com:8080/"},
    {"http://example.com:8080?x", "http://example.com:8080/?x"},
    {"http://example.com?x=%41", "http://example.com/?x=%41"},
    {"http://xn--mnchen-3ya.de/", "http://xn--mnchen-3ya.de/"},
    {"http://XN--MNCHEN-3YA.DE/", "http://xn--mnchen-3ya.de/"},
    {"http://m\xC3\xBC"
     "nchen\xE3\x80\x82"
     "de/",
     "http://xn--mnchen-3ya.de/"},
    {"http://fa\xC3\x9F"
     ".de/",
     "http://xn--fa-hia.de/"},
    {"http://example.com./", "http://example.com./"},
    {"http://.example.com/", "http://.example.com/"},
    {"http://exa_mple.com/", "http://exa_mple.com/"},
    {"http://exa*mple.com/", "http://exa*mple.com/"},
    {"http://a%2Fb/", ""},
    {"http://a%20b/", ""},
    {"http://a<b/", ""},
    {"http://a^b/", ""},
    {"http://a|b/", ""},
    {"http://a%25b/", ""},
    {"http:", ""},
    {"http://", ""},
    {"http:///a", "http://a/"},
    {"https:////a//b", "https://a//b"},
    {"http:\\\\a\\b", "http://a/b"},
    {"sc://\xC3\xB1"
     "/x",
     "sc://%C3%B1/x"},
    {"sc://a b/", ""},
    {"sc://a%20b/", "sc://a%20b/"},
    {"sc:/x", "sc:/x"},
    {"sc:x y", "sc:x y"},
    {"sc://[::1]/", "sc://[::1]/"},
    {"sc://@/", ""},
    {"non-spec:/.//p", "non-spec:/.//p"},
    {"http://a/b/c/./../../g", "http://a/g"},
    {"http://a/b/c/.%2E/", "http://a/b/"},
    {"http://a/./", "http://a/"},
    {"http://a/..", "http://a/"},
    {"http://a/.", "http://a/"},
    {"http://a/b/..", "http://a/"},
    {"http://a/%2e", "http://a/"},
    {"http://example.com/foo%2fbar", "http://example.com/foo%2fbar"},
    {"http://user:pa ss@host/", "http://user:pa%20ss@host/"},
    {"http://us\"er@host/", "http://us%22er@host/"},
    {"http://\xE4\xBE\x8B"
     "\xE3\x81\x88"
     ".\xE3\x83\x86"
     "\xE3\x82\xB9"
     "\xE3\x83\x88"
     "/",
     "http://xn--r8jz45g.xn--zckzah/"},
    {"http://\xE2\x98\x83"
     ".net/",
     "http://xn--n3h.net/"},
    {"http://xn--n3h.net/", "http://xn--n3h.net/"},
    {"http://a.b.c.d.e.f/", "http://a.b.c.d.e.f/"},
    {"http://1.2.3.4./", "http://1.2.3.4/"},
    {"http://1.2.3.4../", "http://1.2.3.4../"},
    {"http://09/", ""},
    {"http://0x/", "http://0.0.0.0/"},
    {"http://0x.0x.0/", "http://0.0.0.0/"},
    {"http://1.0x100/", "http://1.0.1.0/"},
    {"http://256.256.256.256/", ""},
    {"http://999999999999/", ""},
    {"http://a.123/", ""},
    {"http://123.a/", "http://123.a/"},
    {"http://foo.0x4/", ""},
    {"http://[::1.2.3.4]/", "http://[::102:304]/"},
    {"http://[::1.2.3]/", ""},
    {"http://[::1.2.3.4.5]/", ""},
    {"http://[1:2:3:4:5:6:1.2.3.4]/", "http://[1:2:3:4:5:6:102:304]/"},
    {"http://[1:2:3:4:5:6:7:1.2.3.4]/", ""},
    {"http://[::01.2.3.4]/", ""},
    {"http://[::1.2.3.256]/", ""},
    {"http://\xE2\x98\x83"
     ".net/",
     "http://xn--n3h.net/"},
    {"http://xn--n3h.net/", "http://xn--n3h.net/"},
    {"http://xn--n3h.NET/", "http://xn--n3h.net/"},
    {"http://XN--N3H.net/", "http://xn--n3h.net/"},
    {"http://\xEF\xBC\xA5"
     "\xEF\xBC\xB8"
     "\xEF\xBC\xA1"
     "\xEF\xBC\xAD"
     "\xEF\xBC\xB0"
     "\xEF\xBC\xAC"
     "\xEF\xBC\xA5"
     ".com/",
     "http://example.com/"},
    {"http://example\xEF\xBC\x8E"
     "com/",
     "http://example.com/"},
    {"http://fa\xC3\x9F"
     ".DE/",
     "http://xn--fa-hia.de/"},
    {"http://\xCE\xA3"
     ".com/",
     "http://xn--4xa.com/"},
    {"http://\xCF\x82"
     ".com/",
     "http://xn--3xa.com/"},
    {"http://a\xE2\x80\x8C"
     "b.com/",
     ""},
    {"http://xn--zca.de/", "http://xn--zca.de/"},
    {"http://xn--.de/", ""},
    {"http://-abc-.de/", "http://-abc-.de/"},
    {"http://\xC3\xA4"
     ".-x.de/",
     "http://xn--4ca.-x.de/"},
    {"http://\xD9\xA1"
     ".com/",
     "http://xn--9hb.com/"},
    {"http://a\xD9\xA1"
     ".com/",
     "http://xn--a-bqc.com/"},
    {"http://\xEF\xBF\xBD"
     ".com/",
     ""},
    {"http://%C3%A4.com/", "http://xn--4ca.com/"},
    {"http://%FF.com/", ""},
    {"http://xn--55qx5d.cn/", "http://xn--55qx5d.cn/"},
    {"http://\xE4\xB8\xAD"
     "\xE5\x9B\xBD"
     ".cn/",
     "http://xn--fiqs8s.cn/"},
    {"http://\xC3\xA4"
     ".com.",
     "http://xn--4ca.com./"},
    {"http://x.\xC3\xA4"
     "/",
     "http://x.xn--4ca/"},
    {"http://...\xC3\xA4"
     "/",
     "http://...xn--4ca/"},
    {"http://\xF0\x9F\x8E\x89.com/", "http://xn--dk8h.com/"},
    {"http://\xE2\x92\x88"
     ".com/",
     ""},
    {"http://xn--a-ecp.ru/", ""},
};

TEST(Url, AbsoluteUrls) {
  for (const auto& c : kAbsolute) {
    SCOPED_TRACE(c.input);
    auto u = parse(c.input);
    if (c.href.empty()) {
      EXPECT_FALSE(u.has_value()) << u->href();
    } else {
      ASSERT_TRUE(u.has_value());
      EXPECT_EQ(u->href(), c.href);
    }
  }
}

struct RelativeCase {
  std::string_view base, input, href;
};

const RelativeCase kRelative[] = {
    {"http://a/b/c?q", "../d", "http://a/d"},
    {"http://a/b/c?q", "//other/x", "http://other/x"},
    {"http://a/b/c?q", "?y", "http://a/b/c?y"},
    {"http://a/b/c?q", "#f", "http://a/b/c?q#f"},
    {"http://a/b/c?q", "/abs", "http://a/abs"},
    {"http://a/b/c?q", "https://x/", "https://x/"},
    {"http://a/b/c?q", "d", "http://a/b/d"},
    {"http://a:8080/b/c", "/x", "http://a:8080/x"},
    {"http://a/b/c", "http:d", "http://a/b/d"},
    {"http://a/b/c", "ftp://f/", "ftp://f/"},
    {"http://a/b/c", "", "http://a/b/c"},
    {"http://a/b/c", "\\\\other\\x", "http://other/x"},
    {"https://a/b", "//[::1]:443/", "https://[::1]/"},
};

TEST(Url, RelativeToABase) {
  for (const auto& c : kRelative) {
    SCOPED_TRACE(std::string(c.base) + " + " + std::string(c.input));
    auto base = parse(c.base);
    ASSERT_TRUE(base.has_value());
    auto u = parse(c.input, &*base);
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->href(), c.href);
  }
}

TEST(Url, Components) {
  auto u = parse("HTTPS://User:P%40ss@Example.COM:8443/a%20b?x=1#top");
  ASSERT_TRUE(u.has_value());
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->username, "User");
  EXPECT_EQ(u->password, "P%40ss");
  EXPECT_EQ(u->host, "example.com");
  EXPECT_EQ(u->port, 8443);
  EXPECT_EQ(u->effective_port(), 8443);
  EXPECT_EQ(u->query, "x=1");
  EXPECT_EQ(u->fragment, "top");
  EXPECT_TRUE(u->special());
  EXPECT_EQ(percent_decode(u->password), "P@ss");
}

TEST(Url, OriginsCompareSchemeHostAndEffectivePort) {
  auto key = [](std::string_view s) { return parse(s)->origin_key(); };
  EXPECT_EQ(key("http://a/x"), key("http://A:80/y"));
  EXPECT_NE(key("http://a/"), key("https://a/"));
  EXPECT_NE(key("http://a/"), key("http://a:81/"));
  EXPECT_NE(key("http://a/"), key("http://b/"));
}

}  // namespace
}  // namespace velmora::url
