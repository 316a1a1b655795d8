/*
 * Takes a multipart form apart in two steps: the boundary comes out of the Content-Type value,
 * then the body is walked from delimiter to delimiter, each part's head being read before its
 * bytes are copied out. One parameter parser serves both the Content-Type and each part's
 * Content-Disposition. The walk stops with an error at the first thing out of place, so a caller
 * gets the whole list of parts or none.
 */
#include "httpd/multipart.h"

#include "base/ascii.h"

namespace velmora::backend::httpd {

namespace {

constexpr std::string_view kCrlf = "\r\n";

// The parameters after the first ";" of a header value: name (lower case) and value,
// quoted or bare.
std::vector<std::pair<std::string, std::string>> parameters(std::string_view value) {
  std::vector<std::pair<std::string, std::string>> out;
  auto semicolon = value.find(';');
  if (semicolon == std::string_view::npos) return out;
  value.remove_prefix(semicolon + 1);
  while (!value.empty()) {
    value = trim_ows(value);
    auto eq = value.find('=');
    // Trailing text without "=" ends the list; the parameters read before it are kept.
    if (eq == std::string_view::npos) break;
    std::string name = ascii_lower(trim_ows(value.substr(0, eq)));
    value.remove_prefix(eq + 1);
    value = trim_ows(value);
    std::string text;
    if (!value.empty() && value.front() == '"') {
      std::size_t i = 1;
      for (; i < value.size() && value[i] != '"'; ++i) {
        // Skipping the backslash first keeps an escaped quote from ending the loop: "a\"b" gives
        // a"b. A backslash that is the very last character stands for itself.
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        text += value[i];
      }
      // Here i is on the closing quote, or at the end when there is none, where i + 1 would
      // overshoot the view.
      value.remove_prefix(std::min(i + 1, value.size()));
      auto next = value.find(';');
      value.remove_prefix(next == std::string_view::npos ? value.size() : next + 1);
    } else {
      auto next = value.find(';');
      text = trim_ows(value.substr(0, next));
      value.remove_prefix(next == std::string_view::npos ? value.size() : next + 1);
    }
    out.emplace_back(std::move(name), std::move(text));
  }
  return out;
}

std::string_view media_type(std::string_view value) { return trim_ows(value.substr(0, value.find(';'))); }

// One part's head (its header lines) into `part`; false when a line is not a header.
bool read_part_head(std::string_view head, FormPart& part) {
  // A flag, not a test for an empty name, so a part sent with name="" is still accepted.
  bool named = false;
  while (!head.empty()) {
    auto end = head.find(kCrlf);
    auto line = head.substr(0, end);
    // The last line carries no CRLF, because the caller cuts the head off before the blank line.
    head.remove_prefix(end == std::string_view::npos ? head.size() : end + kCrlf.size());
    auto colon = line.find(':');
    if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) return false;
    auto name = line.substr(0, colon);
    auto value = trim_ows(line.substr(colon + 1));
    if (equals_ignore_case(name, "content-disposition")) {
      if (!equals_ignore_case(media_type(value), "form-data")) return false;
      for (auto& [key, text] : parameters(value)) {
        if (key == "name") {
          part.name = std::move(text);
          named = true;
        } else if (key == "filename") {
          part.file_name = std::move(text);
        }
      }
    } else if (equals_ignore_case(name, "content-type")) {
      part.content_type = std::string(value);
    }
  }
  return named;
}

}  // namespace

std::optional<std::string> multipart_boundary(std::string_view content_type) {
  if (!equals_ignore_case(media_type(content_type), "multipart/form-data")) return std::nullopt;
  for (auto& [key, value] : parameters(content_type)) {
    if (key == "boundary" && !value.empty() && value.size() <= 70) return value;
  }
  return std::nullopt;
}

Result<std::vector<FormPart>> parse_multipart(std::string_view body, std::string_view boundary) {
  const std::string delimiter = "--" + std::string(boundary);
  // The CRLF before a delimiter belongs to the delimiter, so it never ends up in a part's bytes.
  const std::string inner = std::string(kCrlf) + delimiter;
  // Where the delimiter at or after `from` starts: "CRLF--boundary" followed by the
  // closing "--" or by padding and a line end. Text that merely begins like one is content.
  auto next_delimiter = [&](std::size_t from) {
    // A false match resumes the search one byte on: with boundary ab, a content line "--abc" is
    // passed over.
    for (auto at = body.find(inner, from); at != std::string_view::npos; at = body.find(inner, at + 1)) {
      auto after = body.substr(at + inner.size());
      if (after.starts_with("--")) return at;
      auto line_end = after.find(kCrlf);
      if (line_end != std::string_view::npos && trim_ows(after.substr(0, line_end)).empty()) return at;
    }
    return std::string_view::npos;
  };

  // A preamble before the first delimiter is allowed and ignored.
  std::size_t at = 0;
  // Only at the very start of the body may a delimiter come without a CRLF before it.
  if (body.starts_with(delimiter)) {
    at = delimiter.size();
  } else {
    at = next_delimiter(0);
    if (at == std::string_view::npos) return Error{"The form has no part."};
    at += inner.size();
  }

  std::vector<FormPart> parts;
  // At the top of each turn `at` is just past a boundary. A "--" there closes the form, and
  // whatever follows it is ignored; otherwise a part begins.
  for (;;) {
    auto rest = body.substr(at);
    if (rest.starts_with("--")) return parts;
    // Transport padding after a delimiter, then the line end.
    auto line_end = rest.find(kCrlf);
    if (line_end == std::string_view::npos || !trim_ows(rest.substr(0, line_end)).empty()) {
      return Error{"A part of the form does not start on its own line."};
    }
    at += line_end + kCrlf.size();

    FormPart part;
    // An empty head must be caught here, or the search below would run on to a later blank line
    // and take content for header lines.
    if (body.substr(at).starts_with(kCrlf)) return Error{"A part of the form has no Content-Disposition with a name."};
    auto head_end = body.find("\r\n\r\n", at);
    if (head_end == std::string_view::npos) return Error{"A part of the form has no end to its head."};
    if (!read_part_head(body.substr(at, head_end - at), part)) {
      return Error{"A part of the form has no Content-Disposition with a name."};
    }
    at = head_end + 4;

    // An empty part's closing delimiter follows its head at once.
    auto content_end = next_delimiter(at - kCrlf.size());
    if (content_end == std::string_view::npos) return Error{"The form ends before its closing boundary."};
    // When the delimiter shares the CRLF that ends the head, content_end is at - 2 and the
    // subtraction would wrap round, so the bytes are left empty.
    if (content_end > at) part.bytes = std::string(body.substr(at, content_end - at));
    parts.push_back(std::move(part));
    at = content_end + inner.size();
  }
}

}  // namespace velmora::backend::httpd
