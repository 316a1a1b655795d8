/*
 * Parses a request head byte by byte, so it may arrive split at any point. feed gathers a line in
 * m_line and passes it to take_line, which sends the first non-empty one to read_request_line and
 * later ones to read_header_line. An empty line then completes the head, any refusal makes it
 * Malformed, and either state ends reading for good.
 */
#include "agent/request_reader.h"

#include "base/ascii.h"
#include "limits/limits.h"

namespace velmora::agent {

std::size_t RequestReader::feed(std::string_view bytes) {
  std::size_t used = 0;
  while (m_state == State::Reading && used < bytes.size()) {
    const char c = bytes[used++];
    // Counts line ends and skipped empty lines too, so blank lines cannot go on without limit.
    if (++m_total > kMaxAgentRequestHead) {
      m_state = State::Malformed;
      break;
    }
    if (c != '\n') {
      m_line.push_back(c);
      continue;
    }
    // RFC 9112 §2.2: a bare LF ends a line as well as CR LF does.
    std::string_view line = m_line;
    // Only one CR belongs to the line end; in CR CR LF the first one stays and take_line refuses
    // it.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    take_line(line);
    m_line.clear();
  }
  return used;
}

void RequestReader::take_line(std::string_view line) {
  if (line.find('\r') != std::string_view::npos) {
    m_state = State::Malformed;  // RFC 9112 §2.2: a bare CR is invalid
    return;
  }
  if (!m_have_request_line) {
    // RFC 9112 §2.2: empty lines before the request line are ignored.
    if (line.empty()) return;
    m_have_request_line = true;
    if (!read_request_line(line)) m_state = State::Malformed;
    return;
  }
  if (line.empty()) {
    m_state = State::Complete;
    return;
  }
  if (!read_header_line(line)) m_state = State::Malformed;
}

// Splits at the first two spaces, so a third lands in the version: "GET /a b HTTP/1.1" leaves "b
// HTTP/1.1", ten characters instead of eight, and is refused.
bool RequestReader::read_request_line(std::string_view line) {
  const auto first = line.find(' ');
  if (first == std::string_view::npos) return false;
  const auto second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return false;
  const std::string_view method = line.substr(0, first);
  const std::string_view target = line.substr(first + 1, second - first - 1);
  const std::string_view version = line.substr(second + 1);
  if (!is_token(method) || target.empty()) return false;
  // Read as unsigned char, since bytes from 0x80 up could otherwise be negative and fail the test
  // against 0x20.
  for (unsigned char c : target) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || !is_ascii_digit(version[5]) || version[6] != '.' ||
      !is_ascii_digit(version[7])) {
    return false;
  }
  m_head.method = method;
  m_head.target = target;
  m_head.major = version[5] - '0';
  m_head.minor = version[7] - '0';
  return true;
}

// The line must not be empty, because front() is read; take_line handles the empty line before
// calling this.
bool RequestReader::read_header_line(std::string_view line) {
  // RFC 9112 §5.2: obsolete line folding is refused with 400.
  if (is_ows(line.front())) return false;
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view name = line.substr(0, colon);
  if (!is_token(name)) return false;  // also refuses white space before the colon (§5.1)
  std::string_view value = line.substr(colon + 1);
  value = trim_ows(value);
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  m_head.headers.push_back(Header{std::string(name), std::string(value)});
  return true;
}

}  // namespace velmora::agent
