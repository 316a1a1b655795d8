// The request side of a send before anything goes out: method, header list, form and
// multipart encoding.
#include <gtest/gtest.h>

#include <string_view>

#include "http/multipart.h"
#include "http/request_head.h"

namespace velmora {
namespace {

// Checks the pieces that turn a user's input into a request: the method, the header list, the form
// body, the media type and the multipart body. Each helper gets literal input, and its output or
// its refusal text is compared byte for byte. Several tests hold two faults or a good entry beside
// a bad one, which fixes the order of checks and shows that one bad entry refuses the whole input.
// The multipart test takes the boundary from the result, as it differs from call to call.
TEST(Method, UpperCasesTokensAndRefusesTheRest) {
  struct Case {
    std::string_view input, want;  // empty want: refused
  };
  // Blanks around a method are refused, not trimmed. Token symbols are allowed and pass unchanged,
  // so in the long row only the 'x' becomes 'X'.
  const Case cases[] = {
      {"get", "GET"},
      {"Post", "POST"},
      {"PURGE", "PURGE"},
      {"m-search", "M-SEARCH"},
      {"x!#$%&'*+.^_`|~9", "X!#$%&'*+.^_`|~9"},
      {"", ""},
      {" GET", ""},
      {"GET ", ""},
      {"G ET", ""},
      {"GÉT", ""},
      {"GET\n", ""},
      {"a/b", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto m = normalize_method(c.input);
    if (c.want.empty()) {
      ASSERT_FALSE(m.ok());
      EXPECT_EQ(m.error(), "Unknown HTTP method.");
    } else {
      ASSERT_TRUE(m.ok());
      EXPECT_EQ(*m, c.want);
    }
  }
}

TEST(HeaderMap, TrimsLowerCasesAndKeepsOrder) {
  // Six pairs give five entries, because a name made only of blanks is skipped without an error.
  // Names lose Unicode blanks as well, here U+2003 and U+00A0, while values keep theirs: " 2 " and
  // the tab after "caf\xC3\xA9" stay. Names that become equal, such as "X-A" and "x-a", remain
  // separate entries.
  auto h = build_header_map({{" Accept ", "text/html"},
                             {"   ", "skipped"},
                             {"X-A", "1"},
                             {"x-a", " 2 "},
                             {"\xE2\x80\x83Y\xC2\xA0", ""},
                             {"Latin", "caf\xC3\xA9\t"}});
  ASSERT_TRUE(h.ok()) << h.error();
  ASSERT_EQ(h->size(), 5u);
  EXPECT_EQ((*h)[0].key, "accept");
  EXPECT_EQ((*h)[1].key, "x-a");
  EXPECT_EQ((*h)[2].key, "x-a");
  EXPECT_EQ((*h)[2].value, " 2 ");
  EXPECT_EQ((*h)[3].key, "y");
  EXPECT_EQ((*h)[4].value, "caf\xC3\xA9\t");
}

TEST(HeaderMap, RefusalTexts) {
  struct Case {
    std::string_view name;
    Pair pair;
    std::string_view error;
  };
  // The messages quote the name as the user typed it, with its outer blanks, not the trimmed form.
  // Non-ASCII bytes are refused in a name, though a value may hold them.
  const Case cases[] = {
      {"space inside the name", {" a b ", "v"}, "\" a b \" is not a valid header name."},
      {"colon in the name", {"a:", "v"}, "\"a:\" is not a valid header name."},
      {"non-ASCII name", {"caf\xC3\xA9", "v"}, "\"caf\xC3\xA9\" is not a valid header name."},
      {"value ending in a line feed",
       {" X-Token ", "abc\n"},
       "The value of header \" X-Token \" has characters that cannot be sent."},
      {"value ending in a carriage return",
       {"a", "abc\r"},
       "The value of header \"a\" has characters that cannot be sent."},
      {"value with NUL",
       {"a", std::string("x\0y", 3)},
       "The value of header \"a\" has characters that cannot be sent."},
      {"value with DEL", {"a", "x\x7fy"}, "The value of header \"a\" has characters that cannot be sent."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The valid first pair shows that a later bad one fails the whole list; no partial map is
    // returned.
    auto h = build_header_map({{"ok", "fine"}, c.pair});
    ASSERT_FALSE(h.ok());
    EXPECT_EQ(h.error(), c.error);
  }
}

TEST(FormEncoding, WhatwgSerializer) {
  // A blank becomes '+', so a real plus has to be written as "%2B". '~' is escaped to "%7E",
  // unlike in percent_encode, and a pair of empty strings still leaves its "=".
  EXPECT_EQ(form_urlencode({{"a b", "c&d=e"}, {"", ""}, {" *-._~", "\xC3\xA9/+"}}),
            "a+b=c%26d%3De&=&+*-._%7E=%C3%A9%2F%2B");
  EXPECT_EQ(form_urlencode({}), "");
}

TEST(MediaType, TypeSlashSubtypeAndParameters) {
  // A blank is allowed inside a quoted parameter value, as in the boundary here, but not in the
  // type itself.
  for (std::string_view good : {"text/plain", "text/plain; charset=utf-8", "application/vnd.api+json",
                                "multipart/mixed; boundary=\"a b\"", "a/b;x=y;z=w"}) {
    EXPECT_TRUE(is_media_type(good)) << good;
  }
  // A semicolon must be followed by a full name=value parameter, so both "text/plain;" and
  // "text/plain; charset" fail.
  for (std::string_view bad :
       {"", "text", "text/", "/plain", "text/plain;", "text /plain", "text/plain; charset", "te(xt/plain"}) {
    EXPECT_FALSE(is_media_type(bad)) << bad;
  }
}

TEST(Multipart, PartsInOrderWithEscapedNames) {
  // Each part lists its name, text value, file name, base64 data and content type. Without data
  // the part is a text field, and its file name and type are ignored. With data the text value is
  // ignored, and a missing file name becomes "file". "aGk=" decodes to "hi". Quotes, CR and LF in
  // names are escaped as %22, %0D and %0A, so they cannot end the quoted name or the header line.
  auto body = encode_multipart({
      {"field", std::string("v"), std::nullopt, std::nullopt, std::nullopt},
      {"empty", std::nullopt, std::string("ignored.txt"), std::nullopt, std::string("ignored")},
      {"up\"load\r\n", std::nullopt, std::string("a\"b\n.txt"), std::string("aGk="),
       std::string("text/plain; charset=utf-8")},
      {"nameless", std::string("ignored"), std::nullopt, std::string(""), std::nullopt},
  });
  ASSERT_TRUE(body.ok()) << body.error();
  const std::string& b = body->boundary;
  EXPECT_EQ(body->content_type(), "multipart/form-data; boundary=" + b);
  EXPECT_EQ(body->bytes,
            "--" + b +
                "\r\nContent-Disposition: form-data; name=\"field\"\r\n\r\nv\r\n"
                "--" +
                b +
                "\r\nContent-Disposition: form-data; name=\"empty\"\r\n\r\n\r\n"
                "--" +
                b +
                "\r\nContent-Disposition: form-data; name=\"up%22load%0D%0A\"; filename=\"a%22b%0A.txt\"\r\n"
                "Content-Type: text/plain; charset=utf-8\r\n\r\nhi\r\n"
                "--" +
                b +
                "\r\nContent-Disposition: form-data; name=\"nameless\"; filename=\"file\"\r\n\r\n\r\n"
                "--" +
                b + "--\r\n");
  auto other = encode_multipart({});
  ASSERT_TRUE(other.ok());
  EXPECT_NE(other->boundary, b);
}

TEST(Multipart, RefusalTexts) {
  // "aGk" lacks its padding and is refused. The same part also has a bad type, so the message
  // shows that data is checked before the type.
  auto bad_data = encode_multipart({{"ok", std::nullopt, std::nullopt, std::string("aGk="), std::nullopt},
                                    {"photo", std::nullopt, std::nullopt, std::string("aGk"), std::string("bad")}});
  ASSERT_FALSE(bad_data.ok());
  EXPECT_EQ(bad_data.error(), "The file for \"photo\" could not be read.");
  // The first part's bad type is reported, not the second part's bad data: parts are checked one
  // after the other.
  auto bad_type = encode_multipart({{"photo", std::nullopt, std::nullopt, std::string("aGk="), std::string("image")},
                                    {"later", std::nullopt, std::nullopt, std::string("!"), std::nullopt}});
  ASSERT_FALSE(bad_type.ok());
  EXPECT_EQ(bad_type.error(), "\"image\" is not a valid content type.");
}

TEST(UnicodeSpace, TrimmedFromBothEnds) {
  // The trimmed bytes include U+3000 in front and U+00A0 and U+200A behind, next to the ASCII
  // blanks.
  EXPECT_EQ(trim_unicode_space(" \t\n\xE3\x80\x80http://x/\xC2\xA0\xE2\x80\x8A "), "http://x/");
  // The literal is split because a hex escape takes every hex digit that follows, and 'a' is one.
  EXPECT_EQ(trim_unicode_space("\xE2\x80\x8B"
                               "a"),
            "\xE2\x80\x8B"
            "a");  // U+200B is not White_Space
}

}  // namespace
}  // namespace velmora
