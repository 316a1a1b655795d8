/*
 * Pins how the agent puts a reply on the wire. choose_framing picks between a stated length and
 * chunks from the version, status, TE value and body size, and the texts expected of encode_reply
 * follow the same rules. The date is passed in, so whole replies can be compared byte for byte.
 */
#include "agent/reply_writer.h"

#include <gtest/gtest.h>

#include "http/response_capture.h"

namespace velmora::agent {
namespace {

constexpr std::string_view kDate = "Sun, 06 Nov 1994 08:49:37 GMT";

// The leap-day row is in 2000, a century year that does have one. 1704067199 is the last second of
// 2023, so an off-by-one would show as 2024.
TEST(ReplyWriter, WritesImfFixdate) {
  struct Case {
    std::string_view name;
    std::time_t seconds;
    std::string_view want;
  };
  const Case cases[] = {
      {"RFC example", 784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
      {"epoch", 0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {"leap day", 951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
      {"end of a year", 1704067199, "Sun, 31 Dec 2023 23:59:59 GMT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(imf_fixdate(std::chrono::system_clock::from_time_t(c.seconds)), c.want);
  }
}

TEST(ReplyWriter, ChoosesFraming) {
  struct Case {
    std::string_view name;
    ReplyContext context;
    std::uint16_t status;
    std::size_t size;
    Framing want;
  };
  auto v11 = [](std::optional<std::string> te = std::nullopt) { return ReplyContext{1, 1, false, te}; };
  // Without a TE value the body size decides for HTTP/1.1: 32767 bytes go with a length, 32768 in
  // chunks. A usable TE value overrides the size, so "identity;q=0.5, chunked;q=0.9" chunks a
  // 10-byte body. Names with quality 0 or a bad one are passed over, and gzip or trailers alone
  // falls back to size. The rows before 1.1 get a length even for 100000 bytes, and 100 and 204
  // even with TE chunked.
  const Case cases[] = {
      {"short body", v11(), 200, 32767, Framing::Length},
      {"long body", v11(), 200, 32768, Framing::Chunked},
      {"HTTP/1.0 long body", ReplyContext{1, 0, false, {}}, 200, 100000, Framing::Length},
      {"HTTP/0.9 long body", ReplyContext{0, 9, false, {}}, 200, 100000, Framing::Length},
      {"204", v11("chunked"), 204, 0, Framing::Length},
      {"100", v11("chunked"), 100, 0, Framing::Length},
      {"TE chunked, short body", v11("chunked"), 200, 10, Framing::Chunked},
      {"TE identity, long body", v11("identity"), 200, 100000, Framing::Length},
      {"TE names case-insensitive", v11("CHUNKED"), 200, 10, Framing::Chunked},
      {"TE q=0 passed over", v11("chunked;q=0, identity"), 200, 100000, Framing::Length},
      {"TE by falling quality", v11("identity;q=0.5, chunked;q=0.9"), 200, 10, Framing::Chunked},
      {"TE equal quality keeps order", v11("identity, chunked"), 200, 100000, Framing::Length},
      {"TE trailers only falls to size", v11("trailers"), 200, 32768, Framing::Chunked},
      {"TE gzip only falls to size", v11("gzip"), 200, 10, Framing::Length},
      {"TE bad quality counts as 0", v11("chunked;q=2"), 200, 10, Framing::Length},
      {"TE q with spaces", v11("trailers, chunked ; q=0.8"), 200, 10, Framing::Chunked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_framing(c.context, c.status, c.size), c.want);
  }
}

TEST(ReplyWriter, EncodesStatusLineServerDateAndLength) {
  Reply reply = text_reply("{}");
  reply.status = 404;
  // Replaces the Content-Type that text_reply set, so it appears once.
  add_header(reply, Header{"Content-Type", "application/json"});
  add_header(reply, Header{"Vary", "Origin"});
  EXPECT_EQ(encode_reply(reply, ReplyContext{1, 0, false, {}}, kDate),
            "HTTP/1.0 404 Not Found\r\n"
            "Server: velmora-agent/1.0.0\r\n"
            "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
            "Content-Type: application/json\r\n"
            "Vary: Origin\r\n"
            "Content-Length: 2\r\n"
            "\r\n"
            "{}");
}

// The given Server and Date suppress the generated ones, which would otherwise come first;
// Content-Length is still added at the end.
TEST(ReplyWriter, KeepsGivenServerAndDateInTheirPlace) {
  Reply reply = empty_reply(200);
  reply.headers = {Header{"A", "1"}, Header{"Date", "then"}, Header{"Server", "other"}};
  EXPECT_EQ(encode_reply(reply, ReplyContext{}, kDate),
            "HTTP/1.1 200 OK\r\nA: 1\r\nDate: then\r\nServer: other\r\nContent-Length: 0\r\n\r\n");
}

TEST(ReplyWriter, ChunksLongBodiesInPiecesOf8192) {
  Reply reply = empty_reply(200);
  // The total is 8192 + 8192 + 16385 = 32769 bytes, enough for chunking. 16385 is twice 8192 plus
  // 1, which gives four pieces of hex 2000 and a last one of 1.
  reply.body = std::string(8192, 'a') + std::string(8192, 'b') + std::string(16385, 'c');
  const std::string wire = encode_reply(reply, ReplyContext{}, kDate);
  EXPECT_EQ(wire,
            "HTTP/1.1 200 OK\r\nServer: velmora-agent/1.0.0\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
            "Transfer-Encoding: chunked\r\n\r\n"
            "2000\r\n" +
                std::string(8192, 'a') +
                "\r\n"
                "2000\r\n" +
                std::string(8192, 'b') +
                "\r\n"
                "2000\r\n" +
                std::string(8192, 'c') +
                "\r\n"
                "2000\r\n" +
                std::string(8192, 'c') +
                "\r\n"
                "1\r\nc\r\n"
                "0\r\n\r\n");
}

// A HEAD reply keeps the framing header that the body would have had, here a length of 5, yet ends
// after the blank line.
TEST(ReplyWriter, LeavesOutBodiesOfHeadAndBodilessStatuses) {
  Reply reply = text_reply("hello");
  EXPECT_EQ(encode_reply(reply, ReplyContext{1, 1, true, {}}, kDate),
            "HTTP/1.1 200 OK\r\nServer: velmora-agent/1.0.0\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
            "Content-Type: text/plain; charset=UTF-8\r\nContent-Length: 5\r\n\r\n");
  // 40000 bytes pass the 32768 mark, so chunked coding is announced, but neither a chunk nor the
  // closing 0 is sent.
  Reply big = text_reply(std::string(40000, 'x'));
  EXPECT_EQ(encode_reply(big, ReplyContext{1, 1, true, {}}, kDate),
            "HTTP/1.1 200 OK\r\nServer: velmora-agent/1.0.0\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
            "Content-Type: text/plain; charset=UTF-8\r\nTransfer-Encoding: chunked\r\n\r\n");
  EXPECT_EQ(encode_reply(empty_reply(100), ReplyContext{}, kDate),
            "HTTP/1.1 100 Continue\r\nServer: velmora-agent/1.0.0\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
            "Content-Length: 0\r\n\r\n");
}

// velmora::reason_phrase also supplies the text of download_update's status error, so rewording a
// phrase changes that message too.
TEST(ReplyWriter, NamesEveryStatusTheAgentUses) {
  const std::pair<std::uint16_t, std::string_view> cases[] = {
      {100, "Continue"},
      {200, "OK"},
      {204, "No Content"},
      {400, "Bad Request"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {413, "Payload Too Large"},
      {417, "Expectation Failed"},
      {500, "Internal Server Error"},
      {503, "Service Unavailable"},
      {505, "HTTP Version Not Supported"},
  };
  for (const auto& [status, phrase] : cases) EXPECT_EQ(velmora::reason_phrase(status), phrase) << status;
}

// The name is matched without regard to case, and the entry keeps its old spelling and place while
// the value changes. Vary shows the other rule: a repeated name makes a second entry, hence three
// headers in all.
TEST(ReplyWriter, ContentTypeReplacesInPlaceOtherHeadersAppend) {
  Reply reply = text_reply("x");
  add_header(reply, Header{"Vary", "Origin"});
  add_header(reply, Header{"content-type", "application/json"});
  add_header(reply, Header{"Vary", "Again"});
  ASSERT_EQ(reply.headers.size(), 3u);
  EXPECT_EQ(reply.headers[0].name, "Content-Type");
  EXPECT_EQ(reply.headers[0].value, "application/json");
  EXPECT_EQ(reply.headers[2].value, "Again");
}

}  // namespace
}  // namespace velmora::agent
