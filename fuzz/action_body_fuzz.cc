// An action's body as the router reads it, once, before any handler. A body it takes is a
// JSON object nested no deeper than the cap, so that every later walk (copy, compare,
// write, the reading in sent order that some actions get from the same text) stays shallow.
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
  // The reading in sent order takes and refuses exactly the same bodies, and the fields
  // read from its copy are the same values.
  auto ordered = parse_ordered_action_body(input);
  if (static_cast<bool>(body) != static_cast<bool>(ordered)) std::abort();
  if (!body) {
    if (body.error().error != ordered.error().error) std::abort();
    return 0;
  }
  if (!body->is_object() || nesting(*body) > kMaxBodyDepth) std::abort();
  const nlohmann::json copy = *body;
  if (copy != *body) std::abort();
  (void)body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (!ordered->is_object() || nesting(*ordered) > kMaxBodyDepth) std::abort();
  if (nlohmann::json(*ordered) != *body) std::abort();
  return 0;
}
