#include "sending/references.h"

namespace velmora::backend::sending {
namespace {

// The length of the JavaScript white space character (\s: the ASCII tab, line feed,
// vertical tab, form feed, carriage return and space, U+00A0, U+1680, U+2000-U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF) that ends (`at_end`) or starts `s`, or 0.
std::size_t space_length(std::string_view s, bool at_end) {
  if (s.empty()) return 0;
  const char edge = at_end ? s.back() : s.front();
  if (edge == ' ' || (edge >= '\t' && edge <= '\r')) return 1;
  auto matches = [&](std::string_view w) {
    return s.size() >= w.size() && (at_end ? s.substr(s.size() - w.size()) : s.substr(0, w.size())) == w;
  };
  static constexpr std::string_view kWide[] = {"\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9",
                                               "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80", "\xEF\xBB\xBF"};
  for (std::string_view w : kWide) {
    if (matches(w)) return w.size();
  }
  for (char last = '\x80'; last <= '\x8A'; ++last) {  // U+2000..U+200A
    const char w[] = {'\xE2', '\x80', last};
    if (matches(std::string_view(w, 3))) return 3;
  }
  return 0;
}

// The name inside the braces: white space trimmed from both ends; for a content of white
// space only, its last character (the expression's lazy name takes one character then).
std::string_view name_of(std::string_view content) {
  std::string_view name = content;
  while (std::size_t n = space_length(name, false)) name.remove_prefix(n);
  while (std::size_t n = space_length(name, true)) name.remove_suffix(n);
  if (!name.empty()) return name;
  return content.substr(content.size() - space_length(content, true));
}

}  // namespace

std::optional<Reference> next_reference(std::string_view text, std::size_t from) {
  while (from < text.size()) {
    const std::size_t open = text.find("{{", from);
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t inner = open + 2;
    // The name runs to the next brace of either kind; no brace at all means no more references.
    const std::size_t brace = text.find_first_of("{}", inner);
    if (brace == std::string_view::npos) return std::nullopt;
    if (brace > inner && text[brace] == '}' && brace + 1 < text.size() && text[brace + 1] == '}') {
      return Reference{open, brace + 2, name_of(text.substr(inner, brace - inner))};
    }
    from = open + 1;
  }
  return std::nullopt;
}

std::vector<Reference> find_references(std::string_view text) {
  std::vector<Reference> out;
  for (auto r = next_reference(text); r; r = next_reference(text, r->end)) out.push_back(*r);
  return out;
}

}  // namespace velmora::backend::sending
