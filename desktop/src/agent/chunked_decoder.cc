/*
 * Decodes a chunked body as a state machine that can pause after any byte and resume on the next
 * call. Chunk data is copied in blocks, while size lines, chunk ends and trailers gather in m_line
 * until a newline. The steps cycle through size, data and data end until a zero size leads to the
 * trailer, whose empty line finishes the body.
 */
#include "agent/chunked_decoder.h"

#include <algorithm>

#include "base/ascii.h"
#include "limits/limits.h"

namespace velmora::agent {

std::size_t ChunkedDecoder::feed(std::string_view bytes, std::string& out) {
  std::size_t used = 0;
  while (m_state == State::Reading && used < bytes.size()) {
    if (m_step == Step::Data) {
      // With 10 bytes remaining and 4 at hand, this takes 4 and leaves 6 for a later call.
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(m_remaining, bytes.size() - used));
      out.append(bytes.substr(used, take));
      used += take;
      m_remaining -= take;
      if (m_remaining == 0) m_step = Step::DataEnd;
      continue;
    }
    take_line_byte(bytes[used++]);
  }
  return used;
}

void ChunkedDecoder::take_line_byte(char c) {
  // Size lines, chunk ends and trailers share the head's cap, so no line grows unbounded.
  if (m_line.size() + m_trailer_bytes >= kMaxAgentRequestHead) {
    m_state = State::Malformed;
    return;
  }
  if (c != '\n') {
    m_line.push_back(c);
    return;
  }
  if (!m_line.empty() && m_line.back() == '\r') m_line.pop_back();
  switch (m_step) {
    case Step::Size:
      if (!take_size_line()) m_state = State::Malformed;
      break;
    case Step::DataEnd:
      if (m_line.empty()) {
        m_step = Step::Size;
      } else {
        m_state = State::Malformed;
      }
      break;
    case Step::Trailer:
      if (m_line.empty()) {
        m_state = State::Done;
      } else {
        // The text is dropped but its length still counts, so many short trailers reach the cap
        // too.
        m_trailer_bytes += m_line.size() + 1;
      }
      break;
    case Step::Data:
      break;
  }
  m_line.clear();
}

bool ChunkedDecoder::take_size_line() {
  std::string_view line = m_line;
  // RFC 9112 §7.1.1: chunk extensions follow a ';' and are ignored.
  line = line.substr(0, line.find(';'));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  // Fifteen hex digits stay below 2^60, so the sum cannot overflow; "1a" gives 1 * 16 + 10 = 26.
  if (line.empty() || line.size() > 15) return false;
  std::uint64_t size = 0;
  for (char c : line) {
    const int digit = hex_digit_value(c);
    if (digit < 0) return false;
    size = size * 16 + static_cast<std::uint64_t>(digit);
  }
  if (size == 0) {
    m_step = Step::Trailer;
  } else {
    m_remaining = size;
    m_step = Step::Data;
  }
  return true;
}

}  // namespace velmora::agent
