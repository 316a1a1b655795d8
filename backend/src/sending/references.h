// The {{name}} variable reference: two opening braces, optional white space, a name of one
// or more characters none of which is a brace, optional white space, two closing braces;
// found left to right without overlap. This is what the web client finds with
// /\{\{\s*([^{}]+?)\s*\}\}/g, white space being that expression's \s (JavaScript's white
// space and line terminators), so the client and the backend agree on every name: "{{{x}}}"
// holds "x", "{{a{b}}" nothing, and "{{   }}" the name " ".
//
// Scanned by hand in one linear pass with no recursion: a backtracking regular expression
// engine recurses per character and overflows the stack on multi-megabyte bodies.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora::backend::sending {

struct Reference {
  std::size_t begin = 0;  // the first "{"
  std::size_t end = 0;    // one past the last "}"
  std::string_view name;  // a view into the scanned text
};

// The first reference that starts at or after `from`.
std::optional<Reference> next_reference(std::string_view text, std::size_t from = 0);

// Every reference, in order.
std::vector<Reference> find_references(std::string_view text);

}  // namespace velmora::backend::sending
