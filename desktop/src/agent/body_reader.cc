#include "agent/body_reader.h"

#include <algorithm>

namespace velmora::agent {

BodyReader::BodyReader(BodyFraming framing, std::size_t cap) : m_framing(framing), m_cap(cap) {
  if (m_framing.kind == BodyFraming::Kind::None) finish(true);
  // Growing a large body as it comes took longer than reading it; the room reserved is
  // address space, which takes memory only as bytes arrive.
  if (m_framing.kind == BodyFraming::Kind::Length) m_body.reserve(std::min<std::uint64_t>(m_framing.length, m_cap));
}

void BodyReader::finish(bool whole) {
  m_state = State::Done;
  m_whole = whole;
}

std::size_t BodyReader::feed(std::string_view bytes) {
  std::size_t used = 0;
  if (m_state != State::Reading) return used;
  if (m_framing.kind == BodyFraming::Kind::Length) {
    const std::uint64_t kept = std::min<std::uint64_t>(m_framing.length, m_cap);
    used = static_cast<std::size_t>(std::min<std::uint64_t>(kept - m_used, bytes.size()));
    m_body.append(bytes.substr(0, used));
    m_used += used;
    if (m_used == kept) finish(kept == m_framing.length);
    return used;
  }
  // Decoded data never outgrows the input that carried it, so giving the decoder no more
  // input than there is room for keeps the body within the cap.
  while (used < bytes.size() && m_decoder.state() == ChunkedDecoder::State::Reading && m_body.size() < m_cap) {
    used += m_decoder.feed(bytes.substr(used, m_cap - m_body.size()), m_body);
  }
  switch (m_decoder.state()) {
    case ChunkedDecoder::State::Reading:
      if (m_body.size() == m_cap) finish(false);
      break;
    case ChunkedDecoder::State::Done:
      finish(true);
      break;
    case ChunkedDecoder::State::Malformed:
      m_state = State::Malformed;
      break;
  }
  return used;
}

}  // namespace velmora::agent
