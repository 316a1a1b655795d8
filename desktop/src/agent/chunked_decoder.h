// ChunkedDecoder: decodes a request body sent in the chunked transfer coding (RFC 9112 §7.1)
// from bytes as they arrive.
//
// feed() appends the decoded data to `out` and reports how many input bytes it used; it stops
// after the last chunk's trailer section, so bytes of a pipelined request stay with the
// caller. Chunk extensions and trailer fields are read and dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::agent {

class ChunkedDecoder {
 public:
  enum class State { Reading, Done, Malformed };

  std::size_t feed(std::string_view bytes, std::string& out);
  State state() const { return m_state; }

 private:
  enum class Step { Size, Data, DataEnd, Trailer };
  bool take_size_line();
  void take_line_byte(char c);

  State m_state = State::Reading;
  Step m_step = Step::Size;
  std::string m_line;
  std::uint64_t m_remaining = 0;
  std::size_t m_trailer_bytes = 0;
};

}  // namespace velmora::agent
