// Reading multipart/form-data bodies: what a browser's FormData sends, and the
// broken bodies that must be refused rather than half read.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "httpd/multipart.h"

namespace velmora::backend::httpd {
namespace {

using namespace std::string_literals;

// Checks the two steps of reading a form: multipart_boundary takes the delimiter text out of a
// Content-Type, and parse_multipart uses such a text to cut a body into parts. The tests share no
// state; they hand over plain strings and compare an optional boundary, the parsed parts or the
// error text. Bodies are spelled out byte for byte because the placement of CRLF decides where a
// head or a part ends.
TEST(MultipartTest, ReadsTheBoundaryOfAFormContentTypeOnly) {
  struct Case {
    std::string content_type;  // owned: one row is built at run time
    std::optional<std::string> boundary;
  };
  // The media type matches in any case, quotes around the boundary are removed, and other
  // parameters may come before it. MIME allows at most 70 characters, so the row with 71 gives
  // nullopt, just as an empty boundary does.
  const Case cases[] = {
      {"multipart/form-data; boundary=----WebKitFormBoundary7MA4YWxk", "----WebKitFormBoundary7MA4YWxk"},
      {"Multipart/Form-Data;boundary=\"a b\"", "a b"},
      {"multipart/form-data; charset=utf-8; boundary=xyz", "xyz"},
      {"multipart/form-data", std::nullopt},
      {"multipart/form-data; boundary=", std::nullopt},
      {"multipart/form-data; boundary=" + std::string(71, 'b'), std::nullopt},
      {"multipart/mixed; boundary=xyz", std::nullopt},
      {"application/json", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content_type);
    EXPECT_EQ(multipart_boundary(c.content_type), c.boundary);
  }
}

TEST(MultipartTest, ReadsEveryPartWithItsNameFileAndTypeAndBytesAsSent) {
  // The s suffix covers the whole joined literal and keeps the bytes after \0, where a conversion
  // from const char* would stop. Inside the second part, "--XyZnot the end" follows a CRLF yet
  // stays content, because more text runs straight on from the boundary; the spaces after "--XyZ
  // " are accepted as padding.
  const std::string body =
      "preamble to ignore\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"payload\"\r\n"
      "\r\n"
      "{\"id\":1}\r\n"
      "--XyZ  \r\n"
      "content-disposition: form-data; name=\"file\"; filename=\"a \\\"b\\\".bin\"\r\n"
      "Content-Type: application/octet-stream\r\n"
      "\r\n"
      "line one\r\n--XyZnot the end\r\n\0binary"
      "\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=empty; filename=\"\"\r\n"
      "\r\n"
      "\r\n"
      "--XyZ--\r\n"
      "epilogue"s;
  auto parts = parse_multipart(body, "XyZ");
  ASSERT_TRUE(parts) << parts.error();
  ASSERT_EQ(parts->size(), 3u);
  EXPECT_EQ((*parts)[0].name, "payload");
  // No filename parameter gives nullopt, while filename="" in the third part gives an empty
  // string, so the two cases stay distinct.
  EXPECT_EQ((*parts)[0].file_name, std::nullopt);
  EXPECT_EQ((*parts)[0].content_type, "");
  EXPECT_EQ((*parts)[0].bytes, "{\"id\":1}");
  EXPECT_EQ((*parts)[1].name, "file");
  EXPECT_EQ((*parts)[1].file_name, "a \"b\".bin");
  EXPECT_EQ((*parts)[1].content_type, "application/octet-stream");
  // The CRLF right before the next delimiter belongs to that delimiter and is left out of the
  // bytes; the inner ones stay.
  EXPECT_EQ((*parts)[1].bytes, "line one\r\n--XyZnot the end\r\n\0binary"s);
  EXPECT_EQ((*parts)[2].name, "empty");
  EXPECT_EQ((*parts)[2].file_name, "");
  EXPECT_EQ((*parts)[2].bytes, "");
}

TEST(MultipartTest, RefusesABodyThatIsNotAWholeForm) {
  struct Case {
    std::string_view name;
    std::string body;
    std::string error;
  };
  // The first five characters are "--b\r\n", so head.substr(5) below leaves just the part's head,
  // ready to follow the "--b junk" line.
  const std::string head = "--b\r\nContent-Disposition: form-data; name=\"payload\"\r\n\r\n";
  const Case cases[] = {
      {"no delimiter", "just text", "The form has no part."},
      {"no closing delimiter", head + "{}", "The form ends before its closing boundary."},
      {"cut inside a head", "--b\r\nContent-Disposition: form-data", "A part of the form has no end to its head."},
      {"text after a delimiter", "--b junk\r\n" + head.substr(5) + "{}\r\n--b--",
       "A part of the form does not start on its own line."},
      {"no name", "--b\r\nContent-Type: text/plain\r\n\r\n{}\r\n--b--",
       "A part of the form has no Content-Disposition with a name."},
      {"not form-data", "--b\r\nContent-Disposition: attachment; name=\"x\"\r\n\r\n{}\r\n--b--",
       "A part of the form has no Content-Disposition with a name."},
      {"a line that is no header", "--b\r\nContent-Disposition: form-data; name=x\r\nnonsense\r\n\r\n{}\r\n--b--",
       "A part of the form has no Content-Disposition with a name."},
      {"an empty head", "--b\r\n\r\n{}\r\n--b--", "A part of the form has no Content-Disposition with a name."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parts = parse_multipart(c.body, "b");
    ASSERT_FALSE(parts);
    EXPECT_EQ(parts.error(), c.error);
  }
}

}  // namespace
}  // namespace velmora::backend::httpd
