// The body-length rule of an HTTP/1.x request head (RFC 9112 §6.3), the one both servers
// apply before any byte of a body is read: the backend's HTTP layer and the local agent.
//
// A request carries at most one of Content-Length and Transfer-Encoding. Content-Length is
// one field holding one decimal: a second field is refused even when it repeats the value,
// and so is a list ("3, 3"), since RFC 9110 §5.3 makes the two spellings the same field and
// §8.6 lets a recipient refuse either. Transfer-Encoding names chunked once, as its last
// coding; HTTP/1.0 has no transfer codings (RFC 9112 §6.1). Anything else could be read two
// ways by two parties on the road (request smuggling), so it is refused instead of guessed
// at. Pure; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/result.h"

namespace velmora {

// One header field of a request head; names in any case.
struct FieldView {
  std::string_view name;
  std::string_view value;
};

struct HttpVersion {
  int major = 1;
  int minor = 1;
};

// How the body after the head ends: it is absent (no framing field, or a length of 0),
// it has `length` bytes, or it is chunked.
struct BodyFraming {
  enum class Kind { None, Length, Chunked };
  Kind kind = Kind::None;
  std::uint64_t length = 0;  // for Kind::Length
};

enum class FramingFault {
  // Two Content-Length fields, a list of lengths, a length that is not a decimal of at
  // most 18 digits, a length beside Transfer-Encoding, chunked missing from the end or
  // named twice.
  UnclearLength,
  CodingInHttp10,  // Transfer-Encoding in a request of HTTP/1.0 or below
  UnknownCoding,   // codings before chunked
};

// The framing of a request head's body, or why it cannot be trusted. The faults are
// judged in the order they are listed above for the fields that carry them: lengths first.
Result<BodyFraming, FramingFault> request_body_framing(std::span<const FieldView> fields, HttpVersion version);

}  // namespace velmora
