/*
 * Collects one response as libcurl delivers it and turns it into an HttpResponse. on_header_line
 * builds the head and starts over at each status line, so of several heads the last one counts;
 * on_body keeps bytes up to m_cap and then asks to stop. Names are stored in lower case, which
 * both the lookups by header() and the grouping of equal names depend on. finish belongs at the
 * end, once, since it moves the body out and leaves it empty.
 */
#include "http/response_capture.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <utility>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/utf8.h"

namespace velmora {

// The phrase depends on the code alone; the text the server wrote after it is not kept. A code
// that is not listed gives an empty string.
std::string_view reason_phrase(std::uint16_t status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "";
  }
}

// A missing type counts as textual, and the words match anywhere, so "application/problem+json"
// and "image/svg+xml" do too. This is only half of the test: finish also wants valid UTF-8.
bool is_textual_content_type(std::string_view content_type) {
  std::string t = ascii_lower(content_type);
  if (t.empty() || t.rfind("text/", 0) == 0) return true;
  for (std::string_view needle : {"json", "xml", "javascript", "x-www-form-urlencoded", "graphql", "yaml", "csv"}) {
    if (t.find(needle) != std::string::npos) return true;
  }
  return false;
}

// Puts headers of one name together at the place of the first, in the order received. For the
// names a, b, a the groups are 0, 1, 0; the sizes 2, 1 become the starts 0, 2; and the resulting
// order is 0, 2, 1.
std::vector<Pair> response_header_pairs(const std::vector<RawHeader>& headers) {
  // Grouped by a counting sort over each name's first place, so a server's tens of
  // thousands of distinct names cost as much as reading them, not their square.
  std::unordered_map<std::string_view, std::size_t> group_of;
  std::vector<std::size_t> group(headers.size());
  std::vector<std::size_t> start;  // per group: its size, then where it begins
  for (std::size_t i = 0; i < headers.size(); ++i) {
    // The keys are views into `headers`, which must not change while the map is in use. A new name
    // takes start.size() as its group number, so its counter has to be pushed right after.
    auto [it, fresh] = group_of.try_emplace(headers[i].name, start.size());
    if (fresh) start.push_back(0);
    group[i] = it->second;
    ++start[group[i]];
  }
  std::size_t at = 0;
  // Swaps each size for the sum of the sizes before it, then adds the size to that sum for the
  // next group.
  for (std::size_t& s : start) at += std::exchange(s, at);
  std::vector<std::size_t> order(headers.size());
  // A group's start moves on with each use, so it points at the group's next free place.
  for (std::size_t i = 0; i < headers.size(); ++i) order[start[group[i]]++] = i;
  std::vector<Pair> pairs;
  pairs.reserve(headers.size());
  // Converted only after the grouping, so names are compared by the bytes received.
  for (std::size_t i : order) pairs.push_back({utf8_lossy(headers[i].name), utf8_lossy(headers[i].value)});
  return pairs;
}

void ResponseCapture::on_header_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // Also met after an interim answer or an authentication challenge that libcurl answered;
  // clearing keeps the earlier head's headers out of this one.
  if (line.rfind("HTTP/", 0) == 0) {
    // A new head: the status code is the three digits after the version.
    m_headers.clear();
    m_head_complete = false;
    m_status = 0;
    std::size_t sp = line.find(' ');
    if (sp != std::string_view::npos) {
      unsigned code = 0;
      // At most three digits are read, so the code stays within 999 and fits 16 bits. "HTTP/1.1
      // 404 Not Found" gives 404; no digit after the space gives 0.
      for (std::size_t i = sp + 1; i < line.size() && i < sp + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') break;
        code = code * 10 + static_cast<unsigned>(line[i] - '0');
      }
      m_status = static_cast<std::uint16_t>(code);
    }
    return;
  }
  if (m_head_complete) return;  // trailers
  // The blank line ends a head. 101 is final although it is a 1xx, since the protocol changes
  // after it, and a status of 0 counts as final too, so that an unreadable status line still
  // completes.
  if (line.empty()) {
    // An interim 1xx answer is followed by the real head.
    if (m_status >= 200 || m_status == 101 || m_status == 0) m_head_complete = true;
    if (auto length = header("content-length")) {
      std::uint64_t n = 0;
      auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), n);
      // The whole value must be one number that fits 64 bits, so "12, 12" is ignored. on_body uses
      // it as a hint for its buffer, not as a limit.
      if (ec == std::errc() && end == length->data() + length->size()) m_expected = n;
    }
    return;
  }
  // The test for an earlier header keeps back() from being called on an empty list.
  if ((line.front() == ' ' || line.front() == '\t') && !m_headers.empty()) {
    // An obsolete folded continuation line belongs to the header before it.
    m_headers.back().value += ' ';
    m_headers.back().value += trim_ows(line);
    return;
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  // Split at the first colon only, so later colons stay in the value.
  m_headers.push_back({ascii_lower(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1)))});
}

// Gives the first match for a lower-case name. The view points into m_headers and must not be used
// after another header line has been fed in.
std::optional<std::string_view> ResponseCapture::header(std::string_view name) const {
  for (const RawHeader& h : m_headers) {
    if (h.name == name) return std::string_view(h.value);
  }
  return std::nullopt;
}

// False means stop. With a cap of 10, 8 bytes held and a piece of 5, 2 bytes are added and the
// body is marked truncated; a body of exactly 10 is not.
bool ResponseCapture::on_body(std::string_view piece) {
  if (m_truncated) return false;
  if (m_body.size() + piece.size() <= m_cap) {
    // One allocation when the length is announced: growing a large buffer step by step
    // costs more in copies and fresh pages than reading it.
    if (m_body.empty()) {
      std::uint64_t want = m_expected ? *m_expected : std::max<std::size_t>(piece.size(), 16384);
      // The server chooses the announced length, so m_cap bounds it: a huge Content-Length cannot
      // reserve more than the capture may hold.
      m_body.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(m_cap, want)));
    }
    m_body.append(piece);
    return true;
  }
  m_body.append(piece.substr(0, m_cap - m_body.size()));
  m_truncated = true;
  return false;
}

HttpResponse ResponseCapture::finish(std::uint64_t time_ms, std::string final_url,
                                     std::optional<std::string> remote_ip) {
  HttpResponse r;
  r.status = m_status;
  r.status_text = std::string(reason_phrase(m_status));
  r.headers = response_header_pairs(m_headers);
  // A type with a control character or a non-ASCII byte is left out, and the body is then judged
  // as if no type had been sent.
  if (auto ct = header("content-type")) {
    bool visible = true;
    for (char c : *ct) {
      unsigned char b = static_cast<unsigned char>(c);
      visible = visible && (b == '\t' || (b >= 0x20 && b <= 0x7E));
    }
    if (visible) r.content_type = std::string(*ct);
  }
  // Read before the body is moved out. For a truncated body this is the number of bytes kept, not
  // the full length.
  r.size = m_body.size();
  r.truncated = m_truncated;
  // One of body and body_base64 is set, not both. Bytes that are not valid UTF-8 go out as base64
  // even when the type says text.
  if (is_textual_content_type(r.content_type.value_or("")) && is_valid_utf8(m_body)) {
    r.is_text = true;
    r.body = std::move(m_body);
  } else {
    r.body_base64 = base64::encode(m_body);
  }
  // A moved-from string has no specified content, and the base64 branch leaves the bytes in place;
  // clearing makes both cases end empty.
  m_body.clear();
  r.time_ms = time_ms;
  r.final_url = std::move(final_url);
  r.remote_ip = std::move(remote_ip);
  return r;
}

}  // namespace velmora
