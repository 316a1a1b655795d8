/*
 * Drives BodyReader with bodies cut into pieces of different sizes and checks that the cuts do not
 * alter the outcome. read_in_steps plays the connection: it feeds a piece, counts what the reader
 * took, and stops once the reader is finished or leaves bytes behind. The table covers each
 * framing kind with caps and leftovers, and the last test tries every two-way split of one chunked
 * body.
 */
#include "agent/body_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::agent {
namespace {

using K = BodyFraming::Kind;
using S = BodyReader::State;

struct Read {
  S state = S::Reading;
  bool whole = false;
  std::string body;
  std::size_t used = 0;
};

// Feeds `input` in pieces of `step` bytes (0: whole) until the reader stops.
Read read_in_steps(BodyFraming framing, std::size_t cap, std::string_view input, std::size_t step) {
  BodyReader reader(framing, cap);
  Read out;
  while (out.used < input.size() && reader.state() == S::Reading) {
    // The last piece may be short: five bytes with step 2 go in as 2, 2 and 1.
    const std::size_t size = step == 0 ? input.size() - out.used : std::min(step, input.size() - out.used);
    const std::size_t took = reader.feed(input.substr(out.used, size));
    out.used += took;
    // Bytes not taken belong to whatever follows the body, so `used` must stop exactly here.
    if (took < size) break;
  }
  out.state = reader.state();
  out.whole = reader.whole();
  out.body = reader.take_body();
  return out;
}

struct Case {
  std::string_view name;
  BodyFraming framing;
  std::size_t cap;
  std::string_view input;  // the body's bytes, then whatever follows on the connection
  S want_state;
  bool want_whole;
  std::string_view want_body;
  std::string_view want_left;  // input bytes the reader leaves to the caller
};

// At the cap the two framings differ. A length of 4 with cap 4 is whole, since the end is known.
// Chunks of 3 and 2 with cap 5 stop right after the fifth byte, before the last chunk is seen, so
// the body counts as not whole and the rest of the coding is left.
const Case kCases[] = {
    {"no body", {K::None, 0}, 10, "GET / HTTP/1.1\r\n\r\n", S::Done, true, "", "GET / HTTP/1.1\r\n\r\n"},
    {"length", {K::Length, 5}, 10, "hello", S::Done, true, "hello", ""},
    {"length, next request left",
     {K::Length, 2},
     10,
     "{}GET / HTTP/1.1\r\n\r\n",
     S::Done,
     true,
     "{}",
     "GET / HTTP/1.1\r\n\r\n"},
    {"length at the cap", {K::Length, 4}, 4, "abcd", S::Done, true, "abcd", ""},
    {"length above the cap is cut", {K::Length, 6}, 4, "abcdef", S::Done, false, "abcd", "ef"},
    {"length still arriving", {K::Length, 8}, 10, "abc", S::Reading, false, "abc", ""},
    {"chunked", {K::Chunked, 0}, 10, "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", S::Done, true, "abcde", ""},
    {"chunked, next request left",
     {K::Chunked, 0},
     10,
     "2\r\nok\r\n0\r\nX: 1\r\n\r\nGET /",
     S::Done,
     true,
     "ok",
     "GET /"},
    {"chunked at the cap",
     {K::Chunked, 0},
     5,
     "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
     S::Done,
     false,
     "abcde",
     "\r\n0\r\n\r\n"},
    {"chunked above the cap is cut",
     {K::Chunked, 0},
     4,
     "3\r\nabc\r\n3\r\ndef\r\n0\r\n\r\n",
     S::Done,
     false,
     "abcd",
     "ef\r\n0\r\n\r\n"},
    {"chunked, empty", {K::Chunked, 0}, 10, "0\r\n\r\n", S::Done, true, "", ""},
    {"chunked still arriving", {K::Chunked, 0}, 10, "3\r\nabc\r\n", S::Reading, false, "abc", ""},
    {"chunked coding broken", {K::Chunked, 0}, 10, "2\r\nabc\r\n0\r\n\r\n", S::Malformed, false, "ab", ""},
};

TEST(BodyReader, ReadsBodiesWholeByteByByteAndSplit) {
  for (const Case& c : kCases) {
    for (std::size_t step : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
      SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(step));
      const Read got = read_in_steps(c.framing, c.cap, c.input, step);
      EXPECT_EQ(got.state, c.want_state);
      EXPECT_EQ(got.whole, c.want_whole);
      EXPECT_EQ(got.body, c.want_body);
      // How many bytes are consumed before a broken coding is noticed is left open.
      if (c.want_state != S::Malformed) {
        EXPECT_EQ(c.input.substr(got.used), c.want_left);
      }
    }
  }
}

TEST(BodyReader, SplitAtEveryPointGivesTheSameBody) {
  // The second chunk's 6 bytes are "ef", CR LF and "gh", so a cut can fall inside a line end that
  // is data.
  const std::string_view chunked = "4;x=1\r\nabcd\r\n6\r\nef\r\ngh\r\n0\r\nSum: 2\r\n\r\nGET /";
  for (std::size_t cut = 0; cut <= chunked.size(); ++cut) {
    SCOPED_TRACE(cut);
    BodyReader reader({K::Chunked, 0}, 100);
    const std::size_t first = reader.feed(chunked.substr(0, cut));
    // Starts at `first`, not `cut`: when the cut lies within "GET /", the first feed has already
    // stopped before it, and this one must take nothing.
    const std::size_t second = reader.feed(chunked.substr(first));
    EXPECT_EQ(reader.state(), S::Done);
    EXPECT_TRUE(reader.whole());
    EXPECT_EQ(chunked.substr(first + second), "GET /");
    EXPECT_EQ(reader.take_body(), "abcdef\r\ngh");
  }
}

}  // namespace
}  // namespace velmora::agent
