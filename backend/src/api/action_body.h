// An action's JSON body as the router reads it: once, before any handler, held to
// kMaxBodyDepth levels of nesting.
//
// The parser itself is iterative, but copying, comparing and writing a value recurse
// once per level, so a body of a few hundred kilobytes of "[" would exhaust a thread's
// stack long after the parse. Refusing it here, at the one place every body is read,
// bounds every later walk over anything a request brought in (stored requests, history
// records, imports, examples). Pure; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string_view>

#include "api/action.h"

namespace velmora::backend {

// The deepest nesting of objects and arrays in `text`, read as JSON: brackets inside
// strings (escapes included) do not count. Stops counting, and answers `cap` + 1, as soon
// as the text passes `cap`, so the scan of a hostile body ends at its first too-deep byte.
std::size_t json_depth(std::string_view text, std::size_t cap);

// The body as a JSON object: empty text is {}. 400 bad_json, 400 bad_body, or 422
// too_deep with the sentence naming the limit.
Result<nlohmann::json, Failure> parse_action_body(std::string_view text);

// The same, with the keys kept in the order they were sent.
Result<nlohmann::ordered_json, Failure> parse_ordered_action_body(std::string_view text);

}  // namespace velmora::backend
