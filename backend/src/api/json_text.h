// JSON values written straight into reply text, for replies made from rows without a
// tree of values in between.
//
// Every value comes out byte for byte as the replies' own dump() writes it (ActionAnswer::text:
// compact, UTF-8 kept as it is, control characters escaped). Texts that are not well-formed
// UTF-8 are refused, so the caller leaves them to the serializer, whose replacement of such
// bytes by U+FFFD the reply must keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmora::backend {

// The most bytes the JSON string of `text` takes: its quotes, and a six-byte escape a byte.
constexpr std::size_t json_string_bound(std::string_view text) { return 2 + 6 * text.size(); }

// The most bytes a number takes ("-9223372036854775808").
inline constexpr std::size_t kJsonNumberBound = 20;

// Writes `text` as a JSON string at `at`, which has room for json_string_bound(text), and
// returns the end; null when `text` is not well-formed UTF-8.
char* write_json_string(char* at, std::string_view text);

// Writes the number at `at`, which has room for kJsonNumberBound, and returns the end.
char* write_json_number(char* at, std::int64_t number);

// Writes `text` at `at` as it is (JSON punctuation and keys) and returns the end.
char* write_raw(char* at, std::string_view text);

}  // namespace velmora::backend
