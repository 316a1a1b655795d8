#include "agent/head_check.h"

#include <string>

namespace velmora::agent {

namespace {

bool parse_length(const std::string& text, std::uint64_t& out) {
  if (text.empty() || text.size() > 18) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  out = value;
  return true;
}

// RFC 9112 §6.3: chunked must be the final (here: the only) coding, and a message that
// carries both framings or disagreeing lengths is refused, so no body can be misread.
bool read_framing(const RequestHead& head, BodyFraming& framing) {
  bool have_length = false;
  bool have_chunked = false;
  for (const Header& header : head.headers) {
    if (equals_ignore_case(header.name, "Transfer-Encoding")) {
      if (have_chunked || !equals_ignore_case(header.value, "chunked")) return false;
      have_chunked = true;
    } else if (equals_ignore_case(header.name, "Content-Length")) {
      std::uint64_t length = 0;
      if (!parse_length(header.value, length)) return false;
      if (have_length && length != framing.length) return false;
      have_length = true;
      framing.length = length;
    }
  }
  if (have_length && have_chunked) return false;
  if (have_chunked) {
    framing.kind = BodyFraming::Kind::Chunked;
  } else if (have_length && framing.length > 0) {
    framing.kind = BodyFraming::Kind::Length;
  }
  return true;
}

bool keeps_alive(const RequestHead& head) {
  const Header* connection = find_header(head.headers, "Connection");
  const std::string value = connection ? ascii_lower(connection->value) : std::string();
  if (value.find("close") != std::string::npos || value.find("upgrade") != std::string::npos) {
    return false;
  }
  const bool old_version = head.major == 0 || (head.major == 1 && head.minor == 0);
  return !old_version || value.find("keep-alive") != std::string::npos;
}

}  // namespace

HeadCheck check_head(const RequestHead& head) {
  HeadCheck check;
  check.keep_alive = keeps_alive(head);
  if (!read_framing(head, check.framing)) {
    check.verdict = HeadVerdict::BadRequest;
    check.keep_alive = false;
    return check;
  }
  if (head.major > 1 || (head.major == 1 && head.minor > 1)) {
    check.verdict = HeadVerdict::VersionNotSupported;
    return check;
  }
  if (const Header* expect = find_header(head.headers, "Expect")) {
    if (!equals_ignore_case(expect->value, "100-continue")) {
      check.verdict = HeadVerdict::ExpectationFailed;
      check.keep_alive = false;
      return check;
    }
    // RFC 9110 §10.1.1: an HTTP/1.0 client is never sent a 100.
    check.expects_continue = head.major == 1 && head.minor >= 1;
  }
  return check;
}

}  // namespace velmora::agent
