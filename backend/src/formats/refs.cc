#include "formats/refs.h"

#include <algorithm>
#include <vector>

#include "base/ascii.h"
#include "formats/values.h"

namespace velmora::backend::formats {
namespace {

const Value kNothing;

// How long a chain of references may grow before it counts as a loop; far beyond any
// document written by hand or by a generator.
constexpr std::size_t kMaxChain = 64;

// Objects with more members than this are searched through an index made on first use.
constexpr std::size_t kLinearMembers = 16;

// RFC 6901 §4: "~1" is "/", "~0" is "~".
std::string unescaped_token(std::string_view token) {
  std::string out;
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '~' && i + 1 < token.size() && (token[i + 1] == '0' || token[i + 1] == '1')) {
      out += token[i + 1] == '0' ? '~' : '/';
      ++i;
    } else {
      out += token[i];
    }
  }
  return out;
}

}  // namespace

std::string_view References::target(const Value& node) {
  if (!node.is_object()) return {};
  auto found = node.find("$ref");
  if (found == node.end() || !found->is_string()) return {};
  return found->get_ref<const std::string&>();
}

const Value* References::follow(std::string_view ref) {
  if (ref.empty() || ref.front() != '#') {
    if (m_external_noted) return nullptr;
    m_external_noted = true;
    m_reading.note("References to other files or addresses are not followed, so what they name was left out (\"" +
                   std::string(ref.substr(0, 200)) + "\" and any others).");
    return nullptr;
  }
  if (auto known = m_followed.find(ref); known != m_followed.end()) return known->second;
  std::string pointer = percent_decode(ref.substr(1));
  const Value* at = &m_root;
  if (pointer.empty()) return at;
  if (pointer.front() != '/') {
    m_reading.refuse("The reference \"" + std::string(ref.substr(0, 200)) + "\" is not a JSON pointer.");
    return nullptr;
  }
  std::size_t start = 1;
  while (true) {
    std::size_t slash = pointer.find('/', start);
    std::string token = unescaped_token(
        std::string_view(pointer).substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    const Value* next = nullptr;
    if (at->is_object()) {
      next = member_of(*at, token);
    } else if (at->is_array() && !token.empty() && token.find_first_not_of("0123456789") == std::string::npos &&
               token.size() < 10) {
      std::size_t index = std::stoul(token);
      if (index < at->size()) next = &(*at)[index];
    }
    if (!next) {
      m_reading.refuse("The reference \"" + std::string(ref.substr(0, 200)) + "\" points to nothing in the file.");
      return nullptr;
    }
    at = next;
    if (slash == std::string::npos) {
      m_followed.emplace(std::string(ref), at);
      return at;
    }
    start = slash + 1;
  }
}

const Value* References::member_of(const Value& object, std::string_view name) {
  if (object.size() <= kLinearMembers) {
    auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
  }
  auto [index, made] = m_indexes.try_emplace(&object);
  if (made) {
    // The first member of a name is the one a search finds.
    for (const auto& [key, value] : object.get_ref<const Value::object_t&>()) index->second.emplace(key, &value);
  }
  auto found = index->second.find(name);
  return found == index->second.end() ? nullptr : found->second;
}

const Value& References::resolve(const Value& node) {
  const Value* at = &node;
  // Chains are short, so a list searched from the start costs less than a set.
  std::vector<std::string_view> seen;
  for (std::string_view ref = target(*at); !ref.empty(); ref = target(*at)) {
    bool again = std::find(seen.begin(), seen.end(), ref) != seen.end();
    seen.push_back(ref);
    if (again || seen.size() > kMaxChain) {
      m_reading.refuse("The reference \"" + std::string(ref.substr(0, 200)) + "\" leads back to itself.");
      return kNothing;
    }
    at = follow(ref);
    if (!at) return kNothing;
  }
  return *at;
}

}  // namespace velmora::backend::formats
