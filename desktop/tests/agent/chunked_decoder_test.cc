/*
 * Checks ChunkedDecoder on its own: valid codings must decode to the same body however the input
 * is cut, and broken ones must end as Malformed. decode feeds pieces of `step` bytes, or
 * everything at once for 0, while the decoder appends data to one string. The count of bytes taken
 * shows where the decoder stopped, which is how the end of one request is told from the start of
 * the next.
 */
#include "agent/chunked_decoder.h"

#include <gtest/gtest.h>

namespace velmora::agent {
namespace {

struct Decoded {
  ChunkedDecoder::State state;
  std::string body;
  std::size_t used = 0;
};

Decoded decode(std::string_view input, std::size_t step) {
  ChunkedDecoder decoder;
  Decoded out{ChunkedDecoder::State::Reading, {}};
  while (out.used < input.size() && decoder.state() == ChunkedDecoder::State::Reading) {
    const std::size_t size = step == 0 ? input.size() - out.used : std::min(step, input.size() - out.used);
    const std::size_t took = decoder.feed(input.substr(out.used, size), out.body);
    out.used += took;
    if (took < size) break;
  }
  out.state = decoder.state();
  return out;
}

struct Case {
  std::string_view name;
  std::string_view input;
  std::string_view body;
};

// Sizes are hexadecimal: A announces 10 bytes and B 11, which is why the data after B ends in an
// extra x.
const Case kGood[] = {
    {"one chunk", "5\r\nhello\r\n0\r\n\r\n", "hello"},
    {"two chunks, hex sizes", "3\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n", "abc0123456789"},
    {"upper and lower hex", "a\r\n0123456789\r\nB\r\n0123456789x\r\n0\r\n\r\n", "01234567890123456789x"},
    {"extensions ignored", "3;name=value\r\nabc\r\n0;last\r\n\r\n", "abc"},
    {"trailers dropped", "3\r\nabc\r\n0\r\nX-Sum: 1\r\nY: 2\r\n\r\n", "abc"},
    {"bare line feeds", "3\nabc\n0\n\n", "abc"},
    {"empty body", "0\r\n\r\n", ""},
    {"CR LF inside data", "4\r\n\r\n\r\n\r\n0\r\n\r\n", "\r\n\r\n"},
};

TEST(ChunkedDecoder, DecodesWholeByteByByteAndSplit) {
  for (const Case& c : kGood) {
    for (std::size_t step : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
      SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(step));
      const Decoded d = decode(c.input, step);
      EXPECT_EQ(d.state, ChunkedDecoder::State::Done);
      EXPECT_EQ(d.body, c.body);
      // Trailers and the closing blank line must be consumed too, or they would be taken for the
      // next request.
      EXPECT_EQ(d.used, c.input.size());
    }
  }
}

TEST(ChunkedDecoder, LeavesTheNextRequestUnread) {
  const std::string input = "2\r\nok\r\n0\r\n\r\nGET / HTTP/1.1\r\n\r\n";
  const Decoded d = decode(input, 0);
  EXPECT_EQ(d.state, ChunkedDecoder::State::Done);
  EXPECT_EQ(input.substr(d.used), "GET / HTTP/1.1\r\n\r\n");
}

// The oversized size is 2^60, which still fits 64 bits, so the decoder's limit lies below plain
// overflow. In the case with data longer than its size, the c stands where the line end must come.
const Case kBad[] = {
    {"no size", "\r\nabc\r\n0\r\n\r\n", ""},
    {"not hex", "g\r\nabc\r\n0\r\n\r\n", ""},
    {"negative", "-1\r\n", ""},
    {"data longer than size", "2\r\nabc\r\n0\r\n\r\n", ""},
    {"size too large", "1000000000000000\r\n", ""},
};

TEST(ChunkedDecoder, RefusesBrokenCoding) {
  for (const Case& c : kBad) {
    for (std::size_t step : {std::size_t{0}, std::size_t{1}}) {
      SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(step));
      EXPECT_EQ(decode(c.input, step).state, ChunkedDecoder::State::Malformed);
    }
  }
}

}  // namespace
}  // namespace velmora::agent
