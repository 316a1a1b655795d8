// Reading the members of a JSON object whose shape is not trusted: a member of the wrong type
// counts as absent, and nothing here throws. Header-only and pure, for any of nlohmann-json's
// document types; any thread.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The member `name` of `object`, or null when `object` is not an object or lacks it.
template <class Json>
const Json& member(const Json& object, std::string_view name) {
  static const Json kNull;
  if (!object.is_object()) return kNull;
  auto found = object.find(name);
  return found == object.end() ? kNull : *found;
}

// The member as text when it is a text, else `fallback`.
template <class Json>
std::string text_member(const Json& object, std::string_view name, std::string_view fallback = {}) {
  const Json& found = member(object, name);
  return found.is_string() ? found.template get<std::string>() : std::string(fallback);
}

// The member as a view of its text when it is a text, else empty: for comparisons, which
// need no copy of what may be a long text.
template <class Json>
std::string_view text_view(const Json& object, std::string_view name) {
  const Json& found = member(object, name);
  return found.is_string() ? std::string_view(found.template get_ref<const std::string&>()) : std::string_view();
}

// The member when it is true or false, else `fallback`.
template <class Json>
bool flag_member(const Json& object, std::string_view name, bool fallback) {
  const Json& found = member(object, name);
  return found.is_boolean() ? found.template get<bool>() : fallback;
}

}  // namespace velmora
