// An action's body as the router reads it, once, before any handler. A body it takes is a
// JSON object nested no deeper than the cap, so that every later walk (copy, compare,
// write, the reading in sent order that some actions get from the same text) stays shallow.
// The linear reader in sent order gives the library's own ordered parse of the same bytes:
// the same value or both refused, the same callback events and the same exception text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/action_body.h"
#include "base/ordered_json.h"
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

using Events = std::vector<std::pair<int, nlohmann::ordered_json::parse_event_t>>;

void compare_ordered_readers(std::string_view input) {
  using nlohmann::ordered_json;
  const ordered_json want = ordered_json::parse(input, nullptr, false);
  const ordered_json got = velmora::parse_ordered_json(input);
  if (got.is_discarded() != want.is_discarded()) std::abort();
  if (!want.is_discarded() && (got != want || got.dump() != want.dump())) std::abort();

  Events want_events;
  Events got_events;
  std::string want_error;
  std::string got_error;
  ordered_json watched_want;
  ordered_json watched_got;
  try {
    watched_want = ordered_json::parse(input, [&](int depth, ordered_json::parse_event_t event, ordered_json&) {
      want_events.emplace_back(depth, event);
      return true;
    });
  } catch (const ordered_json::exception& e) {
    want_error = e.what();
  }
  try {
    watched_got = velmora::parse_ordered_json_watched(
        input, [&](int depth, ordered_json::parse_event_t event) { got_events.emplace_back(depth, event); });
  } catch (const ordered_json::exception& e) {
    got_error = e.what();
  }
  if (got_events != want_events || got_error != want_error || watched_got.dump() != watched_want.dump()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora::backend;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Comparing and writing values recurse, so only texts within the body cap are compared.
  if (json_depth(input, kMaxBodyDepth) <= kMaxBodyDepth) compare_ordered_readers(input);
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
