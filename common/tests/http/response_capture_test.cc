// Response capture: the head, the cap, text or base64, reason phrases, content types.
#include <gtest/gtest.h>

#include <string>

#include "http/response_capture.h"

namespace velmora {
namespace {

HttpResponse capture(std::string_view head, const std::vector<std::string>& pieces,
                     std::size_t cap = kMaxCapturedBody) {
  ResponseCapture c(cap);
  std::size_t start = 0;
  while (start < head.size()) {
    std::size_t end = head.find('\n', start);
    c.on_header_line(head.substr(start, end - start + 1));
    start = end + 1;
  }
  for (const auto& p : pieces) {
    if (!c.on_body(p)) break;
  }
  return c.finish(5, "http://127.0.0.1/", "127.0.0.1");
}

TEST(ReasonPhrase, TableRows) {
  struct Case {
    std::uint16_t code;
    std::string_view text;
  };
  const Case cases[] = {{100, "Continue"},
                        {200, "OK"},
                        {203, "Non Authoritative Information"},
                        {226, "IM Used"},
                        {306, ""},
                        {308, "Permanent Redirect"},
                        {413, "Payload Too Large"},
                        {418, "I'm a teapot"},
                        {419, ""},
                        {420, ""},
                        {422, "Unprocessable Entity"},
                        {427, ""},
                        {430, ""},
                        {451, "Unavailable For Legal Reasons"},
                        {509, ""},
                        {510, "Not Extended"},
                        {511, "Network Authentication Required"},
                        {512, ""},
                        {299, ""},
                        {999, ""}};
  for (const auto& c : cases) EXPECT_EQ(reason_phrase(c.code), c.text) << c.code;
  int named = 0;
  for (int code = 0; code < 1000; ++code) named += !reason_phrase(static_cast<std::uint16_t>(code)).empty();
  EXPECT_EQ(named, 62);
}

TEST(TextualContentType, Rules) {
  for (std::string_view yes : {"", "text/html", "TEXT/HTML", "application/json", "application/problem+json",
                               "image/svg+xml", "application/x-yaml", "application/javascript",
                               "application/x-www-form-urlencoded", "application/graphql", "text/csv; charset=x"}) {
    EXPECT_TRUE(is_textual_content_type(yes)) << yes;
  }
  for (std::string_view no : {"application/pdf", "image/png", "application/octet-stream", "texts/plain"}) {
    EXPECT_FALSE(is_textual_content_type(no)) << no;
  }
}

TEST(Capture, HeadersAndFields) {
  auto r = capture(
      "HTTP/1.1 100 Continue\r\n\r\n"
      "HTTP/1.1 200 Everything Fine\r\nSet-Cookie: a=1\r\nContent-Type: text/plain\r\nSET-COOKIE: b=2\r\n"
      "X-Bin: caf\xE9\r\nX-Fold: one\r\n  two\r\nX-Caf\xE9: 1\r\n\r\n",
      {"hello"});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.status_text, "OK");
  ASSERT_EQ(r.headers.size(), 6u);
  EXPECT_EQ(r.headers[0].key, "set-cookie");
  EXPECT_EQ(r.headers[0].value, "a=1");
  EXPECT_EQ(r.headers[1].key, "set-cookie");
  EXPECT_EQ(r.headers[1].value, "b=2");
  EXPECT_EQ(r.headers[2].key, "content-type");
  EXPECT_EQ(r.headers[3].value, "caf\xEF\xBF\xBD");
  EXPECT_EQ(r.headers[4].value, "one two");
  EXPECT_EQ(r.headers[5].key, "x-caf\xEF\xBF\xBD");  // the record is UTF-8 JSON, names too
  EXPECT_EQ(r.content_type, "text/plain");
  EXPECT_TRUE(r.is_text);
  EXPECT_EQ(r.body, "hello");
  EXPECT_FALSE(r.body_base64);
  EXPECT_EQ(r.size, 5u);
  EXPECT_EQ(r.final_url, "http://127.0.0.1/");
  EXPECT_EQ(r.remote_ip, "127.0.0.1");
}

TEST(Capture, TextOrBase64) {
  struct Case {
    std::string_view name, content_type_line;
    std::string body;
    bool is_text;
    std::optional<std::string> content_type;
  };
  const Case cases[] = {
      {"no type, UTF-8", "", "h\xC3\xA9", true, std::nullopt},
      {"no type, invalid byte", "", "h\xE9", false, std::nullopt},
      {"png", "Content-Type: image/png\r\n", "h", false, std::string("image/png")},
      {"empty type header", "Content-Type:\r\n", "x", true, std::string("")},
      {"type with a byte above 0x7E", "Content-Type: image/p\xC3\xA9ng\r\n", "x", true, std::nullopt},
      {"type with a tab", "Content-Type: text/plain;\tq=1\r\n", "x", true, std::string("text/plain;\tq=1")},
      {"empty body, text type", "Content-Type: text/plain\r\n", "", true, std::string("text/plain")},
      {"first content type counts", "Content-Type: image/png\r\nContent-Type: text/plain\r\n", "x", false,
       std::string("image/png")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = capture("HTTP/1.1 200 OK\r\n" + std::string(c.content_type_line) + "\r\n", {c.body});
    EXPECT_EQ(r.is_text, c.is_text);
    EXPECT_EQ(r.content_type, c.content_type);
    if (c.is_text) {
      EXPECT_EQ(r.body, c.body);
      EXPECT_FALSE(r.body_base64);
    } else {
      EXPECT_FALSE(r.body);
      ASSERT_TRUE(r.body_base64);
    }
  }
  EXPECT_EQ(capture("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\n", {"\x89PNG"}).body_base64, "iVBORw==");
}

TEST(Capture, CapCutsThePieceThatCrossesIt) {
  auto exact = capture("HTTP/1.1 200 OK\r\n\r\n", {"abc", "def"}, 6);
  EXPECT_FALSE(exact.truncated);
  EXPECT_EQ(exact.size, 6u);
  auto over = capture("HTTP/1.1 200 OK\r\n\r\n", {"abc", "defg", "never read"}, 6);
  EXPECT_TRUE(over.truncated);
  EXPECT_EQ(over.size, 6u);
  EXPECT_EQ(over.body, "abcdef");
  // Cut inside a two-byte character: no longer valid UTF-8, so base64.
  auto cut = capture("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n", {"abcde\xC3\xA9"}, 6);
  EXPECT_TRUE(cut.truncated);
  EXPECT_FALSE(cut.is_text);
  EXPECT_EQ(cut.body_base64, "YWJjZGXD");
}

TEST(Capture, TrailersAreNotHeaders) {
  ResponseCapture c;
  c.on_header_line("HTTP/1.1 200 OK\r\n");
  c.on_header_line("Transfer-Encoding: chunked\r\n");
  c.on_header_line("\r\n");
  ASSERT_TRUE(c.on_body("x"));
  c.on_header_line("X-Trailer: t\r\n");
  c.on_header_line("\r\n");
  auto r = c.finish(0, "u", std::nullopt);
  ASSERT_EQ(r.headers.size(), 1u);
  EXPECT_EQ(r.headers[0].key, "transfer-encoding");
  EXPECT_FALSE(r.remote_ip);
}

}  // namespace
}  // namespace velmora
