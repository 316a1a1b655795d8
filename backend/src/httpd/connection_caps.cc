/*
 * Admits or refuses a connection by comparing its address's count and the total with two caps, and
 * takes it off both counts on release.
 */
#include "httpd/connection_caps.h"

namespace velmora::backend::httpd {

std::optional<Refusal> ConnectionCaps::admit(const std::string& address) {
  auto [entry, added] = m_per_address.try_emplace(address, 0);
  if (entry->second >= m_max_per_address) return Refusal::AddressFull;
  if (m_total >= m_max_total) {
    // An entry made just now holds 0 and would outlive the refusal.
    if (added) m_per_address.erase(entry);
    return Refusal::ServerFull;
  }
  ++entry->second;
  ++m_total;
  return std::nullopt;
}

void ConnectionCaps::release(const std::string& address) {
  auto entry = m_per_address.find(address);
  if (entry == m_per_address.end()) return;
  --m_total;
  if (--entry->second == 0) m_per_address.erase(entry);
}

}  // namespace velmora::backend::httpd
