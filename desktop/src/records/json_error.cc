/*
 * Builds the wording of reader refusals. The message functions combine a fixed phrase with what
 * was expected and, for type and value faults, with Found::describe, which in turn uses
 * format_float and debug_quoted to print the offending value. They return errors without a
 * position; once a reader has filled in line and column, ReadError::text appends them.
 */
#include "records/json_error.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace velmora::json {

std::string ReadError::text() const {
  if (!positioned()) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string Found::describe() const {
  switch (kind) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return boolean ? "boolean `true`" : "boolean `false`";
    case Kind::Unsigned:
      return "integer `" + std::to_string(unsigned_value) + "`";
    case Kind::Signed:
      return "integer `" + std::to_string(signed_value) + "`";
    case Kind::Float:
      return "floating point `" + format_float(float_value) + "`";
    case Kind::String:
      return "string " + debug_quoted(string);
    case Kind::Seq:
      return "sequence";
    case Kind::Map:
      return "map";
  }
  // The switch has no default, so a compiler can warn when a new Kind is left out. This return
  // only serves a value outside the enumerators.
  return "null";
}

// Only the message is set here and in the functions below. `line` stays 0, which lets the reader
// add the position later.
ReadError missing_field(std::string_view name) { return {"missing field `" + std::string(name) + "`"}; }

ReadError duplicate_field(std::string_view name) { return {"duplicate field `" + std::string(name) + "`"}; }

ReadError invalid_type(const Found& found, std::string_view expecting) {
  return {"invalid type: " + found.describe() + ", expected " + std::string(expecting)};
}

// For a value of an acceptable kind but outside the allowed range, such as a negative integer
// where an unsigned one is wanted; a wrong kind goes to invalid_type.
ReadError invalid_value(const Found& found, std::string_view expecting) {
  return {"invalid value: " + found.describe() + ", expected " + std::string(expecting)};
}

ReadError invalid_length(std::size_t count, std::string_view expecting) {
  return {"invalid length " + std::to_string(count) + ", expected " + std::string(expecting)};
}

ReadError unknown_body_variant(std::string_view tag) {
  // The variant names are literal text, so a change to the set of variants needs an edit here too.
  return {"unknown variant `" + std::string(tag) + "`, expected one of `none`, `text`, `form`, `multipart`, `binary`"};
}

std::string elements_in_sequence(std::size_t count) {
  if (count == 1) return "1 element in sequence";
  return std::to_string(count) + " elements in sequence";
}

std::string format_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string out;
  // signbit also catches negative zero, which `value < 0` would miss, so -0.0 prints as "-0.0".
  if (std::signbit(value)) out += '-';
  value = std::fabs(value);
  if (value == 0) return out + "0.0";

  // Shortest digits and the decimal exponent from the scientific form "d.ddde+XX".
  char buf[64];
  // Without a precision, to_chars gives the fewest digits that read back to the same double. That
  // form fits easily in 64 bytes.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exp10 = std::atoi(std::string(sci.substr(e + 1)).c_str());
  const long length = static_cast<long>(digits.size());
  const long k = exp10 - (length - 1);  // value = digits * 10^k
  const long kk = length + k;           // 10^(kk-1) <= value < 10^kk

  // Whole numbers below 1e16: 30000 gives digits "3" and k = 4, so kk = 5 and the text is
  // "30000.0". At 1e16 kk is 17 and the exponent form takes over.
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        // Inside the switch, `continue` moves on to the next byte of the loop and skips the
        // generic handling below.
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7f) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "\\u{%x}", c);
      out += hex;
    } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // C1 control characters U+0080..U+009F.
      char hex[16];
      std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned char>(text[i + 1]));
      out += hex;
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

}  // namespace velmora::json
