// BodyReader: reads one request body, framed by its length or chunked (RFC 9112 §6.3, §7.1),
// from bytes as they arrive, keeping at most `cap` bytes of it.
//
// feed() reports how many bytes it used; it never uses a byte past the body's end, nor past
// the point where the kept body reaches `cap` (the body is then cut: done, but not whole), so
// a pipelined request stays with the caller. One reader per body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "agent/chunked_decoder.h"
#include "agent/head_check.h"

namespace velmora::agent {

class BodyReader {
 public:
  enum class State { Reading, Done, Malformed };

  // Reserves room for a body framed by its length (up to `cap`); throws std::bad_alloc when
  // there is none.
  BodyReader(BodyFraming framing, std::size_t cap);

  // Consumes bytes of the body; returns how many of `bytes` were used.
  std::size_t feed(std::string_view bytes);

  State state() const { return m_state; }
  // Done with every byte of the body used; false when it was cut at the cap.
  bool whole() const { return m_whole; }
  // The bytes kept so far.
  std::size_t size() const { return m_body.size(); }
  std::string take_body() { return std::move(m_body); }

 private:
  void finish(bool whole);

  BodyFraming m_framing;
  std::size_t m_cap;
  State m_state = State::Reading;
  bool m_whole = false;
  std::uint64_t m_used = 0;  // framed by length: body bytes used so far
  ChunkedDecoder m_decoder;
  std::string m_body;
};

}  // namespace velmora::agent
