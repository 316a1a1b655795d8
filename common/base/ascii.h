// ASCII character classes, case, trims, hex and percent escapes, for the readers and writers
// of wire formats: header names and values, URL schemes and hosts, form fields, chunk sizes,
// content types, digests and signatures.
//
// The classes hold for ASCII bytes only, whatever the locale (unlike <cctype>); a byte above
// 0x7F (UTF-8 included) is in none of them and never changes case. Header-only and pure;
// any thread.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// `text` with its ASCII letters in lower (or upper) case.
inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}
inline std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

constexpr bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
constexpr bool is_ascii_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// RFC 9110 §5.6.3 optional white space: space and horizontal tab.
constexpr bool is_ows(char c) { return c == ' ' || c == '\t'; }
// Space, tab, CR and LF: the blanks around a value typed or pasted on one line.
constexpr bool is_ascii_space(char c) { return is_ows(c) || c == '\r' || c == '\n'; }

// `text` without optional white space at either end.
constexpr std::string_view trim_ows(std::string_view text) {
  while (!text.empty() && is_ows(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ows(text.back())) text.remove_suffix(1);
  return text;
}
// `text` without spaces, tabs, CRs and LFs at either end.
constexpr std::string_view trim_ascii_space(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

// True when a and b are equal ignoring the case of ASCII letters.
constexpr bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// The value of an ASCII hex digit in either case, or -1 for any other byte.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum class HexCase { Lower, Upper };

// The hex digit of a value from 0 to 15. Without a table or a branch on the value, so hexing
// a secret (a token, a signature) takes the same time whatever its bytes.
constexpr char hex_digit(unsigned nibble, HexCase letters = HexCase::Lower) {
  const int past_nine = (9 - static_cast<int>(nibble)) >> 8;  // -1 for 10..15, else 0
  const int to_letter = letters == HexCase::Lower ? 'a' - '0' - 10 : 'A' - '0' - 10;
  return static_cast<char>('0' + static_cast<int>(nibble) + (past_nine & to_letter));
}

// Each byte of `bytes` as two hex digits, the high one first.
inline std::string hex_encode(std::string_view bytes, HexCase letters = HexCase::Lower) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    out += hex_digit(c >> 4, letters);
    out += hex_digit(c & 0xF, letters);
  }
  return out;
}

// RFC 9110 §5.6.2 tchar: letters, digits and ! # $ % & ' * + - . ^ _ ` | ~
constexpr bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

// RFC 9110 §5.6.2 token: one or more tchar.
constexpr bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

// How a "+" reads in percent-encoded text: as itself (URLs) or as a space (form values,
// application/x-www-form-urlencoded).
enum class Plus { Literal, Space };

// Percent escapes (RFC 3986 §2.1) resolved to their bytes ("%41" -> "A"); a "%" that does
// not start a valid escape is kept as it is.
inline std::string percent_decode(std::string_view text, Plus plus = Plus::Literal) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex_digit(text[i + 1]) && is_ascii_hex_digit(text[i + 2])) {
      out += static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2]));
      i += 2;
    } else {
      out += plus == Plus::Space && text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

// RFC 3986 §2.3 unreserved: letters, digits and - . _ ~
constexpr bool is_unreserved(char c) { return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

// Every byte but the unreserved ones as %XX with upper-case digits (RFC 3986 §2.1): the form
// of a query value in a link, and the encoding the request signers require.
inline std::string percent_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    if (is_unreserved(ch)) {
      out += ch;
    } else {
      const auto c = static_cast<unsigned char>(ch);
      out += '%';
      out += hex_digit(c >> 4, HexCase::Upper);
      out += hex_digit(c & 0xF, HexCase::Upper);
    }
  }
  return out;
}

}  // namespace velmora
