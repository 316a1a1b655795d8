/*
 * Judges a request head before any handler sees it. check_head settles keep-alive first, then
 * framing, version and Expect in that order, and the first fault decides the verdict. A framing
 * fault or a refused Expect also clears keep_alive, while a version fault leaves it as computed.
 */
#include "agent/head_check.h"

#include <string>
#include <vector>

namespace velmora::agent {

namespace {

// Any framing fault is a 400 here, the one reply this server writes for a head it cannot
// trust: the agent answers no 501.
bool read_framing(const RequestHead& head, BodyFraming& framing) {
  std::vector<FieldView> fields;
  fields.reserve(head.headers.size());
  for (const Header& header : head.headers) fields.push_back({header.name, header.value});
  auto framed = request_body_framing(fields, {head.major, head.minor});
  if (!framed) return false;
  framing = *framed;
  return true;
}

// "close" or "upgrade" in the first Connection value wins over "keep-alive"; with none of them,
// 1.1 stays open and 1.0 does not.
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
      // After a 417 the client may or may not still send the body, so the bytes that follow cannot
      // be taken for a new request.
      check.keep_alive = false;
      return check;
    }
    // RFC 9110 §10.1.1: an HTTP/1.0 client is never sent a 100.
    check.expects_continue = head.major == 1 && head.minor >= 1;
  }
  return check;
}

}  // namespace velmora::agent
