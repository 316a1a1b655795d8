/*
 * Checks and normalizes the parts of a request that the user typed, and rejects what cannot be
 * sent with a sentence to show. Header names come out trimmed and lower case, the form that the
 * redirect rules and header lookups compare against. The functions keep no state between calls.
 */
#include "http/request_head.h"

#include "base/ascii.h"

namespace velmora {
namespace {

// Length of the Unicode White_Space character that starts (or, with `at_end`, ends)
// `s`, or 0.
std::size_t white_space_length(std::string_view s, bool at_end) {
  static constexpr std::string_view kMultiByte[] = {"\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\xA8",
                                                    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  if (s.empty()) return 0;
  char edge = at_end ? s.back() : s.front();
  if (edge == ' ' || (edge >= '\t' && edge <= '\r')) return 1;
  auto matches = [&](std::string_view w) {
    // The size test comes first, because the subtraction would wrap around when `s` is shorter
    // than `w`.
    return s.size() >= w.size() && (at_end ? s.substr(s.size() - w.size()) : s.substr(0, w.size())) == w;
  };
  for (auto w : kMultiByte) {
    if (matches(w)) return w.size();
  }
  // U+2000..U+200A
  for (char last = '\x80'; last <= '\x8A'; ++last) {
    char w[] = {'\xE2', '\x80', last};
    if (matches(std::string_view(w, 3))) return 3;
  }
  return 0;
}

}  // namespace

// Any token passes, not just the registered methods: "purge" becomes "PURGE", while "GE T" or an
// empty text fails.
Result<std::string> normalize_method(std::string_view method) {
  std::string upper = ascii_upper(method);
  if (!is_token(upper)) return Error{"Unknown HTTP method."};
  return upper;
}

// The result is a view into the caller's text, which must outlive it. Text of white space alone
// comes back empty.
std::string_view trim_unicode_space(std::string_view s) {
  while (std::size_t n = white_space_length(s, false)) s.remove_prefix(n);
  while (std::size_t n = white_space_length(s, true)) s.remove_suffix(n);
  return s;
}

Result<std::vector<Pair>> build_header_map(const std::vector<Pair>& headers) {
  std::vector<Pair> out;
  out.reserve(headers.size());
  for (const Pair& pair : headers) {
    std::string_view name = trim_unicode_space(pair.key);
    // Skipped before the value is looked at, so a row with a blank name cannot fail the list.
    if (name.empty()) continue;
    if (!is_token(name)) return Error{"\"" + pair.key + "\" is not a valid header name."};
    for (char c : pair.value) {
      // Unsigned, so that bytes from 0x80 up do not compare as negative; they pass, as does a tab.
      // A CR or LF would end the header line early and begin another.
      unsigned char b = static_cast<unsigned char>(c);
      if ((b < 0x20 && b != '\t') || b == 0x7F) {
        return Error{"The value of header \"" + pair.key + "\" has characters that cannot be sent."};
      }
    }
    // Repeated names are kept as separate entries.
    out.push_back({ascii_lower(name), pair.value});
  }
  return out;
}

// The key "a b" with the value "é&" in UTF-8 becomes "a+b=%C3%A9%26": each byte is encoded by
// itself, so a character can take several escapes.
std::string form_urlencode(const std::vector<Pair>& fields) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  auto encode = [&](std::string_view s) {
    for (char ch : s) {
      unsigned char c = static_cast<unsigned char>(ch);
      if (is_ascii_alnum(ch) || c == '*' || c == '-' || c == '.' || c == '_') {
        out += ch;
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      }
    }
  };
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += '&';
    encode(fields[i].key);
    out += '=';
    encode(fields[i].value);
  }
  return out;
}

}  // namespace velmora
