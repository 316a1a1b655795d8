// An action's body as the router reads it, once, before any handler. A body it takes is a
// JSON object nested no deeper than the cap, so that every later walk (copy, compare,
// write, the ordered reading some handlers make of the same text) stays shallow.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/action_body.h"
#include "core/limits.h"

namespace {

template <class Json>
std::size_t nesting(const Json& value) {
  std::size_t deepest = 0;
  if (value.is_structured()) {
    for (const auto& child : value) deepest = std::max(deepest, nesting(child));
    ++deepest;
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora::backend;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto body = parse_action_body(input);
  if (!body) return 0;
  if (!body->is_object() || nesting(*body) > kMaxBodyDepth) std::abort();
  const nlohmann::json copy = *body;
  if (copy != *body) std::abort();
  (void)body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (!input.empty()) {
    const auto ordered = nlohmann::ordered_json::parse(input, nullptr, false);
    if (!ordered.is_object() || nesting(ordered) > kMaxBodyDepth) std::abort();
  }
  return 0;
}
