/*
 * Runs request heads through RequestReader and then check_head, and compares the verdict, body
 * framing, 100-continue wish and keep-alive flag with a table. head_of does the parsing, so each
 * row must hold a complete head with its closing blank line. Keep-alive matters for refusals as
 * well, as it tells whether the connection outlives the reply.
 */
#include "agent/head_check.h"

#include <gtest/gtest.h>

namespace velmora::agent {
namespace {

RequestHead head_of(std::string_view text) {
  RequestReader reader;
  reader.feed(text);
  // Not an ASSERT, which cannot be used in a function that returns a value.
  EXPECT_EQ(reader.state(), RequestReader::State::Complete) << text;
  return reader.take_head();
}

struct Case {
  std::string_view name;
  std::string_view head;
  HeadVerdict verdict;
  BodyFraming::Kind framing;
  std::uint64_t length;
  bool expects_continue;
  bool keep_alive;
};

using K = BodyFraming::Kind;
using V = HeadVerdict;

// Connection and Expect are judged by their first header alone, and Upgrade ends keep-alive even
// beside the keep-alive token. A length of 0 is reported as K::None, not as K::Length with 0.
// Refusals differ: a framing fault or unknown expectation closes the connection, an unsupported
// version does not by itself.
const Case kCases[] = {
    {"1.1 keeps alive", "GET / HTTP/1.1\r\n\r\n", V::Accept, K::None, 0, false, true},
    {"1.1 close", "GET / HTTP/1.1\r\nConnection: Close\r\n\r\n", V::Accept, K::None, 0, false, false},
    {"1.1 upgrade", "GET / HTTP/1.1\r\nConnection: keep-alive, Upgrade\r\n\r\n", V::Accept, K::None, 0, false, false},
    {"only the first Connection counts", "GET / HTTP/1.1\r\nConnection: keep-alive\r\nConnection: close\r\n\r\n",
     V::Accept, K::None, 0, false, true},
    {"1.0 closes", "GET / HTTP/1.0\r\n\r\n", V::Accept, K::None, 0, false, false},
    {"1.0 keep-alive", "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", V::Accept, K::None, 0, false, true},
    {"0.9 closes", "GET / HTTP/0.9\r\n\r\n", V::Accept, K::None, 0, false, false},
    {"length", "POST / HTTP/1.1\r\nContent-Length: 12\r\n\r\n", V::Accept, K::Length, 12, false, true},
    {"zero length", "POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", V::Accept, K::None, 0, false, true},
    {"chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n", V::Accept, K::Chunked, 0, false, true},
    // Every framing fault (http/body_framing.h) is a 400 that closes the connection.
    {"different lengths", "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", V::BadRequest, K::None,
     0, false, false},
    {"equal lengths twice", "POST / HTTP/1.1\r\nContent-Length: 3\r\ncontent-length: 3\r\n\r\n", V::BadRequest, K::None,
     0, false, false},
    {"chunked from 1.0", "POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", V::BadRequest, K::None, 0, false,
     false},
    {"gzip coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", V::BadRequest, K::None, 0, false,
     false},
    {"100-continue", "POST / HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 2\r\n\r\n", V::Accept, K::Length, 2,
     true, true},
    {"100-continue from 1.0 gets no 100", "POST / HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n",
     V::Accept, K::Length, 2, false, false},
    {"other expectation", "POST / HTTP/1.1\r\nExpect: 200-ok\r\n\r\n", V::ExpectationFailed, K::None, 0, false, false},
    {"only the first Expect counts", "POST / HTTP/1.1\r\nExpect: 100-continue\r\nExpect: other\r\n\r\n", V::Accept,
     K::None, 0, true, true},
    {"version 1.2", "GET / HTTP/1.2\r\n\r\n", V::VersionNotSupported, K::None, 0, false, true},
    {"version 2.0", "GET / HTTP/2.0\r\n\r\n", V::VersionNotSupported, K::None, 0, false, true},
};

TEST(HeadCheck, JudgesVersionFramingExpectationAndConnection) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const HeadCheck check = check_head(head_of(c.head));
    EXPECT_EQ(check.verdict, c.verdict);
    // On refusal these fields are not compared, so the values in such rows are only fillers.
    // keep_alive is checked afterwards for every verdict.
    if (c.verdict == V::Accept) {
      EXPECT_EQ(check.framing.kind, c.framing);
      EXPECT_EQ(check.framing.length, c.length);
      EXPECT_EQ(check.expects_continue, c.expects_continue);
    }
    EXPECT_EQ(check.keep_alive, c.keep_alive);
  }
}

}  // namespace
}  // namespace velmora::agent
