/*
 * Decides whether an origin, compared byte for byte, and a preflight's list of headers, compared
 * without regard to case, are acceptable.
 */
#include "server/cors.h"

#include <algorithm>
#include <array>

#include "base/ascii.h"

namespace velmora::backend {

bool CorsPolicy::allows(std::string_view origin) const {
  return std::find(m_origins.begin(), m_origins.end(), origin) != m_origins.end();
}

bool CorsPolicy::allows_headers(std::string_view requested) {
  static constexpr std::array<std::string_view, 4> allowed = {"authorization", "content-type", "accept", "x-socket-id"};
  std::size_t start = 0;
  // The bound includes the end, so an empty list or one ending in a comma yields an empty last
  // piece, which is passed over; "Accept, X-Other" fails at its second piece.
  while (start <= requested.size()) {
    auto comma = requested.find(',', start);
    auto piece = requested.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    std::string name;
    for (char c : piece) {
      if (c != ' ' && c != '\t') name += ascii_lower(c);
    }
    if (!name.empty() && std::find(allowed.begin(), allowed.end(), name) == allowed.end()) return false;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return true;
}

}  // namespace velmora::backend
