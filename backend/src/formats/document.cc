#include "formats/document.h"

#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/json_stop.h"
#include "base/ordered_json.h"
#include "core/limits.h"
#include "formats/reading.h"
#include "formats/yaml_document.h"

namespace velmora::backend::formats {
namespace {

// Thrown from the JSON parser's callback to stop a parse that passes a cap; it never
// leaves parse_json.
struct CapPassed {
  std::string sentence;
};

std::string_view trim_front(std::string_view text) {
  std::size_t start = 0;
  // A byte order mark is not part of the document.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
  while (start < text.size() && is_ascii_space(text[start])) ++start;
  return text.substr(start);
}

std::string not_json_sentence(std::size_t character) {
  return "The file is not valid JSON: it breaks off or goes wrong at character " + count_text(character) + ".";
}

// `syntax_error` tells a text that is not JSON from one that passes a cap or holds a number
// past the largest double; such a text is JSON to the eye, so it is not read as YAML either.
Result<Value> parse_json(std::string_view text, bool& syntax_error) {
  syntax_error = false;
  std::size_t values = 0;
  auto guard = [&values](int depth, Value::parse_event_t event) {
    if (static_cast<std::size_t>(depth) > kMaxImportDepth) throw CapPassed{too_deep_sentence()};
    if ((event == Value::parse_event_t::value || event == Value::parse_event_t::object_start ||
         event == Value::parse_event_t::array_start) &&
        ++values > kMaxImportValues)
      throw CapPassed{too_many_values_sentence()};
  };
  try {
    return parse_ordered_json_watched(text, guard);
  } catch (const CapPassed& passed) {
    return Error{passed.sentence};
  } catch (const Value::parse_error& e) {
    syntax_error = true;
    return Error{not_json_sentence(e.byte)};
  } catch (const Value::out_of_range&) {
    return Error{not_json_sentence(json_stop<Value>(text))};
  }
}

// Depth and size of a parsed value, walked without recursion.
std::optional<std::string> over_caps(const Value& data) {
  std::vector<std::pair<const Value*, std::size_t>> pending{{&data, 1}};
  std::size_t values = 0;
  while (!pending.empty()) {
    auto [value, depth] = pending.back();
    pending.pop_back();
    if (++values > kMaxImportValues) return too_many_values_sentence();
    if (!value->is_structured()) continue;
    if (depth > kMaxImportDepth) return too_deep_sentence();
    for (const auto& child : *value) pending.emplace_back(&child, depth + 1);
  }
  return std::nullopt;
}

}  // namespace

std::string too_many_values_sentence() {
  return "The file holds more than " + count_text(kMaxImportValues) + " values; an import is limited to that.";
}

std::string too_deep_sentence() {
  return "The file is nested more than " + count_text(kMaxImportDepth) + " levels deep; an import is limited to that.";
}

Result<Value> parse_document(std::string_view text) {
  if (text.size() > kMaxImportBody)
    return Error{"The file is larger than " + std::to_string(kMaxImportBody / (1024 * 1024)) +
                 " MB; an import is limited to that."};
  std::string_view body = trim_front(text);
  if (body.empty()) return Error{"The file is empty."};
  if (body.front() == '{' || body.front() == '[') {
    bool syntax_error = false;
    auto json = parse_json(body, syntax_error);
    if (!syntax_error) return json;
    // Flow-style YAML also begins with a brace; only when that fails too is the JSON error shown.
    auto yaml = parse_yaml(body);
    return yaml.ok() ? std::move(yaml) : std::move(json);
  }
  return parse_yaml(body);
}

Result<Value> adopt_document(Value data) {
  if (auto refusal = over_caps(data)) return Error{*refusal};
  return data;
}

}  // namespace velmora::backend::formats
