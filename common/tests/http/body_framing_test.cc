// The body-length rule both servers apply to a request head.
#include "http/body_framing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace velmora {
namespace {

using K = BodyFraming::Kind;
using F = FramingFault;

// One row of the table. Refused rows stop after the fault, and aggregate initialisation then
// zeroes `kind` and `length`, which are read only for accepted rows.
struct Case {
  std::string_view name;
  std::vector<FieldView> fields;
  HttpVersion version;
  std::optional<F> fault;  // nothing: accepted with `kind` and `length`
  K kind;
  std::uint64_t length;
};

// Passes each row's fields and version to request_body_framing and expects either one exact
// framing or one exact fault. Where a request breaks two rules at once, the row also fixes which
// fault is reported.
TEST(RequestBodyFraming, AcceptsOneClearFramingAndRefusesEveryOther) {
  const HttpVersion v11{1, 1};
  const HttpVersion v10{1, 0};
  // A length of zero comes back as None, the same as no framing field. Eighteen digits are
  // accepted but nineteen nines are refused, though that number would still fit in 64 unsigned
  // bits. Repeated lengths are refused even when equal. "gzip, chunked" is an unknown coding,
  // while "chunked, gzip" is an unclear length because chunked is not last. Beside one length,
  // chunked is unclear in 1.1 but a version fault in 1.0; with two lengths, 1.0 reports the
  // unclear length too, so the repeated field outranks the version.
  const Case cases[] = {
      {"no framing field", {{"Host", "a"}}, v11, std::nullopt, K::None, 0},
      {"length", {{"Content-Length", "12"}}, v11, std::nullopt, K::Length, 12},
      {"length in lower case", {{"content-length", "12"}}, v11, std::nullopt, K::Length, 12},
      {"zero length", {{"Content-Length", "0"}}, v11, std::nullopt, K::None, 0},
      {"eighteen digits",
       {{"Content-Length", "999999999999999999"}},
       v11,
       std::nullopt,
       K::Length,
       999999999999999999u},
      {"length from 1.0", {{"Content-Length", "2"}}, v10, std::nullopt, K::Length, 2},
      {"chunked", {{"Transfer-Encoding", "Chunked"}}, v11, std::nullopt, K::Chunked, 0},
      {"chunked with white space", {{"transfer-encoding", " chunked "}}, v11, std::nullopt, K::Chunked, 0},
      {"chunked from 2.0", {{"Transfer-Encoding", "chunked"}}, {2, 0}, std::nullopt, K::Chunked, 0},

      {"equal lengths twice", {{"Content-Length", "3"}, {"content-length", "3"}}, v11, F::UnclearLength},
      {"different lengths", {{"Content-Length", "3"}, {"Content-Length", "4"}}, v11, F::UnclearLength},
      {"length list", {{"Content-Length", "3, 3"}}, v11, F::UnclearLength},
      {"signed length", {{"Content-Length", "+3"}}, v11, F::UnclearLength},
      {"empty length", {{"Content-Length", ""}}, v11, F::UnclearLength},
      {"huge length", {{"Content-Length", "9999999999999999999"}}, v11, F::UnclearLength},
      {"length and chunked", {{"Content-Length", "3"}, {"Transfer-Encoding", "chunked"}}, v11, F::UnclearLength},
      {"chunked and length", {{"Transfer-Encoding", "chunked"}, {"Content-Length", "3"}}, v11, F::UnclearLength},
      {"chunked not last", {{"Transfer-Encoding", "chunked, gzip"}}, v11, F::UnclearLength},
      {"no coding at all", {{"Transfer-Encoding", " , "}}, v11, F::UnclearLength},
      {"chunked twice in one field", {{"Transfer-Encoding", "chunked, chunked"}}, v11, F::UnclearLength},
      {"chunked twice", {{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "chunked"}}, v11, F::UnclearLength},
      {"gzip coding", {{"Transfer-Encoding", "gzip, chunked"}}, v11, F::UnknownCoding},
      {"codings over two fields",
       {{"Transfer-Encoding", "gzip"}, {"Transfer-Encoding", "chunked"}},
       v11,
       F::UnknownCoding},
      {"chunked from 1.0", {{"Transfer-Encoding", "chunked"}}, v10, F::CodingInHttp10},
      {"chunked from 0.9", {{"Transfer-Encoding", "chunked"}}, {0, 9}, F::CodingInHttp10},
      {"chunked and length from 1.0",
       {{"Content-Length", "3"}, {"Transfer-Encoding", "chunked"}},
       v10,
       F::CodingInHttp10},
      {"two lengths beside chunked from 1.0",
       {{"Content-Length", "3"}, {"Content-Length", "3"}, {"Transfer-Encoding", "chunked"}},
       v10,
       F::UnclearLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto framing = request_body_framing(c.fields, c.version);
    // An empty `fault` means the row must be accepted. The asserts come before the access, since a
    // result holds either an error or a framing, not both.
    if (c.fault) {
      ASSERT_FALSE(framing.ok());
      EXPECT_EQ(framing.error(), *c.fault);
    } else {
      ASSERT_TRUE(framing.ok());
      EXPECT_EQ(framing->kind, c.kind);
      // Chunked and None rows expect 0 here, so `length` carries a number only for the Length
      // kind.
      EXPECT_EQ(framing->length, c.length);
    }
  }
}

}  // namespace
}  // namespace velmora
