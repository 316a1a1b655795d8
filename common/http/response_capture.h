// Capturing one response: the head as it arrives, the body up to its cap, and the
// HttpResponse record built from them.
//
// The capture is fed by the HTTP client's callbacks of one exchange (one hop of the
// redirect loop) on the sending thread. The body buffer starts empty and never grows past
// its cap (kMaxCapturedBody): the piece that would cross it is cut, `truncated` is set and
// reading stops.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/limits.h"
#include "http/records.h"

namespace velmora {

// One header line as received: the name lower-cased, the value's raw bytes.
struct RawHeader {
  std::string name;
  std::string value;
};

// The standard reason phrase of `status`, or empty text for a code without one.
std::string_view reason_phrase(std::uint16_t status);

// Empty, "text/...", or containing json, xml, javascript, x-www-form-urlencoded, graphql,
// yaml or csv (ASCII case-insensitive).
bool is_textual_content_type(std::string_view content_type);

// One Pair per value: names in the order of their first appearance, the values of one
// name together in the order received; bytes that are not UTF-8, in names as in values,
// become U+FFFD, so the record is always valid JSON text.
std::vector<Pair> response_header_pairs(const std::vector<RawHeader>& headers);

class ResponseCapture {
 public:
  explicit ResponseCapture(std::size_t cap = kMaxCapturedBody) : m_cap(cap) {}

  // One line of the head, line ending included. A status line starts a new head (an
  // interim 1xx answer is replaced by the next one); lines after the final head's blank
  // line are trailers and are skipped.
  void on_header_line(std::string_view line);
  bool head_complete() const { return m_head_complete; }
  std::uint16_t status() const { return m_status; }
  const std::vector<RawHeader>& headers() const { return m_headers; }
  // The first value of `name` (lower case), if any.
  std::optional<std::string_view> header(std::string_view name) const;

  // Appends a piece of the body; false once the cap has been reached (stop reading).
  bool on_body(std::string_view piece);
  bool truncated() const { return m_truncated; }

  // The record, with `body` or `body_base64` decided by the content type and the bytes.
  HttpResponse finish(std::uint64_t time_ms, std::string final_url, std::optional<std::string> remote_ip);

 private:
  std::size_t m_cap;
  std::uint16_t m_status = 0;
  bool m_head_complete = false;
  std::vector<RawHeader> m_headers;
  std::optional<std::uint64_t> m_expected;  // Content-Length of the final head
  std::string m_body;
  bool m_truncated = false;
};

}  // namespace velmora
