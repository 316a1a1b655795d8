/*
 * Takes only the exact text: another letter case, port or trailing slash yields nullopt, as does a
 * missing Origin.
 */
#include "agent/origins.h"

namespace velmora::agent {

std::optional<std::string> accepted_origin(const std::vector<Header>& headers) {
  const Header* origin = find_header(headers, "Origin");
  if (!origin) return std::nullopt;
  for (std::string_view allowed : kAgentAllowedOrigins) {
    if (origin->value == allowed) return origin->value;
  }
  return std::nullopt;
}

}  // namespace velmora::agent
