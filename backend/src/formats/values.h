// Reading the values of a document tree whose shape is not trusted, beyond the members
// themselves (base/json_members.h): nothing here throws. Header-only and pure; any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/json_members.h"
#include "base/one_line.h"
#include "formats/model.h"

namespace velmora::backend::formats {

// A hash for maps keyed by std::string that are searched with a string_view, so that no
// string is made for a lookup.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// A JSON value as the text a row or a field holds: strings as they are, numbers and
// booleans in their JSON form, null as "", objects and lists as compact JSON.
inline std::string text_of(const Value& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return {};
  return value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

inline std::string trimmed(std::string_view text) { return std::string(trim_ascii_space(text)); }

// A name taken from a file: on one line (base/one_line.h), cut to `limit` characters (not bytes, so no UTF-8
// sequence is split), `fallback` when blank.
inline std::string name_from(const Value& value, std::string_view fallback, std::size_t limit) {
  std::string name = value.is_string() ? one_line(value.get<std::string>()) : std::string();
  if (name.empty()) return std::string(fallback);
  std::size_t characters = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80 && ++characters > limit) return name.substr(0, i);
  }
  return name;
}

}  // namespace velmora::backend::formats
