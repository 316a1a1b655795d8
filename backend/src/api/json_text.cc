#include "api/json_text.h"

#include <array>
#include <charconv>
#include <cstring>

namespace velmora::backend {

namespace {

// Bytes that cannot go out as they are: control characters, the quote and the backslash
// (escaped), and every byte of a multi-byte sequence (checked as UTF-8).
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> special{};
  for (std::size_t c = 0; c < 256; ++c) special[c] = c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
  return special;
}();

// The length of the well-formed UTF-8 sequence at the start of `rest` (RFC 3629 §4: no
// overlong forms, no surrogates, nothing past U+10FFFF), or 0 when it is not one.
std::size_t utf8_sequence(std::string_view rest) {
  auto byte = [&](std::size_t i) { return i < rest.size() ? static_cast<unsigned char>(rest[i]) : 0u; };
  auto tail = [&](std::size_t i) { return (byte(i) & 0xC0u) == 0x80u; };
  const unsigned lead = byte(0);
  if (lead >= 0xC2 && lead <= 0xDF) return tail(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned high = lead == 0xED ? 0x9F : 0xBF;
    return byte(1) >= low && byte(1) <= high && tail(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
    return byte(1) >= low && byte(1) <= high && tail(2) && tail(3) ? 4 : 0;
  }
  return 0;
}

// The escape dump() writes for a byte below 0x20, a quote or a backslash.
char* put_escape(char* at, unsigned char c) {
  switch (c) {
    case '"':
      return write_raw(at, "\\\"");
    case '\\':
      return write_raw(at, "\\\\");
    case '\b':
      return write_raw(at, "\\b");
    case '\f':
      return write_raw(at, "\\f");
    case '\n':
      return write_raw(at, "\\n");
    case '\r':
      return write_raw(at, "\\r");
    case '\t':
      return write_raw(at, "\\t");
    default: {
      constexpr std::string_view kHex = "0123456789abcdef";
      at = write_raw(at, "\\u00");
      *at++ = kHex[c >> 4];
      *at++ = kHex[c & 0xF];
      return at;
    }
  }
}

}  // namespace

char* write_json_string(char* at, std::string_view text) {
  *at++ = '"';
  std::size_t plain = 0;  // the start of the run of bytes that go out as they are
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!kSpecial[c]) {
      ++i;
    } else if (c >= 0x80) {
      const std::size_t length = utf8_sequence(text.substr(i));
      if (length == 0) return nullptr;
      i += length;
    } else {
      at = put_escape(write_raw(at, text.substr(plain, i - plain)), c);
      plain = ++i;
    }
  }
  at = write_raw(at, text.substr(plain));
  *at++ = '"';
  return at;
}

char* write_json_number(char* at, std::int64_t number) { return std::to_chars(at, at + kJsonNumberBound, number).ptr; }

char* write_raw(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

}  // namespace velmora::backend
