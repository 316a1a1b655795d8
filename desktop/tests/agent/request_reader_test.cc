/*
 * Tests the incremental parser of HTTP request heads. A reader takes bytes through feed(), which
 * returns how many it used, and moves from Reading to Complete or Malformed; head() is looked at
 * only after Complete. Two tables, one of good heads and one of bad, are run whole and cut into
 * small pieces, so that the result can't depend on how the bytes arrive. The remaining tests pin
 * down where a head ends and how large it may be.
 */
#include "agent/request_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "limits/limits.h"

namespace velmora::agent {
namespace {

// Feeds `input` in pieces of `step` bytes (0: whole) until the reader stops; returns the bytes used.
std::size_t feed_in_steps(RequestReader& reader, std::string_view input, std::size_t step) {
  std::size_t used = 0;
  // A reader that has reached Complete or Malformed is offered nothing more, so the count returned
  // shows where it stopped.
  while (used < input.size() && reader.state() == RequestReader::State::Reading) {
    // The last piece is cut to what is left: 16 bytes in steps of 7 go as 7, 7 and 2.
    const std::size_t size = step == 0 ? input.size() - used : std::min(step, input.size() - used);
    const std::size_t took = reader.feed(input.substr(used, size));
    used += took;
    // A short take means the reader stopped inside the piece. Leaving here also keeps the loop
    // from spinning should feed() take nothing while still Reading.
    if (took < size) break;
  }
  return used;
}

// Flattens a head into one string, so one comparison covers the method, target, version and the
// headers in their order. The brackets make stray white space around a value visible.
std::string describe(const RequestHead& head) {
  std::string out =
      head.method + " " + head.target + " " + std::to_string(head.major) + "." + std::to_string(head.minor);
  for (const Header& h : head.headers) out += " [" + h.name + "=" + h.value + "]";
  return out;
}

struct HeadCase {
  std::string_view name;
  std::string_view input;
  std::string_view want;  // describe() of the head
};

// Each input ends with its head, because the test below expects the whole input to be used.
const HeadCase kHeads[] = {
    {"plain get", "GET /health HTTP/1.1\r\nHost: a\r\n\r\n", "GET /health 1.1 [Host=a]"},
    {"no headers", "GET / HTTP/1.0\r\n\r\n", "GET / 1.0"},
    {"bare line feeds", "POST /send HTTP/1.1\nA: 1\n\n", "POST /send 1.1 [A=1]"},
    {"leading empty lines", "\r\n\r\nGET / HTTP/1.1\r\n\r\n", "GET / 1.1"},
    {"value white space trimmed", "GET / HTTP/1.1\r\nX-A: \t one two \t\r\n\r\n", "GET / 1.1 [X-A=one two]"},
    {"empty value", "GET / HTTP/1.1\r\nOrigin:\r\n\r\n", "GET / 1.1 [Origin=]"},
    {"name case kept, order kept", "GET / HTTP/1.1\r\norigin: b\r\nORIGIN: c\r\n\r\n",
     "GET / 1.1 [origin=b] [ORIGIN=c]"},
    {"unknown method and query", "BREW /pot?x=%20 HTTP/1.1\r\n\r\n", "BREW /pot?x=%20 1.1"},
    {"absolute form target", "GET http://a/b HTTP/1.1\r\n\r\n", "GET http://a/b 1.1"},
    {"higher version is read", "GET / HTTP/2.0\r\n\r\n", "GET / 2.0"},
    {"non-ascii value", "GET / HTTP/1.1\r\nX: caf\xC3\xA9\r\n\r\n", "GET / 1.1 [X=caf\xC3\xA9]"},
};

TEST(RequestReader, ReadsHeadsWholeByteByByteAndSplit) {
  for (const HeadCase& c : kHeads) {
    // Step 1 puts every CR and LF in separate calls; step 7 first splits "GET / HTTP/1.1\r\n"
    // after "GET / H", inside the protocol name.
    for (std::size_t step : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
      SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(step));
      RequestReader reader;
      EXPECT_EQ(feed_in_steps(reader, c.input, step), c.input.size());
      // Must hold before head() is read; a failure here ends the whole test, not just this row.
      ASSERT_EQ(reader.state(), RequestReader::State::Complete);
      EXPECT_EQ(describe(reader.head()), c.want);
    }
  }
}

TEST(RequestReader, SplitAtEveryPointGivesTheSameHead) {
  const std::string input = "POST /send HTTP/1.1\r\nOrigin: http://localhost:4200\r\nX-Velmora-Agent: 1\r\n\r\n";
  // Both ends are included: cut 0 starts with an empty piece, and the last cut feeds an empty
  // piece to a reader that is already Complete, which must add nothing to the sum.
  for (std::size_t cut = 0; cut <= input.size(); ++cut) {
    SCOPED_TRACE(cut);
    RequestReader reader;
    const std::size_t first = reader.feed(std::string_view(input).substr(0, cut));
    const std::size_t second = reader.feed(std::string_view(input).substr(cut));
    EXPECT_EQ(first + second, input.size());
    ASSERT_EQ(reader.state(), RequestReader::State::Complete);
    EXPECT_EQ(describe(reader.head()), "POST /send 1.1 [Origin=http://localhost:4200] [X-Velmora-Agent=1]");
  }
}

TEST(RequestReader, StopsAtTheEndOfTheHead) {
  const std::string input = "POST /send HTTP/1.1\r\nContent-Length: 4\r\n\r\nbodyGET / HTTP/1.1\r\n\r\n";
  RequestReader reader;
  // The head is 21 + 19 + 2 = 42 bytes. Content-Length doesn't make the reader take the body; that
  // and the next request stay with the caller.
  const std::size_t used = reader.feed(input);
  EXPECT_EQ(reader.state(), RequestReader::State::Complete);
  EXPECT_EQ(input.substr(used), "bodyGET / HTTP/1.1\r\n\r\n");
}

TEST(RequestReader, IsStillReadingUntilTheEmptyLine) {
  RequestReader reader;
  reader.feed("GET / HTTP/1.1\r\nHost: a\r\n");
  EXPECT_EQ(reader.state(), RequestReader::State::Reading);
}

struct BadCase {
  std::string_view name;
  std::string_view input;
};

// The NUL row gives its length, 16 + 4 + 1 + 1 + 4 = 26, since a view made from a plain literal
// would end at the NUL. Its literal is split so that the 2 isn't read as part of the octal escape.
const BadCase kBad[] = {
    {"no version", "GET /\r\n\r\n"},
    {"two spaces", "GET  / HTTP/1.1\r\n\r\n"},
    {"trailing space", "GET / HTTP/1.1 \r\n\r\n"},
    {"lower-case protocol", "GET / http/1.1\r\n\r\n"},
    {"two-digit version", "GET / HTTP/1.10\r\n\r\n"},
    {"method with a slash", "GE/T / HTTP/1.1\r\n\r\n"},
    {"control byte in target", "GET /a\x01 HTTP/1.1\r\n\r\n"},
    {"header without colon", "GET / HTTP/1.1\r\nHost a\r\n\r\n"},
    {"space before colon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n"},
    {"empty name", "GET / HTTP/1.1\r\n: a\r\n\r\n"},
    {"folded line", "GET / HTTP/1.1\r\nA: 1\r\n  2\r\n\r\n"},
    {"bare carriage return", "GET / HTTP/1.1\r\nA: 1\r2\r\n\r\n"},
    {"NUL in value", std::string_view("GET / HTTP/1.1\r\nA: 1\0"
                                      "2\r\n\r\n",
                                      26)},
};

TEST(RequestReader, RefusesMalformedHeads) {
  for (const BadCase& c : kBad) {
    for (std::size_t step : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
      SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(step));
      RequestReader reader;
      // The count is ignored: a row fixes only that the head is refused, not at which byte.
      feed_in_steps(reader, c.input, step);
      EXPECT_EQ(reader.state(), RequestReader::State::Malformed);
    }
  }
}

TEST(RequestReader, RefusesAHeadLargerThanTheCap) {
  const std::string start = "GET / HTTP/1.1\r\nX: ";
  const std::string end = "\r\n\r\n";
  // The start is 19 bytes and the end 4, so cap - 23 filler bytes make a head of exactly the cap,
  // line ends included.
  const std::string fits = start + std::string(kMaxAgentRequestHead - start.size() - end.size(), 'a') + end;
  RequestReader fitting;
  fitting.feed(fits);
  EXPECT_EQ(fitting.state(), RequestReader::State::Complete);

  // One filler byte more, and the otherwise valid head is refused.
  const std::string too_big = start + std::string(kMaxAgentRequestHead - start.size() - end.size() + 1, 'a') + end;
  RequestReader refusing;
  refusing.feed(too_big);
  EXPECT_EQ(refusing.state(), RequestReader::State::Malformed);
}

}  // namespace
}  // namespace velmora::agent
