/*
 * Checks and joins mail header fields, and flattens free text so that it fits into one.
 * mail_head() stops at the first bad name or value and returns an error, not a partial head. It
 * shares is_control() with one_line(), so whatever one_line() or quoted_name() returns passes its
 * value check.
 */
#include "mail/headers.h"

namespace velmora::backend {

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// RFC 5322 §3.6.8: printable US-ASCII except ":".
bool is_field_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c < 33 || c > 126 || c == ':') return false;
  }
  return true;
}

}  // namespace

Result<std::string> mail_head(std::span<const MailHeader> fields) {
  std::string head;
  for (const auto& field : fields) {
    if (!is_field_name(field.name)) return Error{"\"" + std::string(field.name) + "\" is not a mail header name."};
    for (unsigned char c : field.value) {
      if (is_control(c)) return Error{"The " + std::string(field.name) + " header holds a control character."};
    }
    head.append(field.name).append(": ").append(field.value).append("\n");
  }
  return head;
}

std::string one_line(std::string_view text) {
  // U+0085 (NEL), U+2028 and U+2029 break lines too, in readers that honour them.
  constexpr std::string_view kBreaks[] = {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool broke = false;
    for (auto mark : kBreaks) {
      // These sequences are matched whole because their bytes are all above 0x7f and would pass
      // is_control(); E2 80 A8 becomes one space.
      if (text.substr(i).starts_with(mark)) {
        out += ' ';
        i += mark.size();
        broke = true;
        break;
      }
    }
    if (broke) continue;
    // Judged byte by byte: CR LF becomes two spaces, while other UTF-8 passes unchanged.
    auto c = static_cast<unsigned char>(text[i++]);
    out += is_control(c) ? ' ' : static_cast<char>(c);
  }
  return out;
}

std::string quoted_name(std::string_view text) {
  std::string out = "\"";
  for (char c : one_line(text)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace velmora::backend
