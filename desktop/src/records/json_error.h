// The messages of the request readers: one error type and the fixed message shapes.
//
// Both reading roads build their refusals here, so a faulty document gets the same words
// whether it arrives as text (the local agent) or as a parsed value (IPC). Only the text
// road adds a position; it is attached where the reader stopped, once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmora::json {

// A refusal of one document. `line` 0 means "no position yet".
struct ReadError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;

  bool positioned() const { return line != 0; }
  // The text the user sees: the message, then " at line L column C" when positioned.
  std::string text() const;
  // Past the readers only that text is kept.
  operator Error() const { return {text()}; }
};

// What the reader found where it expected something else, as the messages name it.
struct Found {
  enum class Kind { Null, Bool, Unsigned, Signed, Float, String, Seq, Map };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
  std::string_view string;

  static Found null() { return {}; }
  static Found of_bool(bool b) {
    Found f;
    f.kind = Kind::Bool;
    f.boolean = b;
    return f;
  }
  static Found of_unsigned(std::uint64_t v) {
    Found f;
    f.kind = Kind::Unsigned;
    f.unsigned_value = v;
    return f;
  }
  static Found of_signed(std::int64_t v) {
    Found f;
    f.kind = Kind::Signed;
    f.signed_value = v;
    return f;
  }
  static Found of_float(double v) {
    Found f;
    f.kind = Kind::Float;
    f.float_value = v;
    return f;
  }
  static Found of_string(std::string_view s) {
    Found f;
    f.kind = Kind::String;
    f.string = s;
    return f;
  }
  static Found seq() {
    Found f;
    f.kind = Kind::Seq;
    return f;
  }
  static Found map() {
    Found f;
    f.kind = Kind::Map;
    return f;
  }

  // "null", "boolean `true`", "integer `5`", "floating point `1.5`", "string \"x\"", "map", "sequence".
  std::string describe() const;
};

// Message shapes shared by both roads.
ReadError missing_field(std::string_view name);
ReadError duplicate_field(std::string_view name);
ReadError invalid_type(const Found& found, std::string_view expecting);
ReadError invalid_value(const Found& found, std::string_view expecting);
ReadError invalid_length(std::size_t count, std::string_view expecting);
ReadError unknown_body_variant(std::string_view tag);

// "1 element in sequence", "2 elements in sequence".
std::string elements_in_sequence(std::size_t count);

// Shortest round-trip text of a double in the style the messages use: 30000.0, 1.5, 1e20, 1.5e-7.
std::string format_float(double value);

// A string between double quotes with \" \\ \n \r \t \0 and \u{..} for other control characters.
std::string debug_quoted(std::string_view text);

}  // namespace velmora::json
