/*
 * Turns a request body into a JSON object or a Failure. Both public parsers share one template and
 * differ only in the JSON type that decides key order. The nesting scan runs on the raw text
 * before the parser, so a body past the limit never becomes a value.
 */
#include "api/action_body.h"

#include <string>
#include <type_traits>

#include "base/ordered_json.h"
#include "core/limits.h"

namespace velmora::backend {

std::size_t json_depth(std::string_view text, std::size_t cap) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      // Whatever byte follows a backslash is passed over, so an escaped quote does not end the
      // string.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          // With a cap of 2, "[[[" returns 3 at its third bracket.
          if (deepest > cap) return cap + 1;
        }
        break;
      case ']':
      case '}':
        // Unbalanced closers are the parser's to refuse.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

namespace {

template <class Json>
Result<Json, Failure> parse_body_as(std::string_view text) {
  if (text.empty()) return Json::object();
  if (json_depth(text, kMaxBodyDepth) > kMaxBodyDepth) {
    return fail(ApiError::TooDeep, "The request body is nested more than " + std::to_string(kMaxBodyDepth) +
                                       " levels deep; requests are limited to that.");
  }
  Json body;
  if constexpr (std::is_same_v<Json, nlohmann::ordered_json>) {
    body = parse_ordered_json(text);
  } else {
    // The last argument turns exceptions off: bad text gives a discarded value instead.
    body = Json::parse(text, nullptr, false);
  }
  // Must come before the object test, which a discarded value fails too and would be reported as
  // BadBody.
  if (body.is_discarded()) return fail(ApiError::BadJson);
  if (!body.is_object()) return fail(ApiError::BadBody);
  return body;
}

}  // namespace

Result<nlohmann::json, Failure> parse_action_body(std::string_view text) { return parse_body_as<nlohmann::json>(text); }

Result<nlohmann::ordered_json, Failure> parse_ordered_action_body(std::string_view text) {
  return parse_body_as<nlohmann::ordered_json>(text);
}

}  // namespace velmora::backend
