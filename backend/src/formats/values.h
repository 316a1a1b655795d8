// Reading members of a document tree whose shape is not trusted: a member of the wrong
// type counts as absent, and nothing here throws. Header-only and pure; any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/one_line.h"
#include "formats/model.h"

namespace velmora::backend::formats {

// A hash for maps keyed by std::string that are searched with a string_view, so that no
// string is made for a lookup.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// The member `name` of `object`, or null when `object` is not an object or lacks it.
inline const Value& member(const Value& object, std::string_view name) {
  static const Value kNull;
  if (!object.is_object()) return kNull;
  auto found = object.find(name);
  return found == object.end() ? kNull : *found;
}

// The member as text when it is a text, else `fallback`.
inline std::string text_member(const Value& object, std::string_view name, std::string_view fallback = {}) {
  const Value& found = member(object, name);
  return found.is_string() ? found.get<std::string>() : std::string(fallback);
}

// The member as a view of its text when it is a text, else empty: for comparisons, which
// need no copy of what may be a long text.
inline std::string_view text_view(const Value& object, std::string_view name) {
  const Value& found = member(object, name);
  return found.is_string() ? std::string_view(found.get_ref<const std::string&>()) : std::string_view();
}

inline bool flag_member(const Value& object, std::string_view name, bool fallback) {
  const Value& found = member(object, name);
  return found.is_boolean() ? found.get<bool>() : fallback;
}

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
