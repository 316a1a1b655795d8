/*
 * Reads three dot-separated numbers from left to right and returns only when the third ends
 * exactly at the end of the text; every other way out of the loop reaches the throw.
 */
#include <charconv>
#include <stdexcept>
#include <string>

#include "context/app_context.h"

namespace velmora {

SemanticVersion parse_semantic_version(std::string_view text) {
  unsigned parts[3] = {};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (at == end || *at != '.') break;
      ++at;
    }
    // Semantic Versioning 2.0.0 §2: numbers without leading zeroes.
    if (at != end && *at == '0' && at + 1 != end && *(at + 1) != '.') break;
    // A number too large for unsigned comes back as an error, so it is refused, not wrapped.
    const auto [next, ec] = std::from_chars(at, end, parts[i]);
    if (ec != std::errc() || next == at) break;
    at = next;
    if (i == 2 && at == end) return {parts[0], parts[1], parts[2]};
  }
  throw std::invalid_argument("\"" + std::string(text) + "\" is not a semantic version.");
}

}  // namespace velmora
