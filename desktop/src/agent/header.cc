/*
 * Scans in order and returns a pointer into the caller's vector, valid while that stays unchanged.
 */
#include "agent/header.h"

namespace velmora::agent {

const Header* find_header(const std::vector<Header>& headers, std::string_view name) {
  for (const Header& header : headers) {
    if (equals_ignore_case(header.name, name)) return &header;
  }
  return nullptr;
}

}  // namespace velmora::agent
